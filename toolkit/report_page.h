// A laid-out report page as the back end draws it: items at page positions in thousandths
// of an inch, texts already formatted (UTF-8).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv::tk {

struct PageItem {
  int type = 0;            // kTypeString, kTypeBox, kTypeLine, kTypeImage
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;
  char align = 'L';
  std::string fontName;
  int fontSize = 10;
  bool bold = false;
  std::shared_ptr<const std::string> imageData;
};

struct PageImage {
  int number = 0;
  int width = 8500;
  int height = 11000;
  std::vector<PageItem> items;
};

// The headless back end's page file: one line per item, readable in tests.
std::string describePage(const PageImage& page);

// The extension that names a page file of these bytes: "svg" for an SVG drawing, "png"
// for a PNG image, "txt" for a page description, "" when the format is unknown.
std::string pageExtensionOf(const std::string& bytes);

// The natural size in pixels of the image in `data` (PNG, JPEG, GIF, BMP or a page
// description); false when it is none of them.
bool imageSize(const std::string& data, int* width, int* height);

}  // namespace qv::tk
