// How a list control turns navigation keys, the wheel and the thumb into input. The
// control never scrolls its rows by itself: moving past the rows on show, paging and
// jumping to either end become events for the program. Shared by both back ends.
#pragma once

#include "toolkit/toolkit.h"

namespace qv::tk {

// Fills `in` (window and control already set) for a key pressed on a list; false when
// the key is no navigation key (then it goes on as an ordinary key). Ctrl+F asks the
// program to locate (EVENT:Locate).
bool routeListKey(const ControlState& list, int keyCode, Input* in);

// The wheel: a notch away from the user scrolls up.
void routeListWheel(bool up, Input* in);

// The thumb dragged to `percent`.
void routeListThumb(int percent, Input* in);

}  // namespace qv::tk
