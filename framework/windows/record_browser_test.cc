/*
 * Sends scripted user input to a browser list on the headless view and compares the rows shown,
 * the selected row, the record buffer and the thumb with what the file should give. Apart from the
 * last test, each builds a Harness, calls start() and uses its helpers, which settle the list
 * after each input. A form lambda stands for the update form and does its own write to the file;
 * FILELOADED and the scale are set before start(). One test changes the file from a forked
 * process, and the last runs two lists on two threads kept in order by Turns.
 */
#include "framework/windows/record_browser.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/windows/record_browser_test_util.h"
#include "platform/runtime_lock.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

using testing::Harness;
using testing::PhoneBook;
using testing::people;
using testing::person;
using testing::PhoneList;
using testing::settle;

TEST(RecordBrowser, OpensOnTheFirstPageAndFormatsOnlyTheRowsOnShow) {
  Harness h(50);
  h.start();
  EXPECT_EQ(h.browser().LASTITEMS, 10);
  EXPECT_EQ(h.names(), people(1, 10));
  EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
  EXPECT_EQ(h.selected(), 1);
  tk::ControlState c;
  ASSERT_TRUE(h.view.control(h.list->window, PhoneList::kList, &c));
  ASSERT_EQ(c.rows.size(), 10u);
  EXPECT_EQ(c.rows[0][0], "Osoba 01");  // through the picture @s30, without its padding
  EXPECT_EQ(c.rows[0][1], "22 555 1001");
  // The record of the selected row is in the buffer.
  EXPECT_EQ(h.book->name(), "Osoba 01");
  // The count starts again here, so the rows formatted for the opening page do not use up the
  // allowance below.
  h.browser().listSource().resetFormatted();
  for (int i = 0; i < 30; ++i) h.key(tk::kKeyPageDown);
  // Allows two formattings for each of the ten rows per key press, 600 in all. Formatting the
  // whole file of 50 on each press would come to 1500.
  EXPECT_LE(h.browser().listSource().formatted(), 30 * 10 * 2);
}

// A scripted case over a list of ten rows.
struct ListCase {
  const char* what;
  int records;
  std::function<void(Harness&)> script;
};

