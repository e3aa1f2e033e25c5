#include "toolkit/qt/window_placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
  QRect centre = over && over->isVisible() ? over->frameGeometry() : available;
  return placeWindow(outer, asked, centre, available);
}

}  // namespace qv::tk::qt
