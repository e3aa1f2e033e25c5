// Sessions over the list and its form, as a user drives them.
#include "apps/orvik/procedures.h"
#include "apps/orvik/list_session_cases.h"
#include "apps/orvik/session_fixture.h"
#include "toolkit/headless/headless_driver.h"

#include <cstdio>

namespace qv::orvik::testing {
namespace {

using tk::WindowId;

class ListSessionTest : public SessionTest {
 protected:
  // The list runs its own event loop, so it gets a thread while the test goes on as the user.
  // EXPECT_NE is needed here because ASSERT_ macros return void and cannot stand in a function
  // that returns a window id.
  WindowId openTestList() {
    EXPECT_NE(tk::startThread(classicListTest, kProcedureStack), 0);
    return windowCaptioned("Browse the test File");
  }
  // Presses a list button and waits for the form with this caption.
  WindowId formFor(WindowId list, int button, const std::string& caption) {
    view.click(list, button);
    return windowCaptioned(caption);
  }
};

TEST_F(ListSessionTest, CancellingTheDeleteQuestionKeepsTheRecord) {
  addTest({{"Nowak", "1"}});
  WindowId list = openTestList();
  // Waiting for the row first means the Delete click meets a list that already shows the record.
  ASSERT_TRUE(shows(list, {"Nowak"}));
  // The answer is queued before the click because the question comes up on the list's thread, not
  // on this one. The wait for one message proves the question was asked before the list is closed
  // and the stored records are read.
  view.answerMessages({tk::kButtonCancel});
  view.click(list, list::kDelete);
  ASSERT_TRUE(eventually([&] { return view.messages().size() == 1; }));
  view.click(list, list::kClose);
  ASSERT_TRUE(closed(list));
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Nowak/1"}));
}

TEST_F(ListSessionTest, ThePliListAddsThroughItsOwnForm) {
  ASSERT_NE(tk::startThread(classicListPli, kProcedureStack), 0);
  WindowId list = windowCaptioned("Browse the pli File");
  ASSERT_NE(list, 0);
  WindowId form = formFor(list, list::kInsert, "Adding a pli Record");
  ASSERT_NE(form, 0);
  // The pli form has one field, so entry(0) is 3 + 0 + 1 = 4 and ok(1) is 3 + 2 = 5, the numbers
  // in its window text. The accented letters must come back unchanged in the list.
  view.type(form, form::entry(0), "źdźbło");
  view.click(form, form::ok(1));
  ASSERT_TRUE(closed(form));
  ASSERT_TRUE(shows(list, {"źdźbło"}));
}

// The sessions shared with the desktop tests, through the headless user driver.
class ListDriverSessionTest : public SessionTest {
 protected:
  // view comes from the base class, so it exists before this driver takes its address.
  tk::headless::HeadlessDriver user{&view};
};

TEST_F(ListDriverSessionTest, AnEmptyListDisablesChangeAndDeleteAndItsPopupOffersOnlyInsert) {
  sessions::emptyListOffersOnlyInsert(user);
}
TEST_F(ListDriverSessionTest, InsertChangeAndDeleteThroughTheFormShowEachChangeInTheList) {
  sessions::insertChangeAndDelete(user);
}
TEST_F(ListDriverSessionTest, ARecordChangedByAnotherStationGivesWarning38AndShowsTheirVersion) {
  sessions::changedByAnotherStation(user);
}
TEST_F(ListDriverSessionTest, TheListHoldsOnePageAndScrollsByRowPageAndToEitherEnd) { sessions::pagesAndScrolls(user); }
TEST_F(ListDriverSessionTest, DittoRecallsTheLastSavedValueIntoOneField) { sessions::dittoRecallsOneField(user); }

}  // namespace
}  // namespace qv::orvik::testing
