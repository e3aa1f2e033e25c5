#pragma once
// The resize controller lets the user resize a window and moves and resizes its controls
// to follow. At set-up it records the window's inner size and every control's box, sorts
// the controls into a tree of containers (a control lying on a sheet or group moves with
// it) and gives each a positional and a resize strategy from its type and the window's
// overall strategy. On every Sized event it computes each control's new box from its
// recorded box and its container's old and new boxes (always against the recorded
// layout, never the previous one) and applies the changes as one deferred batch, so the
// window is redrawn once.
//
// It runs on the window's own thread; every toolkit call acts on that thread's current
// window.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "runtime/values/decimal_accumulator.h"

namespace qv::framework {

// Overall strategies.
enum ResizeStrategy : uint8_t {
  ResizeNothing = 0,    // controls are scaled with the window
  ResizeSimple = 1,     // buttons keep their size by the nearer edges, entries their height
  ResizeSpread = 2,     // as simple; lists, sheets and groups stretch with the window
  ResizeFixed = 3,      // nothing moves or changes size
};

// Resize flags.
inline constexpr uint16_t kResizeFixWidth = 1;
inline constexpr uint16_t kResizeFixHeight = 2;
inline constexpr uint16_t kResizeFollowRight = 4;
inline constexpr uint16_t kResizeFollowBottom = 8;

struct LayoutBox {
  int32_t XPOS = 0;
  int32_t YPOS = 0;
  int32_t WIDTH = 0;
  int32_t HEIGHT = 0;

  bool operator==(const LayoutBox&) const = default;
};

struct WindowLayout {
  int32_t XPOS = 0;
  int32_t YPOS = 0;
  int32_t WIDTH = 0;   // inner size
  int32_t HEIGHT = 0;
  uint8_t MAXIMIZED = 0;
  uint8_t ICONIZED = 0;
};

struct RecordedControl {
  int32_t ID = 0;
  int32_t TYPE = 0;
  uint8_t HASCHILDREN = 0;
  // Low byte: horizontal rule 0-5; high byte: vertical rule 0-5.
  uint16_t POSITIONALSTRATEGY = 0;
  uint16_t RESIZESTRATEGY = 0;  // kResize... flags
  LayoutBox POS;
  int32_t PARENTID = 0;  // 0 = the window
};

struct ControlMove {
  int32_t PRIORITY = 0;
  int32_t CONTROLID = 0;
  int32_t TYPE = 0;
  LayoutBox BEFORE;
  LayoutBox AFTER;
};

// The strategies of one control type under an overall strategy.
struct ControlStrategy {
  uint16_t positional = 0;
  uint16_t resize = 0;
};
ControlStrategy strategyFor(uint8_t appStrategy, int type);

// A ratio of two sizes as the layout keeps it: a decimal of 7 digits with 4 places,
// rounded as stored decimals are; a zero divisor gives 0.
DecimalAccumulator layoutRatio(int32_t numerator, int32_t denominator);
// value × ratio with the fraction dropped.
int32_t scaleBy(int32_t value, const DecimalAccumulator& ratio);

class ResizeController {
 public:
  ResizeController() = default;
  virtual ~ResizeController();
  ResizeController(const ResizeController&) = delete;
  ResizeController& operator=(const ResizeController&) = delete;

  // After the window has opened, on its thread.
  void setUp(uint8_t strategy, bool minimumSize, bool maximumSize);
  void tearDown();

  // Virtual operations, in slot order.
  virtual int32_t parentOf(int32_t control);
  virtual void captureLayout();
  virtual void onWindowSized();
  virtual bool resizeChildren(int32_t control);
  virtual void restoreLayout();
  virtual void assignParents();
  // Computes one control's new box `out` from its container's recorded box `oldBox`, its
  // own recorded box `recorded` and its container's new box `newBox`.
  virtual void placeControl(const RecordedControl& control, const LayoutBox& oldBox, LayoutBox& out,
                            const LayoutBox& recorded, const LayoutBox& newBox);

  // The recorded entry of a control, or null.
  const RecordedControl* recorded(int32_t control) const;

  // Fields, in stored order.
  uint8_t APPSTRATEGY = 0;
  uint8_t AUTOTRANSPARENT = 0;
  WindowLayout ORIGWIN;
  std::unique_ptr<std::vector<RecordedControl>> CONTROLQUEUE;  // ascending ID
  uint8_t DEFERMOVES = 0;
  LayoutBox PREVIOUSWIN;
  uint8_t RESIZECALLED = 0;
  std::unique_ptr<std::vector<ControlMove>> RESIZELIST;

 private:
  RecordedControl* find(int32_t control);
  void link(int32_t child, int32_t parent);
  void layOutChildren(int32_t container, const LayoutBox& oldBox, const LayoutBox& newBox);
  void layOutChildren(int32_t container, const LayoutBox& oldBox, const LayoutBox& newBox,
                      std::set<int32_t>& placed);
  void apply(int32_t control, const LayoutBox& box);
  int sizedHook_ = 0;
};

}  // namespace qv::framework
