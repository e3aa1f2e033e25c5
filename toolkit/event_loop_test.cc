#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "toolkit/event_loop_cases.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "platform/runtime_lock.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

using cases::kForms;

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { registerModule("test$FORMS", kForms); }
  void TearDown() override {
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  WindowId open(const char* name) {
    WindowId id = 0;
    EXPECT_EQ(openStructure("test$FORMS", name, &id), kOk);
    return id;
  }
  HeadlessView view;
};

using cases::DigitsBinding;
using cases::TextBinding;

// The cases the user drives, shared with the desktop back end's tests.
class UserToolkitTest : public ToolkitTest {
 protected:
  headless::HeadlessDriver user{&view};
};

TEST_F(UserToolkitTest, DeliversEventsInOrderWithTheirQueries) { cases::deliversEventsInOrderWithTheirQueries(user); }

TEST_F(UserToolkitTest, CloseEndsTheLoopUnlessCycled) { cases::closeEndsTheLoopUnlessCycled(user); }

TEST_F(UserToolkitTest, NestedLoopKeepsOuterEventsWaiting) { cases::nestedLoopKeepsOuterEventsWaiting(user); }

TEST_F(UserToolkitTest, LeavingALoopEarlyDoesNotTakeTheDefaultAction) { cases::leavingALoopEarlyDoesNotTakeTheDefaultAction(user); }

TEST_F(UserToolkitTest, AcceptAllStopsAtTheFirstRefusal) { cases::acceptAllStopsAtTheFirstRefusal(user); }

TEST_F(ToolkitTest, TimerEventsComeAtThePeriodInHundredths) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(&clock);
  open("DIALOG");
  setPropertyInt(0, kPropTimer, 25);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  clock.advanceMillis(250);
  EXPECT_EQ(loop.next(), kEventTimer);
  post(kEventTimer + 1000);  // not yet due again: the marker comes first
  clock.advanceMillis(240);
  EXPECT_EQ(loop.next(), kEventTimer + 1000);
  clock.advanceMillis(10);
  EXPECT_EQ(loop.next(), kEventTimer);
  setPropertyInt(0, kPropTimer, 0);
  clock.advanceMillis(1000);
  post(kEventTimer + 1000);
  EXPECT_EQ(loop.next(), kEventTimer + 1000);
}

TEST_F(ToolkitTest, MaximizeAndIconizeHappenUnlessCycled) {
  struct Case {
    int event;
    bool cycle;
    int property;
    int want;
  } cases[] = {
      {kEventMaximize, false, kPropMaximize, 1},
      {kEventMaximize, true, kPropMaximize, 0},
      {kEventIconize, false, kPropIconize, 1},
      {kEventIconize, true, kPropIconize, 0},
  };
  for (const Case& c : cases) {
    WindowId w = open("DIALOG");
    EventLoop loop;
    EXPECT_EQ(loop.next(), kEventOpenWindow);
    post(c.event);
    post(kEventTimer + 1000);
    EXPECT_EQ(loop.next(), c.event);
    EXPECT_EQ(eventName(c.event), c.event == kEventMaximize ? "EVENT:Maximize" : "EVENT:Iconize");
    if (c.cycle) loop.cycle();
    EXPECT_EQ(loop.next(), kEventTimer + 1000);
    EXPECT_EQ(getPropertyInt(0, c.property), c.want) << c.event << " " << c.cycle;
    closeWindow(w);
  }
}

TEST_F(UserToolkitTest, EnteredTextThatDoesNotFitIsRejected) { cases::enteredTextThatDoesNotFitIsRejected(user); }

TEST_F(ToolkitTest, PostsBetweenThreads) {
  WindowId w = open("DIALOG");
  int me = threadNumber();
  std::atomic<int> workerNumber{0};
  int started = startThread(
      [&] {
        workerNumber = threadNumber();
        WindowId own = 0;
        openStructure("test$FORMS", "CHILD", &own);
        EventLoop loop;
        std::vector<int> got;
        while (int e = loop.next()) {
          if (e == kEventAccepted) {
            post(kEventTimer + 2000, 7, me);  // answer to the first thread
            post(kEventCloseWindow);          // and close itself
          }
        }
      },
      50000);
  ASSERT_NE(started, 0);
  EXPECT_NE(started, me);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  post(kEventAccepted, 1, started);
  EXPECT_EQ(loop.next(), kEventTimer + 2000);
  EXPECT_EQ(field(), 7);
  joinThreads();
  EXPECT_EQ(workerNumber.load(), started);
  closeWindow(w);
}

