// The scripted sessions on the headless back end.
#include "toolkit/headless/headless_driver.h"
#include "toolkit/image_scroll_cases.h"
#include "toolkit/user_session_cases.h"

namespace qv::tk {
namespace {

// Runs the shared user sessions against the headless back end; gtest builds a new fixture for each
// test, so every session starts with its own view and driver.
class HeadlessSession : public ::testing::Test {
 protected:
  // Declared before the driver, which keeps its address: members are destroyed in reverse order,
  // so the view outlives the driver.
  headless::HeadlessView view;
  headless::HeadlessDriver user{&view};
};

TEST_F(HeadlessSession, ScrollsThroughBarWheelAndThumb) { sessions::scrollsThroughBarWheelAndThumb(user); }
TEST_F(HeadlessSession, TypesAndPressesButtons) { sessions::typesAndPressesButtons(user); }
TEST_F(HeadlessSession, AnswersAMessageBox) { sessions::answersAMessageBox(user); }
TEST_F(HeadlessSession, NamesEverythingForAScreenReader) { sessions::namesEverythingForAScreenReader(user); }
TEST_F(HeadlessSession, ScrollsAPictureLargerThanItsBox) {
  std::string file = sessions::writeBandedPage(::testing::TempDir() + "/headless_banded_page.svg");
  sessions::scrollsAPictureLargerThanItsBox(user, file, "");
}
TEST_F(HeadlessSession, KeepsAHiddenWindowOutOfSight) { sessions::keepsAHiddenWindowOutOfSight(user); }
// Passes no screenshot path, because a screenshot returns false where there is no screen and the
// session expects true whenever it takes one.
TEST_F(HeadlessSession, AnswersTheBoxOfTheWindowItStandsOver) { sessions::answersTheBoxOfTheWindowItStandsOver(user); }

}  // namespace
}  // namespace qv::tk
