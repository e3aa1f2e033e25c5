// Lists, menus, sheets and combo boxes as the user drives them, written once against the
// UserDriver and run on every back end (controls_test.cc and window_parts_test.cc
// headless, qt/qt_controls_test.cc on the desktop). The program is the test thread.
// Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/event_loop_cases.h"

namespace qv::tk::cases {

// The cases address these controls by number: list 1, sheet 2 with tabs 3 and 4, and entries 5 and
// 6, one on either tab, so choosing a tab swaps which entry is visible. PAGE has a status line of
// two parts and menu -10, under which a case adds items while the window is open.
// propertiesByNumber walks the control order of LIST, so reordering its controls changes what that
// case expects.
inline constexpr const char* kControls = R"(
window "LIST" { caption "Lista" size 170 190
  list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" vscroll
  sheet 2 at 4 4 160 162 { tab 3 text "Jeden" { entry 5 at 10 150 50 10 } tab 4 text "Dwa" { entry 6 at 10 150 50 10 } }
}
window "PAGE" { caption "Podgląd" size 300 200 resizable status 100 -1
  menubar { menu -10 text "&Widok" { item -11 text "&Następna" } } }
)";

// Opened through openParts. The cases drive sheet 5, which starts on its first tab, and combo 8,
// which is declared without choices so that a case can supply them by property or by rows.
inline constexpr const char* kParts = R"(
window "BROWSE" { caption "Lista" size 170 190 resizable
  list 1 at 8 20 152 100 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@"
  button 2 at 17 148 45 14 text "&Dopisz" disabled
  button 3 at 66 148 text "&Popraw"
  sheet 5 at 4 4 160 162 { tab 6 text "Jeden" tab 7 text "Dwa" }
  combo 8 at 8 170 60 12
}
)";

// The check is EXPECT because ASSERT returns without a value and cannot stand in a function that
// returns one; after a failed open the calling case still runs on.
inline WindowId openParts() {
  registerModule("test$PARTS", kParts);
  WindowId w = 0;
  EXPECT_EQ(openStructure("test$PARTS", "BROWSE", &w), kOk);
  return w;
}

// A source of `count` rows that counts the rows it formats. A program pages through it
// by moving `offset`: the rows on show are offset+1 .. offset+page.
class CountingSource : public ListSource {
 public:
  explicit CountingSource(int count) : count_(count) {}
  // Rows the list may ask for at once. While it is 0, rowCount() is 0 too, so a case sets it
  // before displaying the list.
  int page = 0;
  int offset = 0;
  // Grows by one per row formatted. The scrolling case displays its list eight times and checks
  // that this stays within ten pages, which reading the whole source would far exceed.
  int formatted = 0;
  // The smaller of a page and what is left after offset: 50 rows, a page of 12 and offset 45 give
  // 5.
  int rowCount() override { return std::min(page, count_ - offset); }
  void formatRow(int row, std::vector<std::string>* cells) override {
    ++formatted;
    // row counts from 1 within the page, so offset 0 and row 1 give "name 1", and offset 49995 and
    // row 1 give "name 49996".
    int n = offset + row;
    cells->push_back("name " + std::to_string(n));
    cells->push_back("phone " + std::to_string(n));
  }
  int count() const { return count_; }

 private:
  int count_;
};

class Zooms : public ListSource {
 public:
  int rowCount() override { return 3; }
  void formatRow(int row, std::vector<std::string>* cells) override {
    static const char* texts[] = {"50%", "100%", "200%"};
    // Rows are numbered from 1, the array from 0.
    cells->push_back(texts[row - 1]);
  }
};

