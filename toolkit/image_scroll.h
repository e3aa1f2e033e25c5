// An image drawn at a size of its own: the box then shows a part of the picture, which the
// user scrolls with the box's bars and the program through kPropScrollX and kPropScrollY.
// The core keeps the size and the part on show; each back end draws them.
#pragma once

#include "toolkit/view.h"

namespace qv::tk {

// Dialog units a vertical bar takes across, and a horizontal one down.
struct BarRoom {
  int width = 0;
  int height = 0;
};
BarRoom barRoom(const FontMetrics& metrics);

// The part of the box the picture shows in, and which bars it has: a bar where the
// picture outgrows the box, the room one bar takes perhaps calling for the other.
struct ShownPart {
  int width = 0;
  int height = 0;
  bool vertical = false;
  bool horizontal = false;
};
ShownPart shownPart(const ControlState& image, BarRoom bars);

// The greatest scroll positions, 0 where the picture fits.
int maxScrollX(const ControlState& image, BarRoom bars);
int maxScrollY(const ControlState& image, BarRoom bars);

// The scroll properties of an image; false for any other property.
bool imageScrollProperty(const ControlState& image, int property, int* value);
// Sets one; the scroll position is kept between 0 and its greatest. False for any other
// property.
bool setImageScrollProperty(ControlState* image, BarRoom bars, int property, int value);

}  // namespace qv::tk
