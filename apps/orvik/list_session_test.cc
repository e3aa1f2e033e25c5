// Sessions over the list and its form, as a user drives them.
#include "apps/orvik/procedures.h"
#include "apps/orvik/session_fixture.h"

#include <cstdio>

namespace qv::orvik::testing {
namespace {

using tk::WindowId;

class ListSessionTest : public SessionTest {
 protected:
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

TEST_F(ListSessionTest, AnEmptyListDisablesChangeAndDeleteAndItsPopupOffersOnlyInsert) {
  WindowId list = openTestList();
  ASSERT_NE(list, 0);
  ASSERT_TRUE(eventually([&] { return control(list, list::kChange).disabled && control(list, list::kDelete).disabled; }));
  EXPECT_FALSE(control(list, list::kInsert).disabled);
  view.answerPopups({0});
  view.pressKey(list, list::kList, tk::kMouseRightUp);
  ASSERT_TRUE(eventually([&] { return view.popups().size() == 1; }));
  const std::vector<tk::PopupItem> items = view.popups()[0].items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "&Insert");
  EXPECT_FALSE(items[0].disabled);
  EXPECT_EQ(items[1].text, "&Change");
  EXPECT_TRUE(items[1].disabled);
  EXPECT_EQ(items[2].text, "&Delete");
  EXPECT_TRUE(items[2].disabled);
  // Both files were made by the first open, without a word to the user.
  EXPECT_TRUE(view.messages().empty());
}

TEST_F(ListSessionTest, InsertChangeAndDeleteThroughTheFormShowEachChangeInTheList) {
  WindowId list = openTestList();
  ASSERT_NE(list, 0);

  WindowId form = formFor(list, list::kInsert, "Adding a test Record");
  ASSERT_NE(form, 0);
  view.type(form, form::entry(0), "Żółkiewski Łukasz");
  view.type(form, form::entry(1), "+48 22 555 01 02");
  view.click(form, form::ok(2));
  ASSERT_TRUE(closed(form));
  ASSERT_TRUE(shows(list, {"Żółkiewski Łukasz"}));
  EXPECT_FALSE(control(list, list::kChange).disabled);

  form = formFor(list, list::kInsert, "Adding a test Record");
  view.type(form, form::entry(0), "ądam");
  view.type(form, form::entry(1), "1");
  view.click(form, form::ok(2));
  ASSERT_TRUE(closed(form));
  // The key order is the Polish one of the environment file: "ą" long before "Ż".
  ASSERT_TRUE(shows(list, {"ądam", "Żółkiewski Łukasz"}));
  const int added = 1;
  EXPECT_EQ(control(list, list::kList).selected, added) << "the new record is the selected row";

  view.chooseRow(list, list::kList, 3 - added);
  form = formFor(list, list::kChange, "Changing a test Record");
  ASSERT_NE(form, 0);
  EXPECT_EQ(text(form, form::entry(0)), "Żółkiewski Łukasz");
  view.type(form, form::entry(1), "999");
  view.click(form, form::ok(2));
  ASSERT_TRUE(closed(form));
  ASSERT_TRUE(eventually([&] {
    auto rows = control(list, list::kList).rows;
    return rows.size() == 2 && rows[2 - added].size() == 2 && rows[2 - added][1] == "999";
  }));

  view.answerMessages({tk::kButtonOk});
  view.chooseRow(list, list::kList, added);
  view.click(list, list::kDelete);
  ASSERT_TRUE(shows(list, {"Żółkiewski Łukasz"}));
  ASSERT_EQ(view.messages().size(), 1u);
  EXPECT_EQ(view.messages()[0].caption, "Confirm Delete");
  EXPECT_EQ(storedTest(), (std::vector<std::string>{ansi("Żółkiewski Łukasz") + "/999"}));
}

TEST_F(ListSessionTest, CancellingTheDeleteQuestionKeepsTheRecord) {
  addTest({{"Nowak", "1"}});
  WindowId list = openTestList();
  ASSERT_TRUE(shows(list, {"Nowak"}));
  view.answerMessages({tk::kButtonCancel});
  view.click(list, list::kDelete);
  ASSERT_TRUE(eventually([&] { return view.messages().size() == 1; }));
  view.click(list, list::kClose);
  ASSERT_TRUE(closed(list));
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Nowak/1"}));
}

TEST_F(ListSessionTest, ARecordChangedByAnotherStationGivesWarning38AndShowsTheirVersion) {
  addTest({{"Kowalski", "100"}});
  WindowId list = openTestList();
  ASSERT_TRUE(shows(list, {"Kowalski"}));
  WindowId form = formFor(list, list::kChange, "Changing a test Record");
  ASSERT_NE(form, 0);
  // Another station changes the record while the form is open.
  ASSERT_EQ(store::setKey(dictionary::TEST_KEYNAME), 0);
  ASSERT_EQ(store::nextRecord(dictionary::TEST), 0);
  dictionary::setTestPhone("200");
  ASSERT_EQ(store::putRecord(dictionary::TEST), 0);

  view.type(form, form::entry(1), "300");
  view.click(form, form::ok(2));
  ASSERT_TRUE(eventually([&] { return view.messages().size() == 1; }));
  EXPECT_EQ(view.messages()[0].caption, "Record Was Not Updated");
  // The form stays, showing the other station's version; nothing was overwritten.
  ASSERT_TRUE(eventually([&] { return text(form, form::entry(1)) == "200"; }));
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Kowalski/200"}));

  // Ctrl+' brings back what the user typed; saving now wins.
  view.pressKey(form, form::entry(1), tk::kKeyCtrl + tk::kKeyApostrophe);
  ASSERT_TRUE(eventually([&] { return text(form, form::entry(1)) == "300"; }));
  view.click(form, form::ok(2));
  ASSERT_TRUE(closed(form));
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Kowalski/300"}));
}

TEST_F(ListSessionTest, TheListHoldsOnePageAndScrollsByRowPageAndToEitherEnd) {
  std::vector<std::pair<std::string, std::string>> records;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = numbered("name", i);
    records.emplace_back(name, std::to_string(i));
    names.push_back(name);
  }
  addTest(records);
  WindowId list = openTestList();
  ASSERT_TRUE(eventually([&] { return !firstCells(list).empty(); }));
  const int shown = static_cast<int>(firstCells(list).size());
  ASSERT_GT(shown, 3);
  ASSERT_LT(shown, 40) << "only one page is read";
  auto page = [&](int first) { return std::vector<std::string>(names.begin() + first, names.begin() + first + shown); };
  EXPECT_EQ(firstCells(list), page(0));