// The list knows one page of rows at a time. Scrolling past it therefore arrives as events, and
// the program answers by moving the source's offset and displaying the list again.
inline void listScrollsAHundredThousandRowsThroughTheProgram(UserDriver& user) {
  WindowId w = 0;
  registerModule("test$CONTROLS", kControls);
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(100000);
  bindList(1, &source);
  // The page is as many rows as fit in the list, so the source offers no row that is out of sight
  // and scrolling has to go through the program.
  source.page = getPropertyInt(1, kPropItems);
  ASSERT_GT(source.page, 3);
  select(1, 1);
  display(1);
  EventLoop loop;
  ControlState shown;
  ASSERT_TRUE(user.read(w, 1, &shown));
  ASSERT_EQ(shown.rows.size(), static_cast<size_t>(source.page));
  EXPECT_EQ(shown.rows[0][0], "name 1");
  EXPECT_EQ(shown.rows[0][1], "phone 1");
  std::vector<int> seen;
  // The program's side: every scroll event moves its page of rows and shows it again.
  auto handle = [&](int e) {
    seen.push_back(e);
    int page = source.page;
    switch (e) {
      // The last offset that still fills the page is count - page: with 100000 rows and a page of
      // 10 that is 99990, showing rows 99991 to 100000.
      case kEventScrollDown: source.offset = std::min(source.offset + 1, source.count() - page); break;
      case kEventScrollUp: source.offset = std::max(source.offset - 1, 0); break;
      case kEventPageDown: source.offset = std::min(source.offset + page, source.count() - page); break;
      case kEventPageUp: source.offset = std::max(source.offset - page, 0); break;
      case kEventScrollTop: source.offset = 0; break;
      case kEventScrollBottom: source.offset = source.count() - page; break;
      case kEventScrollDrag:
        // The thumb position is a percentage of the offsets. At 50 with a page of 10, 99990 * 50 /
        // 100 gives offset 49995. Multiplying before dividing keeps the fraction from being lost
        // early.
        source.offset = (source.count() - page) * getPropertyInt(1, kPropVScrollPos) / 100;
        break;
      default: return;
    }
    // Moving the offset alone changes nothing on the screen; the new rows are read here.
    display(1);
  };
  EXPECT_EQ(next(loop), kEventOpenWindow);
  // Selects the last row on show, so that the Down key below has nowhere to go within the page and
  // becomes a scroll event.
  user.chooseRow(w, 1, source.page);
  EXPECT_EQ(next(loop), kEventNewSelection);
  EXPECT_EQ(choice(1), source.page);
  display(1);
  // The user: down past the last row, a page down, the wheel, Ctrl+End, Ctrl+Home and
  // the thumb dragged to the middle.
  user.pressKey(w, 1, kKeyDown);
  user.pressKey(w, 1, kKeyPageDown);
  user.scroll(w, 1, Scroll::kWheelDown);
  user.pressKey(w, 1, kKeyEnd + kKeyCtrl);
  user.pressKey(w, 1, kKeyHome + kKeyCtrl);
  user.dragThumb(w, 1, 50);
  seen.clear();
  // The six inputs are already waiting when the first is handled. With a page of 10 the offset
  // goes 1, 11, 12, 99990, 0 and 49995.
  for (int i = 0; i < 6; ++i) handle(next(loop));
  EXPECT_EQ(seen, (std::vector<int>{kEventScrollDown, kEventPageDown, kEventScrollDown, kEventScrollBottom,
                                    kEventScrollTop, kEventScrollDrag}));
  ASSERT_TRUE(user.read(w, 1, &shown));
  // The same middle as the drag handler computes, plus one because rows count from 1: a page of 10
  // gives 49996.
  int expectedFirst = (100000 - source.page) / 2 + 1;
  EXPECT_EQ(shown.rows[0][0], "name " + std::to_string(expectedFirst));
  // Only the rows on show were ever read.
  EXPECT_LE(source.formatted, source.page * 10);
}

// Here the source offers its whole content as one page, so the list scrolls by itself and the
// program sees to no offset.
inline void listKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything(UserDriver& user) {
  WindowId w = 0;
  registerModule("test$CONTROLS", kControls);
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(50);
  source.page = 50;  // the whole result set is in the list
  bindList(1, &source);
  int visible = getPropertyInt(1, kPropItems);
  setPropertyInt(1, kPropSelected, 30);
  ControlState shown;
  ASSERT_TRUE(user.read(w, 1, &shown));
  // The list scrolls just far enough to make row 30 the last on show: with 12 visible rows the
  // first is 19.
  EXPECT_EQ(shown.firstRow, 30 - visible + 1);
  EXPECT_EQ(shown.rows.back()[0], "name 30");
  EXPECT_EQ(static_cast<int>(shown.rows.size()), visible);
  EXPECT_EQ(shown.rowCount, 50);
}

