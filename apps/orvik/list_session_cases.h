// The list and form sessions, written once against the user driver: the headless tests and
// the desktop tests (apps/orvik/desktop) run them unchanged on their back ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "apps/orvik/classic_table.h"
#include "apps/orvik/data_files.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/resources.h"
#include "store/file_statements.h"
#include "toolkit/toolkit.h"
#include "toolkit/user_driver.h"

namespace qv::orvik::sessions {

using tk::UserDriver;
using tk::WindowId;

// Adds records to TEST from the test's own thread, as another station would (texts UTF-8).
inline void addTest(const std::vector<std::pair<std::string, std::string>>& records) {
  // A file that is already open counts as success, so a test may call this again. The use count is
  // not touched, and the file stays open on the test's thread. A failed ASSERT leaves only this
  // function; the calling session goes on.
  ASSERT_EQ(openDataFile(testTable()), 0);
  for (const auto& [name, phone] : records) {
    dictionary::setTestName(tk::utf8ToAnsi(name));
    dictionary::setTestPhone(tk::utf8ToAnsi(phone));
    ASSERT_EQ(store::addRecord(dictionary::TEST), 0);
  }
}

// Every record of TEST in key order, "name/phone" in UTF-8.
inline std::vector<std::string> storedTest() {
  // A file that cannot be opened or positioned gives an empty result, which fails a comparison
  // with expected records. The loop stops at the end of the file and equally at a read error. It
  // moves the calling thread's place in the file and overwrites its record buffer.
  std::vector<std::string> out;
  if (openDataFile(testTable()) != 0) return out;
  if (store::setKey(dictionary::TEST_KEYNAME) != 0) return out;
  while (store::nextRecord(dictionary::TEST) == 0)
    out.push_back(tk::ansiToUtf8(dictionary::testName() + "/" + dictionary::testPhone()));
  return out;
}

// The padding makes text order agree with number order for 0 to 99: "name 09" sorts before "name
// 10", where "name 9" would sort after it.
inline std::string numbered(const std::string& stem, int i) { return stem + (i < 10 ? " 0" : " ") + std::to_string(i); }

inline tk::ControlState control(UserDriver& user, WindowId w, int number) {
  tk::ControlState c;
  user.read(w, number, &c);
  return c;
}

// An entry's text without the blanks a fixed-size field pads it with.
inline std::string text(UserDriver& user, WindowId w, int number) {
  std::string t = control(user, w, number).text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The first cell of every row on show, once the program has done what it was asked.
inline std::vector<std::string> names(UserDriver& user, WindowId w) {
  // EXPECT is used in the helpers that return a value, because a failed ASSERT returns without one
  // and compiles only in void functions.
  EXPECT_TRUE(user.settle());
  std::vector<std::string> out;
  for (const auto& row : control(user, w, list::kList).rows) out.push_back(row.empty() ? "" : row[0]);
  return out;
}

inline std::vector<std::vector<std::string>> rows(UserDriver& user, WindowId w) {
  EXPECT_TRUE(user.settle());
  return control(user, w, list::kList).rows;
}

inline WindowId openTestList(UserDriver& user) {
  // The list is started directly on a new thread, without the frame, so these sessions do not
  // depend on the menu.
  EXPECT_NE(tk::startThread(classicListTest, kProcedureStack), 0);
  WindowId w = user.waitForWindow("ClassicListTest");
  EXPECT_TRUE(user.settle());
  return w;
}

// Presses a list button and waits for the form; its caption tells what it is for.
inline WindowId formFor(UserDriver& user, WindowId list, int button, const std::string& caption) {
  EXPECT_TRUE(user.click(list, button));
  WindowId form = user.waitForWindow("ClassicFormTest");
  EXPECT_TRUE(user.settle());
  tk::WindowState s;
  EXPECT_TRUE(user.readWindow(form, &s));
  EXPECT_EQ(s.caption, caption);
  return form;
}

// A window counts as closed once its state can no longer be read. It is given up to 200 rounds,
// each letting the program come to rest first; a driver that does not settle ends the wait with
// false at once.
inline bool closed(UserDriver& user, WindowId w) {
  for (int i = 0; i < 200; ++i) {
    if (!user.settle()) return false;
    tk::WindowState s;
    if (!user.readWindow(w, &s)) return true;
  }
  return false;
}

inline void emptyListOffersOnlyInsert(UserDriver& user) {
  WindowId list = openTestList(user);
  ASSERT_NE(list, 0);
  // Change and Delete need a selected record, so with no rows only Insert may be offered, by the
  // buttons and by the popup menu alike.
  EXPECT_TRUE(control(user, list, list::kChange).disabled);
  EXPECT_TRUE(control(user, list, list::kDelete).disabled);
  EXPECT_FALSE(control(user, list, list::kInsert).disabled);
  ASSERT_TRUE(user.pressKey(list, list::kList, tk::kMouseRightUp));
  std::vector<tk::PopupItem> items;
  ASSERT_TRUE(user.waitForPopup(&items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "&Insert");
  EXPECT_FALSE(items[0].disabled);
  EXPECT_EQ(items[1].text, "&Change");
  EXPECT_TRUE(items[1].disabled);
  EXPECT_EQ(items[2].text, "&Delete");
  EXPECT_TRUE(items[2].disabled);
  // The choice acts as the button: Insert opens the form.
  ASSERT_TRUE(user.choosePopupItem(1));
  WindowId form = user.waitForWindow("ClassicFormTest");
  ASSERT_NE(form, 0);
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.click(form, form::cancel(2)));
  ASSERT_TRUE(closed(user, form));
  // The cancelled insert must leave no row behind.
  EXPECT_TRUE(names(user, list).empty());
  ASSERT_TRUE(user.click(list, list::kClose));
  EXPECT_TRUE(closed(user, list));
}

inline void insertChangeAndDelete(UserDriver& user) {
  WindowId list = openTestList(user);
  ASSERT_NE(list, 0);
  WindowId form = formFor(user, list, list::kInsert, "Adding a test Record");
  ASSERT_TRUE(user.type(form, form::entry(0), "Żółkiewski Łukasz"));
  ASSERT_TRUE(user.type(form, form::entry(1), "+48 22 555 01 02"));
  ASSERT_TRUE(user.click(form, form::ok(2)));
  ASSERT_TRUE(closed(user, form));
  EXPECT_EQ(names(user, list), (std::vector<std::string>{"Żółkiewski Łukasz"}));
  EXPECT_FALSE(control(user, list, list::kChange).disabled);

  // The second name sorts before the first one, so this insert also shows that the list puts a new
  // record at its place in the key and not at the bottom.
  form = formFor(user, list, list::kInsert, "Adding a test Record");
  ASSERT_TRUE(user.type(form, form::entry(0), "ądam"));
  ASSERT_TRUE(user.type(form, form::entry(1), "1"));
  ASSERT_TRUE(user.click(form, form::ok(2)));
  ASSERT_TRUE(closed(user, form));
  // The key order is the Polish one of the environment file: "ą" long before "Ż".
  EXPECT_EQ(names(user, list), (std::vector<std::string>{"ądam", "Żółkiewski Łukasz"}));
  // The new record sorted into row 1, so the selection has followed it there.
  EXPECT_EQ(control(user, list, list::kList).selected, 1) << "the new record is the selected row";

  // The selection is still on the new record, so the row to change has to be chosen first.
  ASSERT_TRUE(user.chooseRow(list, list::kList, 2));
  form = formFor(user, list, list::kChange, "Changing a test Record");
  EXPECT_EQ(text(user, form, form::entry(0)), "Żółkiewski Łukasz");
  ASSERT_TRUE(user.type(form, form::entry(1), "999"));
  ASSERT_TRUE(user.click(form, form::ok(2)));
  ASSERT_TRUE(closed(user, form));
  auto shown = rows(user, list);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], (std::vector<std::string>{"Żółkiewski Łukasz", "999"}));

