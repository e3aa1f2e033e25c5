/*
 * Drives the in-place row editor through a scripted list and checks what is left afterwards: the
 * file, the rows shown, the selection and the messages. A script queues clicks, text and keys in
 * advance, because the editor runs a nested loop that takes them from the queue. To see the state
 * in the middle of an edit, a script queues a kLook event, and LookingEditor records a Look when
 * that event comes up. Each case gets its own harness, so no case sees another's changes.
 */
#include "framework/windows/inline_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/windows/record_browser_test_util.h"

namespace qv::framework {
namespace {

using testing::Harness;
using testing::PhoneList;
using testing::people;
using testing::person;
using testing::settle;

// The controls the editor makes: the entries of the name and the phone column.
constexpr int kNameEntry = 7;
constexpr int kPhoneEntry = 8;
// An event a script posts to look at the row edit while it runs.
constexpr int kLook = 1998;

// What a look saw.
struct Look {
  int column = 0;
  // The column whose control is open, 0 when no cell is in edit; column can differ from it.
  int shownColumn = 0;
  int focus = 0;
  // Colors by list column, with index 0 for column 1.
  std::vector<int> colors;
  int current = 0;
  std::vector<std::string> rows;
  // The name in the thread's record buffer, not in the list row, which shows whether a refused
  // save left its values behind.
  std::string bufferName;
  bool maximized = false;
  bool iconized = false;
};

// The editor with a window onto its loop.
class LookingEditor : public InlineEditor {
 public:
  // The state is recorded before the base class handles the event, so a look shows the effect of
  // the input queued ahead of it and nothing later.
  int dispatchEvent() override {
    if (tk::event() == kLook) {
      Look look;
      look.column = COLUMN;
      look.shownColumn = LASTCOLUMN;
      look.focus = tk::focus();
      look.current = BC->CURRENTCHOICE;
      look.bufferName = testing::PhoneBook::trimmed(
          reinterpret_cast<const char*>(store::threadRecordBuffer(*BC->PRIMARY->ME->FILE)), testing::kNameSize);
      for (int n = 1; n <= BC->rows(); ++n) {
        // Entries are read into a local row, so that looking does not overwrite the row being
        // edited.
        testing::ListRow row{};
        BC->LISTQUEUE->readEntry(n, reinterpret_cast<uint8_t*>(&row));
        look.rows.push_back(testing::PhoneBook::trimmed(row.name, testing::kNameSize));
      }
      tk::WindowState w;
      if (tk::snapshotWindow(0, &w)) {
        look.maximized = w.maximized;
        look.iconized = w.iconized;
        for (const tk::ControlState& c : w.controls)
          if (c.number == PhoneList::kList) look.colors = c.columnColors;
      }
      looks.push_back(look);
    }
    return InlineEditor::dispatchEvent();
  }
  std::vector<Look> looks;
};

// A file handler whose inserts the file layer refuses.
class RefusingFiles : public FileHandler {
 public:
  // Fails without calling the base class, so nothing is written. With refuse off it inserts as
  // usual.
  int insertRecord() override { return refuse ? kStatusFailed : FileHandler::insertRecord(); }
  bool refuse = false;
};

class EditHarness : public Harness {
 public:
  // Without a form procedure the browser hands inserts, changes and deletes to the editor set
  // here, which has to be in place before start().
  EditHarness(int count, std::unique_ptr<FileHandler> files) : Harness(count, 10, std::move(files)) {
    list->withForm = false;
    list->browser.EIP = &editor;
  }
  tk::WindowId w() { return list->window; }
  void type(int control, const std::string& text) { view.edit(w(), control, text); }
  void press(int control, int code) { view.pressKey(w(), control, code); }
  void look() { tk::post(kLook); }
  std::string phoneOf(int row) {
    list->queue->get(row);
    return testing::PhoneBook::trimmed(list->row.phone, testing::kPhoneSize);
  }
  // The record of that name in the file, read afresh; "" when there is none.
  std::string phoneInFile(const std::string& name) {
    // A second book on the same path has its own record, so the result comes from the file and not
    // from the list's buffers. "?" means that the file could not be opened; a record with a blank
    // phone gives "" just as a missing one does.
    testing::PhoneBook other(book->path);
    std::string phone;
    if (store::openFile(other.mine()) != 0) return "?";
    other.set(name, "");
    if (store::getByKey(other.mine(), other.mine().keys[0]) == 0)
      phone = testing::PhoneBook::trimmed(reinterpret_cast<char*>(other.record()) + 30, 30);
    (void)store::closeFile(other.mine());
    return phone;
  }
  LookingEditor editor;
};

struct EditCase {
  const char* what;
  // Sets the list up, queues what the user does and looks at the outcome.
  std::function<void(EditHarness&)> script;
  // Null leaves the choice of file handler to the harness.
  std::unique_ptr<FileHandler> (*files)() = nullptr;
};

std::unique_ptr<FileHandler> refusingFiles() {
  auto files = std::make_unique<RefusingFiles>();
  files->refuse = true;
  return files;
}

// The page stays at ten rows: withInserted(3, "X") gives rows 1 to 3, then X, then 4 to 9, and row
// 10 drops out.
std::vector<std::string> withInserted(int after, const std::string& name) {
  std::vector<std::string> rows = people(1, 10);
  rows.insert(rows.begin() + after, name);
  rows.pop_back();
  return rows;
}

// In each script the user's input is queued first (the row edit runs its own loop on
// the list's thread and takes it from there), then the window settles.
TEST(InlineEditor, RowActionsInAListWithoutAFormProcedure) {
  const EditCase cases[] = {
      {"Tab moves to the next cell and Enter saves the changed row",
       [](EditHarness& h) {
         h.choose(2);
         h.view.click(h.w(), PhoneList::kChange);
         h.type(kNameEntry, "Osoba 02x");
         h.press(kNameEntry, tk::kKeyTab);
         // Queued after the Tab and before the phone text, so it sees column 2 just opened.
         h.look();
         h.type(kPhoneEntry, "999");
         h.press(kPhoneEntry, tk::kKeyEnter);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         EXPECT_EQ(h.editor.looks[0].shownColumn, 2);
         EXPECT_EQ(h.editor.looks[0].focus, kPhoneEntry);
         EXPECT_EQ(h.phoneInFile("Osoba 02x"), "999");
         // The old name is gone, so the record was changed and not added a second time.
         EXPECT_EQ(h.phoneInFile("Osoba 02"), "");
         EXPECT_EQ(h.names()[1], "Osoba 02x");
         EXPECT_EQ(h.browser().CURRENTCHOICE, 2);
         EXPECT_EQ(h.editor.RESPONSE, ResponseCompleted);
         EXPECT_TRUE(h.view.messages().empty());
       }},
      {"leaving a row whose columns were not changed neither asks nor saves",
       [](EditHarness& h) {
         h.view.click(h.w(), PhoneList::kChange);
         h.press(kNameEntry, tk::kKeyEnter);
         settle(*h.list);
         EXPECT_TRUE(h.view.messages().empty());
         // Enter would save, but equal field pairs turn the finish into an abandon, which answers
         // cancelled.
         EXPECT_EQ(h.editor.RESPONSE, ResponseCancelled);
         EXPECT_EQ(h.phoneInFile("Osoba 01"), "22 555 1001");
       }},
      {"Esc abandons a new row and the selection goes back to the row before it",
       [](EditHarness& h) {
         h.choose(3);
         h.view.click(h.w(), PhoneList::kInsert);
         h.look();
         h.type(kNameEntry, "Nowy");
         h.press(kNameEntry, tk::kKeyEscape);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         // The new row goes after row 3, so it is row 4; the full page gives up its last row for
         // it.
         EXPECT_EQ(h.editor.looks[0].current, 4);
         EXPECT_EQ(h.editor.looks[0].rows, withInserted(3, ""));
         EXPECT_EQ(h.names(), people(1, 10));
         // Abandoning steps the choice back from 4 to 3.
         EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
         EXPECT_EQ(h.phoneInFile("Nowy"), "");
       }},
      {"with INSERT 9 the new row takes the current row; abandoned, the selection is after it",
       [](EditHarness& h) {
         h.editor.INSERT = kInsertAtCurrent;
         h.choose(3);
         h.view.click(h.w(), PhoneList::kInsert);
         h.look();
         h.press(kNameEntry, tk::kKeyEscape);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         // The choice does not move here: the blank row takes place 3 and pushes the former row 3
         // down.
         EXPECT_EQ(h.editor.looks[0].current, 3);
         EXPECT_EQ(h.editor.looks[0].rows, withInserted(2, ""));
         EXPECT_EQ(h.names(), people(1, 10));
         // No step back either, so row 3 is again the record that was there before the insert.
         EXPECT_EQ(h.browser().CURRENTCHOICE, 3);
       }},
      {"a new row saved with Enter is inserted into the file",
       [](EditHarness& h) {
         h.choose(3);
         h.view.click(h.w(), PhoneList::kInsert);
         h.type(kNameEntry, "Osoba 03a");
         h.press(kNameEntry, tk::kKeyTab);
         h.type(kPhoneEntry, "5");
         h.press(kPhoneEntry, tk::kKeyEnter);
         settle(*h.list);
         EXPECT_EQ(h.phoneInFile("Osoba 03a"), "5");
         EXPECT_EQ(h.names(), withInserted(3, "Osoba 03a"));
         // After a save the choice stays on the new row, 4, where an abandoned one would go back
         // to 3.
         EXPECT_EQ(h.browser().CURRENTCHOICE, 4);
       }},
      {"Tab on the last editable column ends the row by the Tab action, which asks",
       [](EditHarness& h) {
         // The answer is supplied in advance, since the question comes up inside the nested loop.
         h.view.answerMessages({tk::kButtonYes});
         h.view.click(h.w(), PhoneList::kChange);
         h.type(kNameEntry, "Osoba 01 zmiana");
         h.press(kNameEntry, tk::kKeyTab);
         // From column 2 the seek tries 3, finds no entry and turns back to 2, so this Tab ends
         // the row. The Tab action's row bits are 0, which asks.
         h.press(kPhoneEntry, tk::kKeyTab);
         settle(*h.list);
         ASSERT_EQ(h.view.messages().size(), 1u);
         EXPECT_EQ(h.view.messages()[0].buttons, tk::kButtonYes | tk::kButtonNo | tk::kButtonCancel);
         EXPECT_EQ(h.phoneInFile("Osoba 01 zmiana"), "22 555 1001");
       }},
      {"with TABACTION 1 the last Tab saves without asking",
       [](EditHarness& h) {
         // The same two Tabs as in the case before, but row action 1 saves at once.
         h.browser().TABACTION = kRowActionSave;
         h.view.click(h.w(), PhoneList::kChange);
         h.press(kNameEntry, tk::kKeyTab);
         h.type(kPhoneEntry, "321");
         h.press(kPhoneEntry, tk::kKeyTab);
         settle(*h.list);
         EXPECT_TRUE(h.view.messages().empty());
         EXPECT_EQ(h.phoneInFile("Osoba 01"), "321");
       }},
      {"Cancel to the question keeps the row in edit",
       [](EditHarness& h) {
         h.view.answerMessages({tk::kButtonCancel});
         h.view.click(h.w(), PhoneList::kChange);
         h.type(kNameEntry, "Osoba 01c");
         h.press(kNameEntry, tk::kKeyTab);
         h.press(kPhoneEntry, tk::kKeyTab);
         h.look();
         // Cancel reopens the first column, so the Escape goes to the name entry although the last
         // Tab was pressed in the phone entry.
         h.press(kNameEntry, tk::kKeyEscape);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         EXPECT_EQ(h.editor.looks[0].shownColumn, 1);
         EXPECT_EQ(h.phoneInFile("Osoba 01c"), "");
         EXPECT_EQ(h.names(), people(1, 10));
       }},
      {"Shift+Tab on column 1 does nothing",
       [](EditHarness& h) {
         h.view.click(h.w(), PhoneList::kChange);
         h.press(kNameEntry, tk::kKeyTab + tk::kKeyShift);
         h.look();
         h.press(kNameEntry, tk::kKeyEscape);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         // Going back is refused at column 1 before the cell is closed, so the same control stays
         // open.
         EXPECT_EQ(h.editor.looks[0].column, 1);
         EXPECT_EQ(h.editor.looks[0].shownColumn, 1);
       }},
      {"a save refused by the file layer keeps the row in edit and restores the record buffer",
       [](EditHarness& h) {
         h.view.click(h.w(), PhoneList::kInsert);
         h.type(kNameEntry, "Odmowa");
         h.press(kNameEntry, tk::kKeyEnter);
         h.look();
         // The refused row is still in edit, and Escape is what ends the nested loop and takes the
         // row out of the list.
         h.press(kNameEntry, tk::kKeyEscape);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         EXPECT_EQ(h.editor.looks[0].shownColumn, 1);  // still in edit after the refusal
         EXPECT_EQ(h.editor.looks[0].bufferName, "");  // the primed record, not the row
         EXPECT_EQ(h.phoneInFile("Odmowa"), "");
         EXPECT_EQ(h.names(), people(1, 10));
       },
       refusingFiles},
      {"while a row is in edit the window is neither resized, maximized nor iconized",
       [](EditHarness& h) {
         h.view.click(h.w(), PhoneList::kChange);
         // The three events are swallowed one by one, and the look behind them finds the cell
         // still open.
         tk::post(tk::kEventMaximize);
         tk::post(tk::kEventIconize);
         tk::post(tk::kEventSize);
         h.look();
         h.press(kNameEntry, tk::kKeyEscape);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         EXPECT_FALSE(h.editor.looks[0].maximized);
         EXPECT_FALSE(h.editor.looks[0].iconized);
         EXPECT_EQ(h.editor.looks[0].shownColumn, 1);
       }},
      {"a click on a button first ends the row, then reaches the button",
       [](EditHarness& h) {
         h.view.click(h.w(), PhoneList::kChange);
         h.type(kNameEntry, "Osoba 01b");
         // The click counts as losing focus, which saves here without a question. The event is
         // then posted again and closes the window after the edit.
         h.view.click(h.w(), PhoneList::kClose);
         EXPECT_FALSE(settle(*h.list));  // the close button closed the window
         // The window is already closed, so the harness is told so and the list is torn down by
         // hand.
         h.open = false;
         (void)h.list->tearDown();
         EXPECT_EQ(h.phoneInFile("Osoba 01b"), "22 555 1001");
         EXPECT_EQ(h.list->RESPONSE, ResponseCancelled);
       }},
      {"a column without an editor shows grey text and Tab and Shift+Tab pass over it",
       [](EditHarness& h) {
         // An entry with a null control keeps the editor from making its default one for column 1.
         h.browser().addEditColumn(1, nullptr, false);
         h.view.click(h.w(), PhoneList::kChange);
         h.look();
         // Column 1 makes no control, so the phone column's entry gets the first number, the one
         // called kNameEntry. Shift+Tab tries column 1, turns round and opens column 2 again.
         h.press(kNameEntry, tk::kKeyTab + tk::kKeyShift);
         h.look();
         h.press(kNameEntry, tk::kKeyTab);
         h.look();
         settle(*h.list);
         // The third look comes up after the editor's loop has ended, so it is not recorded.
         ASSERT_EQ(h.editor.looks.size(), 2u);  // the last Tab ended the row
         EXPECT_EQ(h.editor.looks[0].shownColumn, 2);
         ASSERT_GE(h.editor.looks[0].colors.size(), 1u);
         EXPECT_EQ(h.editor.looks[0].colors[0], tk::kColorGrayText);
         EXPECT_EQ(h.editor.looks[1].shownColumn, 2);
         tk::ControlState c;
         ASSERT_TRUE(h.view.control(h.w(), PhoneList::kList, &c));
         // The grey is taken off again when the edit is torn down.
         EXPECT_TRUE(c.columnColors.empty() || c.columnColors[0] == tk::kColorNone);
       }},
      {"the down arrow with bits 8 and 16 saves, goes to the next record and keeps the column",
       [](EditHarness& h) {
         // The value is 24, whose low three bits are 0, so the arrow saves without asking. Bit 8
         // then requests the next record and bit 16 keeps the column.
         h.browser().ARROWACTION = kActionNextRecord | kActionKeepColumn;
         h.view.click(h.w(), PhoneList::kChange);
         h.press(kNameEntry, tk::kKeyTab);
         h.type(kPhoneEntry, "1");
         h.press(kPhoneEntry, tk::kKeyDown);
         h.look();
         // No Tab is needed on the second row, because the editor opens in column 2 again.
         h.type(kPhoneEntry, "2");
         h.press(kPhoneEntry, tk::kKeyEnter);
         settle(*h.list);
         ASSERT_EQ(h.editor.looks.size(), 1u);
         EXPECT_EQ(h.editor.looks[0].current, 2);
         EXPECT_EQ(h.editor.looks[0].shownColumn, 2);
         EXPECT_EQ(h.phoneInFile("Osoba 01"), "1");
         EXPECT_EQ(h.phoneInFile("Osoba 02"), "2");
         EXPECT_EQ(h.browser().CURRENTCHOICE, 2);
       }},
      {"delete in place asks for confirmation and removes the row",
       [](EditHarness& h) {
         h.view.answerMessages({tk::kButtonYes});
         h.choose(2);
         h.click(PhoneList::kDelete);
         EXPECT_EQ(h.view.messages().size(), 1u);
         // Eleven names less the deleted one leave ten: the page is filled up from below with the
         // eleventh record.
         std::vector<std::string> want = people(1, 11);
         want.erase(want.begin() + 1);
         EXPECT_EQ(h.names(), want);
         EXPECT_EQ(h.phoneInFile("Osoba 02"), "");
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Thirty records are more than a page holds, so rows can move in from below when one is
    // removed.
    EditHarness h(30, c.files ? c.files() : nullptr);
    h.start();
    c.script(h);
  }
}

}  // namespace
}  // namespace qv::framework