// A menu item bound to a variable takes its check mark from it: "1" is checked, and a click writes
// the new state back through deformat.
inline void checkItemsMadeAtRunTimeFollowTheirVariables(UserDriver& user) {
  class Flag : public UseBinding {
   public:
    std::string value = "0";
    std::string format() override { return value; }
    bool deformat(std::string_view t) override {
      value = std::string(t);
      return true;
    }
  };
  WindowId w = 0;
  registerModule("test$CONTROLS", kControls);
  ASSERT_EQ(openStructure("test$CONTROLS", "PAGE", &w), kOk);
  Flag flags[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(createControl(201 + i, kTypeMenuItem, -10), 201 + i);
    setProperty(201 + i, kPropText, i ? "75%" : "50%");
    // Both items start unchecked, so the mark found on item 202 below can come only from its
    // variable.
    setPropertyInt(201 + i, kPropChecked, 0);
    bindUse(201 + i, &flags[i]);
  }
  // Changed after the binding, so the mark appears only if display() reads the variable again.
  flags[1].value = "1";
  display();
  ControlState shown;
  ASSERT_TRUE(user.read(w, 202, &shown));
  EXPECT_TRUE(shown.checkItem && shown.checked);
  EXPECT_EQ(shown.parent, -10);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  user.click(w, 201);
  EXPECT_EQ(next(loop), kEventAccepted);
  EXPECT_EQ(accepted(), 201);
  // The click turned "0" into "1" before the program saw Accepted.
  EXPECT_EQ(flags[0].value, "1");
}

// Choosing a tab is a request: TabChanging comes first, while the old tab is still selected, and
// the switch happens when the program asks for its next event without having called cycle().
inline void tabChangesWaitForTheProgram(UserDriver& user) {
  WindowId w = openParts();
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  user.chooseTab(w, 5, 2);
  EXPECT_EQ(next(loop), kEventTabChanging);
  EXPECT_EQ(getPropertyInt(5, kPropSelected), 1);  // not yet
  // Cancels the default action of TabChanging, so the sheet stays on tab 1 and the second attempt
  // starts from the same state.
  loop.cycle();                                    // refused
  user.chooseTab(w, 5, 2);
  EXPECT_EQ(next(loop), kEventTabChanging);
  EXPECT_EQ(getPropertyInt(5, kPropSelected), 1);
  // This call carries out the pending switch and then reports it, which is why the selected tab
  // reads 1 before it and 2 after.
  EXPECT_EQ(next(loop), kEventNewSelection);  // let through
  EXPECT_EQ(field(), 5);
  EXPECT_EQ(getPropertyInt(5, kPropSelected), 2);
  ControlState shown;
  ASSERT_TRUE(user.read(w, 5, &shown));
  EXPECT_EQ(shown.selected, 2);
}

inline void comboChoicesComeFromTextOrRows(UserDriver& user) {
  WindowId w = openParts();
  // Properties take and return text in the program's ANSI code page, while the driver reads the
  // screen in UTF-8. Hence the two spellings of the same choices in the checks that follow.
  setProperty(8, kPropFrom, "Rozmie\x9C\xE6 strony|Szeroko\x9C\xE6 strony|50%");
  ControlState shown;
  ASSERT_TRUE(user.read(w, 8, &shown));
  EXPECT_EQ(shown.choices, (std::vector<std::string>{"Rozmieść strony", "Szerokość strony", "50%"}));
  EXPECT_EQ(getProperty(8, kPropFrom), "Rozmie\x9C\xE6 strony|Szeroko\x9C\xE6 strony|50%");
  Zooms rows;
  // From the next display on, the bound rows take the place of the choices given as text.
  bindList(8, &rows);
  display(8);
  ASSERT_TRUE(user.read(w, 8, &shown));
  EXPECT_EQ(shown.choices, (std::vector<std::string>{"50%", "100%", "200%"}));
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  // Typed text that matches a choice is accepted and becomes the combo's text.
  user.type(w, 8, "100%");
  EXPECT_EQ(next(loop), kEventAccepted);
  EXPECT_EQ(getProperty(8, kPropText), "100%");
}

