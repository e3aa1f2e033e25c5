// Two window procedures on two threads run their event loops at the same time: while
// one waits for the answer to its message box, the other's list keeps scrolling.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/windows/window_procedure.h"
#include "framework/windows/window_test_support.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using tk::headless::HeadlessDriver;
using tk::headless::HeadlessView;

// Asks a question when its OK button is pressed.
class AskingProcedure : public WindowProcedure {
 public:
  // A status other than 0 stops the set-up at once. OPENED is set only after the window has really
  // opened.
  int setUp() override {
    int status = WindowProcedure::setUp();
    if (status != 0) return status;
    addButton(7, ResponseCancelled);
    if (tk::openStructure(testing::kTestModule, "W$FORM") != tk::kOk) return 3;
    OPENED = 1;
    return 0;
  }
  int onAccepted() override {
    int status = WindowProcedure::onAccepted();
    if (status != 0) return status;
    // This call waits on the procedure's own thread until the box is answered, so the answer stays
    // 0 for as long as the question is open.
    if (tk::accepted() == 8) answer = tk::message("Czy dalej?", "Pytanie", tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo);
    return 0;
  }
  // Atomic because the test thread reads it while the procedure's thread may be writing it.
  std::atomic<int> answer{0};
};

// A list of 50 rows that moves one row per ScrollDown.
class ScrollingList : public BrowseList, public tk::ListSource {
 public:
  int top = 0;
  int page = 1;
  // Never more rows than are left below top, so a page longer than the list is not filled with
  // missing rows.
  int rowCount() override { return std::min(page, 50 - top); }
  void formatRow(int row, std::vector<std::string>* cells) override {
    // Rows count from 1, so with top 0 the first row reads "Wiersz 1".
    cells->push_back("Wiersz " + std::to_string(top + row));
  }
  void tearDown() override {}
  bool refreshRange() override { return false; }
  void handleListEvent() override {
    if (tk::field() == 3 && tk::event() == tk::kEventScrollDown) {
      // The limit keeps the last page full: with a page of 10, top stops at 40.
      top = std::min(top + 1, 50 - page);
      tk::display(3);
    }
  }
  void reapplyOrder(bool) override {}
  void updateControls() override { tk::display(3); }
  void registerListKeys() override {}
  void readCurrentRow() override {}
  void setSelecting(bool) override {}
};

class ListProcedure : public WindowProcedure {
 public:
  int setUp() override {
    int status = WindowProcedure::setUp();
    if (status != 0) return status;
    addButton(7, ResponseCancelled);
    addList(list);
    if (tk::openStructure(testing::kTestModule, "W$RESIZE") != tk::kOk) return 3;
    OPENED = 1;
    // The page size comes from the list control, so it can be read only once the window is open.
    // The source is bound before a row is selected.
    list.page = tk::getPropertyInt(3, tk::kPropItems);
    tk::bindList(3, &list);
    tk::select(3, 1);
    return 0;
  }
  ScrollingList list;
};

TEST(ProcedureThreads, AListScrollsWhileAnotherThreadsMessageBoxIsOpen) {
  testing::registerTestModule();
  HeadlessView view;
  HeadlessDriver user(&view);
  AskingProcedure asking;
  ListProcedure listing;
  std::atomic<int> askingThread{0}, listingThread{0};
  // Both threads use objects on this test's stack, so joinThreads must run before the test returns
  // normally.
  ASSERT_NE(tk::startThread([&] { askingThread = tk::threadNumber(); asking.run(); }, 0), 0);
  ASSERT_NE(tk::startThread([&] { listingThread = tk::threadNumber(); listing.run(); }, 0), 0);
  tk::WindowId form = user.waitForWindow("W$FORM");
  tk::WindowId list = user.waitForWindow("W$RESIZE");
  ASSERT_NE(form, 0);
  ASSERT_NE(list, 0);
  ASSERT_TRUE(user.settle());

  ASSERT_TRUE(user.click(form, 8));
  tk::ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.caption, "Pytanie");

  // The question waits on its thread; the other thread's loop goes on.
  for (int i = 0; i < 5; ++i) {
    // Five steps down move top from 0 to 5, so the first visible row becomes "Wiersz 6".
    ASSERT_TRUE(user.scroll(list, 3, tk::Scroll::kLineDown));
    ASSERT_TRUE(user.settle());
  }
  tk::ControlState rows;
  ASSERT_TRUE(user.read(list, 3, &rows));
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_EQ(rows.rows[0][0], "Wiersz 6");
  EXPECT_EQ(asking.answer, 0);  // still asking
  EXPECT_NE(askingThread.load(), listingThread.load());

  ASSERT_TRUE(user.answerMessage("Yes"));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(asking.answer, tk::kButtonYes);
  // Button 7 cancels either procedure and ends its loop; without both clicks joinThreads would
  // keep waiting.
  ASSERT_TRUE(user.click(form, 7));
  ASSERT_TRUE(user.click(list, 7));
  tk::joinThreads();
  EXPECT_EQ(asking.DEAD, 1);
  EXPECT_EQ(listing.DEAD, 1);
}

}  // namespace
}  // namespace qv::framework
