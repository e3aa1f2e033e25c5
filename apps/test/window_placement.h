#pragma once
// Every procedure's window keeps its place in "test.INI", in a section named after the
// procedure: restored when the window opens, saved when it closes (position, size for a
// window the user can resize, and whether it is maximized).

#include <string_view>

namespace qv::testapp {

// Both act on the calling thread's current window. A window that has no saved place (or
// whose place cannot be read) keeps the one the toolkit gave it; a place that cannot be
// written is simply not remembered: neither is an error the user needs to see.
void restorePlacement(std::string_view procedure);
void savePlacement(std::string_view procedure);

}  // namespace qv::testapp
