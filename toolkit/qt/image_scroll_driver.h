// The user driver's hands on an image drawn larger than its box: its real scroll bars.
#pragma once

#include "toolkit/user_driver.h"

class QScrollArea;
class QWidget;

namespace qv::tk::qt {

// The scroll area of an image control's widget, nullptr for another kind of control.
QScrollArea* imageScrollArea(QWidget* widget);
// Presses the vertical bar's arrows or the bar beside its thumb, or turns the wheel over
// the picture; false when the image has no vertical bar on show.
bool scrollImageArea(QScrollArea* area, Scroll how);
// Drags the vertical thumb to `percent` of the way and lets go.
bool dragImageThumb(QScrollArea* area, int percent);
// The part on show, as the bars hold it, in dialog units.
void readImageScroll(QScrollArea* area, const FontMetrics& metrics, ControlState* out);

}  // namespace qv::tk::qt
