/*
 * Works out where a picture stands after a scroll or a thumb drag, and leaves storing the position
 * to the caller; without a vertical bar nothing is written.
 */
#include "toolkit/headless/image_scrolling.h"

#include <algorithm>

#include "toolkit/image_scroll.h"

namespace qv::tk::headless {

namespace {
bool hasBar(const ControlState& c, BarRoom bars) { return c.type == kTypeImage && shownPart(c, bars).vertical; }
}  // namespace

bool scrollImageBy(const ControlState& c, BarRoom bars, Scroll how, int* y) {
  if (!hasBar(c, bars)) return false;
  int step = 0;
  switch (how) {
    case Scroll::kLineUp: step = -kImageLine; break;
    case Scroll::kLineDown: step = kImageLine; break;
    // A page is the height left beside a horizontal bar, not the whole box. The clamp below stops
    // at the ends: from 4, a line up of 8 gives 0.
    case Scroll::kPageUp: step = -shownPart(c, bars).height; break;
    case Scroll::kPageDown: step = shownPart(c, bars).height; break;
    case Scroll::kWheelUp: step = -3 * kImageLine; break;
    case Scroll::kWheelDown: step = 3 * kImageLine; break;
  }
  *y = std::clamp(c.scrollY + step, 0, maxScrollY(c, bars));
  return true;
}

bool dragImageThumb(const ControlState& c, BarRoom bars, int percent, int* y) {
  if (!hasBar(c, bars)) return false;
  *y = maxScrollY(c, bars) * std::clamp(percent, 0, 100) / 100;
  return true;
}

}  // namespace qv::tk::headless