  ASSERT_TRUE(user.chooseRow(list, list::kList, 1));
  ASSERT_TRUE(user.click(list, list::kDelete));
  // Nothing is deleted until the box is answered, so the list is read only after that.
  tk::ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.caption, "Confirm Delete");
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"OK", "Cancel"}));
  ASSERT_TRUE(user.answerMessage("OK"));
  EXPECT_EQ(names(user, list), (std::vector<std::string>{"Żółkiewski Łukasz"}));
  // The list shows only what it has read; reading the file on the test's thread checks that the
  // change and the delete were really stored.
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Żółkiewski Łukasz/999"}));
  ASSERT_TRUE(user.click(list, list::kClose));
  EXPECT_TRUE(closed(user, list));
}

// Two savers meet on one record: the form opens on "100", the other station stores "200", and the
// form then tries "300". The first save must be refused and the second must go through.
inline void changedByAnotherStation(UserDriver& user) {
  addTest({{"Kowalski", "100"}});
  WindowId list = openTestList(user);
  ASSERT_EQ(names(user, list), (std::vector<std::string>{"Kowalski"}));
  WindowId form = formFor(user, list, list::kChange, "Changing a test Record");
  // Another station changes the record while the form is open.
  ASSERT_EQ(store::setKey(dictionary::TEST_KEYNAME), 0);
  // The file holds a single record, so the first one in key order is the one the form has open.
  ASSERT_EQ(store::nextRecord(dictionary::TEST), 0);
  dictionary::setTestPhone("200");
  ASSERT_EQ(store::putRecord(dictionary::TEST), 0);

  ASSERT_TRUE(user.type(form, form::entry(1), "300"));
  ASSERT_TRUE(user.click(form, form::ok(2)));
  tk::ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.caption, "Record Was Not Updated");
  ASSERT_TRUE(user.answerMessage("OK"));
  ASSERT_TRUE(user.settle());
  // The form stays, showing the other station's version; nothing was overwritten.
  EXPECT_EQ(text(user, form, form::entry(1)), "200");
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Kowalski/200"}));

  // Ctrl+' brings back what the user typed; saving now wins.
  ASSERT_TRUE(user.pressKey(form, form::entry(1), tk::kKeyCtrl + tk::kKeyApostrophe));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(text(user, form, form::entry(1)), "300");
  // This save passes because handling the conflict read the record again under a new watch. It is
  // now compared with the "200" on show and no longer with the "100" the form opened on.
  ASSERT_TRUE(user.click(form, form::ok(2)));
  ASSERT_TRUE(closed(user, form));
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Kowalski/300"}));
  ASSERT_TRUE(user.click(list, list::kClose));
  EXPECT_TRUE(closed(user, list));
}

