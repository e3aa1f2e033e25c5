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

TEST_F(DesktopSession, AMessageBoxBlocksOnlyItsOwnThreadsWindow) {
  sessions::aMessageBoxBlocksOnlyItsOwnThreadsWindow(user, outputDir() + "/toolkit_box_over_one_child.png");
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

TEST_F(DesktopSession, AModalWindowBlocksOnlyItsOwnThread) { sessions::aModalWindowBlocksOnlyItsOwnThread(user); }

// The desktop's bars, and a picture of the window with the thumb half-way: the green and
// blue bands of the page on show, the red and yellow ones scrolled away.
TEST_F(DesktopSession, ScrollsAPictureLargerThanItsBox) {
  std::string file = sessions::writeBandedPage(outputDir() + "/toolkit_banded_page.svg");
  sessions::scrollsAPictureLargerThanItsBox(user, file, outputDir() + "/toolkit_picture_half_way.png");
}

}  // namespace
}  // namespace qv::tk::qt