  view.chooseRow(list, list::kList, shown);
  ASSERT_TRUE(eventually([&] { return control(list, list::kList).selected == shown; }));
  view.pressKey(list, list::kList, tk::kKeyDown);  // past the last row: one row on
  ASSERT_TRUE(shows(list, page(1)));
  view.pressKey(list, list::kList, tk::kKeyPageDown);
  ASSERT_TRUE(shows(list, page(1 + shown)));
  view.pressKey(list, list::kList, tk::kKeyEnd + tk::kKeyCtrl);
  ASSERT_TRUE(shows(list, page(40 - shown)));
  view.pressKey(list, list::kList, tk::kKeyPageDown);  // the end of the file ends the fill quietly
  ASSERT_TRUE(shows(list, page(40 - shown)));
  view.chooseRow(list, list::kList, 1);
  ASSERT_TRUE(eventually([&] { return control(list, list::kList).selected == 1; }));
  view.pressKey(list, list::kList, tk::kKeyUp);  // above the first row: one row back
  ASSERT_TRUE(shows(list, page(39 - shown)));
  view.pressKey(list, list::kList, tk::kKeyHome + tk::kKeyCtrl);
  ASSERT_TRUE(shows(list, page(0)));
  view.dragThumb(list, list::kList, 50);
  ASSERT_TRUE(eventually([&] {
    auto cells = firstCells(list);
    return !cells.empty() && cells.front() > "name 10" && cells.front() < "name 30";
  })) << "the list starts at " << (firstCells(list).empty() ? "nothing" : firstCells(list).front());
  EXPECT_TRUE(view.messages().empty());
}

TEST_F(ListSessionTest, DittoRecallsTheLastSavedValueIntoOneField) {
  WindowId list = openTestList();
  WindowId form = formFor(list, list::kInsert, "Adding a test Record");
  view.type(form, form::entry(0), "Wiśniewska");
  view.type(form, form::entry(1), "601 222 333");
  view.click(form, form::ok(2));
  ASSERT_TRUE(closed(form));
  form = formFor(list, list::kInsert, "Adding a test Record");
  view.type(form, form::entry(0), "Wiśniewski");
  view.pressKey(form, form::entry(1), tk::kKeyCtrl + tk::kKeyApostrophe);
  ASSERT_TRUE(eventually([&] { return text(form, form::entry(1)) == "601 222 333"; }));
  EXPECT_EQ(text(form, form::entry(0)), "Wiśniewski");
  view.click(form, form::cancel(2));
  ASSERT_TRUE(closed(form));
  EXPECT_EQ(storedTest(), (std::vector<std::string>{ansi("Wiśniewska/601 222 333")}));
}

TEST_F(ListSessionTest, ThePliListAddsThroughItsOwnForm) {
  ASSERT_NE(tk::startThread(classicListPli, kProcedureStack), 0);
  WindowId list = windowCaptioned("Browse the pli File");
  ASSERT_NE(list, 0);
  WindowId form = formFor(list, list::kInsert, "Adding a pli Record");
  ASSERT_NE(form, 0);
  view.type(form, form::entry(0), "źdźbło");
  view.click(form, form::ok(1));
  ASSERT_TRUE(closed(form));
  ASSERT_TRUE(shows(list, {"źdźbło"}));
}

}  // namespace
}  // namespace qv::orvik::testing
