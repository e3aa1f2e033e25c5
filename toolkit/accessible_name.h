// The name a screen reader announces for a window or a control, the same on every back
// end: a window's caption; a control's own text with its access mark taken out; for an
// entry, combo box, spin or list without text, the prompt that stands before it in tab
// order; a list without one, its headings.
#pragma once

#include <string>

#include "toolkit/view.h"

namespace qv::tk {

// "&Name" -> "Name", "&&" -> "&" (UTF-8 in and out).
std::string withoutAccessMark(const std::string& text);

// control 0: the window.
std::string accessibleName(const WindowState& window, int control);

}  // namespace qv::tk
