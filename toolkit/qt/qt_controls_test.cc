// Lists, menus, sheets and combo boxes as the user drives them, on the desktop: the same
// cases as the headless back end's controls_test.cc and window_parts_test.cc.
#include "toolkit/controls_cases.h"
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
TEST_F(DesktopControls, TabChangesWaitForTheProgram) { cases::tabChangesWaitForTheProgram(user); }
TEST_F(DesktopControls, ComboChoicesComeFromTextOrRows) { cases::comboChoicesComeFromTextOrRows(user); }

}  // namespace
}  // namespace qv::tk::qt
