// What a procedure thread changes reaches the view when the thread waits: one call,
// one batch (one repaint) per window, only the parts that changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/core_model.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

constexpr const char* kModule = R"(
window "A" { caption "Pierwsze" size 200 80
  entry 1 at 10 10 100 10 button 2 at 10 24 45 14 text "OK" button 3 at 60 24 45 14 text "Anuluj" }
)";

// The next event as a program waits for it: another thread posts one once this thread
// waits with nothing queued.
int waitForNext(EventLoop& loop) {
  int me = threadNumber();
  startThread(
      [me] {
        EXPECT_TRUE(core::waitUntilIdle(10000));
        post(kEventTimer + 1, 0, me);
      },
      0);
  int e = loop.next();
  joinThreads();
  return e;
}

TEST(ChangeBatches, WhatAThreadChangedComesAsOneCallAtItsNextWait) {
  registerModule("test$BATCH", kModule);
  headless::HeadlessView view;
  WindowId first = 0, second = 0;
  ASSERT_EQ(openStructure("test$BATCH", "A", &first), kOk);
  ASSERT_EQ(openStructure("test$BATCH", "A", &second), kOk);  // the current window
  struct Case {
    const char* name;
    std::function<void()> change;
    int calls;     // calls to the view at the wait
    int repaints;  // batches they bring, one per window
  } cases[] = {
      {"nothing", [] {}, 0, 0},
      {"three controls of one window",
       [] {
         setProperty(1, kPropText, "Kowalski");
         disable(2);
         setPosition(3, 70, 30);
       },
       1, 1},
      {"one control twice",
       [] {
         setProperty(1, kPropText, "Nowak");
         setProperty(1, kPropText, "Nowakowska");
       },
       1, 1},
      {"changed and set back",
       [] {
         setProperty(1, kPropText, "x");
         setProperty(1, kPropText, "Nowakowska");
       },
       0, 0},
      // The parts kept beside a control's state count as its changes too.
      {"an alert key", [] { setPropertyInt(1, kPropAlert, 13, 1); }, 1, 1},
      {"an alert key on another slot, then dropped",
       [] {
         setPropertyInt(1, kPropAlert, 27, 2);
         setPropertyInt(1, kPropAlert, 0, 2);
       },
       0, 0},
      {"the key of an alert slot", [] { setPropertyInt(1, kPropAlert, 27, 1); }, 1, 1},
      {"an edit control over a cell", [] { setPropertyInt(1, kPropEditControl, 3, 1); }, 1, 1},
      {"the same edit control again", [] { setPropertyInt(1, kPropEditControl, 3, 1); }, 0, 0},
      {"another edit control over the cell", [] { setPropertyInt(1, kPropEditControl, 2, 1); }, 1, 1},
      {"a control of each window",
       [first] {
         setProperty(1, kPropText, utf8ToAnsi("Wiśniewska"));
         setSystemProperty(kPropTarget, std::to_string(first));
         disable(3);
         setSystemProperty(kPropTarget, "0");
       },
       1, 2},
  };
  EventLoop loop;
  ASSERT_EQ(loop.next(), kEventOpenWindow);
  for (const Case& c : cases) {
    int calls = view.batchCalls(), repaints = view.repaints();
    c.change();
    EXPECT_EQ(view.batchCalls(), calls) << c.name;  // nothing before the wait
    EXPECT_EQ(waitForNext(loop), kEventTimer + 1) << c.name;
    EXPECT_EQ(view.batchCalls() - calls, c.calls) << c.name;
    EXPECT_EQ(view.repaints() - repaints, c.repaints) << c.name;
  }
  ControlState shown;
  ASSERT_TRUE(view.control(second, 1, &shown));
  EXPECT_EQ(shown.alerts, std::vector<int>{27});
  EXPECT_EQ(shown.editors, (std::vector<std::pair<int, int>>{{1, 2}}));
  ASSERT_TRUE(view.control(first, 3, &shown));
  EXPECT_TRUE(shown.disabled);
  ASSERT_TRUE(view.control(second, 1, &shown));
  EXPECT_EQ(shown.text, "Wiśniewska");
  closeWindow(second);
  closeWindow(first);
}

// Notes the word that a thread took a window's Sized and left the window as it was.
class AnswerWatch : public headless::HeadlessView {
 public:
  int answered = 0;
  WindowId last = 0;
  void sizedAnswered(WindowId id) override {
    ++answered;
    last = id;
  }
};

TEST(ChangeBatches, ASizedLeftUnansweredIsReportedAtTheNextWait) {
  registerModule("test$SIZED", kModule);
  AnswerWatch view;
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$SIZED", "A", &w), kOk);
  struct Case {
    const char* name;
    bool sized;  // the user resized the window
    std::function<void()> answer;
    int answered;  // words that the window was left as it was
    int calls;     // batches sent
  } cases[] = {
      {"no resize", false, [] {}, 0, 0},
      {"left as it was", true, [] {}, 1, 0},
      {"laid out anew", true, [] { setPosition(1, 10, 10, 150, 10); }, 0, 1},
      {"moves deferred and shown", true,
       [] {
         setSystemProperty(kPropDeferMove, "2");
         setPosition(1, 10, 10, 170, 10);
         setPosition(2, 10, 26, 45, 14);
         setSystemProperty(kPropDeferMove, "0");
       },
       0, 1},
      {"set to what it shows", true, [] { setPosition(1, 10, 10, 170, 10); }, 1, 0},
  };
  EventLoop loop;
  ASSERT_EQ(loop.next(), kEventOpenWindow);
  for (const Case& c : cases) {
    int answered = view.answered, calls = view.batchCalls();
    if (c.sized) {
      Input in;
      in.kind = kEventSized;
      in.window = w;
      in.width = 240;
      in.height = 80;
      postInput(in);
      ASSERT_EQ(loop.next(), kEventSized) << c.name;
    }
    c.answer();
    EXPECT_EQ(waitForNext(loop), kEventTimer + 1) << c.name;
    EXPECT_EQ(view.answered - answered, c.answered) << c.name;
    EXPECT_EQ(view.batchCalls() - calls, c.calls) << c.name;
    if (c.answered) {
      EXPECT_EQ(view.last, w) << c.name;
    }
  }
  closeWindow(w);
}

}  // namespace
}  // namespace qv::tk
