// Where a window of its own (no MDI child, not the frame) stands on the desktop: wholly
// inside the screen's free area where it fits, so that its title bar, edges and status
// bar can be reached, wherever the program or a settings file saved on a larger screen
// put it. A window the program gives no place opens centred over the application frame,
// or over the screen when there is none, rather than wherever the pointer happens to be.
#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace qv::tk::qt {

// The top left corner for a window of `outer` size (its frame included): `asked`, or
// centred on `over` without one, then moved inside `available` (its top left corner
// stays on the screen when the window is larger than the screen).
QPoint placeWindow(QSize outer, std::optional<QPoint> asked, const QRect& over, const QRect& available);

// The same for a top-level widget about to be shown or moved: `over` is the frame window
// (nullptr: none); the screen is the one under the frame or the primary screen.
QPoint placeTopLevel(QWidget* window, std::optional<QPoint> asked, QWidget* over);

}  // namespace qv::tk::qt
