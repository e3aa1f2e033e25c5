// The scripted sessions on the desktop back end, unchanged from the headless run.
#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"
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

}  // namespace
}  // namespace qv::tk::qt

namespace qv::tk::qt {
namespace {

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::Env::current().makeDirectory(dir);
  return dir;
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
