// Lists, menus, sheets and combo boxes as the user drives them, on the desktop: the same
// cases as the headless back end's controls_test.cc and window_parts_test.cc (the
// parts' other cases: qt_window_parts_test.cc).
#include <QTableView>

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/controls_cases.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"

namespace qv::tk::qt {
namespace {

class DesktopControls : public ::testing::Test {
 protected:
  void TearDown() override {
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  QtDriver user{&qtView()};
};

TEST_F(DesktopControls, ListScrollsAHundredThousandRowsThroughTheProgram) {
  cases::listScrollsAHundredThousandRowsThroughTheProgram(user);
}
TEST_F(DesktopControls, ListKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything) {
  cases::listKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything(user);
}
TEST_F(DesktopControls, CheckItemsMadeAtRunTimeFollowTheirVariables) {
  cases::checkItemsMadeAtRunTimeFollowTheirVariables(user);
}
TEST_F(DesktopControls, LettersLeaveTheSelectionToTheProgram) { cases::lettersLeaveTheSelectionToTheProgram(user); }
TEST_F(DesktopControls, TabChangesWaitForTheProgram) { cases::tabChangesWaitForTheProgram(user); }
TEST_F(DesktopControls, ComboChoicesComeFromTextOrRows) { cases::comboChoicesComeFromTextOrRows(user); }
TEST_F(DesktopControls, CtrlFOnAListAsksToLocate) { cases::ctrlFOnAListAsksToLocate(user); }
TEST_F(DesktopControls, PropertiesByNumber) { cases::propertiesByNumber(user); }
TEST_F(DesktopControls, CreatesAndDestroysControlsAtRunTime) { cases::createsAndDestroysControlsAtRunTime(user); }
TEST_F(DesktopControls, MessageBoxesAndPopupsAsTheUserAnswersThem) {
  cases::messageBoxesAndPopupsAsTheUserAnswersThem(user);
}
TEST_F(DesktopControls, HelpActionsSayThatNoHelpIsInstalled) { cases::helpActionsSayThatNoHelpIsInstalled(user); }
TEST_F(DesktopControls, ShowsTheHaltBoxAndEndsTheProcessWithTheCode) {
  cases::haltShowsItsBoxAndEndsTheProcessWithTheCode(user);
}

}  // namespace
}  // namespace qv::tk::qt

namespace qv::tk::qt {
namespace {

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

// A list edited in place: the program's edit control stands over the cell of the
// selected row in its column, follows the selection, and takes typing there.
TEST_F(DesktopControls, AnEditControlStandsOverItsCell) {
  registerModule("test$CONTROLS", cases::kControls);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  cases::CountingSource source(40);
  source.page = 40;
  bindList(1, &source);
  setPropertyInt(1, kPropColumnColor, 0x0000C0, 2);
  int entry = createControl(0, kTypeEntry);
  ASSERT_NE(entry, 0);
  cases::TextBinding text;
  text.value = "phone 3";
  bindUse(entry, &text);
  setPropertyInt(1, kPropEditControl, entry, 2);
  select(1, 3);
  display();
  EventLoop loop;
  auto cellAndEditor = [&](QRect* cell, QRect* editor) {
    qtView().onGui([&](GuiHost* host) {
      GuiWindow* gw = host->window(w);
      auto* table = static_cast<QTableView*>(gw->inputWidget(1, false));
      QModelIndex at = table->model()->index(2, 1);  // row 3 on show, column 2
      QRect shown = table->visualRect(at) & table->viewport()->rect();
      *cell = QRect(table->viewport()->mapTo(gw->canvas(), shown.topLeft()), shown.size());
      *editor = gw->widgetOf(entry)->geometry();
    });
  };
  ASSERT_TRUE(user.settle());
  QRect cell, editor;
  user.focused(w);  // shows what this thread changed
  cellAndEditor(&cell, &editor);
  EXPECT_EQ(editor, cell);
  ASSERT_TRUE(user.screenshot(w, outputDir() + "/toolkit_list_edited_in_place.png"));
  select(1, 5);
  user.focused(w);
  cellAndEditor(&cell, &editor);
  EXPECT_EQ(editor.y(), cell.y() + 2 * cell.height());  // it went down with the selection
  EXPECT_EQ(cases::next(loop), kEventOpenWindow);
  ASSERT_TRUE(user.edit(w, entry, "22 555 9"));  // half typed: the cell in edit
  ASSERT_TRUE(user.screenshot(w, outputDir() + "/toolkit_list_cell_being_edited.png"));
  ASSERT_TRUE(user.type(w, entry, "22 555 99"));
  EXPECT_EQ(cases::next(loop), kEventAccepted);
  EXPECT_EQ(field(), entry);
  EXPECT_EQ(text.value, "22 555 99");

}

}  // namespace
}  // namespace qv::tk::qt
