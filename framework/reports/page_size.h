#pragma once
// The natural size of a page image file, read from its first bytes only (the preview
// measures the pages it shows without drawing them).

#include <string>

namespace qv::framework {

// Pixels at 100 dots per inch for a page drawing (SVG, page description), the image's own
// pixels for a bitmap. False when the file cannot be read or its size is not known.
bool pageNaturalSize(const std::string& fileName, int* width, int* height);

// The size an SVG drawing's root element gives ("8.5in", "215.9mm", "612pt", "816px" or a
// bare number of pixels at 96 per inch, else its viewBox), at 100 dots per inch.
bool svgSize(const std::string& head, int* width, int* height);

}  // namespace qv::framework
