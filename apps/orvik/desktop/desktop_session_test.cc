// The list and form sessions on the Qt widgets, unchanged from the headless run, with
// screenshots of the frame, a list and a form.
#include <string>

#include "apps/orvik/list_session_cases.h"
#include "apps/orvik/session_fixture.h"
#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"

namespace qv::orvik::testing {
namespace {

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  (void)platform::Env::current().makeDirectory(dir);
  return dir;
}

class DesktopListSession : public SessionBase {
 protected:
  void SetUp() override {
    SessionBase::SetUp();
    // The lists are children of the application frame, as in the program.
    ASSERT_NE(tk::startThread([] { (void)classicMain(); }, kProcedureStack), 0);
    frame_ = user.waitForWindow("ClassicMain");
    ASSERT_NE(frame_, 0);
  }
  void TearDown() override {
    if (frame_ != 0) (void)user.chooseMenuItem(frame_, -3);  // E&xit
    leaveDirectory();
  }
  tk::qt::QtDriver user{&tk::qt::qtView()};
  tk::WindowId frame_ = 0;
};

// The sessions that open a form over an empty list run headless only for now: on the desktop
// back end the driver's settle() does not come back idle while that form is open.
TEST_F(DesktopListSession, ARecordChangedByAnotherStationGivesWarning38AndShowsTheirVersion) {
  sessions::changedByAnotherStation(user);
}

TEST_F(DesktopListSession, TheListHoldsOnePageAndScrollsByRowPageAndToEitherEnd) { sessions::pagesAndScrolls(user); }

TEST_F(DesktopListSession, TheFrameAListAndAFormOnTheScreen) {
  sessions::addTest({{"Ćwik Świętosława", "600 100 200"}, {"Żółkiewski Łukasz", "+48 22 555 01 02"}});
  ASSERT_TRUE(user.chooseMenuItem(frame_, frame::kBrowseTest));
  tk::WindowId list = user.waitForWindow("ClassicListTest");
  ASSERT_NE(list, 0);
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(user.accessibleName(list, 0), "Browse the test File");
  EXPECT_EQ(user.accessibleName(list, list::kInsert), "Insert");
  ASSERT_TRUE(user.screenshot(frame_, outputDir() + "/orvik_frame_with_list.png"));
  ASSERT_TRUE(user.click(list, list::kInsert));
  tk::WindowId form = user.waitForWindow("ClassicFormTest");
  ASSERT_NE(form, 0);
  ASSERT_TRUE(user.edit(form, form::entry(0), "Nowak Jan"));
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.screenshot(frame_, outputDir() + "/orvik_form.png"));
  ASSERT_TRUE(user.click(form, form::cancel(2)));
  ASSERT_TRUE(sessions::closed(user, form));
}

}  // namespace
}  // namespace qv::orvik::testing
