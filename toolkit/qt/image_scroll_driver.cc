/*
 * Scrolls an image's scroll area the way a user would, by wheel, bar step or thumb, and reads the
 * position back in dialog units. Movement goes through the vertical bar alone, while reading
 * covers both. Callers get the area from a control's widget first; a null one is refused by the
 * later calls.
 */
#include "toolkit/qt/image_scroll_driver.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace qv::tk::qt {

namespace {
bool barOnShow(QScrollArea* area) {
  // Visibility is asked relative to the area, so a window not yet on screen does not matter.
  QScrollBar* bar = area->verticalScrollBar();
  return bar->isVisibleTo(area) && bar->maximum() > 0;
}
}  // namespace

QScrollArea* imageScrollArea(QWidget* widget) { return qobject_cast<QScrollArea*>(widget); }

bool scrollImageArea(QScrollArea* area, Scroll how) {
  if (!area || !barOnShow(area)) return false;
  if (how == Scroll::kWheelUp || how == Scroll::kWheelDown) {
    QWidget* vp = area->viewport();
    QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    // One wheel notch is 120, positive for up.
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, how == Scroll::kWheelUp ? 120 : -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    return true;
  }
  // A value without a case below steps one line down.
  QAbstractSlider::SliderAction action = QAbstractSlider::SliderSingleStepAdd;
  switch (how) {
    case Scroll::kLineUp: action = QAbstractSlider::SliderSingleStepSub; break;
    case Scroll::kPageUp: action = QAbstractSlider::SliderPageStepSub; break;
    case Scroll::kPageDown: action = QAbstractSlider::SliderPageStepAdd; break;
    default: break;
  }
  area->verticalScrollBar()->triggerAction(action);
  return true;
}

bool dragImageThumb(QScrollArea* area, int percent) {
  if (!area || !barOnShow(area)) return false;
  QScrollBar* bar = area->verticalScrollBar();
  bar->setSliderDown(true);
  // Multiplying before dividing keeps the precision: a maximum of 250 at 50 percent gives 125, and
  // 150 percent is held to 250.
  bar->setSliderPosition(bar->maximum() * std::clamp(percent, 0, 100) / 100);
  bar->setSliderDown(false);
  return true;
}

void readImageScroll(QScrollArea* area, const FontMetrics& m, ControlState* out) {
  // A picture fitted to its box has no position, so the caller's fields stay untouched.
  if (!area || area->widgetResizable()) return;
  out->scrollX = static_cast<int>(std::lround(area->horizontalScrollBar()->value() / m.pixelsPerDluX));
  out->scrollY = static_cast<int>(std::lround(area->verticalScrollBar()->value() / m.pixelsPerDluY));
}

}  // namespace qv::tk::qt
