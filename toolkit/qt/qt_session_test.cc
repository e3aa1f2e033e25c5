// The scripted sessions on the desktop back end, unchanged from the headless run.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/env.h"
#include "platform/runtime_lock.h"
#include "platform/process.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/image_scroll_cases.h"
#include "toolkit/user_session_cases.h"

namespace qv::tk::qt {
namespace {

class DesktopSession : public ::testing::Test {
 protected:
  QtDriver user{&qtView()};
};

TEST_F(DesktopSession, ScrollsThroughBarWheelAndThumb) { sessions::scrollsThroughBarWheelAndThumb(user); }
TEST_F(DesktopSession, TypesAndPressesButtons) { sessions::typesAndPressesButtons(user); }
TEST_F(DesktopSession, AnswersAMessageBox) { sessions::answersAMessageBox(user); }
TEST_F(DesktopSession, NamesEverythingForAScreenReader) { sessions::namesEverythingForAScreenReader(user); }
TEST_F(DesktopSession, KeepsAHiddenWindowOutOfSight) { sessions::keepsAHiddenWindowOutOfSight(user); }

}  // namespace
}  // namespace qv::tk::qt

namespace qv::tk::qt {
namespace {

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

TEST_F(DesktopSession, AnswersTheBoxOfTheWindowItStandsOver) {
  sessions::answersTheBoxOfTheWindowItStandsOver(user, outputDir() + "/toolkit_two_boxes_of_two_threads.png");
}

// Two threads, each with its window: while one waits on its message box, the other's
// list scrolls by its scroll bar and its buttons work; the first one's take no clicks.
TEST_F(DesktopSession, AMessageBoxBlocksOnlyItsOwnThreadsWindow) {
  registerModule("test$SESSION", sessions::kModule);
  WindowId frame = 0;
  ASSERT_EQ(openStructure("test$SESSION", "S$FRAME", &frame), kOk);
  startThread([] { sessions::browseProgram(1000, 2); }, 0);
  WindowId asking = user.waitForWindow("S$BROWSE");
  ASSERT_NE(asking, 0);
  startThread([] { sessions::browseProgram(1000, 236); }, 0);
  WindowId other = 0;
  for (int tries = 0; tries < 500 && !other; ++tries) {
    ASSERT_TRUE(user.settle());
    for (WindowId id : user.windows()) {
      WindowState s;
      if (id != asking && id != frame && user.readWindow(id, &s) && s.name == "S$BROWSE") other = id;
    }
  }
  ASSERT_NE(other, 0);
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.chooseRow(asking, 1, 2));
  ASSERT_TRUE(user.click(asking, 6));
  ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.owner, asking);
  ASSERT_TRUE(user.settle());

  EXPECT_FALSE(user.click(asking, 4));  // the asking window waits for its answer
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(user.scroll(other, 1, Scroll::kLineDown));
  ASSERT_TRUE(user.click(other, 4));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(sessions::namesOnShow(user, other).at(0), "Osoba 4");
  ControlState check;
  ASSERT_TRUE(user.read(other, 4, &check));
  EXPECT_TRUE(check.checked);
  ASSERT_TRUE(user.screenshot(frame, outputDir() + "/toolkit_box_over_one_child.png"));

  ASSERT_TRUE(user.answerMessage("No"));
  ASSERT_TRUE(user.settle());
  EXPECT_TRUE(user.click(asking, 4));  // live again
  EXPECT_TRUE(user.click(asking, 7));
  EXPECT_TRUE(user.click(other, 7));
  joinThreads();
  closeWindow(frame);
}

}  // namespace
}  // namespace qv::tk::qt

