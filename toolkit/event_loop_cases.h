// The event loop as the user drives it, written once against the UserDriver and run
// on every back end (toolkit/event_loop_test.cc headless, toolkit/qt/qt_event_loop_test.cc
// on the desktop). The program is the test thread itself. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/runtime_lock.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"
#include "toolkit/user_driver.h"

namespace qv::tk::cases {

inline constexpr const char* kForms = R"(
window "FORM" {
  caption "Formularz" size 200 80
  entry 1 at 10 10 100 10 picture "@n3"
  check 2 at 10 24 50 10 text "Aktywny"
  button 3 at 10 40 45 14 text "Zapisz"
  entry 4 at 10 56 100 10
  string 5 at 120 10 text "opis"
}
window "DIALOG" { caption "Okno" size 100 50 button 1 at 5 5 40 14 text "OK" }
window "FRAME" { caption "Aplikacja" size 400 240 frame
  menubar { menu -1 text "&Plik" { item -3 text "&Koniec" std close } } }
window "CHILD" { caption "Lista" size 150 100 mdi button 1 at 5 5 40 14 text "Zamknij" }
window "LIST" { caption "Lista" size 170 190
  list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" vscroll }
)";

inline WindowId openForm(const char* name) {
  registerModule("test$FORMS", kForms);
  WindowId id = 0;
  EXPECT_EQ(openStructure("test$FORMS", name, &id), kOk);
  return id;
}

// The next event of the program's own making or the user's: the desktop also reports
// the size a window opened with, where the focus and the pointer go; the program here
// has no use for those.
inline int next(EventLoop& loop) {
  for (;;) {
    int e = loop.next();
    if (e != kEventSized && e != kEventSelected && e != kEventGainFocus && e != kEventLoseFocus &&
        e != kEventMouseIn && e != kEventMouseOut)
      return e;
  }
}

// A variable that takes only digits, as a numeric picture would.
class DigitsBinding : public UseBinding {
 public:
  std::string value = "0";
  int deformats = 0;
  std::string format() override { return value; }
  bool deformat(std::string_view text) override {
    ++deformats;
    for (char c : text)
      if (c < '0' || c > '9') return false;
    value = std::string(text);
    return true;
  }
};

class TextBinding : public UseBinding {
 public:
  std::string value;
  std::string format() override { return value; }
  bool deformat(std::string_view text) override {
    value = std::string(text);
    return true;
  }
};

inline void deliversEventsInOrderWithTheirQueries(UserDriver& user) {
  WindowId w = openForm("FORM");
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  EXPECT_EQ(field(), 0);
  user.click(w, 3);
  user.pressKey(w, 4, kKeyF1 + kKeyShift);  // no alert key: does not reach the program
  post(kEventTimer + 1000, 5);
  EXPECT_EQ(next(loop), kEventAccepted);
  EXPECT_EQ(accepted(), 3);
  EXPECT_EQ(keyCode(), kMouseLeft);
  EXPECT_EQ(next(loop), kEventTimer + 1000);
  alert(4, kKeyF1 + kKeyShift);
  user.pressKey(w, 4, kKeyF1 + kKeyShift);
  post(kEventTimer + 1000, 5);
  EXPECT_EQ(next(loop), kEventAlertKey);
  EXPECT_EQ(field(), 4);
  EXPECT_EQ(accepted(), 0);
  EXPECT_EQ(keyCode(), kKeyF1 + kKeyShift);
  setKeyCode(0);
  EXPECT_EQ(keyCode(), 0);
  EXPECT_EQ(next(loop), kEventTimer + 1000);
  EXPECT_EQ(field(), 5);
  EXPECT_EQ(firstField(), 1);
  EXPECT_EQ(lastField(), 5);
}

inline void closeEndsTheLoopUnlessCycled(UserDriver& user) {
  WindowId w = openForm("DIALOG");
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  user.closeBox(w);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  loop.cycle();  // refused: the window stays
  post(kEventCloseWindow);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  EXPECT_EQ(currentWindow(), w);
  EXPECT_EQ(next(loop), 0);
  EXPECT_EQ(currentWindow(), 0);
  WindowState s;
  EXPECT_FALSE(user.readWindow(w, &s));
}

inline void nestedLoopKeepsOuterEventsWaiting(UserDriver& user) {
  WindowId outer = openForm("FORM");
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  user.click(outer, 3);
  EXPECT_EQ(next(loop), kEventAccepted);
  // The handler of the button opens a dialog with a loop of its own.
  user.type(outer, 1, "5");  // arrives for the outer window while the dialog runs
  WindowId inner = openForm("DIALOG");
  std::vector<int> seen;
  {
    EventLoop innerLoop;
    user.click(inner, 1);
    user.closeBox(inner);
    while (int e = next(innerLoop)) seen.push_back(e * 100 + field());
  }
  EXPECT_EQ(seen, (std::vector<int>{kEventOpenWindow * 100, kEventAccepted * 100 + 1, kEventCloseWindow * 100}));
  // Back in the outer handler: its event is the one it was handling.
  EXPECT_EQ(currentWindow(), outer);
  EXPECT_EQ(accepted(), 3);
  EXPECT_EQ(next(loop), kEventAccepted);
  EXPECT_EQ(accepted(), 1);
}

inline void leavingALoopEarlyDoesNotTakeTheDefaultAction(UserDriver& user) {
  WindowId w = openForm("DIALOG");
  {
    EventLoop inner;
    EXPECT_EQ(next(inner), kEventOpenWindow);
    user.closeBox(w);
    EXPECT_EQ(next(inner), kEventCloseWindow);
    // The handler ends this loop at once (status 3) and re-posts the event.
  }
  EXPECT_EQ(currentWindow(), w);
  post(kEventCloseWindow);
  EventLoop outer;
  EXPECT_EQ(next(outer), kEventCloseWindow);
  EXPECT_EQ(next(outer), 0);
}

inline void acceptAllStopsAtTheFirstRefusal(UserDriver& user) {
  struct Case {
    const char* name;
    std::string entry1;
    std::string entry4;
    bool programRefuses;  // the handler selects control 1 on its Accepted
    std::vector<int> events;
    int focusAfter;
    std::string number;  // the variable of entry 1 afterwards
  } cases[] = {
      {"all fit", "12", "abc", false,
       {kEventAccepted * 100 + 1, kEventAccepted * 100 + 2, kEventAccepted * 100 + 4, kEventCompleted * 100}, 0, "12"},
      {"picture refuses", "1x", "abc", false, {kEventRejected * 100 + 1}, 1, "0"},
      {"program refuses", "12", "abc", true, {kEventAccepted * 100 + 1}, 1, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowId w = openForm("FORM");
    DigitsBinding number;
    TextBinding text;
    bindUse(1, &number);
    bindUse(4, &text);
    EventLoop loop;
    EXPECT_EQ(next(loop), kEventOpenWindow);
    user.edit(w, 1, c.entry1);
    user.edit(w, 4, c.entry4);
    post(kEventTimer + 1000);  // a marker after the edits
    // On a screen, going on to the second entry accepts the first; the pass below takes
    // both again either way.
    for (int e = next(loop); e != kEventTimer + 1000; e = next(loop)) {
      EXPECT_TRUE(e == kEventAccepted || e == kEventRejected) << e;
      EXPECT_EQ(field(), 1);
    }
    select(0);
    EXPECT_EQ(getPropertyInt(0, kPropAcceptAll), 1);
    std::vector<int> seen;
    for (;;) {
      int e = next(loop);
      seen.push_back(e * 100 + field());
      if (e == kEventAccepted && c.programRefuses && field() == 1) select(1);
      if (getPropertyInt(0, kPropAcceptAll) == 0) break;
    }
    EXPECT_EQ(seen, c.events);
    if (c.focusAfter) {
      EXPECT_EQ(user.focused(w), c.focusAfter);
    }
    EXPECT_EQ(number.value, c.number);
    closeWindow(w);
  }
}

inline void enteredTextThatDoesNotFitIsRejected(UserDriver& user) {
  WindowId w = openForm("FORM");
  DigitsBinding number;
  bindUse(1, &number);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  user.type(w, 1, "7a");
  EXPECT_EQ(next(loop), kEventRejected);
  EXPECT_EQ(number.value, "0");
  user.type(w, 1, "77");
  EXPECT_EQ(next(loop), kEventAccepted);
  EXPECT_EQ(number.value, "77");
  number.value = "5";
  display(1);
  ControlState s;
  ASSERT_TRUE(user.read(w, 1, &s));
  EXPECT_EQ(s.text, "5");
}

// A child of the frame on its own thread: it reports when it is open and refuses the
// first `refusals` CloseDown events.
inline void runChild(int refusals, std::atomic<int>* closeDowns, int reportTo) {
  WindowId own = 0;
  EXPECT_EQ(openStructure("test$FORMS", "CHILD", &own), kOk);
  post(kEventTimer + 4000, 0, reportTo);
  EventLoop loop;
  while (int e = next(loop)) {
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

inline void frameClosesAfterItsChildrenAndARefusalKeepsItOpen(UserDriver& user) {
  WindowId frame = openForm("FRAME");
  EXPECT_EQ(frameWindow(), frame);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  int me = threadNumber();
  std::atomic<int> firstDowns{0}, secondDowns{0};
  // One child after the other, so that the first is asked first.
  startThread([&] { runChild(0, &firstDowns, me); }, 50000);
  EXPECT_EQ(next(loop), kEventTimer + 4000);
  startThread([&] { runChild(1, &secondDowns, me); }, 50000);
  EXPECT_EQ(next(loop), kEventTimer + 4000);
  user.click(frame, -3);  // "&Koniec": the standard close action
  EXPECT_EQ(next(loop), kEventAccepted);
  EXPECT_EQ(next(loop), kEventCloseWindow);  // posted by the action
  // Default handling asks the children in turn; the second refuses.
  EXPECT_EQ(next(loop), kEventTimer + 3000);
  EXPECT_EQ(firstDowns.load(), 1);
  EXPECT_EQ(secondDowns.load(), 1);
  EXPECT_EQ(currentWindow(), frame);
  ASSERT_TRUE(user.settle());  // the first child's thread is on its way out
  EXPECT_EQ(user.windows().size(), 2u);
  // Asked again, the remaining child closes and the frame gets its close event.
  user.closeBox(frame);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  EXPECT_EQ(next(loop), 0);
  EXPECT_EQ(secondDowns.load(), 2);
  EXPECT_EQ(frameWindow(), 0);
  joinThreads();
}

inline void frameStaysOpenWhileAChildHasAFormOpen(UserDriver& user) {
  WindowId frame = openForm("FRAME");
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  int me = threadNumber();
  std::atomic<int> listDowns{0};
  int worker = startThread(
      [&] {
        EXPECT_EQ(openStructure("test$FORMS", "CHILD", nullptr), kOk);
        EventLoop list;
        next(list);
        WindowId form = 0;
        EXPECT_EQ(openStructure("test$FORMS", "DIALOG", &form), kOk);
        EventLoop formLoop;
        while (int e = next(formLoop)) {
          if (e == kEventOpenWindow) post(kEventTimer + 5000, 0, me);
        }
        post(kEventTimer + 7000, 0, me);
        while (int e = next(list))
          if (e == kEventCloseDown) ++listDowns;
      },
      50000);
  EXPECT_EQ(next(loop), kEventTimer + 5000);  // the form is open
  user.closeBox(frame);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  // The list cannot close: the frame stays open and its loop goes on.
  post(kEventTimer + 6000);
  EXPECT_EQ(next(loop), kEventTimer + 6000);
  EXPECT_EQ(listDowns.load(), 0);
  // Close the form, then the frame again: now everything closes.
  for (WindowId id : user.windows()) {
    WindowState s;
    if (user.readWindow(id, &s) && s.name == "DIALOG") user.closeBox(id);
  }
  EXPECT_EQ(next(loop), kEventTimer + 7000);  // the form has closed
  user.closeBox(frame);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  EXPECT_EQ(next(loop), kEventCloseWindow);
  EXPECT_EQ(next(loop), 0);
  EXPECT_EQ(listDowns.load(), 1);
  (void)worker;
  joinThreads();
}

inline void timerEventsComeAtThePeriodInHundredths(UserDriver&) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(&clock);
  openForm("DIALOG");
  setPropertyInt(0, kPropTimer, 25);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  clock.advanceMillis(250);
  EXPECT_EQ(next(loop), kEventTimer);
  post(kEventTimer + 1000);  // not yet due again: the marker comes first
  clock.advanceMillis(240);
  EXPECT_EQ(next(loop), kEventTimer + 1000);
  clock.advanceMillis(10);
  EXPECT_EQ(next(loop), kEventTimer);
  setPropertyInt(0, kPropTimer, 0);
  clock.advanceMillis(1000);
  post(kEventTimer + 1000);
  EXPECT_EQ(next(loop), kEventTimer + 1000);
}

inline void maximizeAndIconizeHappenUnlessCycled(UserDriver& user) {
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
    SCOPED_TRACE(eventName(c.event) + (c.cycle ? " cycled" : ""));
    WindowId w = openForm("DIALOG");
    EventLoop loop;
    EXPECT_EQ(next(loop), kEventOpenWindow);
    post(c.event);
    post(kEventTimer + 1000);
    EXPECT_EQ(next(loop), c.event);
    EXPECT_EQ(eventName(c.event), c.event == kEventMaximize ? "EVENT:Maximize" : "EVENT:Iconize");
    if (c.cycle) loop.cycle();
    EXPECT_EQ(next(loop), kEventTimer + 1000);
    EXPECT_EQ(getPropertyInt(0, c.property), c.want);
    WindowState shown;
    ASSERT_TRUE(user.readWindow(w, &shown));
    EXPECT_EQ(c.event == kEventMaximize ? shown.maximized : shown.iconized, c.want == 1);
    closeWindow(w);
  }
}

inline void postsBetweenThreads(UserDriver&) {
  WindowId w = openForm("DIALOG");
  int me = threadNumber();
  std::atomic<int> workerNumber{0};
  int started = startThread(
      [&] {
        workerNumber = threadNumber();
        WindowId own = 0;
        EXPECT_EQ(openStructure("test$FORMS", "CHILD", &own), kOk);
        EventLoop loop;
        while (int e = next(loop)) {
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
  EXPECT_EQ(next(loop), kEventOpenWindow);
  post(kEventAccepted, 1, started);
  EXPECT_EQ(next(loop), kEventTimer + 2000);
  EXPECT_EQ(field(), 7);
  joinThreads();
  EXPECT_EQ(workerNumber.load(), started);
  closeWindow(w);
}

inline void threadsHoldingTheRuntimeLockExchangeEvents(UserDriver&) {
  platform::RuntimeLockHold hold;  // as a procedure thread does
  openForm("DIALOG");
  int me = threadNumber();
  int worker = startThread(
      [&] {
        EXPECT_EQ(openStructure("test$FORMS", "CHILD", nullptr), kOk);
        EventLoop loop;
        while (int e = next(loop)) {
          if (e == kEventTimer + 1) post(kEventTimer + 2, field(), me);
          if (e == kEventTimer + 3) break;
        }
      },
      50000);
  ASSERT_NE(worker, 0);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  for (int i = 1; i <= 300; ++i) {
    post(kEventTimer + 1, i, worker);
    ASSERT_EQ(next(loop), kEventTimer + 2);
    ASSERT_EQ(field(), i);
  }
  post(kEventTimer + 3, 0, worker);
  joinThreads();
}

// A thread that returns with its windows still open (it left its loop early) has them
// closed: nothing would serve them any more.
inline void aThreadThatEndsClosesTheWindowsItLeftOpen(UserDriver& user) {
  WindowId form = openForm("DIALOG");
  std::atomic<WindowId> child{0}, dialog{0};
  startThread(
      [&] {
        WindowId id = 0;
        EXPECT_EQ(openStructure("test$FORMS", "CHILD", &id), kOk);
        child = id;
        EXPECT_EQ(openStructure("test$FORMS", "DIALOG", &id), kOk);
        dialog = id;
        EventLoop loop;
        EXPECT_EQ(next(loop), kEventOpenWindow);
      },
      50000);
  joinThreads();
  WindowState s;
  EXPECT_FALSE(user.readWindow(child, &s));
  EXPECT_FALSE(user.readWindow(dialog, &s));
  EXPECT_EQ(user.windows(), std::vector<WindowId>{form});  // the other thread's stays
  closeWindow(form);
}

inline constexpr const char* kHookWindows = R"(
window "HOOKED" { caption "Okno" size 100 50 resizable button 1 at 5 5 40 14 text "OK" }
)";

// Hooks run as their event arrives, before the program sees it, only for their window,
// event and control, and not after they are unregistered.
inline void eventHooksRunBeforeTheProgramSeesTheEvent(UserDriver& user) {
  registerModule("test$HOOKS", kHookWindows);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$HOOKS", "HOOKED", &w), kOk);
  EventLoop loop;
  // What the screen reports of the window's opening comes before the hooks.
  ASSERT_TRUE(user.settle());
  post(kEventTimer + 1000);
  while (int e = loop.next())
    if (e == kEventTimer + 1000) break;
  std::vector<std::string> seen;
  int sized = registerEvent(kEventSized, 0, [&] {
    seen.push_back("hook sized " + std::to_string(getPropertyInt(0, kPropClientWidth)));
  });
  int pressed = registerEvent(kEventAccepted, 1, [&] { seen.push_back("hook accepted " + std::to_string(accepted())); });
  ASSERT_NE(sized, 0);
  ASSERT_NE(pressed, 0);
  ASSERT_TRUE(user.resize(w, 120, 60));
  ASSERT_TRUE(user.click(w, 1));
  ASSERT_TRUE(user.resize(w, 130, 70));
  post(kEventTimer);
  for (int e; (e = loop.next()) != kEventTimer && e != 0;) {
    if (e == kEventSized || e == kEventAccepted) seen.push_back("program " + eventName(e));
    if (e == kEventAccepted) unregisterEvent(sized);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"hook sized 120", "program EVENT:Sized", "hook accepted 1",
                                            "program EVENT:Accepted", "program EVENT:Sized"}));
  unregisterEvent(sized);  // twice: harmless
  unregisterEvent(pressed);
  closeWindow(w);
  EXPECT_EQ(registerEvent(kEventSized, 0, [] {}), 0);  // no window
}

}  // namespace qv::tk::cases