// Letters typed on a list are the program's keys: the list does not jump to a row that
// starts with one by itself.
inline void lettersLeaveTheSelectionToTheProgram(UserDriver& user) {
  registerModule("test$CONTROLS", kControls);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(40);
  source.page = 40;
  bindList(1, &source);
  select(1, 1);
  display(1);
  // P is made an alert key and N is not. As the first event after the opening is the one for P, N
  // reached the program as nothing at all.
  alert(1, 'P');
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  ASSERT_TRUE(user.pressKey(w, 1, 'N'));
  ASSERT_TRUE(user.pressKey(w, 1, 'P'));
  EXPECT_EQ(next(loop), kEventAlertKey);
  EXPECT_EQ(keyCode(), 'P');
  ControlState shown;
  ASSERT_TRUE(user.read(w, 1, &shown));
  // Checked on both sides: the row the screen marks and the row the program gets from choice().
  EXPECT_EQ(shown.selected, 1);
  EXPECT_EQ(choice(1), 1);
}

// Ctrl+F on a list becomes Locate without being registered, a plain F does not, and on an entry
// Ctrl+F arrives as an ordinary alert key.
inline void ctrlFOnAListAsksToLocate(UserDriver& user) {
  registerModule("test$CONTROLS", kControls);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(10);
  source.page = 10;
  bindList(1, &source);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  alert(5, 'F' + kKeyCtrl);  // on an entry Ctrl+F stays a key of the program's own
  ASSERT_TRUE(user.pressKey(w, 1, 'F' + kKeyCtrl));
  ASSERT_TRUE(user.pressKey(w, 1, 'F'));
  ASSERT_TRUE(user.pressKey(w, 5, 'F' + kKeyCtrl));
  post(kEventTimer + 1000);  // a marker after the keys
  std::vector<int> seen;
  // Reads until the marker, so an unwanted event from any of the three keys would show up in seen.
  // Event and control are packed into one number: Locate on list 1 is kEventLocate * 100 + 1.
  for (int e; (e = next(loop)) != kEventTimer + 1000;)
    if (e != kEventNewSelection) seen.push_back(e * 100 + field());  // a letter may move the selection
  EXPECT_EQ(seen, (std::vector<int>{kEventLocate * 100 + 1, kEventAlertKey * 100 + 5}));
}

inline void propertiesByNumber(UserDriver& user) {
  registerModule("test$CONTROLS", kControls);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  // The rows run in order against one window and build on each other: entry 6 is hidden until the
  // row that selects tab 2 of the sheet, after which entry 5 is. A row moved elsewhere may need
  // another expected value.
  struct Case {
    int control;
    int property;
    int index;
    std::string set;  // empty: read only
    std::string want;
  } cases[] = {
      {1, kPropType, 0, "", "14"},
      {3, kPropType, 0, "", "38"},
      {5, kPropParent, 0, "", "3"},
      {1, kPropVScroll, 0, "", "1"},
      {1, kPropVScroll, 0, "0", "0"},
      {1, kPropColumnPicture, 2, "", "@s30@"},
      {1, kPropColumnFormat, 3, "", ""},
      {1, kPropColumnColor, 2, std::to_string(kColorGrayText), std::to_string(kColorGrayText)},
      {1, kPropColumnColor, 1, "", "-1"},
      {1, kPropAlert, 252, "5", "5"},
      {1, kPropDefaultWidth, 0, "", "0"},
      {0, kPropText, 0, "\x50\x72\x7A\x65\x67\x6C\xB9\x64", "\x50\x72\x7A\x65\x67\x6C\xB9\x64"},
      {0, kPropClientWidth, 0, "", "170"},
      {0, kPropNextControl, 0, "", "1"},
      {0, kPropNextControl, 1, "", "2"},
      {0, kPropNextControl, 6, "", "0"},
      {0, kPropMinWidth, 0, "120", "120"},
      {0, kPropResize, 0, "1", "1"},
      {5, kPropVisible, 0, "", "1"},
      {6, kPropVisible, 0, "", "0"},  // on the tab not shown
      {2, kPropSelected, 0, "2", "2"},
      {6, kPropVisible, 0, "", "1"},
      {5, kPropVisible, 0, "", "0"},
      {5, kPropHide, 0, "1", "1"},
  };
  for (const Case& c : cases) {
    // index picks a column, an alert slot or the control to go on from. For kPropNextControl, 0
    // gives the first control and the last control gives 0.
    if (!c.set.empty()) setProperty(c.control, c.property, c.set, c.index);
    EXPECT_EQ(getProperty(c.control, c.property, c.index), c.want)
        << "control " << c.control << " property " << c.property << "[" << c.index << "]";
  }
  // The caption reaches the screen in UTF-8; the list's bar and the hidden entry go.
  WindowState s;
  ASSERT_TRUE(user.readWindow(w, &s));
  EXPECT_EQ(s.caption, "Przegląd");
  EXPECT_EQ(user.accessibleName(w, 0), "Przegląd");
  // A row of the table turned the scroll bar off, so there is nothing to scroll with.
  EXPECT_FALSE(user.scroll(w, 1, Scroll::kLineDown));
  // Entry 5 is on the tab not shown and was hidden as well; entry 6 is on the tab now selected and
  // takes the focus.
  EXPECT_FALSE(user.focus(w, 5));
  EXPECT_TRUE(user.focus(w, 6));
  EXPECT_EQ(getSystemProperty(kPropTarget), std::to_string(w));
  closeWindow(w);
}