// Each case gets its own Harness, so it starts on row 1 of the first page and no case sees
// another's scrolling.
TEST(RecordBrowser, ScrollingPagingAndThumbEdgeCases) {
  const ListCase cases[] = {
      {"PageDown from the first page shows 11-20 and keeps the selection's screen row", 50,
       [](Harness& h) {
         h.key(tk::kKeyDown);
         h.key(tk::kKeyDown);
         ASSERT_EQ(h.browser().CURRENTCHOICE, 3);
         // A full page is read, so ITEMSTOFILL ends at 0 and the selection moves by nothing: row 3
         // showed record 3 and now shows record 13.
         h.key(tk::kKeyPageDown);
         EXPECT_EQ(h.names(), people(11, 20));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
         EXPECT_EQ(h.selected(), 3);
         EXPECT_EQ(h.book->name(), "Osoba 13");
       }},
      {"PageDown on the last page moves only the selection", 50,
       [](Harness& h) {
         // Four full pages lead from 1-10 to 41-50, with the selection on row 1 throughout.
         for (int i = 0; i < 4; ++i) h.key(tk::kKeyPageDown);
         EXPECT_EQ(h.names(), people(41, 50));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
         // The fifth press finds nothing below, so all ten rows stay unread and the selection
         // moves by ten, capped at row 10. The short fetch together with the edge row is what puts
         // the thumb at 100.
         h.key(tk::kKeyPageDown);
         EXPECT_EQ(h.names(), people(41, 50));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 10);
         EXPECT_EQ(h.thumb(), 100);
         // Ten records are there to be read above, so the rows move and the selection stays on row
         // 10.
         h.key(tk::kKeyPageUp);
         EXPECT_EQ(h.names(), people(31, 40));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 10);
       }},
      {"ScrollUp on row 1 fetches exactly the one record above", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyPageDown);
         ASSERT_EQ(h.names(), people(21, 30));
         h.key(tk::kKeyUp);
         EXPECT_EQ(h.names(), people(20, 29));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
         EXPECT_EQ(h.book->name(), "Osoba 20");
       }},
      {"ScrollDown on the last row brings one record in from below", 50,
       [](Harness& h) {
         // The first nine presses only move the selection from row 1 to row 10; the tenth finds it
         // on the edge and fetches record 11.
         for (int i = 0; i < 10; ++i) h.key(tk::kKeyDown);
         EXPECT_EQ(h.names(), people(2, 11));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 10);
         EXPECT_EQ(h.book->name(), "Osoba 11");
       }},
      {"Ctrl+End and Ctrl+Home jump to the ends", 50,
       [](Harness& h) {
         h.key(tk::kKeyEnd + tk::kKeyCtrl);
         EXPECT_EQ(h.names(), people(41, 50));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 10);
         h.key(tk::kKeyHome + tk::kKeyCtrl);
         EXPECT_EQ(h.names(), people(1, 10));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
         EXPECT_EQ(h.thumb(), 0);
       }},
      {"a list shorter than its page", 4,
       [](Harness& h) {
         EXPECT_EQ(h.names(), people(1, 4));
         // Nothing lies below the four records, so the selection moves by ten and is capped at
         // rows(), which is 4 here and not the page size of 10.
         h.key(tk::kKeyPageDown);
         EXPECT_EQ(h.browser().CURRENTCHOICE, 4);
         // The queue is emptied and read backward from the end; the four rows must still come out
         // in ascending order.
         h.key(tk::kKeyEnd + tk::kKeyCtrl);
         EXPECT_EQ(h.names(), people(1, 4));
       }},
      {"the thumb dragged to 1 % goes to the first record", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyPageDown);
         h.drag(1);
         EXPECT_EQ(h.names(), people(1, 10));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
       }},
      {"the thumb dragged to 100 % goes to the last record", 50,
       [](Harness& h) {
         h.drag(100);
         EXPECT_EQ(h.names(), people(41, 50));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 10);
         EXPECT_EQ(h.book->name(), "Osoba 50");
       }},
      {"without a scale, 30 % pages up once", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyPageDown);
         // With no scale and only a page loaded, a position under 50 is posted as a single PageUp,
         // so 31-40 becomes 21-30. The drag to 50 posts nothing, and 70 posts one PageDown.
         h.drag(30);
         EXPECT_EQ(h.names(), people(21, 30));
         h.drag(50);
         EXPECT_EQ(h.names(), people(21, 30));
         h.drag(70);
         EXPECT_EQ(h.names(), people(31, 40));
       }},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(c.records);
    h.start();
    c.script(h);
  }
}

// A form procedure for the scripts: acts on the record in the buffer and answers.
int changeRecord(Harness& h, const std::string& name, const std::string& phone) {
  // The name is read before set() overwrites the buffer. An empty name argument keeps the key, so
  // only the phone changes and the record stays in its place in the order.
  std::string now = h.book->name();
  h.book->set(name.empty() ? now : name, phone);
  return store::putRecord(h.book->mine()) == 0 ? ResponseCompleted : ResponseCancelled;
}

