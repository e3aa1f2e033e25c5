// The scripted sessions on the desktop back end, unchanged from the headless run.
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
