// settle() promises that the screen shows what the program's threads did. A thread on
// its way into a message box already counts as waiting for the user; until the box is
// on show the screen is not settled, or a user who looks right after settle() misses it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "toolkit/headless/headless_driver.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

// A back end slow to put boxes on show: each waits at a gate the test opens.
class SlowBoxView : public headless::HeadlessView {
 public:
  int messageBox(const MessageRequest& request) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      reached_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    return HeadlessView::messageBox(request);
  }
  void awaitGate() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
  }
  void openGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

TEST(HeadlessSettle, AMessageBoxOnItsWayIsOnShowOnceSettled) {
  SlowBoxView view;
  headless::HeadlessDriver user(&view);
  int answer = 0;
  ASSERT_NE(startThread([&] { answer = message("Usunąć?", "Usuwanie", kIconQuestion, kButtonYes | kButtonNo); }, 50000),
            0);
  view.awaitGate();
  ShownBox box;
  EXPECT_FALSE(user.settle(100)) << "settled with the box not yet on show";
  EXPECT_FALSE(user.waitForMessage(&box, 0));
  view.openGate();
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.waitForMessage(&box, 0)) << "settled, yet no box on show";
  EXPECT_EQ(box.caption, "Usuwanie");
  ASSERT_TRUE(user.answerMessage("Yes"));
  joinThreads();
  EXPECT_EQ(answer, kButtonYes);
}

}  // namespace
}  // namespace qv::tk