TEST(RecordBrowser, UpdatesSelectModeKeysAndResizeEdgeCases) {
  const ListCase cases[] = {
      {"a changed phone keeps the record on its screen row", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyDown);
         h.key(tk::kKeyDown);
         // The form is set after the scrolling and before the click, since click() settles the
         // list and the form runs within it.
         h.list->form = [&](int, int request) {
           EXPECT_EQ(request, RequestChange);
           EXPECT_EQ(h.book->name(), "Osoba 13");  // the whole record was read for the form
           return changeRecord(h, "", "600 700 800");
         };
         h.click(PhoneList::kChange);
         EXPECT_EQ(h.list->updates, std::vector<int>{RequestChange});
         EXPECT_EQ(h.names(), people(11, 20));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
         tk::ControlState c;
         ASSERT_TRUE(h.view.control(h.list->window, PhoneList::kList, &c));
         // Row 3 on the screen is index 2 and the phone is column 1. Only the 11 characters of the
         // number are compared, so padding after it does not matter.
         EXPECT_EQ(c.rows[2][1].substr(0, 11), "600 700 800");
       }},
      {"a changed key moves the rows, the record keeps its screen row (RETAINROW)", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyDown);
         h.key(tk::kKeyDown);
         // The new key sorts between 15 and 16. With the record held on row 3, the two rows above
         // are 14 and 15, since 13 no longer exists under its old name, and seven rows from 16 to
         // 22 fill the rest.
         h.list->form = [&](int, int) { return changeRecord(h, "Osoba 15a", "1"); };
         h.key(tk::kKeyEnter + tk::kKeyCtrl);
         std::vector<std::string> want = {"Osoba 14", "Osoba 15", "Osoba 15a"};
         for (int n = 16; n <= 22; ++n) want.push_back(person(n));
         EXPECT_EQ(h.names(), want);
         EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
         EXPECT_EQ(h.book->name(), "Osoba 15a");
       }},
      {"a deleted record's row goes and the gap closes from below", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyDown);
         h.key(tk::kKeyDown);
         h.list->form = [&](int, int request) {
           EXPECT_EQ(request, RequestDelete);
           return store::deleteRecord(h.book->mine()) == 0 ? ResponseCompleted : ResponseCancelled;
         };
         h.key(tk::kKeyDelete);
         // Record 14 moves up to row 3 and takes the selection; 21 comes in at the bottom to make
         // ten rows again.
         std::vector<std::string> want = {"Osoba 11", "Osoba 12"};
         for (int n = 14; n <= 21; ++n) want.push_back(person(n));
         EXPECT_EQ(h.names(), want);
         EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
         EXPECT_EQ(h.book->name(), "Osoba 14");
       }},
      {"an inserted record is selected on the current screen row", 50,
       [](Harness& h) {
         h.key(tk::kKeyDown);
         h.list->form = [&](int, int request) {
           EXPECT_EQ(request, RequestInsert);
           h.book->set("Osoba 30a", "5");
           return store::addRecord(h.book->mine()) == 0 ? ResponseCompleted : ResponseCancelled;
         };
         h.key(tk::kKeyInsert);
         // The selection was on row 2, so the new record goes there with one neighbour above it
         // and eight below, although the list showed 1-10 before.
         EXPECT_EQ(h.names(), (std::vector<std::string>{"Osoba 30", "Osoba 30a", "Osoba 31", "Osoba 32", "Osoba 33",
                                                        "Osoba 34", "Osoba 35", "Osoba 36", "Osoba 37", "Osoba 38"}));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 2);
       }},
      {"a cancelled form leaves the list as it was", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyDown);
         h.list->form = [](int, int) { return int(ResponseCancelled); };
         h.choose(2, tk::kMouseLeft2);  // a double click outside select mode changes
         EXPECT_EQ(h.list->updates, std::vector<int>{RequestChange});
         EXPECT_EQ(h.names(), people(11, 20));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 2);
       }},
      {"the Insert key works on an empty list; Delete and Ctrl+Enter do not", 0,
       [](Harness& h) {
         EXPECT_TRUE(h.names().empty());
         // CURRENTCHOICE is 0 when there is no row, and the Change button is disabled to match.
         // After the insert both must recover: row 1 is selected and the button is enabled.
         EXPECT_EQ(h.browser().CURRENTCHOICE, 0);
         tk::ControlState change;
         ASSERT_TRUE(h.view.control(h.list->window, PhoneList::kChange, &change));
         EXPECT_TRUE(change.disabled);
         h.key(tk::kKeyDelete);
         h.key(tk::kKeyEnter + tk::kKeyCtrl);
         // updates stays empty because neither key may reach the form without a record to act on.
         EXPECT_TRUE(h.list->updates.empty());
         h.list->form = [&](int, int) {
           h.book->set("Nowak", "1");
           return store::addRecord(h.book->mine()) == 0 ? ResponseCompleted : ResponseCancelled;
         };
         h.key(tk::kKeyInsert);
         EXPECT_EQ(h.list->updates, std::vector<int>{RequestInsert});
         EXPECT_EQ(h.names(), std::vector<std::string>{"Nowak"});
         EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
         ASSERT_TRUE(h.view.control(h.list->window, PhoneList::kChange, &change));
         EXPECT_FALSE(change.disabled);
       }},
      {"a resize that changes the rows on show reloads the list", 50,
       [](Harness& h) {
         h.key(tk::kKeyPageDown);
         h.key(tk::kKeyDown);
         // Only the height changes; kKeep leaves the other values as they are. The list takes up
         // the new row count in the resize and settle that follow.
         tk::setPosition(PhoneList::kList, tk::kKeep, tk::kKeep, tk::kKeep, testing::listHeightFor(15));
         h.view.resize(h.list->window, 230, 260);
         settle(*h.list);
         EXPECT_EQ(h.browser().LASTITEMS, 15);
         // The top record stays 11 and the selection stays on row 2; the five extra rows are read
         // in below.
         EXPECT_EQ(h.names(), people(11, 25));
         EXPECT_EQ(h.browser().CURRENTCHOICE, 2);
       }},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(c.records);
    h.start();
    c.script(h);
  }
}

