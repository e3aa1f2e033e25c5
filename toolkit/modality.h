// Which windows of a procedure thread take the user's input while the thread waits on
// something of its own: none while it shows a message box; while it has modal windows
// open, only the one it opened last. Every other thread's windows stay live. Both back
// ends block windows by this rule.
#pragma once

#include <vector>

#include "toolkit/toolkit.h"

namespace qv::tk {

// `modals`: the ids of the thread's open modal windows (ids grow as windows open);
// `boxes`: its message boxes on show.
bool takesInput(WindowId window, const std::vector<WindowId>& modals, int boxes);

}  // namespace qv::tk
