/*
 * Computes which part of a picture its box shows and keeps the scroll position within it. The
 * limits and the property setter both build on shownPart, so bars and positions agree.
 */
#include "toolkit/image_scroll.h"

#include <algorithm>
#include <cmath>

#include "toolkit/properties.h"

namespace qv::tk {

BarRoom barRoom(const FontMetrics& m) {
  // Rounded up so the bar fits: 17 pixels at 2 per unit take 9 units.
  return {static_cast<int>(std::ceil(m.scrollBarWidth / m.pixelsPerDluX)),
          static_cast<int>(std::ceil(m.scrollBarWidth / m.pixelsPerDluY))};
}

ShownPart shownPart(const ControlState& s, BarRoom bars) {
  ShownPart p;
  // Without a drawn size the picture fills the box and has no bars.
  if (s.contentWidth <= 0 || s.contentHeight <= 0) {
    p.width = s.box.width;
    p.height = s.box.height;
    return p;
  }
  p.vertical = s.contentHeight > s.box.height;
  p.horizontal = s.contentWidth > s.box.width - (p.vertical ? bars.width : 0);
  // With a 100 x 80 box and bars of 10, a 120 x 75 picture needs the horizontal bar; that leaves
  // 70 of height, so the vertical one follows.
  if (p.horizontal && !p.vertical) p.vertical = s.contentHeight > s.box.height - bars.height;
  p.width = std::max(0, s.box.width - (p.vertical ? bars.width : 0));
  p.height = std::max(0, s.box.height - (p.horizontal ? bars.height : 0));
  return p;
}

int maxScrollX(const ControlState& s, BarRoom bars) {
  return std::max(0, s.contentWidth - shownPart(s, bars).width);
}
int maxScrollY(const ControlState& s, BarRoom bars) {
  return std::max(0, s.contentHeight - shownPart(s, bars).height);
}

bool imageScrollProperty(const ControlState& s, int property, int* value) {
  switch (property) {
    case kPropContentWidth: *value = s.contentWidth; return true;
    case kPropContentHeight: *value = s.contentHeight; return true;
    case kPropScrollX: *value = s.scrollX; return true;
    case kPropScrollY: *value = s.scrollY; return true;
    default: return false;
  }
}

bool setImageScrollProperty(ControlState* s, BarRoom bars, int property, int value) {
  switch (property) {
    case kPropContentWidth: s->contentWidth = std::max(0, value); break;
    case kPropContentHeight: s->contentHeight = std::max(0, value); break;
    case kPropScrollX: s->scrollX = value; break;
    // Stored raw and clamped below: 100000 for a picture 400 high with 80 on show becomes 320.
    case kPropScrollY: s->scrollY = value; break;
    default: return false;
  }
  // A smaller picture or a larger box pulls the part on show back inside the picture.
  s->scrollX = std::clamp(s->scrollX, 0, maxScrollX(*s, bars));
  s->scrollY = std::clamp(s->scrollY, 0, maxScrollY(*s, bars));
  return true;
}

}  // namespace qv::tk
