// A user's resize of a window whose program lays its controls out anew on Sized: the
// window paints once, with the new layout, whether the program answers at once, leaves
// the window as it is, or is busy and answers late.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <QEvent>
#include <QWidget>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/runtime_lock.h"
#include "toolkit/control_types.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk::qt {
namespace {

constexpr int kFields = 6;
constexpr int kHeight = 80;
constexpr int kBusy = kEventTimer + 3;
constexpr int kStop = kEventTimer + 4;

// Counts the paints of a widget; lives on the GUI thread, read from the test's.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++paints_;
      cv_.notify_all();
    }
    return false;
  }
  uint64_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paints_;
  }
  // False when no paint came above `seen` within five seconds.
  bool waitAbove(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return paints_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t paints_ = 0;
};

enum class Answer { LaysOut, LeavesIt, Busy };

struct Case {
  const char* name;
  Answer answer;
  int width;  // dialog units the user drags the window to
};

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

class DesktopResize : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopResize, PaintsOnceWithTheProgramsLayout) {
  const Case& c = GetParam();
  std::string module = R"(window "R$FORM" { caption "Formularz" size 160 80 resizable )";
  for (int i = 0; i < kFields; ++i) {
    module += "prompt " + std::to_string(2 * i + 1) + " at 4 " + std::to_string(4 + 12 * i) + " text \"Pole " +
              std::to_string(i + 1) + ":\" ";
    module += "entry " + std::to_string(2 * i + 2) + " at 40 " + std::to_string(4 + 12 * i) + " 100 10 ";
  }
  module += "}";
  registerModule("resize$FORM", module);
  WindowId w = 0;
  int thread = 0;
  std::mutex m;
  std::condition_variable cv;
  bool busy = false, released = false;
  int sized = 0;  // Sized events the program took after opening
  startThread(
      [&] {
        WindowId opened = 0;
        if (openStructure("resize$FORM", "R$FORM", &opened) != kOk) ADD_FAILURE() << "cannot open R$FORM";
        display();
        {
          std::lock_guard<std::mutex> lock(m);
          w = opened;
          thread = threadNumber();
        }
        cv.notify_all();
        EventLoop loop;
        bool first = true;
        for (int e; (e = loop.next()) != 0;) {
          if (e == kStop) break;
          if (e == kBusy) {
            // Work that keeps the thread from its queue until the test lets it go.
            platform::RuntimeLockYield yield;
            std::unique_lock<std::mutex> lock(m);
            busy = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
            continue;
          }
          if (e != kEventSized) continue;
          if (first) {  // the size the window opened with
            first = false;
            continue;
          }
          {
            std::lock_guard<std::mutex> lock(m);
            ++sized;
          }
          if (c.answer != Answer::LaysOut) continue;
          Box box;
          getPosition(0, &box);
          setSystemProperty(kPropDeferMove, std::to_string(2 * kFields));
          for (int i = 0; i < kFields; ++i) {
            setPosition(2 * i + 1, 4, 4 + 12 * i);
            setPosition(2 * i + 2, 40, 4 + 12 * i, std::max(box.width - 44, 20), 10);
          }
          setSystemProperty(kPropDeferMove, "0");
        }
        closeWindow();
      },
      0);
  platform::RuntimeLockYield yield;  // the test acts as the user: it holds no runtime lock
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return w != 0; });
  }
  QtView& view = qtView();
  core::waitUntilIdle(5000);
  view.sync();
  PaintCounter* counter = nullptr;
  view.onGui([&](GuiHost* host) {
    counter = new PaintCounter();
    QWidget* canvas = host->window(w)->canvas();
    canvas->installEventFilter(counter);
    canvas->repaint();  // the paints of the opening are over before the count starts
  });
  for (int i = 0; i < 3; ++i) view.sync();
  if (c.answer == Answer::Busy) {
    post(kBusy, 0, thread);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return busy; });
  }
  uint64_t before = counter->count();
  view.onGui([&](GuiHost* host) {
    GuiWindow* gw = host->window(w);
    gw->canvas()->resize(gw->toPxX(c.width), gw->toPxY(kHeight));
  });
  // A busy program has not taken the Sized: the window paints anyway.
  ASSERT_TRUE(counter->waitAbove(before)) << "the resized window never painted";
  if (c.answer == Answer::Busy) {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(sized, 0);
    released = true;
    cv.notify_all();
  }
  for (int i = 0; i < 3; ++i) {  // the program's answer, then the GUI's paint of it
    core::waitUntilIdle(5000);
    view.sync();
  }
  EXPECT_EQ(counter->count() - before, 1u);
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(sized, 1);
  }
  int entryWidth = 0, wanted = 0;
  view.onGui([&](GuiHost* host) {
    GuiWindow* gw = host->window(w);
    entryWidth = gw->widgetOf(2 * kFields)->width();
    wanted = gw->toPxX(c.answer == Answer::LaysOut ? c.width - 44 : 100);
  });
  EXPECT_EQ(entryWidth, wanted);
  EXPECT_TRUE(view.saveScreenshot(w, outputDir() + "/toolkit_resized_" + c.name + ".png"));
  view.onGui([&](GuiHost* host) {
    host->window(w)->canvas()->removeEventFilter(counter);
    delete counter;
  });
  post(kStop, 0, thread);
  joinThreads();
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopResize,
                         ::testing::Values(Case{"laid_out", Answer::LaysOut, 240}, Case{"left", Answer::LeavesIt, 220},
                                           Case{"busy", Answer::Busy, 250}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::tk::qt
