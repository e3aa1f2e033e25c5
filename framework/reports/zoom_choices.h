#pragma once
// The preview's zoom choices, kept as a packed constant table (a count byte, then per
// choice its menu text and status text after length bytes and its percentage as a signed
// 16-bit number; texts in Windows-1250) and read through a ConstantReader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::framework {

// Zoom values beside percentages.
inline constexpr int kZoomPageWidth = -1;
inline constexpr int kZoomGrid = -2;

struct ZoomChoice {
  int16_t PERCENTILE = 0;
  std::string MENUTEXT;    // up to 63 characters
  std::string STATUSTEXT;  // up to 63 characters
};

// The table's bytes.
std::string_view zoomTable();
// The choices of a table in its order; a damaged table gives the choices before the damage.
std::vector<ZoomChoice> readZoomChoices(std::string_view table = zoomTable());

}  // namespace qv::framework
