#include "toolkit/qt/window_placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"

namespace qv::tk::qt {

namespace {
// Room kept for a window manager's title bar and borders before the window has them.
constexpr int kDecorationWidth = 8;
constexpr int kDecorationHeight = 32;
}  // namespace

QPoint placeWindow(QSize outer, std::optional<QPoint> asked, const QRect& over, const QRect& available) {
  QPoint at = asked ? *asked
                    : QPoint(over.x() + (over.width() - outer.width()) / 2, over.y() + (over.height() - outer.height()) / 2);
  if (available.isEmpty()) return at;
  // Right and bottom edges first, so that the top left corner wins on a small screen.
  at.setX(std::min(at.x(), available.right() + 1 - outer.width()));
  at.setY(std::min(at.y(), available.bottom() + 1 - outer.height()));
  at.setX(std::max(at.x(), available.left()));
  at.setY(std::max(at.y(), available.top()));
  return at;
}

QPoint placeTopLevel(QWidget* window, std::optional<QPoint> asked, QWidget* over) {
  QScreen* screen = over && over->isVisible() ? over->screen() : QGuiApplication::primaryScreen();
  QRect available = screen ? screen->availableGeometry() : QRect();
  QSize outer = window->frameGeometry().size();
  if (!window->isVisible() || outer == window->size())
    outer = window->size() + QSize(kDecorationWidth, kDecorationHeight);  // not framed yet
  QRect centre = available;
  if (over && over->isVisible()) {
    // On the screen: an MDI child stands within its frame's area.
    centre = over->isWindow() ? over->frameGeometry() : QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
  }
  return placeWindow(outer, asked, centre, available);
}

QWidget* openedFrom(GuiHost* host, const WindowState& state) {
  QWidget* over = nullptr;
  for (WindowId id : host->windowIds()) {
    GuiWindow* w = host->window(id);
    if (!w || id >= state.id || w->state().thread != state.thread || w->state().frame) continue;
    QWidget* outer = w->outer();
    if (outer && outer->isVisible() && !outer->isMinimized()) over = outer;  // the latest wins
  }
  if (!over) over = host->frame();
  return over;
}

}  // namespace qv::tk::qt