inline void createsAndDestroysControlsAtRunTime(UserDriver& user) {
  registerModule("test$CONTROLS", kControls);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "PAGE", &w), kOk);
  EXPECT_EQ(createControl(500, kTypeBox), 500);
  EXPECT_EQ(createControl(501, kTypeImage), 501);
  EXPECT_EQ(createControl(501, kTypeImage), 0);  // taken
  // Number 0 leaves the choice to the toolkit, which returns 502 here, with 500 and 501 in use.
  EXPECT_EQ(createControl(0, kTypeButton), 502);
  setPosition(501, 3, 3, 90, 120);
  setPropertyInt(500, kPropColor, 255);
  Box b;
  ASSERT_TRUE(getPosition(501, &b));
  EXPECT_EQ(b.width, 90);
  ControlState shown;
  ASSERT_TRUE(user.read(w, 500, &shown));
  EXPECT_EQ(shown.color, 255);
  // Destroys the range with both ends included; the button 502 just past it has to survive.
  destroyControl(500, 501);
  EXPECT_FALSE(user.read(w, 500, &shown));
  EXPECT_FALSE(user.read(w, 501, &shown));
  EXPECT_TRUE(user.read(w, 502, &shown));
  EXPECT_FALSE(getPosition(500, &b));
  // Status parts count from 1, so part 2 is statusTexts[1].
  setProperty(0, kPropStatusText, "Strona 1 z 3", 2);
  WindowState s;
  ASSERT_TRUE(user.readWindow(w, &s));
  ASSERT_EQ(s.statusTexts.size(), 2u);
  EXPECT_EQ(s.statusTexts[1], "Strona 1 z 3");
  closeWindow(w);
}

// halt shows its box, which the user reads and answers, and ends the process with the
// code: through the halt hook when there is one. A box that reads wrong ends it with 99.
inline void haltShowsItsBoxAndEndsTheProcessWithTheCode(UserDriver& user) {
  // The threadsafe style runs the test binary afresh for the process that is to die, rather than
  // forking one that may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto reader = [&user] {
    // halt does not return, so the box is answered from a second thread. It is started inside the
    // death statement, before halt, to exist in the dying process, and detached because nothing is
    // left to join it.
    std::thread([&user] {
      ShownBox box;
      bool right = user.waitForMessage(&box) && box.caption == "Halt" &&
                   box.lines == std::vector<std::string>{"Disk Error"} && box.icon == kIconHand &&
                   box.buttons == std::vector<std::string>{"OK"};
      // Code 99 differs from both expected codes, so a wrong box fails the test instead of passing
      // as a normal halt.
      if (!right || !user.answerMessage("OK")) std::_Exit(99);
    }).detach();
  };
  EXPECT_EXIT(
      {
        reader();
        halt(5, "Disk Error");
      },
      ::testing::ExitedWithCode(5), "");
  // The hook receives 5 and exits with 7, which tells its exit apart from the default one. It is
  // set in the dying process and does not reach later tests.
  EXPECT_EXIT(
      {
        reader();
        setHaltHook([](int code) { std::_Exit(code + 2); });
        halt(5, "Disk Error");
      },
      ::testing::ExitedWithCode(7), "");
}

