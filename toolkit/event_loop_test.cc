/*
 * Runs the toolkit's shared event-loop cases against the headless back end, so they need no real
 * screen. A form module is registered before each test, and the test hands its driver to one
 * function in cases::, which does the acting and the checking. The driver works on the view that
 * the base fixture holds. After each test the remaining windows are closed and the threads joined,
 * so that nothing runs on into the next one.
 */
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
    // Joined only after currentWindow() has come back as zero, so windows that a failed case left
    // open are closed before this wait begins.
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
  // Holds a pointer to the base class's view. Base members are built before and destroyed after
  // those of a derived class, so the view is there for both the driver's constructor and its
  // destructor, which call it.
  headless::HeadlessDriver user{&view};
};

TEST_F(UserToolkitTest, DeliversEventsInOrderWithTheirQueries) { cases::deliversEventsInOrderWithTheirQueries(user); }

TEST_F(UserToolkitTest, CloseEndsTheLoopUnlessCycled) { cases::closeEndsTheLoopUnlessCycled(user); }

TEST_F(UserToolkitTest, NestedLoopKeepsOuterEventsWaiting) { cases::nestedLoopKeepsOuterEventsWaiting(user); }

TEST_F(UserToolkitTest, LeavingALoopEarlyDoesNotTakeTheDefaultAction) { cases::leavingALoopEarlyDoesNotTakeTheDefaultAction(user); }

TEST_F(UserToolkitTest, AcceptAllStopsAtTheFirstRefusal) { cases::acceptAllStopsAtTheFirstRefusal(user); }

TEST_F(UserToolkitTest, TimerEventsComeAtThePeriodInHundredths) { cases::timerEventsComeAtThePeriodInHundredths(user); }

TEST_F(UserToolkitTest, MaximizeAndIconizeHappenUnlessCycled) { cases::maximizeAndIconizeHappenUnlessCycled(user); }

TEST_F(UserToolkitTest, EnteredTextThatDoesNotFitIsRejected) { cases::enteredTextThatDoesNotFitIsRejected(user); }

TEST_F(UserToolkitTest, PostsBetweenThreads) { cases::postsBetweenThreads(user); }

TEST_F(UserToolkitTest, ThreadsHoldingTheRuntimeLockExchangeEvents) { cases::threadsHoldingTheRuntimeLockExchangeEvents(user); }

TEST_F(UserToolkitTest, FrameClosesAfterItsChildrenAndARefusalKeepsItOpen) {
  cases::frameClosesAfterItsChildrenAndARefusalKeepsItOpen(user);
}

TEST_F(UserToolkitTest, FrameStaysOpenWhileAChildHasAFormOpen) { cases::frameStaysOpenWhileAChildHasAFormOpen(user); }

TEST_F(UserToolkitTest, AThreadThatEndsClosesTheWindowsItLeftOpen) { cases::aThreadThatEndsClosesTheWindowsItLeftOpen(user); }

}  // namespace
}  // namespace qv::tk