TEST_F(ToolkitTest, ThreadsHoldingTheRuntimeLockExchangeEvents) {
  platform::RuntimeLockHold hold;  // as a procedure thread does
  open("DIALOG");
  int me = threadNumber();
  int worker = startThread(
      [&] {
        openStructure("test$FORMS", "CHILD", nullptr);
        EventLoop loop;
        while (int e = loop.next()) {
          if (e == kEventTimer + 1) post(kEventTimer + 2, field(), me);
          if (e == kEventTimer + 3) break;
        }
      },
      50000);
  ASSERT_NE(worker, 0);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  for (int i = 1; i <= 300; ++i) {
    post(kEventTimer + 1, i, worker);
    ASSERT_EQ(loop.next(), kEventTimer + 2);
    ASSERT_EQ(field(), i);
  }
  post(kEventTimer + 3, 0, worker);
  joinThreads();
}

// A child window on its own thread that refuses the first close-down it gets.
void runChild(int refusals, std::atomic<int>* closeDowns, int reportTo) {
  WindowId own = 0;
  openStructure("test$FORMS", "CHILD", &own);
  post(kEventTimer + 4000, 0, reportTo);
  EventLoop loop;
  while (int e = loop.next()) {
    if (e == kEventCloseDown) {
      ++*closeDowns;
      if (refusals > 0) {
        --refusals;
        loop.cycle();
        post(kEventTimer + 3000, 0, reportTo);
      }
    }
  }
}

TEST_F(ToolkitTest, FrameClosesAfterItsChildrenAndARefusalKeepsItOpen) {
  WindowId frame = open("FRAME");
  EXPECT_EQ(frameWindow(), frame);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  int me = threadNumber();
  std::atomic<int> firstDowns{0}, secondDowns{0};
  // One child after the other, so that the first is asked first.
  startThread([&] { runChild(0, &firstDowns, me); }, 50000);
  EXPECT_EQ(loop.next(), kEventTimer + 4000);
  startThread([&] { runChild(1, &secondDowns, me); }, 50000);
  EXPECT_EQ(loop.next(), kEventTimer + 4000);
  view.click(frame, -3);  // "&Koniec": the standard close action
  EXPECT_EQ(loop.next(), kEventAccepted);
  EXPECT_EQ(loop.next(), kEventCloseWindow);  // posted by the action
  // Default handling asks the children in turn; the second refuses.
  EXPECT_EQ(loop.next(), kEventTimer + 3000);
  EXPECT_EQ(firstDowns.load(), 1);
  EXPECT_EQ(secondDowns.load(), 1);
  EXPECT_EQ(currentWindow(), frame);
  EXPECT_EQ(view.openWindows().size(), 2u);
  // Asked again, the remaining child closes and the frame gets its close event.
  view.closeBox(frame);
  EXPECT_EQ(loop.next(), kEventCloseWindow);
  EXPECT_EQ(loop.next(), kEventCloseWindow);
  EXPECT_EQ(loop.next(), 0);
  EXPECT_EQ(secondDowns.load(), 2);
  EXPECT_EQ(frameWindow(), 0);
  joinThreads();
}

TEST_F(ToolkitTest, FrameStaysOpenWhileAChildHasAFormOpen) {
  WindowId frame = open("FRAME");
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  int me = threadNumber();
  std::atomic<int> listDowns{0};
  int worker = startThread(
      [&] {
        openStructure("test$FORMS", "CHILD", nullptr);
        EventLoop list;
        list.next();
        WindowId form = 0;
        openStructure("test$FORMS", "DIALOG", &form);
        EventLoop formLoop;
        while (int e = formLoop.next()) {
          if (e == kEventOpenWindow) post(kEventTimer + 5000, 0, me);
        }
        post(kEventTimer + 7000, 0, me);
        while (int e = list.next())
          if (e == kEventCloseDown) ++listDowns;
      },
      50000);
  EXPECT_EQ(loop.next(), kEventTimer + 5000);  // the form is open
  view.closeBox(frame);
  EXPECT_EQ(loop.next(), kEventCloseWindow);
  // The list cannot close: the frame stays open and its loop goes on.
  post(kEventTimer + 6000);
  EXPECT_EQ(loop.next(), kEventTimer + 6000);
  EXPECT_EQ(listDowns.load(), 0);
  // Close the form, then the frame again: now everything closes.
  for (WindowId id : view.openWindows()) {
    WindowState s;
    if (view.window(id, &s) && s.name == "DIALOG") view.closeBox(id);
  }
  EXPECT_EQ(loop.next(), kEventTimer + 7000);  // the form has closed
  view.closeBox(frame);
  EXPECT_EQ(loop.next(), kEventCloseWindow);
  EXPECT_EQ(loop.next(), kEventCloseWindow);
  EXPECT_EQ(loop.next(), 0);
  EXPECT_EQ(listDowns.load(), 1);
  (void)worker;
  joinThreads();
}

}  // namespace
}  // namespace qv::tk