namespace qv::tk::qt {
namespace {

// Holds a frame with two browsing windows on show until a line comes on standard input,
// while atspi_tree_test.py reads them through the accessibility tree as a screen reader
// would. Runs only when that script asks for it.
TEST_F(DesktopSession, HoldsWindowsForAScreenReader) {
  if (!platform::environmentVariable("QV_HOLD_FOR_SCREEN_READER")) GTEST_SKIP() << "run by atspi_tree_test.py";
  registerModule("test$SESSION", sessions::kModule);
  WindowId frame = 0;
  ASSERT_EQ(openStructure("test$SESSION", "S$FRAME", &frame), kOk);
  startThread([] { sessions::browseProgram(1000, 2); }, 0);
  ASSERT_NE(user.waitForWindow("S$BROWSE"), 0);
  startThread([] { sessions::browseProgram(40, 236); }, 0);
  size_t children = 0;
  for (int tries = 0; tries < 500 && children < 2; ++tries) {
    ASSERT_TRUE(user.settle());
    children = 0;
    for (WindowId id : user.windows()) {
      WindowState s;
      if (user.readWindow(id, &s) && s.name == "S$BROWSE") ++children;
    }
  }
  ASSERT_EQ(children, 2u);
  std::printf("ready\n");
  std::fflush(stdout);
  {
    platform::RuntimeLockYield yield;
    std::string line;
    std::getline(std::cin, line);
  }
  for (WindowId id : user.windows())
    if (id != frame) {
      EXPECT_TRUE(user.click(id, 7));
    }
  joinThreads();
  closeWindow(frame);
}

}  // namespace
}  // namespace qv::tk::qt

namespace qv::tk::qt {
namespace {

// The list moved by its real scroll bar: the thumb dragged to the middle, then a page
// down in the bar below the thumb.
TEST_F(DesktopSession, AListScrolledByItsScrollBar) {
  WindowId w = sessions::startBrowsing(user, 1000);
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.dragThumb(w, 1, 50));
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.scroll(w, 1, Scroll::kPageDown));
  ASSERT_TRUE(user.settle());
  std::vector<std::string> shown = sessions::namesOnShow(user, w);
  ASSERT_FALSE(shown.empty());
  int page = static_cast<int>(shown.size());
  EXPECT_EQ(shown[0], "Osoba " + std::to_string(1 + 50 * (1000 - page) / 100 + page));
  ControlState list;
  ASSERT_TRUE(user.read(w, 1, &list));
  EXPECT_EQ(list.thumb, 51);
  ASSERT_TRUE(user.screenshot(w, outputDir() + "/toolkit_list_scrolled.png"));
  sessions::closeBrowsing(user, w);
}

// A modal window blocks the other windows of its own thread only.
TEST_F(DesktopSession, AModalWindowBlocksOnlyItsOwnThread) {
  registerModule("test$MODAL", R"(
window "M$MAIN" { caption "Główne" size 120 40 button 1 at 4 4 45 14 text "&Dalej" }
window "M$ASK" { caption "Pytanie" size 120 40 modal button 1 at 4 4 45 14 text "&OK" }
)");
  WindowId main = 0, other = 0;
  ASSERT_EQ(openStructure("test$MODAL", "M$MAIN", &main), kOk);
  startThread(
      [] {
        EXPECT_EQ(openStructure("test$MODAL", "M$MAIN"), kOk);
        EventLoop loop;
        while (loop.next()) {
        }
      },
      0);
  for (int tries = 0; tries < 500 && !other; ++tries) {
    ASSERT_TRUE(user.settle());
    for (WindowId id : user.windows())
      if (id != main) other = id;
  }
  ASSERT_NE(other, 0);
  WindowId ask = 0;
  ASSERT_EQ(openStructure("test$MODAL", "M$ASK", &ask), kOk);
  ASSERT_TRUE(user.settle());
  EXPECT_FALSE(user.click(main, 1));  // under the modal window of its thread
  EXPECT_TRUE(user.click(ask, 1));
  EXPECT_TRUE(user.click(other, 1));  // another thread's window
  closeWindow(ask);
  ASSERT_TRUE(user.settle());
  EXPECT_TRUE(user.click(main, 1));
  ASSERT_TRUE(user.closeBox(other));
  joinThreads();
  closeWindow(main);
}

// The desktop's bars, and a picture of the window with the thumb half-way: the green and
// blue bands of the page on show, the red and yellow ones scrolled away.
TEST_F(DesktopSession, ScrollsAPictureLargerThanItsBox) {
  std::string file = sessions::writeBandedPage(outputDir() + "/toolkit_banded_page.svg");
  sessions::scrollsAPictureLargerThanItsBox(user, file, outputDir() + "/toolkit_picture_half_way.png");
}

}  // namespace
}  // namespace qv::tk::qt
