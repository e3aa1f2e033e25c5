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

TEST_F(UserToolkitTest, FrameClosesAfterItsChildrenAndARefusalKeepsItOpen) {
  cases::frameClosesAfterItsChildrenAndARefusalKeepsItOpen(user);
}

TEST_F(UserToolkitTest, FrameStaysOpenWhileAChildHasAFormOpen) { cases::frameStaysOpenWhileAChildHasAFormOpen(user); }

}  // namespace
}  // namespace qv::tk
