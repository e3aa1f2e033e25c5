// The preview's texts: the zoom choices of its popup, its status texts and its prompts.
#pragma once

#include <string>

namespace qv::orvik {

// Zoom choices, numbered as the popup numbers its items.
enum Zoom : int {
  kZoomNone = 1,       // the pages fitted into a grid
  kZoomPageWidth = 2,
  kZoom50 = 3,
  kZoom75 = 4,
  kZoom100 = 5,
  kZoom200 = 6,
  kZoom300 = 7,
};

// The popup's text with the current choice checked ("-" an unchecked check item, "+" a
// checked one, a lone "-" a separator).
std::string zoomPopupText(int current);
// The percentage of a zoom choice (0 for the grid and page width).
int zoomPercent(int zoom);
// "No Zoom", "Zoom (Page Width)", "Zoom (50%)".
std::string zoomStatusText(int zoom);
// "Page 2 of 5", or "Pages 1-4 of 5" for a grid showing several.
std::string pageStatusText(int first, int last, int total);
// "Enter a page number from 1 to 5".
std::string pageEntryPrompt(int total);

inline constexpr const char* kPrintQuestion = "Do you want to print the report?";
inline constexpr const char* kPrintQuestionTitle = "Print Report";

}  // namespace qv::orvik