inline void pagesAndScrolls(UserDriver& user) {
  std::vector<std::pair<std::string, std::string>> records;
  std::vector<std::string> all;
  for (int i = 0; i < 40; ++i) {
    records.emplace_back(numbered("name", i), std::to_string(i));
    all.push_back(numbered("name", i));
  }
  addTest(records);
  WindowId list = openTestList(user);
  // The page size is taken from the window and not assumed, since the back ends may fit different
  // numbers of rows.
  const int shown = static_cast<int>(names(user, list).size());
  ASSERT_GT(shown, 3);
  ASSERT_LT(shown, 40) << "only one page is read";
  // Gives the names expected on a page whose first row is record first, counted from 0. The sum of
  // first and shown must not exceed 40, or the range runs past the end of the names.
  auto page = [&](int first) { return std::vector<std::string>(all.begin() + first, all.begin() + first + shown); };
  EXPECT_EQ(names(user, list), page(0));

  ASSERT_TRUE(user.chooseRow(list, list::kList, shown));
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.pressKey(list, list::kList, tk::kKeyDown));  // past the last row: one row on
  EXPECT_EQ(names(user, list), page(1));
  ASSERT_TRUE(user.scroll(list, list::kList, tk::Scroll::kPageDown));
  // With 10 rows the page held records 1 to 10 and now holds 11 to 20. A full page must remain for
  // this, so at most 19 rows may be on show: 1 + 2 * 19 is 39.
  EXPECT_EQ(names(user, list), page(1 + shown));
  ASSERT_TRUE(user.pressKey(list, list::kList, tk::kKeyEnd + tk::kKeyCtrl));
  // The last page is a full one: with 10 rows it starts at record 30 and ends at 39.
  EXPECT_EQ(names(user, list), page(40 - shown));
  // No record follows the last row, so the scroll moves nothing and the page must stay as it is.
  ASSERT_TRUE(user.scroll(list, list::kList, tk::Scroll::kWheelDown));  // the end ends the fill quietly
  EXPECT_EQ(names(user, list), page(40 - shown));
  ASSERT_TRUE(user.scroll(list, list::kList, tk::Scroll::kLineUp));
  EXPECT_EQ(names(user, list), page(39 - shown));
  ASSERT_TRUE(user.pressKey(list, list::kList, tk::kKeyHome + tk::kKeyCtrl));
  EXPECT_EQ(names(user, list), page(0));
  ASSERT_TRUE(user.dragThumb(list, list::kList, 50));
  const std::vector<std::string> middle = names(user, list);
  ASSERT_FALSE(middle.empty());
  // The bounds are wide because the thumb need only land near the middle. Comparing the names as
  // text works thanks to their padded numbers.
  EXPECT_GT(middle.front(), "name 10") << "the thumb at half way shows the middle of the file";
  EXPECT_LT(middle.front(), "name 30");
  ASSERT_TRUE(user.click(list, list::kClose));
  EXPECT_TRUE(closed(user, list));
}

inline void dittoRecallsOneField(UserDriver& user) {
  WindowId list = openTestList(user);
  WindowId form = formFor(user, list, list::kInsert, "Adding a test Record");
  ASSERT_TRUE(user.type(form, form::entry(0), "Wiśniewska"));
  ASSERT_TRUE(user.type(form, form::entry(1), "601 222 333"));
  ASSERT_TRUE(user.click(form, form::ok(2)));
  ASSERT_TRUE(closed(user, form));
  form = formFor(user, list, list::kInsert, "Adding a test Record");
  // The name differs from the saved one in its last letter only, so a recall that also touched
  // this entry would show in the check below.
  ASSERT_TRUE(user.type(form, form::entry(0), "Wiśniewski"));
  ASSERT_TRUE(user.pressKey(form, form::entry(1), tk::kKeyCtrl + tk::kKeyApostrophe));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(text(user, form, form::entry(1)), "601 222 333");
  EXPECT_EQ(text(user, form, form::entry(0)), "Wiśniewski");
  ASSERT_TRUE(user.click(form, form::cancel(2)));
  ASSERT_TRUE(closed(user, form));
  // The second form was cancelled, so the recalled phone must not have reached the file.
  EXPECT_EQ(storedTest(), (std::vector<std::string>{"Wiśniewska/601 222 333"}));
  ASSERT_TRUE(user.click(list, list::kClose));
  EXPECT_TRUE(closed(user, list));
}

}  // namespace qv::orvik::sessions