TEST(RecordBrowser, TheRightButtonOffersTheListsButtonsInItsPopupMenu) {
  Harness h(50);
  h.start();
  h.list->form = [](int, int request) { return request == RequestChange ? int(ResponseCancelled) : 0; };
  // As the desktop reports it: the press selects the row, the release is the alert key.
  auto rightClick = [&](int row) {
    // Goes to the view directly and not through choose(), so the list is settled once, after both
    // the press and the release.
    h.view.chooseRow(h.list->window, PhoneList::kList, row, tk::kMouseRight);
    h.key(tk::kMouseRightUp);
  };
  // The answer must be in place before the click, because rightClick() returns only after the
  // popup has been shown and answered.
  h.view.answerPopups({2});  // the second item: "&Popraw"
  rightClick(4);
  std::vector<tk::headless::ShownPopup> shown = h.view.popups();
  ASSERT_EQ(shown.size(), 1u);
  std::vector<std::string> texts;
  for (const tk::PopupItem& item : shown[0].items) texts.push_back(item.text);
  // The buttons' own texts (in UTF-8 on the screen); no select item outside select mode.
  EXPECT_EQ(texts, (std::vector<std::string>{"&Dopisz", "&Popraw", "&Usuń"}));
  EXPECT_EQ(h.browser().CURRENTCHOICE, 4);
  EXPECT_EQ(h.list->updates, std::vector<int>{RequestChange});
  // A disabled button's item is unavailable (the browser leaves the insert button alone).
  tk::disable(PhoneList::kInsert);
  // An answer of 0 picks no item, so the form is not called again and updates stays at one entry.
  h.view.answerPopups({0});
  rightClick(5);
  // The view keeps every popup shown so far, so the second one is at index 1.
  shown = h.view.popups();
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_EQ(shown[1].items.size(), 3u);
  EXPECT_TRUE(shown[1].items[0].disabled);
  EXPECT_FALSE(shown[1].items[1].disabled);
  EXPECT_EQ(h.list->updates.size(), 1u);
}

TEST(RecordBrowser, AWholeFileListReadsOnceAndScrollsInTheQueue) {
  Harness h(15);
  // Set before start(), because the first load already has to know that it should read the whole
  // file.
  h.list->browser.FILELOADED = 1;
  h.start();
  EXPECT_EQ(h.names(), people(1, 15));
  EXPECT_EQ(h.browser().LASTITEMS, INT32_MAX);
  // Twelve steps from row 1 give row 13, beyond the ten rows on screen. The names stay 1-15, as
  // the selection moves within the queue and no row is fetched.
  for (int i = 0; i < 12; ++i) h.key(tk::kKeyDown);
  EXPECT_EQ(h.browser().CURRENTCHOICE, 13);
  EXPECT_EQ(h.names(), people(1, 15));
  // The row comes straight from the percentage: 40 * 15 / 100 = 6.
  h.drag(40);
  EXPECT_EQ(h.browser().CURRENTCHOICE, 6);
  EXPECT_EQ(h.book->name(), "Osoba 06");
  h.key(tk::kKeyEnd + tk::kKeyCtrl);
  EXPECT_EQ(h.browser().CURRENTCHOICE, 15);
  EXPECT_EQ(h.thumb(), 100);
}

