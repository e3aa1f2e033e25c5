/*
 * Checks the ratio arithmetic on its own and then the controller on a headless window of 200 x
 * 100. The fixture opens the window; a test calls setUp on the controller, changes the window's
 * size through the view and runs the event loop until the Sized event has come through, then
 * compares boxes as text. Positions are read both from the toolkit and from the view, and the
 * view's batch count shows whether the moves arrived together. The expected numbers depend on the
 * window's declared control boxes, so a change to that window changes them too.
 */
#include "framework/windows/resize_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/windows/window_test_support.h"
#include "platform/runtime_lock.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using tk::headless::HeadlessView;

// Covers rounding up (120/70 is 1.71428... and becomes 1.7143), the half that rounds up (1/20000
// is 0.00005 and becomes 0.0001), a value too small to keep (1/30000) and the zero divisor.
TEST(LayoutRatio, KeepsFourPlacesRoundedAsStored) {
  struct Case {
    int32_t n, d;
    const char* ratio;
  } cases[] = {{3, 2, "1.5"}, {292, 192, "1.5208"}, {120, 70, "1.7143"}, {2, 3, "0.6667"},
               {1, 0, "0"},   {0, 5, "0"},          {1, 20000, "0.0001"}, {1, 30000, "0"}};
  for (const Case& c : cases) EXPECT_EQ(layoutRatio(c.n, c.d).toText(), c.ratio) << c.n << "/" << c.d;
  EXPECT_EQ(scaleBy(54, layoutRatio(292, 192)), 82);   // 82.1232
  EXPECT_EQ(scaleBy(-7, layoutRatio(3, 2)), -10);      // -10.5, toward zero
}

// The window W$RESIZE (200 x 100) on the test thread, its Sized events taken by a loop.
class Resizing : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::registerTestModule();
    platform::RuntimeLockHold hold;
    ASSERT_EQ(tk::openStructure(testing::kTestModule, "W$RESIZE", &window), tk::kOk);
  }
  // The controller lets go of its Sized handler while the window is still open.
  void TearDown() override {
    platform::RuntimeLockHold hold;
    controller.tearDown();
    tk::closeWindow(window);
  }
  // The user drags the window to this inner size; the loop hands the Sized event on.
  void resize(int width, int height) {
    view.resize(window, width, height);
    platform::RuntimeLockHold hold;
    tk::EventLoop loop;
    // The callers compare boxes right after this, so the loop must run until the Sized event has
    // been taken.
    while (loop.next() != tk::kEventSized) {
    }
  }
  LayoutBox box(int control) {
    platform::RuntimeLockHold hold;
    tk::Box b;
    EXPECT_TRUE(tk::getPosition(control, &b));
    return LayoutBox{b.x, b.y, b.width, b.height};
  }
  // Reads the box from the view, where box() asks the toolkit; comparing the two shows that a move
  // got through to the back end.
  LayoutBox shown(int control) {
    tk::ControlState c;
    EXPECT_TRUE(view.control(window, control, &c));
    return LayoutBox{c.box.x, c.box.y, c.box.width, c.box.height};
  }

  HeadlessView view;
  tk::WindowId window = 0;
  ResizeController controller;
};

std::string text(const LayoutBox& b) {
  return std::to_string(b.XPOS) + "," + std::to_string(b.YPOS) + "," + std::to_string(b.WIDTH) + "," +
         std::to_string(b.HEIGHT);
}

TEST_F(Resizing, RecordsTheLayout) {
  platform::RuntimeLockHold hold;
  controller.setUp(ResizeSpread, true, false);
  EXPECT_EQ(controller.ORIGWIN.WIDTH, 200);
  EXPECT_EQ(controller.ORIGWIN.HEIGHT, 100);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropResize), 1);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMinWidth), 200);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMinHeight), 100);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMaxWidth), 0);
  EXPECT_EQ(controller.DEFERMOVES, 1);
  // Tabs and controls left out of layout are not recorded; a drop-down list is an entry.
  std::map<int, std::string> got;
  // Each entry reads type, parent, children flag, then positional and resize strategy. 771 is rule
  // 3 on both axes, 1285 rule 5 on both, 768 rule 3 on the vertical only; 12 is both follow flags,
  // 3 both fixed sizes, 2 fixed height.
  for (const RecordedControl& r : *controller.CONTROLQUEUE)
    got[r.ID] = std::to_string(r.TYPE) + " p" + std::to_string(r.PARENTID) + " c" + std::to_string(r.HASCHILDREN) +
                " " + std::to_string(r.POSITIONALSTRATEGY) + "/" + std::to_string(r.RESIZESTRATEGY);
  std::map<int, std::string> expected = {
      {1, "37 p0 c1 771/12"}, {3, "14 p1 c0 771/12"}, {4, "8 p1 c0 768/2"}, {5, "10 p1 c0 768/2"},
      {6, "9 p0 c0 1285/3"},  {7, "9 p0 c0 1285/3"},  {8, "12 p0 c0 0/3"},  {9, "8 p0 c0 768/2"}};
  EXPECT_EQ(got, expected);
}

