#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls_cases.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

constexpr const char* kModule = cases::kParts;

using cases::Zooms;

class WindowPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerModule("test$PARTS", kModule);
    ASSERT_EQ(openStructure("test$PARTS", "BROWSE", &w), kOk);
  }
  void TearDown() override {
    setSystemProperty(kPropDeferMove, "0");
    setSystemProperty(kPropTarget, "0");
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  HeadlessView view;
  WindowId w = 0;
};

// The cases the user drives, shared with the desktop back end's tests; they open the
// window themselves.
class UserWindowPartsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  HeadlessView view;
  headless::HeadlessDriver user{&view};
};

TEST_F(WindowPartsTest, DeferredMovesAreShownTogether) {
  setSystemProperty(kPropDeferMove, "3");
  EXPECT_EQ(getSystemProperty(kPropDeferMove), "3");
  setPosition(2, 20, 160, 50, 14);
  setPropertyInt(3, kPropXPos, 70);
  Box box;
  ASSERT_TRUE(getPosition(2, &box));
  EXPECT_EQ(box.x, 20);  // the program sees the move at once
  ControlState shown;
  ASSERT_TRUE(view.control(w, 2, &shown));
  EXPECT_EQ(shown.box.x, 17);  // the screen not yet
  EXPECT_EQ(view.batches(), 0);
  setSystemProperty(kPropDeferMove, "0");
  ASSERT_TRUE(view.control(w, 2, &shown));
  EXPECT_EQ(shown.box.x, 20);
  ASSERT_TRUE(view.control(w, 3, &shown));
  EXPECT_EQ(shown.box.x, 70);
  EXPECT_EQ(view.batches(), 1);
  // Another thread's count is its own.
  int seen = -1;
  setSystemProperty(kPropDeferMove, "5");
  startThread([&] { seen = std::stoi(getSystemProperty(kPropDeferMove)); }, 0);
  joinThreads();
  EXPECT_EQ(seen, 0);
}

TEST_F(WindowPartsTest, ATargetWindowOfAnotherThreadIsReadAndTheToolBoxClosesWithIt) {
  int seenDisabled = -1;
  std::string seenText;
  int toolClosed = 0;
  WindowId owner = w;
  int me = threadNumber();
  startThread(
      [&] {
        WindowId tool = 0;
        ASSERT_EQ(openStructure(kToolboxModule, kToolboxWindow, &tool, owner), kOk);
        WindowState state;
        ASSERT_TRUE(view.window(tool, &state));
        EXPECT_TRUE(state.tool);
        EXPECT_EQ(state.owner, owner);
        EXPECT_EQ(state.parent, 0);
        setSystemProperty(kPropTarget, std::to_string(owner));
        EXPECT_EQ(currentWindow(), owner);
        seenDisabled = getPropertyInt(2, kPropDisable);
        seenText = getProperty(3, kPropText);
        setSystemProperty(kPropTarget, "0");
        EXPECT_EQ(currentWindow(), tool);
        EXPECT_EQ(createControl(1, kTypeButton), 1);
        setProperty(1, kPropText, "&Usu\xF1");
        Box box;
        ASSERT_TRUE(getPosition(1, &box));
        EXPECT_EQ(box.width, 4 * 4 + 12);  // four characters and the margin
        EXPECT_EQ(box.height, 14);
        post(kEventTimer + 1, 0, me);  // ready
        EventLoop loop;
        for (int e; (e = loop.next()) != 0;)
          if (e == kEventCloseWindow) ++toolClosed;
      },
      0);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  EXPECT_EQ(loop.next(), kEventTimer + 1);
  EXPECT_EQ(seenDisabled, 1);
  EXPECT_EQ(seenText, "&Popraw");
  closeWindow(w);
  joinThreads();
  EXPECT_EQ(toolClosed, 1);
  setSystemProperty(kPropTarget, std::to_string(w));  // a closed window cannot be the target
  EXPECT_EQ(currentWindow(), 0);
}

TEST_F(UserWindowPartsTest, TabChangesWaitForTheProgram) { cases::tabChangesWaitForTheProgram(user); }

TEST_F(WindowPartsTest, ColumnResizeKeepsTheNewWidth) {
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.resizeColumn(w, 1, 2, 55);
  EXPECT_EQ(loop.next(), kEventColumnResize);
  EXPECT_EQ(field(), 1);
  EXPECT_EQ(getPropertyInt(1, kPropMouseDownColumn), 2);
  EXPECT_EQ(getProperty(1, kPropColumnFormat, 2).substr(0, 3), "55L");
  Box box;
  ASSERT_TRUE(getPosition(0, &box));
  EXPECT_EQ(box.width, 170);  // the window keeps its size
}

TEST_F(UserWindowPartsTest, ComboChoicesComeFromTextOrRows) { cases::comboChoicesComeFromTextOrRows(user); }

}  // namespace
}  // namespace qv::tk