TEST(RecordBrowser, SelectModeReturnsTheChosenRecordOrRestoresTheBuffer) {
  for (bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "chosen by a double click" : "closed without a choice");
    Harness h(50);
    // Put in the buffer before the list opens, so that the case without a choice can check that
    // this record comes back after the browser has copied its own rows there.
    h.book->set("Kept", "0");
    h.start(RequestSelect);
    EXPECT_EQ(h.browser().SELECTING, 1);
    tk::ControlState select;
    ASSERT_TRUE(h.view.control(h.list->window, PhoneList::kSelect, &select));
    EXPECT_FALSE(select.disabled);
    EXPECT_TRUE(select.isDefault);
    // The page now shows 11-20, so row 4 in either branch is record 14, which differs from both
    // the first record and the one kept in the buffer.
    h.key(tk::kKeyPageDown);
    if (chosen) {
      // Sent through the view and not through choose(), so that settle() is left for the check
      // below. Its false result is how the test sees that the list has ended.
      h.view.chooseRow(h.list->window, PhoneList::kList, 4, tk::kMouseLeft2);
    } else {
      h.choose(4);
      h.view.closeBox(h.list->window);
    }
    EXPECT_FALSE(settle(*h.list));
    // The window has already ended and tearDown() is called by hand here; with open still true the
    // Harness destructor would do both again.
    h.open = false;
    (void)h.list->tearDown();
    EXPECT_TRUE(h.list->updates.empty());
    if (chosen) {
      EXPECT_EQ(h.list->RESPONSE, ResponseCompleted);
      EXPECT_EQ(h.book->name(), "Osoba 14");
    } else {
      EXPECT_NE(h.list->RESPONSE, ResponseCompleted);
      EXPECT_EQ(h.book->name(), "Kept");
    }
  }
}

// A phone book of these names (in this order of adding).
class NamedHarness : public Harness {
 public:
  // Harness(0) sets everything up over an empty file, and the names are added before start(). Each
  // one opens and closes the file, so it is closed again when the browser starts.
  explicit NamedHarness(const std::vector<std::string>& names) : Harness(0) {
    for (const std::string& n : names) {
      EXPECT_EQ(store::openFile(book->mine()), 0);
      book->set(n, "1");
      EXPECT_EQ(store::addRecord(book->mine()), 0);
      EXPECT_EQ(store::closeFile(book->mine()), 0);
    }
  }
  std::string selectedName() {
    // CURRENTCHOICE counts from 1 and is 0 on an empty list, where subtracting 1 would index far
    // outside the vector.
    if (browser().rows() == 0) return "";
    return names()[static_cast<size_t>(browser().CURRENTCHOICE) - 1];
  }
};

struct LocatorCase {
  const char* what;
  std::vector<std::pair<int, int>> keys;  // key code, character
  const char* selected;
};

TEST(JumpLocator, TypedCharactersLocateRecords) {
  // Listed in the order the cases expect from the file, which ignores case: kowal comes before
  // Kowalski, so repeated k presses visit kowal, Kowalski and Kozak before going round.
  const std::vector<std::string> names = {"Adamski", "Bielecki", "kowal", "Kowalski", "Kozak", "Lewandowski",
                                          "Nowak", "Zieli\xf1ski"};
  const LocatorCase cases[] = {
      {"k jumps to the first name starting with K, whatever its case", {{'K', 'k'}}, "kowal"},
      {"K with Shift does the same", {{'K' + tk::kKeyShift, 'K'}}, "kowal"},
      {"k again walks through the K names", {{'K', 'k'}, {'K', 'k'}, {'K', 'k'}}, "Kozak"},
      {"past the last K name k goes back to the first", {{'K', 'k'}, {'K', 'k'}, {'K', 'k'}, {'K', 'k'}}, "kowal"},
      {"a letter no name starts with selects the next name after it", {{'M', 'm'}}, "Nowak"},
      {"a letter past every name selects the last", {{'Z', 'z'}, {'Z', 'z'}}, "Zieli\xf1ski"},
      {"an arrow key is not taken by the locator", {{'K', 'k'}, {tk::kKeyDown, 0}}, "Kowalski"},
      {"a listed key without a character is not taken", {{'B', 'b'}, {'K', 0}}, "Bielecki"},
  };
  for (const LocatorCase& c : cases) {
    SCOPED_TRACE(c.what);
    NamedHarness h(names);
    h.start();
    ASSERT_EQ(h.selectedName(), "Adamski");
    // A character of 0 stands for a key that types nothing. The locator needs the character as
    // well as the code, which is why K with 0 leaves Bielecki selected.
    for (auto [code, character] : c.keys) h.key(code, character);
    EXPECT_EQ(h.selectedName(), c.selected);
    // The buffer is checked as well as the row, since a jump has to bring the record along with
    // the selection.
    EXPECT_EQ(h.book->name(), c.selected);
  }
}