TEST_F(Resizing, MaximumSizeIsTheRecordedSize) {
  platform::RuntimeLockHold hold;
  // Only the maximum is asked for, so the minimum must stay at 0.
  controller.setUp(ResizeSimple, false, true);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMaxWidth), 200);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMaxHeight), 100);
  EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMinWidth), 0);
}

struct StrategyCase {
  const char* name;
  uint8_t strategy;
  std::map<int, std::string> boxes;  // after growing the window to 300 x 150
};

class Strategies : public Resizing, public ::testing::WithParamInterface<StrategyCase> {};

TEST_P(Strategies, PlaceEveryControl) {
  {
    // The hold ends with the braces, before box() and resize() take their own.
    platform::RuntimeLockHold hold;
    controller.setUp(GetParam().strategy, true, false);
  }
  // Control 10 is not in the recorded layout, so it must stay where it is under every strategy.
  const LayoutBox unlaid = box(10);
  const int batches = view.batches();
  resize(300, 150);
  for (const auto& [control, expected] : GetParam().boxes) {
    EXPECT_EQ(text(box(control)), expected) << "control " << control;
    EXPECT_EQ(text(shown(control)), expected) << "control " << control << " on show";
  }
  EXPECT_EQ(text(box(10)), text(unlaid));
  // Every move reached the back end in one batch: one repaint.
  EXPECT_EQ(view.batches(), batches + (GetParam().strategy == ResizeFixed ? 0 : 1));
}

// Width and height both grow by 1.5, so the list at 8,20 sized 120 x 40 scales to 12,30,180,60.
// Control 4 differs between Simple and Spread because only Spread builds the tree: 134 × 1.5 is
// 201 against the window, while the sheet's own ratio 292/192 gives 203.
INSTANTIATE_TEST_SUITE_P(
    Cases, Strategies,
    ::testing::Values(
        StrategyCase{"Scaled", ResizeNothing,
                     {{1, "6,6,288,105"}, {3, "12,30,180,60"}, {6, "6,120,60,21"}, {9, "150,120,60,18"}}},
        StrategyCase{"Simple", ResizeSimple,
                     {{3, "12,30,180,60"}, {4, "201,30,81,10"}, {6, "4,130,40,14"}, {7, "256,130,40,14"},
                      {8, "90,123,36,10"}}},
        StrategyCase{"Spread", ResizeSpread,
                     {{1, "4,4,292,120"}, {3, "8,20,220,90"}, {4, "203,20,82,10"}, {5, "203,34,45,10"},
                      {6, "4,130,40,14"}, {7, "256,130,40,14"}, {8, "90,123,36,10"}, {9, "150,80,60,12"}}},
        StrategyCase{"Fixed", ResizeFixed,
                     {{1, "4,4,192,70"}, {3, "8,20,120,40"}, {6, "4,80,40,14"}, {7, "156,80,40,14"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resizing, BackToTheRecordedSizePutsEveryControlBack) {
  std::map<int, std::string> recorded;
  {
    platform::RuntimeLockHold hold;
    controller.setUp(ResizeSpread, true, false);
    controller.AUTOTRANSPARENT = 1;
    // setUp has already built the tree for ResizeSpread; building it again must give the same
    // parents.
    controller.assignParents();
  }
  for (int c = 1; c <= 9; ++c)
    if (c != 2) recorded[c] = text(box(c));
  // Growing and then shrinking to odd sizes would leave rounding errors behind if boxes were
  // computed from the previous layout; the return to 200 x 100 must be exact.
  resize(333, 177);
  resize(260, 120);
  EXPECT_NE(text(box(3)), recorded[3]);
  // The first resize made prompts and strings transparent.
  tk::ControlState prompt;
  ASSERT_TRUE(view.control(window, 5, &prompt));
  EXPECT_TRUE(prompt.transparent);
  const int batches = view.batches();
  resize(200, 100);
  for (const auto& [control, expected] : recorded) EXPECT_EQ(text(box(control)), expected) << control;
  EXPECT_EQ(view.batches(), batches + 1);
}

TEST_F(Resizing, ASizedEventWithoutAChangeMovesNothing) {
  {
    platform::RuntimeLockHold hold;
    controller.setUp(ResizeSpread, true, false);
  }
  const int repaints = view.repaints();
  const std::string list = text(box(3));
  // The size equals the recorded one, so resizeChildren returns before it opens a batch or sets
  // RESIZECALLED.
  resize(200, 100);
  EXPECT_EQ(text(box(3)), list);
  EXPECT_EQ(view.batches(), 0);
  EXPECT_EQ(controller.RESIZECALLED, 0);
  (void)repaints;
}

TEST_F(Resizing, RestoreLayoutPutsTheWindowBack) {
  {
    platform::RuntimeLockHold hold;
    controller.setUp(ResizeSpread, true, false);
  }
  const std::string sheet = text(box(1));
  resize(320, 160);
  {
    platform::RuntimeLockHold hold;
    // No event loop runs after this call, so the sheet's box checked below was put back by
    // restoreLayout itself and not by a Sized event.
    controller.restoreLayout();
    EXPECT_EQ(tk::getPropertyInt(0, tk::kPropClientWidth), 200);
    EXPECT_EQ(tk::getPropertyInt(0, tk::kPropClientHeight), 100);
  }
  EXPECT_EQ(text(box(1)), sheet);
}

}  // namespace
}  // namespace qv::framework
