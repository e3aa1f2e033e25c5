// The resize controller: recorded layout, container tree, strategies and the placing of
// each control against its container's old and new boxes.
#include "framework/windows/resize_controller.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "toolkit/toolkit.h"

namespace qv::framework {

namespace {

// Ratios are kept as stored decimals of 7 digits with 4 places: 4 packed bytes.
constexpr uint32_t kRatioBytes = 4;
constexpr uint32_t kRatioPlaces = 4;

DecimalAccumulator decimalOf(int64_t v) {
  DecimalAccumulator d;
  d.setInt64(v);
  return d;
}

// Half of a size, exactly.
DecimalAccumulator half(int32_t v) {
  DecimalAccumulator d = decimalOf(v);
  d.divide(decimalOf(2));
  return d;
}

LayoutBox boxOf(const tk::Box& b) { return LayoutBox{b.x, b.y, b.width, b.height}; }

// Gives an all-zero box when the toolkit has no position for the control.
LayoutBox currentBox(int32_t control) {
  tk::Box b;
  if (!tk::getPosition(control, &b)) return LayoutBox{};
  return boxOf(b);
}

// Controls whose types take part (menus, menu items and tabs do not).
bool recordable(int type) {
  return type >= 1 && type <= 127 && type != tk::kTypeMenu && type != tk::kTypeMenuItem &&
         type != tk::kTypeTab;
}

// Packs the horizontal rule into the low byte and the vertical one into the high byte: rules(0, 3)
// is 768 and rules(5, 5) is 1285. placeControl unpacks them the same way.
constexpr uint16_t rules(int horizontal, int vertical) {
  return static_cast<uint16_t>(horizontal | (vertical << 8));
}

}  // namespace

// Storing the quotient and loading it back is what rounds it: 292/192 is 1.52083... and comes back
// as 1.5208. Sizes scaled with the unrounded quotient could differ by a unit.
DecimalAccumulator layoutRatio(int32_t numerator, int32_t denominator) {
  DecimalAccumulator r;
  if (denominator == 0) return r;
  r = decimalOf(numerator);
  r.divide(decimalOf(denominator));
  uint8_t packed[kRatioBytes];
  r.storeDecimal(packed, kRatioBytes, kRatioPlaces);
  DecimalAccumulator kept;
  kept.loadDecimal(packed, kRatioBytes, kRatioPlaces);
  return kept;
}

// 54 × 1.5208 is 82.1232 and gives 82; -7 × 1.5 is -10.5 and gives -10.
int32_t scaleBy(int32_t value, const DecimalAccumulator& ratio) {
  DecimalAccumulator d = decimalOf(value);
  d.multiply(ratio);
  return d.toLong();
}

// The positional rules are read by placeControl: 0 scales the position, 1 keeps the recorded one,
// 2 measures from the container's far edge, 3 from its near edge, 4 from its centre, and 5 picks 2
// or 3 by the nearer edge. A strategy without a case of its own, ResizeNothing included, scales
// everything.
ControlStrategy strategyFor(uint8_t appStrategy, int type) {
  using namespace tk;
  switch (appStrategy) {
    case ResizeFixed:
      return {rules(1, 1), kResizeFixWidth | kResizeFixHeight};
    case ResizeSimple:
      switch (type) {
        case kTypeButton: return {rules(5, 5), kResizeFixWidth | kResizeFixHeight};
        case kTypeEntry: case kTypeCombo: case kTypeSpin: case kTypeDropCombo:
          return {0, kResizeFixHeight};
        case kTypeCheck: case kTypeRadio: return {0, kResizeFixWidth | kResizeFixHeight};
        default: return {0, 0};
      }
    case ResizeSpread:
      switch (type) {
        case kTypeImage: case kTypeRegion: case kTypeOption: case kTypeGroup: case kTypeList:
        case kTypeSheet: case kTypeToolbar:
          // Rule 3 pins the left and top edges while the follow flags move the right and bottom
          // ones, so these controls stretch.
          return {rules(3, 3), kResizeFollowRight | kResizeFollowBottom};
        case kTypeEntry: case kTypePrompt: case kTypeCombo: case kTypeSpin: case kTypeDropCombo:
          return {rules(0, 3), kResizeFixHeight};
        case kTypeButton: return {rules(5, 5), kResizeFixWidth | kResizeFixHeight};
        case kTypeCheck: case kTypeRadio: return {0, kResizeFixWidth | kResizeFixHeight};
        default: return {0, 0};
      }
    default:
      return {0, 0};
  }
}

// The registered handler captures this, so it must not outlive the controller.
ResizeController::~ResizeController() {
  if (sizedHook_) tk::unregisterEvent(sizedHook_);
}

// ---- Set-up and tear-down ------------------------------------------------------------------

void ResizeController::setUp(uint8_t strategy, bool minimumSize, bool maximumSize) {
  CONTROLQUEUE = std::make_unique<std::vector<RecordedControl>>();
  RESIZELIST = std::make_unique<std::vector<ControlMove>>();
  // Set before captureLayout, which picks each new control's strategy from it.
  APPSTRATEGY = strategy;
  // A second setUp would otherwise leave two handlers, and a Sized event would be handled twice.
  if (sizedHook_) tk::unregisterEvent(sizedHook_);
  sizedHook_ = tk::registerEvent(tk::kEventSized, 0, [this] { onWindowSized(); });
  tk::setPropertyInt(0, tk::kPropResize, 1);
  captureLayout();
  // Under the other strategies no tree is built here: PARENTID stays 0 and controls are laid out
  // directly against the window.
  if (strategy == ResizeSpread) assignParents();
  if (minimumSize) {
    tk::setPropertyInt(0, tk::kPropMinWidth, ORIGWIN.WIDTH);
    tk::setPropertyInt(0, tk::kPropMinHeight, ORIGWIN.HEIGHT);
  }
  if (maximumSize) {
    tk::setPropertyInt(0, tk::kPropMaxWidth, ORIGWIN.WIDTH);
    tk::setPropertyInt(0, tk::kPropMaxHeight, ORIGWIN.HEIGHT);
  }
  // From here on resizeChildren moves the controls as one batch and skips its own ordering of the
  // moves.
  DEFERMOVES = 1;
}

// Afterwards find gives null and resizeChildren returns at once, since both test the queues. The
// zeroed hook keeps the destructor from unregistering it a second time.
void ResizeController::tearDown() {
  if (sizedHook_) tk::unregisterEvent(sizedHook_);
  sizedHook_ = 0;
  CONTROLQUEUE.reset();
  RESIZELIST.reset();
}

// ---- The recorded layout ---------------------------------------------------------------------

RecordedControl* ResizeController::find(int32_t control) {
  if (!CONTROLQUEUE) return nullptr;
  // The binary search relies on the queue being in ascending ID order, which captureLayout keeps
  // when it inserts. The pointer returned is valid until the next insertion into the queue.
  auto it = std::lower_bound(CONTROLQUEUE->begin(), CONTROLQUEUE->end(), control,
                             [](const RecordedControl& r, int32_t id) { return r.ID < id; });
  return it != CONTROLQUEUE->end() && it->ID == control ? &*it : nullptr;
}

const RecordedControl* ResizeController::recorded(int32_t control) const {
  return const_cast<ResizeController*>(this)->find(control);
}

int32_t ResizeController::parentOf(int32_t control) {
  const RecordedControl* r = find(control);
  return r ? r->PARENTID : 0;
}

// May be called again to take the present layout as the new reference. Controls already known get
// a new box but keep their parent and strategies; new ones are added with the window as parent
// until assignParents runs.
void ResizeController::captureLayout() {
  if (!CONTROLQUEUE) CONTROLQUEUE = std::make_unique<std::vector<RecordedControl>>();
  ORIGWIN.XPOS = tk::getPropertyInt(0, tk::kPropXPos);
  ORIGWIN.YPOS = tk::getPropertyInt(0, tk::kPropYPos);
  ORIGWIN.WIDTH = tk::getPropertyInt(0, tk::kPropClientWidth);
  ORIGWIN.HEIGHT = tk::getPropertyInt(0, tk::kPropClientHeight);
  ORIGWIN.MAXIMIZED = static_cast<uint8_t>(tk::getPropertyInt(0, tk::kPropMaximize));
  ORIGWIN.ICONIZED = static_cast<uint8_t>(tk::getPropertyInt(0, tk::kPropIconize));
  // With the previous size equal to the recorded one, a Sized event that brings no change is
  // ignored.
  PREVIOUSWIN = LayoutBox{ORIGWIN.XPOS, ORIGWIN.YPOS, ORIGWIN.WIDTH, ORIGWIN.HEIGHT};

  std::set<int32_t> seen;  // a tab order that comes back on itself ends the walk
  for (int32_t c = tk::getPropertyInt(0, tk::kPropNextControl, 0); c != 0 && seen.insert(c).second;
       c = tk::getPropertyInt(0, tk::kPropNextControl, c)) {
    if (RecordedControl* known = find(c)) {
      known->POS = currentBox(c);
      continue;
    }
    int type = tk::getPropertyInt(c, tk::kPropType);
    if (tk::getPropertyInt(c, tk::kPropNoLayout) != 0 || !recordable(type)) continue;
    RecordedControl r;
    r.ID = c;
    // A drop-down list is recorded as an entry, so it keeps its height; as a plain list it would
    // stretch under ResizeSpread.
    r.TYPE = type == tk::kTypeList && tk::getPropertyInt(c, tk::kPropDrop) != 0 ? tk::kTypeEntry : type;
    r.POS = currentBox(c);
    ControlStrategy s = strategyFor(APPSTRATEGY, r.TYPE);
    r.POSITIONALSTRATEGY = s.positional;
    r.RESIZESTRATEGY = s.resize;
    auto at = std::lower_bound(CONTROLQUEUE->begin(), CONTROLQUEUE->end(), c,
                               [](const RecordedControl& e, int32_t id) { return e.ID < id; });
    CONTROLQUEUE->insert(at, r);
  }
}

// The latest link decides the parent. Linking a control to itself is ignored, as it would become
// its own container.
void ResizeController::link(int32_t child, int32_t parent) {
  if (child == parent) return;
  if (RecordedControl* c = find(child)) c->PARENTID = parent;
  if (parent != 0)
    if (RecordedControl* p = find(parent)) p->HASCHILDREN = 1;
}

// Builds the container tree from the toolkit's parent where it names one, and otherwise from the
// recorded boxes. link changes fields of entries but adds none, so the loops over the queue stay
// valid.
void ResizeController::assignParents() {
  if (!CONTROLQUEUE) return;
  for (size_t i = 0; i < CONTROLQUEUE->size(); ++i) {
    const RecordedControl e = (*CONTROLQUEUE)[i];
    int32_t parent = tk::getPropertyInt(e.ID, tk::kPropParent);
    if (parent != 0) {
      // Tabs are not recorded: a control on a tab belongs to the tab's sheet.
      int32_t a = e.ID;
      for (int guard = 0; parent != 0 && guard < 64 &&
                          tk::getPropertyInt(parent, tk::kPropType) == tk::kTypeTab;
           ++guard) {
        a = parent;
        parent = tk::getPropertyInt(parent, tk::kPropParent);
      }
      link(a, parent);
      continue;
    }
    for (const RecordedControl& other : *CONTROLQUEUE) {
      if (other.ID == e.ID) continue;
      const int32_t x = other.POS.XPOS, y = other.POS.YPOS;
      // Only the other control's upper left corner counts, not its whole box. A sheet at 4,4 sized
      // 192 x 70 covers x 4 to 195 and y 4 to 73: a list at 8,20 becomes its child, a button at
      // 4,80 does not. When several boxes hold the corner, the last one in the queue wins.
      if (e.POS.XPOS <= x && x <= e.POS.XPOS + e.POS.WIDTH - 1 && e.POS.YPOS <= y &&
          y <= e.POS.YPOS + e.POS.HEIGHT - 1)
        link(other.ID, e.ID);
    }
  }
}

// ---- Resizing -----------------------------------------------------------------------------

void ResizeController::onWindowSized() {
  bool ignored = resizeChildren(0);
  (void)ignored;
}

// Computes all moves into RESIZELIST first and applies them afterwards, so the boxes on show are
// read before any control has moved. The result is false on every path.
bool ResizeController::resizeChildren(int32_t control) {
  if (!CONTROLQUEUE || !RESIZELIST) return false;
  RESIZELIST->clear();
  LayoutBox now;
  if (control == 0) {
    now = LayoutBox{tk::getPropertyInt(0, tk::kPropXPos), tk::getPropertyInt(0, tk::kPropYPos),
                    tk::getPropertyInt(0, tk::kPropClientWidth), tk::getPropertyInt(0, tk::kPropClientHeight)};
  } else {
    now = currentBox(control);
  }
  if (CONTROLQUEUE->empty() || (now.WIDTH == PREVIOUSWIN.WIDTH && now.HEIGHT == PREVIOUSWIN.HEIGHT))
    return false;

  // Done once, on the first resize that changes the size; RESIZECALLED is set at the end of that
  // pass.
  if (!RESIZECALLED && AUTOTRANSPARENT) {
    for (const RecordedControl& r : *CONTROLQUEUE) {
      if (r.TYPE != tk::kTypePrompt && r.TYPE != tk::kTypeString && r.TYPE != tk::kTypeText) continue;
      if (tk::getPropertyInt(r.ID, tk::kPropTrn) == 0) tk::setPropertyInt(r.ID, tk::kPropTrn, 1);
    }
  }
  int remembered = 0;
  if (DEFERMOVES) {
    // The old setting is kept to be put back after the moves; a negative value returns as it was,
    // any other as 0.
    remembered = std::atoi(tk::getSystemProperty(tk::kPropDeferMove).c_str());
    tk::setSystemProperty(tk::kPropDeferMove, std::to_string(CONTROLQUEUE->size()));
  }

  if (now.WIDTH == ORIGWIN.WIDTH && now.HEIGHT == ORIGWIN.HEIGHT) {
    // At the recorded size the recorded boxes are applied directly, without ratios or the
    // container tree.
    for (const RecordedControl& r : *CONTROLQUEUE) apply(r.ID, r.POS);
  } else {
    LayoutBox oldBox, newBox;
    if (control != 0) {
      const RecordedControl* k = find(control);
      oldBox = k ? k->POS : now;
      newBox = now;
    } else {
      // Both boxes start at 0,0 because control positions are relative to the window's inner area;
      // its place on the screen must not enter the sums.
      oldBox = LayoutBox{0, 0, ORIGWIN.WIDTH, ORIGWIN.HEIGHT};
      newBox = LayoutBox{0, 0, now.WIDTH, now.HEIGHT};
    }
    layOutChildren(control, oldBox, newBox);
    if (!DEFERMOVES) {
      // Without one batch, controls far from the corner move first when the window grows
      // and last when it shrinks, so no control is drawn over another on the way.
      const bool sameWidth = now.WIDTH == PREVIOUSWIN.WIDTH;
      const bool sameHeight = now.HEIGHT == PREVIOUSWIN.HEIGHT;
      for (ControlMove& m : *RESIZELIST) {
        if (sameWidth) m.PRIORITY = m.AFTER.YPOS;
        else if (sameHeight) m.PRIORITY = m.AFTER.XPOS;
        else m.PRIORITY = m.AFTER.XPOS * m.AFTER.XPOS + m.AFTER.YPOS * m.AFTER.YPOS;
      }
      // Growth is judged by the squared diagonal, in 64 bits. From 200 x 100 (50000) to 300 x 80
      // (96400) counts as grown although the height fell.
      const int64_t before = int64_t{PREVIOUSWIN.WIDTH} * PREVIOUSWIN.WIDTH + int64_t{PREVIOUSWIN.HEIGHT} * PREVIOUSWIN.HEIGHT;
      const int64_t after = int64_t{now.WIDTH} * now.WIDTH + int64_t{now.HEIGHT} * now.HEIGHT;
      const bool grew = after >= before;
      // Being stable, the sort leaves moves of equal priority in the order layOutChildren produced
      // them.
      std::stable_sort(RESIZELIST->begin(), RESIZELIST->end(), [&](const ControlMove& a, const ControlMove& b) {
        return grew ? a.PRIORITY > b.PRIORITY : a.PRIORITY < b.PRIORITY;
      });
    }
    for (const ControlMove& m : *RESIZELIST)
      if (!(m.BEFORE == m.AFTER)) apply(m.CONTROLID, m.AFTER);
  }

  if (DEFERMOVES)
    tk::setSystemProperty(tk::kPropDeferMove, std::to_string(remembered < 0 ? remembered : 0));
  RESIZECALLED = 1;
  // Used by the next event to see whether the size changed and, without a batch, in which
  // direction. The layout itself is computed from the recorded boxes, so rounding does not build
  // up over many resizes.
  PREVIOUSWIN = now;
  return false;
}

// Starts with an empty set of placed controls, which the recursion then shares across all levels.
void ResizeController::layOutChildren(int32_t container, const LayoutBox& oldBox, const LayoutBox& newBox) {
  std::set<int32_t> placed;
  layOutChildren(container, oldBox, newBox, placed);
}

void ResizeController::layOutChildren(int32_t container, const LayoutBox& oldBox, const LayoutBox& newBox,
                                      std::set<int32_t>& placed) {
  for (size_t i = 0; i < CONTROLQUEUE->size(); ++i) {
    // RESIZELIST gets a container before its children, whose boxes depend on the container's new
    // one.
    const RecordedControl e = (*CONTROLQUEUE)[i];
    // A container tree that comes back on itself (two controls lying on each other's
    // corners) places each control once.
    if (e.PARENTID != container || !placed.insert(e.ID).second) continue;
    ControlMove m;
    m.CONTROLID = e.ID;
    m.TYPE = e.TYPE;
    m.BEFORE = currentBox(e.ID);
    placeControl(e, oldBox, m.AFTER, e.POS, newBox);
    RESIZELIST->push_back(m);
    // The child level gets the container's recorded box as old and its computed box as new, not
    // the box on show. A container already at its new box is not descended into, as its children
    // were laid out against that same box.
    if (!(m.BEFORE == m.AFTER) && e.HASCHILDREN) layOutChildren(e.ID, e.POS, m.AFTER, placed);
  }
}

// Here o is the container's recorded box, m its new box, c the control's recorded box and r the
// result. Size comes first, then position, and last the edges that follow the container, because
// those need the new position.
void ResizeController::placeControl(const RecordedControl& control, const LayoutBox& o, LayoutBox& r,
                                    const LayoutBox& c, const LayoutBox& m) {
  const DecimalAccumulator rx = layoutRatio(m.WIDTH, o.WIDTH);
  const DecimalAccumulator ry = layoutRatio(m.HEIGHT, o.HEIGHT);
  const int32_t dx = c.XPOS - o.XPOS;
  const int32_t dy = c.YPOS - o.YPOS;
  const uint16_t flags = control.RESIZESTRATEGY;
  r = c;

  if (!(flags & kResizeFollowRight)) r.WIDTH = (flags & kResizeFixWidth) ? c.WIDTH : scaleBy(c.WIDTH, rx);
  if (!(flags & kResizeFollowBottom)) r.HEIGHT = (flags & kResizeFixHeight) ? c.HEIGHT : scaleBy(c.HEIGHT, ry);

  // One axis: position p, offset d, sizes of the container (old, new) and the control.
  auto place = [](int rule, bool fixed, const DecimalAccumulator& ratio, int32_t recordedPos, int32_t d,
                  int32_t oldSize, int32_t newPos, int32_t newSize, int32_t size) -> int32_t {
    // Compares the gap before the control with the gap after it; a tie goes to the far edge. In a
    // window 200 wide, a button 40 wide at 4 has gaps 4 and 156 and takes rule 3; at 156 they are
    // 156 and 4, so rule 2.
    if (rule == 5) rule = d < oldSize - d - size ? 3 : 2;
    switch (rule) {
      case 1: return recordedPos;
      // Keeps the distance from the control's near edge to the container's far edge, scaled unless
      // the size is fixed. For a fixed button at 156 in a width growing from 200 to 300, 200 - 156
      // is 44 and 300 - 44 gives 256.
      case 2: {
        DecimalAccumulator g = decimalOf(oldSize - d);
        if (!fixed) g.multiply(ratio);
        DecimalAccumulator v = decimalOf(int64_t{newPos} + newSize);
        v.subtract(g);
        return v.toLong();
      }
      case 3: return newPos + d;
      // Keeps the offset from the centre: a fixed control at 60 in 200 lies 40 before the middle,
      // so in 300 it goes to 150 - 40 = 110. Halves of odd sizes stay exact until the final
      // toLong.
      case 4: {
        DecimalAccumulator t = decimalOf(d);
        t.subtract(half(oldSize));
        if (!fixed) t.multiply(ratio);
        DecimalAccumulator v = decimalOf(newPos);
        v.add(half(newSize));
        v.add(t);
        return v.toLong();
      }
      // The container's new position is scaled together with the offset: 130 into a sheet at 4,
      // with ratio 1.5208, gives 134 × 1.5208 = 203.
      default: return scaleBy(newPos + d, ratio);
    }
  };
  const int h = control.POSITIONALSTRATEGY & 0xFF;
  const int v = control.POSITIONALSTRATEGY >> 8;
  r.XPOS = place(h, flags & kResizeFixWidth, rx, c.XPOS, dx, o.WIDTH, m.XPOS, m.WIDTH, c.WIDTH);
  r.YPOS = place(v, flags & kResizeFixHeight, ry, c.YPOS, dy, o.HEIGHT, m.YPOS, m.HEIGHT, c.HEIGHT);

  // Keeps the recorded gap to the container's right edge. A sheet at 4, 192 wide in 200, has a gap
  // of 4; at 300 its width is 300 - 4 - 4 = 292. A container that shrinks far enough makes this
  // negative.
  if (flags & kResizeFollowRight) r.WIDTH = m.XPOS + m.WIDTH - (o.WIDTH - dx - c.WIDTH) - r.XPOS;
  if (flags & kResizeFollowBottom) r.HEIGHT = m.YPOS + m.HEIGHT - (o.HEIGHT - dy - c.HEIGHT) - r.YPOS;
}

// A control already in place costs no toolkit move. One with a default width keeps it, whatever
// width was computed.
void ResizeController::apply(int32_t control, const LayoutBox& box) {
  if (currentBox(control) == box) return;
  const bool defaultWidth = tk::getPropertyInt(control, tk::kPropDefaultWidth) != 0;
  tk::setPosition(control, box.XPOS, box.YPOS, defaultWidth ? tk::kKeep : box.WIDTH, box.HEIGHT);
}

void ResizeController::restoreLayout() {
  tk::setPropertyInt(0, tk::kPropMaximize, ORIGWIN.MAXIMIZED);
  tk::setPropertyInt(0, tk::kPropIconize, ORIGWIN.ICONIZED);
  tk::setPosition(0, tk::kKeep, tk::kKeep, ORIGWIN.WIDTH, ORIGWIN.HEIGHT);
  // After tearDown the window itself is still put back, but there are no recorded controls to
  // move.
  if (!CONTROLQUEUE) return;
  // One batch, so the window is redrawn once.
  int remembered = std::atoi(tk::getSystemProperty(tk::kPropDeferMove).c_str());
  tk::setSystemProperty(tk::kPropDeferMove, std::to_string(CONTROLQUEUE->size()));
  for (const RecordedControl& r : *CONTROLQUEUE) apply(r.ID, r.POS);
  tk::setSystemProperty(tk::kPropDeferMove, std::to_string(remembered < 0 ? remembered : 0));
  // A Sized event handled after this finds the size unchanged and moves nothing.
  PREVIOUSWIN = LayoutBox{ORIGWIN.XPOS, ORIGWIN.YPOS, ORIGWIN.WIDTH, ORIGWIN.HEIGHT};
}

}  // namespace qv::framework
