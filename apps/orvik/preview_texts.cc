/*
 * Builds the preview's popup, status and prompt texts from one table of zoom choices. The popup
 * text, the percentage and the zoom status all search that table, so a choice added there reaches
 * all three.
 */
#include "apps/orvik/preview_texts.h"

namespace qv::orvik {
namespace {

struct ZoomChoice {
  int zoom;
  const char* text;
  int percent;
};

// Table order is popup order and must follow the Zoom numbers; the separator takes no number, so
// Page Width stays 2.
constexpr ZoomChoice kChoices[] = {
    {kZoomNone, "No Zoom", 0},   {kZoomPageWidth, "Page Width", 0}, {kZoom50, "50%", 50},   {kZoom75, "75%", 75},
    {kZoom100, "100%", 100},     {kZoom200, "200%", 200},           {kZoom300, "300%", 300},
};

}  // namespace

// For kZoomPageWidth the text starts "-No Zoom|-|+Page Width|-50%".
std::string zoomPopupText(int current) {
  std::string text;
  for (const ZoomChoice& c : kChoices) {
    if (!text.empty()) text += "|";
    text += c.zoom == current ? "+" : "-";
    text += c.text;
    // The grid stands apart from the zoomed single page.
    if (c.zoom == kZoomNone) text += "|-";
  }
  return text;
}

int zoomPercent(int zoom) {
  for (const ZoomChoice& c : kChoices)
    if (c.zoom == zoom) return c.percent;
  // An unknown zoom gives 0, the same as the grid and page width.
  return 0;
}

std::string zoomStatusText(int zoom) {
  if (zoom == kZoomNone) return "No Zoom";
  for (const ZoomChoice& c : kChoices)
    if (c.zoom == zoom) return std::string("Zoom (") + c.text + ")";
  return "No Zoom";
}

std::string pageStatusText(int first, int last, int total) {
  if (last > first) return "Pages " + std::to_string(first) + "-" + std::to_string(last) + " of " + std::to_string(total);
  return "Page " + std::to_string(first) + " of " + std::to_string(total);
}

std::string pageEntryPrompt(int total) { return "Enter a page number from 1 to " + std::to_string(total); }

}  // namespace qv::orvik
