// How the headless back end scrolls an image drawn larger than its box, as the desktop's
// bars would: the arrows move a line, the bar beside the thumb a box's height, the wheel
// three lines, the thumb to its share of the way; only the vertical bar is driven.
#pragma once

#include "toolkit/image_scroll.h"
#include "toolkit/user_driver.h"

namespace qv::tk::headless {

// Dialog units one arrow press scrolls.
inline constexpr int kImageLine = 8;

// True when the image has a vertical bar to scroll with; *y is then the position after
// the user's action.
bool scrollImageBy(const ControlState& image, BarRoom bars, Scroll how, int* y);
bool dragImageThumb(const ControlState& image, BarRoom bars, int percent, int* y);

}  // namespace qv::tk::headless
