// Where a window of its own (no MDI child, not the frame) stands on the desktop: wholly
// inside the screen's free area where it fits, so that its title bar, edges and status
// bar can be reached, wherever the program or a settings file saved on a larger screen
// put it. A window the program gives no place opens centred over the window the user
// works in or the application frame, or over the screen when there is none, rather than
// where a window manager finds room (past the screen's edge, for a large window).
#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "toolkit/view.h"

class QWidget;

namespace qv::tk::qt {

class GuiHost;

// The top left corner for a window of `outer` size (its frame included): `asked`, or
// centred on `over` without one, then moved inside `available` (its top left corner
// stays on the screen when the window is larger than the screen).
QPoint placeWindow(QSize outer, std::optional<QPoint> asked, const QRect& over, const QRect& available);

// The same for a top-level widget about to be shown or moved: `over` is the window to
// centre on (nullptr: none, the screen); the screen is the one under it or the primary one.
QPoint placeTopLevel(QWidget* window, std::optional<QPoint> asked, QWidget* over);

// The window a new one of `state`'s thread opens over: the thread's latest window on show
// (a dialog over its preview), else the application frame; nullptr for none.
QWidget* openedFrom(GuiHost* host, const WindowState& state);

}  // namespace qv::tk::qt
