/*
 * Drives the toolkit through its public calls and checks the result twice: as the program reads it
 * back, and as the headless view was told to show it. The fixture opens one resizable window with
 * a list, buttons, a sheet and a combo for each test. User input is simulated through the view and
 * reaches the test as events from an EventLoop, whose first event is the OpenWindow queued by the
 * opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

constexpr const char* kModule = R"(
window "BROWSE" { caption "Lista" size 170 190 resizable
  list 1 at 8 20 152 100 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@"
  button 2 at 17 148 45 14 text "&Dopisz" disabled
  button 3 at 66 148 text "&Popraw"
  sheet 5 at 4 4 160 162 { tab 6 text "Jeden" tab 7 text "Dwa" }
  combo 8 at 8 170 60 12
}
)";

// Three fixed rows for the combo; rows count from 1, so row 3 reads texts[2], "200%".
class Zooms : public ListSource {
 public:
  int rowCount() override { return 3; }
  void formatRow(int row, std::vector<std::string>* cells) override {
    static const char* texts[] = {"50%", "100%", "200%"};
    cells->push_back(texts[row - 1]);
  }
};

class WindowPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerModule("test$PARTS", kModule);
    ASSERT_EQ(openStructure("test$PARTS", "BROWSE", &w), kOk);
  }
  // The target is reset before the loop because currentWindow() reports a target window first.
  // Both properties go back to 0 so that no setting reaches the next test on this thread.
  void TearDown() override {
    setSystemProperty(kPropDeferMove, "0");
    setSystemProperty(kPropTarget, "0");
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  HeadlessView view;
  WindowId w = 0;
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
  // Going back to 0 releases the held moves: two controls moved, yet the view counts one batch.
  setSystemProperty(kPropDeferMove, "0");
  ASSERT_TRUE(view.control(w, 2, &shown));
  EXPECT_EQ(shown.box.x, 20);
  ASSERT_TRUE(view.control(w, 3, &shown));
  EXPECT_EQ(shown.box.x, 70);
  EXPECT_EQ(view.batches(), 1);
  // Another thread's count is its own.
  int seen = -1;
  setSystemProperty(kPropDeferMove, "5");
  // The new thread never set the property, so it reads 0 while this thread holds 5. joinThreads
  // comes before the check because the thread writes `seen` by reference.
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
        // With the target dropped, the calls below act on the tool window again; otherwise the
        // button would be created in the owner.
        setSystemProperty(kPropTarget, "0");
        EXPECT_EQ(currentWindow(), tool);
        EXPECT_EQ(createControl(1, kTypeButton), 1);
        setProperty(1, kPropText, "&Usu\xF1");
        Box box;
        ASSERT_TRUE(getPosition(1, &box));
        // The & mark takes no width and \xF1 is one character in Windows-1250, so the text counts
        // as 4 and the width is 28.
        EXPECT_EQ(box.width, 4 * 4 + 12);  // four characters and the margin
        EXPECT_EQ(box.height, 14);
        // Posted only after both values are stored, so the main thread may read them once its loop
        // returns this event.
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
  // Closing the owner sends CloseWindow to the tool window. Its loop does not cycle, so the
  // following next() closes it and returns 0, which ends the thread. Joining before this close
  // would wait forever.
  closeWindow(w);
  joinThreads();
  EXPECT_EQ(toolClosed, 1);
  setSystemProperty(kPropTarget, std::to_string(w));  // a closed window cannot be the target
  EXPECT_EQ(currentWindow(), 0);
}

TEST_F(WindowPartsTest, TabChangesWaitForTheProgram) {
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.chooseTab(w, 5, 2);
  EXPECT_EQ(loop.next(), kEventTabChanging);
  EXPECT_EQ(getPropertyInt(5, kPropSelected), 1);  // not yet
  // cycle() cancels the pending default action, so tab 1 stays selected. The second attempt is not
  // cycled: the next call to next() first switches to tab 2, then returns NewSelection.
  loop.cycle();                                    // refused
  view.chooseTab(w, 5, 2);
  EXPECT_EQ(loop.next(), kEventTabChanging);
  EXPECT_EQ(getPropertyInt(5, kPropSelected), 1);
  EXPECT_EQ(loop.next(), kEventNewSelection);  // let through
  EXPECT_EQ(field(), 5);
  EXPECT_EQ(getPropertyInt(5, kPropSelected), 2);
  ControlState shown;
  ASSERT_TRUE(view.control(w, 5, &shown));
  EXPECT_EQ(shown.selected, 2);
}

TEST_F(WindowPartsTest, ColumnResizeKeepsTheNewWidth) {
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.resizeColumn(w, 1, 2, 55);
  EXPECT_EQ(loop.next(), kEventColumnResize);
  EXPECT_EQ(field(), 1);
  EXPECT_EQ(getPropertyInt(1, kPropMouseDownColumn), 2);
  // Only the width at the front of column 2's format changes, from 80 to 55; the L after it stays.
  EXPECT_EQ(getProperty(1, kPropColumnFormat, 2).substr(0, 3), "55L");
  Box box;
  ASSERT_TRUE(getPosition(0, &box));
  EXPECT_EQ(box.width, 170);  // the window keeps its size
}

TEST_F(WindowPartsTest, ComboChoicesComeFromTextOrRows) {
  // The bar separates the choices. The program writes and reads them in Windows-1250, while the
  // view holds UTF-8.
  setProperty(8, kPropFrom, "Rozmie\x9C\xE6 strony|Szeroko\x9C\xE6 strony|50%");
  ControlState shown;
  ASSERT_TRUE(view.control(w, 8, &shown));
  EXPECT_EQ(shown.choices, (std::vector<std::string>{"Rozmieść strony", "Szerokość strony", "50%"}));
  EXPECT_EQ(getProperty(8, kPropFrom), "Rozmie\x9C\xE6 strony|Szeroko\x9C\xE6 strony|50%");
  Zooms rows;
  bindList(8, &rows);
  // Redisplaying reads the bound rows, which replace the choices set as text.
  display(8);
  ASSERT_TRUE(view.control(w, 8, &shown));
  EXPECT_EQ(shown.choices, (std::vector<std::string>{"50%", "100%", "200%"}));
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.type(w, 8, "100%");
  EXPECT_EQ(loop.next(), kEventAccepted);
  EXPECT_EQ(getProperty(8, kPropText), "100%");
}

}  // namespace
}  // namespace qv::tk
