// The event loop as the user drives it, on the desktop: the same cases as the headless
// back end's event_loop_test.cc.
#include "toolkit/event_loop_cases.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"

namespace qv::tk::qt {
namespace {

// Gives each shared case a fresh driver over the one running view. The case bodies take the driver
// as a parameter, so what is particular to the desktop here is the driver and the clean-up after
// the case.
class DesktopEventLoop : public ::testing::Test {
 protected:
  // The view outlives the single test, so a window left by a case that stopped at a failed
  // assertion would still be open in the next one. The loop relies on closeWindow() changing what
  // currentWindow() answers; with no window open it does nothing.
  void TearDown() override {
    while (currentWindow()) closeWindow();
    // Must come before the fixture goes: a thread started by a case may still be using things the
    // test set up.
    joinThreads();
  }
  QtDriver user{&qtView()};
};

TEST_F(DesktopEventLoop, DeliversEventsInOrderWithTheirQueries) { cases::deliversEventsInOrderWithTheirQueries(user); }
TEST_F(DesktopEventLoop, CloseEndsTheLoopUnlessCycled) { cases::closeEndsTheLoopUnlessCycled(user); }
TEST_F(DesktopEventLoop, NestedLoopKeepsOuterEventsWaiting) { cases::nestedLoopKeepsOuterEventsWaiting(user); }
TEST_F(DesktopEventLoop, LeavingALoopEarlyDoesNotTakeTheDefaultAction) {
  cases::leavingALoopEarlyDoesNotTakeTheDefaultAction(user);
}
TEST_F(DesktopEventLoop, AcceptAllStopsAtTheFirstRefusal) { cases::acceptAllStopsAtTheFirstRefusal(user); }
TEST_F(DesktopEventLoop, EnteredTextThatDoesNotFitIsRejected) { cases::enteredTextThatDoesNotFitIsRejected(user); }
TEST_F(DesktopEventLoop, FrameClosesAfterItsChildrenAndARefusalKeepsItOpen) {
  cases::frameClosesAfterItsChildrenAndARefusalKeepsItOpen(user);
}
TEST_F(DesktopEventLoop, FrameStaysOpenWhileAChildHasAFormOpen) { cases::frameStaysOpenWhileAChildHasAFormOpen(user); }
TEST_F(DesktopEventLoop, TimerEventsComeAtThePeriodInHundredths) { cases::timerEventsComeAtThePeriodInHundredths(user); }
TEST_F(DesktopEventLoop, MaximizeAndIconizeHappenUnlessCycled) { cases::maximizeAndIconizeHappenUnlessCycled(user); }
TEST_F(DesktopEventLoop, PostsBetweenThreads) { cases::postsBetweenThreads(user); }
TEST_F(DesktopEventLoop, ThreadsHoldingTheRuntimeLockExchangeEvents) {
  cases::threadsHoldingTheRuntimeLockExchangeEvents(user);
}

TEST_F(DesktopEventLoop, EventHooksRunBeforeTheProgramSeesTheEvent) {
  cases::eventHooksRunBeforeTheProgramSeesTheEvent(user);
}
TEST_F(DesktopEventLoop, AThreadThatEndsClosesTheWindowsItLeftOpen) { cases::aThreadThatEndsClosesTheWindowsItLeftOpen(user); }

}  // namespace
}  // namespace qv::tk::qt