// A jump keeps the selection on its row, the rows above it read back from the record
// found; they and the scrolling after them must be the file's neighbours, each once.
TEST(JumpLocator, AJumpFromTheLastRowFillsThePageAboveIt) {
  std::vector<std::string> names;
  for (const char* initial : {"Adamski", "Kowal", "Zawada"}) {
    // The numbers are padded to two digits so that text order equals number order. Indexes 0-11
    // are the Adamski names, 12-23 Kowal and 24-35 Zawada.
    for (int n = 1; n <= 12; ++n) names.push_back(std::string(initial) + " " + (n < 10 ? "0" : "") + std::to_string(n));
  }
  // Counts from 0: slice(3, 10) is Adamski 04 to Adamski 12 followed by Kowal 01. From there
  // PageUp finds only three records above, so seven rows stay unread and the selection goes from
  // row 10 to row 3, Adamski 03.
  auto slice = [&](size_t from, size_t count) {
    return std::vector<std::string>(names.begin() + static_cast<long>(from), names.begin() + static_cast<long>(from + count));
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> keys;
    std::vector<std::string> shown;
    const char* selected;
  };
  const Case cases[] = {
      {"k from the last row: the first K name on that row, nine names before it", {{'K', 'k'}}, slice(3, 10),
       "Kowal 01"},
      {"then Up: the row above is selected, nothing read", {{'K', 'k'}, {tk::kKeyUp, 0}}, slice(3, 10), "Adamski 12"},
      {"then PageUp: the page before", {{'K', 'k'}, {tk::kKeyPageUp, 0}}, slice(0, 10), "Adamski 03"},
      {"then Down: one row on", {{'K', 'k'}, {tk::kKeyDown, 0}}, slice(4, 10), "Kowal 02"},
      {"z from the last row stays in the Z names", {{'Z', 'z'}}, slice(26, 10), "Zawada 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamedHarness h(names);
    h.start();
    // Puts the selection on row 10, the row each case's jump has to keep, with the last record of
    // the file on it.
    h.key(tk::kKeyEnd + tk::kKeyCtrl);
    ASSERT_EQ(h.selectedName(), "Zawada 12");
    for (auto [code, character] : c.keys) h.key(code, character);
    EXPECT_EQ(h.names(), c.shown);
    EXPECT_EQ(h.selectedName(), c.selected);
    EXPECT_EQ(h.book->name(), c.selected);
  }
}

TEST(RecordBrowser, ThumbFollowsTheScaleAndADragPositionsByIt) {
  std::vector<std::string> names;
  // The literal is split after \xf3 because a hex escape takes in every hex digit that follows,
  // and the b and e of "bel" are hex digits.
  for (const char* initial : {"Adamczyk", "Dudek", "Grabowski", "Kowalski", "Nowak", "Pawlak", "Wr\xf3" "bel"}) {
    for (int n = 1; n <= 5; ++n) names.push_back(std::string(initial) + " " + std::to_string(n));
  }
  NamedHarness h(names);
  // Set before start(), so that the first placing of the thumb already uses the scale.
  h.list->withScale = true;
  h.start();
  EXPECT_EQ(h.thumb(), 1);  // Adamczyk: the first band
  h.drag(37);               // the step GRE: the first name at or after it
  EXPECT_EQ(h.selectedName(), "Kowalski 1");
  // The thumb settles where the scale puts the record found, not where it was dropped: 37 becomes
  // 49.
  EXPECT_EQ(h.thumb(), 49);
  // A drag to 100 skips the scale and posts the jump to the last record. The scale then places
  // that record at 99, so the thumb does not stay at 100.
  h.drag(100);
  EXPECT_EQ(h.selectedName(), "Wr\xf3" "bel 5");
  EXPECT_EQ(h.thumb(), 99);
  h.drag(1);
  EXPECT_EQ(h.selectedName(), "Adamczyk 1");
}

// Deletes records of the file as another program would: a process of its own with its
// own declaration and open. True when every delete worked.
bool deleteInAnotherProcess(const std::string& path, const std::vector<std::string>& names) {
  pid_t child = ::fork();
  // The child makes its own PhoneBook over the path and does not touch the parent's objects. Each
  // failing step adds one to the count that becomes the exit status.
  if (child == 0) {
    PhoneBook other(path);
    int failures = 0;
    for (const std::string& gone : names) {
      failures += store::openFile(other.mine()) != 0;
      other.set(gone, "");
      // Only the name matters for this read; it finds the record by its first key, and the delete
      // then acts on the record found.
      failures += store::getByKey(other.mine(), other.mine().keys[0]) != 0;
      failures += store::deleteRecord(other.mine()) != 0;
      failures += store::closeFile(other.mine()) != 0;
    }
    // Leaves without running destructors or exit handlers, so the copies of the parent's test
    // objects in the child do not clean up the parent's scratch directory or report results.
    std::_Exit(failures);
  }
  // Starts at -1 so that a wait that fills nothing in does not pass for a normal exit with status
  // 0.
  int status = -1;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RecordBrowser, ARecordDeletedByAnotherProcessWhileOnShow) {
  Harness h(50);
  h.start();
  h.key(tk::kKeyPageDown);
  h.key(tk::kKeyDown);
  h.key(tk::kKeyDown);
  ASSERT_EQ(h.book->name(), "Osoba 13");
  // The selected record and the first row go; a reload keeps the place, the next record
  // taking the selection's screen row.
  ASSERT_TRUE(deleteInAnotherProcess(h.book->path, {"Osoba 11", "Osoba 13"}));
  h.list->refresh(true);
  settle(*h.list);
  // Record 14 takes row 3, 12 and 10 fill the two rows above it, and 15 to 21 fill the seven
  // below.
  EXPECT_EQ(h.names(), (std::vector<std::string>{"Osoba 10", "Osoba 12", "Osoba 14", "Osoba 15", "Osoba 16",
                                                 "Osoba 17", "Osoba 18", "Osoba 19", "Osoba 20", "Osoba 21"}));
  EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
  // Gone again while the form is asked for it: the reload after the form finds no row
  // of its own and leaves the selection on row 1.
  ASSERT_TRUE(deleteInAnotherProcess(h.book->path, {"Osoba 10", "Osoba 14"}));
  // The form cancels, so any change in the rows comes from the reload and not from an update.
  h.list->form = [](int, int) { return int(ResponseCancelled); };
  h.key(tk::kKeyEnter + tk::kKeyCtrl);
  EXPECT_EQ(h.list->updates, std::vector<int>{RequestChange});
  EXPECT_EQ(h.browser().CURRENTCHOICE, 1);
  EXPECT_EQ(h.selected(), 1);
  std::vector<std::string> shown = h.names();
  // The page must be full again despite the four deletions, and the buffer must hold the row now
  // selected, not the record that went.
  EXPECT_EQ(shown.size(), 10u);
  for (const char* gone : {"Osoba 10", "Osoba 11", "Osoba 13", "Osoba 14"})
    EXPECT_EQ(std::count(shown.begin(), shown.end(), gone), 0) << gone;
  EXPECT_EQ(h.book->name(), shown[0]);
  EXPECT_TRUE(h.view.messages().empty());
  h.key(tk::kKeyHome + tk::kKeyCtrl);
  EXPECT_EQ(h.names()[0], "Osoba 01");
  EXPECT_TRUE(h.view.messages().empty());
}

// Steps that two threads take in turn.
class Turns {
 public:
  void reach(int step) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The step only goes up, so a late call with a lower number cannot take back one already
    // reached.
    step_ = std::max(step_, step);
    cv_.notify_all();
  }
  void await(int step) {
    // The threads run under the runtime lock, so waiting while holding it would keep the other
    // thread from ever reaching the step. Being declared before the lock on mutex_, the yield ends
    // after mutex_ is released, and the two locks are not held crosswise.
    platform::RuntimeLockYield yield;
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return step_ >= step; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int step_ = 0;
};

// The lists share the book, the file handler and the relations but have their own queues, so a
// change saved through one must not show in the other until that one refreshes.
TEST(RecordBrowser, TwoListsOfOneFileOnTwoThreads) {
  store::testing::ScratchDir dir;
  tk::headless::HeadlessView view;
  ErrorReporter reporter;
  PhoneBook book(dir.file("TEST"));
  std::vector<std::pair<std::string, std::string>> records;
  for (int n = 1; n <= 30; ++n) records.emplace_back(person(n), "0");
  ASSERT_EQ(book.create(records), 0);
  reporter.initialize();
  FileHandler files;
  files.setUp(book.file, reporter);
  files.declareKey(book.keys[0], "T:KEYNAME");
  RelationHandler relations;
  relations.setUp(files, true);
  testing::registerListModule("test$TWO", 10);
  Turns turns;
  std::vector<std::string> before, after;
  std::string changedShown;
  auto runList = [&](bool changer) {
    // Held for the whole life of the list on this thread; only the yield in await() lets the other
    // thread run in the middle of a script.
    platform::RuntimeLockHold hold;
    PhoneList list(book, files, relations, "test$TWO");
    EXPECT_EQ(list.setUp(), 0);
    settle(list);
    if (changer) {
      // Waits until the reader has taken its rows, so the change surely comes after that first
      // load.
      turns.await(1);
      view.pressKey(list.window, PhoneList::kList, tk::kKeyDown);
      list.form = [&](int, int) {
        book.set("Osoba 02", "111 222 333");
        return store::putRecord(book.mine()) == 0 ? ResponseCompleted : ResponseCancelled;
      };
      view.click(list.window, PhoneList::kChange);
      settle(list);
      tk::ControlState c;
      EXPECT_TRUE(view.control(list.window, PhoneList::kList, &c));
      // The row count is checked first, so a list that failed to load gives an empty text and a
      // failed comparison, not a read outside the vector.
      changedShown = c.rows.size() > 1 ? c.rows[1][1] : "";
      turns.reach(2);
    } else {
      before = list.names();
      auto phoneOfRow2 = [&] {
        // Reads the row from this list's own queue and not from the file, so it shows what the
        // list still holds.
        list.queue->get(2);
        return PhoneBook::trimmed(list.row.phone, testing::kPhoneSize);
      };
      turns.reach(1);
      turns.await(2);
      // Taken after the other list has saved its change but before refresh(), so the old phone "0"
      // is expected here.
      before.push_back(phoneOfRow2());
      list.refresh(true);
      after = list.names();
      after.push_back(phoneOfRow2());
    }
    tk::closeWindow(list.window);
    (void)list.tearDown();
    // Called by each thread for itself, after its list has been torn down.
    store::endThreadFiles();
  };
  tk::startThread([&] { runList(false); }, 50000);
  tk::startThread([&] { runList(true); }, 50000);
  // The lambdas hold references to locals of this test, so both threads must be done before the
  // results are read and the handlers torn down.
  tk::joinThreads();
  std::vector<std::string> want = people(1, 10);
  want.push_back("0");
  EXPECT_EQ(before, want);  // not yet refreshed
  want.back() = "111 222 333";
  EXPECT_EQ(after, want);
  EXPECT_EQ(changedShown.substr(0, 11), "111 222 333");
  relations.tearDown();
  files.tearDown();
  reporter.shutdown();
}

}  // namespace
}  // namespace qv::framework