// A program on its own thread asks twice and offers a popup menu twice; the user reads
// each and answers it.
inline void messageBoxesAndPopupsAsTheUserAnswersThem(UserDriver& user) {
  registerModule("test$CONTROLS", kControls);
  // Filled by the program's thread and read here only after joinThreads().
  std::vector<int> answers;
  startThread(
      [&] {
        WindowId own = 0;
        if (openStructure("test$CONTROLS", "PAGE", &own) != kOk) return;
        answers.push_back(
            message("Na pewno?|Druga linia", "Potwierd\x9F", kIconQuestion, kButtonYes | kButtonNo, kButtonYes));
        // Returns the number of the chosen caption, counted from 1: "Tak" is 2.
        answers.push_back(messageWithCaptions("Czy drukowa\xE6?", "Pytanie", kIconExclamation, "NIE|Tak", 1));
        answers.push_back(popup("&Insert|~&Change|-|&Delete"));
        answers.push_back(popup("&Insert|~&Change|-|&Delete"));
        closeWindow(own);
      },
      0);
  // Waits because the window is opened by the other thread. From here the answers must follow the
  // order in which that thread asks.
  WindowId w = user.waitForWindow("PAGE");
  ASSERT_NE(w, 0);
  ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.owner, w);
  EXPECT_EQ(box.caption, "Potwierdź");
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Na pewno?", "Druga linia"}));
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(box.icon, kIconQuestion);
  // Picks the button that is not the default, so an answer of kButtonNo can't be the default
  // slipping through.
  ASSERT_TRUE(user.answerMessage("No"));
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.caption, "Pytanie");
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Czy drukować?"}));
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"NIE", "Tak"}));
  EXPECT_EQ(box.icon, kIconExclamation);
  ASSERT_TRUE(user.answerMessage("&Tak"));  // the access mark is no part of the label
  std::vector<PopupItem> items;
  ASSERT_TRUE(user.waitForPopup(&items));
  // The separator has a place in the list, so "&Delete" is items[3], but it gets no number for
  // choosing: Insert is 1, Change 2 and Delete 3.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].text, "&Delete");
  EXPECT_TRUE(items[1].disabled);
  EXPECT_TRUE(items[2].separator);
  EXPECT_FALSE(user.choosePopupItem(2));  // "Change" is not available
  ASSERT_TRUE(user.choosePopupItem(3));
  ASSERT_TRUE(user.waitForPopup(&items));
  // Dismissing the menu makes popup return 0, the last of the answers.
  ASSERT_TRUE(user.choosePopupItem(0));  // dismissed
  joinThreads();
  EXPECT_EQ(answers, (std::vector<int>{kButtonNo, 2, 3, 0}));
}

// Button 1 and item -19 carry help actions, item -5 carries cut, which shows no box.
inline constexpr const char* kHelp = R"(window "H" { size 50 50 button 1 at 1 1 text "Pomoc" std help
  menubar { menu -1 text "P&omoc" { item -19 text "&Spis treści" std helpcontents item -5 text "&Wytnij" std cut } } })";

// The help button and the help menu's items say that no help is installed; another
// standard item does its own work without a word.
inline void helpActionsSayThatNoHelpIsInstalled(UserDriver& user) {
  registerModule("test$HELP", kHelp);
  // Atomic because the program's thread counts while the test thread owns it.
  std::atomic<int> accepted{0};
  startThread(
      [&] {
        if (openStructure("test$HELP", "H") != kOk) return;
        EventLoop loop;
        for (int e; (e = next(loop)) != 0;)
          if (e == kEventAccepted) ++accepted;
      },
      0);
  WindowId w = user.waitForWindow("H");
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.settle());
  ShownBox box;
  ASSERT_TRUE(user.click(w, 1));
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Nie zainstalowano pliku pomocy."}));
  ASSERT_TRUE(user.answerMessage("OK"));
  ASSERT_TRUE(user.chooseMenuItem(w, -19));
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Nie zainstalowano pliku pomocy."}));
  ASSERT_TRUE(user.answerMessage("OK"));
  ASSERT_TRUE(user.chooseMenuItem(w, -5));
  // Lets the program finish the cut first; otherwise the check without waiting below could pass
  // before a box had time to appear.
  ASSERT_TRUE(user.settle());
  EXPECT_FALSE(user.waitForMessage(&box, 0));
  ASSERT_TRUE(user.closeBox(w));
  joinThreads();
  // The button and both menu items reach the program as Accepted, whether or not their action
  // showed a box.
  EXPECT_EQ(accepted.load(), 3);
}

}  // namespace qv::tk::cases
