// A report layout as loaded from a module resource: page, bands and the items printed in
// them. Coordinates are thousandths of an inch; texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "toolkit/window_spec.h"

namespace qv::tk {

enum BandKind : int {
  kBandDetail = 0,  // printed by the program, one after another down the detail area
  kBandHeader = 1,  // printed at the top of every page
  kBandFooter = 2,  // printed at the bottom of every page
};

enum ItemAlign : char {
  kAlignLeft = 'L',
  kAlignCenter = 'C',
  kAlignRight = 'R',
};

// One thing printed in a band: a text (literal, or a bound variable through its picture),
// a box, a line or an image.
struct ReportItem {
  int number = 0;          // control number (0: the item cannot be addressed)
  int type = 0;            // kTypeString, kTypeBox, kTypeLine, kTypeImage
  Box box;                 // within the band
  std::string text;        // literal text; image: file name
  std::string picture;     // picture of the bound value, or of the page number
  std::string use;         // name of the variable the program binds to it
  bool pageNumber = false; // shows the page number through `picture`
  char align = kAlignLeft;
  std::string fontName;    // empty: the report's font
  int fontSize = 0;        // 0: the report's size
  bool bold = false;
};

struct ReportBand {
  int number = 0;
  int kind = kBandDetail;
  Box box;                 // header and footer: on the page; detail: width and height
  std::vector<ReportItem> items;
};

struct ReportSpec {
  std::string module;
  std::string name;
  int pageWidth = 8500;    // letter paper
  int pageHeight = 11000;
  bool landscape = false;
  Box area;                // the detail area on the page
  std::string fontName = "Arial";
  int fontSize = 10;
  std::vector<ReportBand> bands;

  const ReportBand* band(int number) const {
    for (const ReportBand& b : bands)
      if (b.number == number) return &b;
    return nullptr;
  }
};

}  // namespace qv::tk
