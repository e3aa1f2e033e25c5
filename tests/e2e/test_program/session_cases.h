// Scripted sessions of a person using `test`, written once and run on every back end:
// sessions_test.cc on the headless one, qt_sessions_test.cc on the Qt desktop. Each is a
// table of steps (program_harness.h); a back end's test file names them through
// QV_TEST_PROGRAM_SESSIONS. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/e2e/test_program/program_harness.h"
#include "toolkit/events.h"
#include "toolkit/report_page.h"

namespace qv::testapp::e2e::sessions {

using D = Do;

// Captions are compared whole. Once a query adds its filter to the list's caption, kTestList no
// longer finds that window.
inline const char* const kTestList = "Przeglądaj plik test";
inline const char* const kPliList = "Przeglądaj plik pli";
inline const char* const kTestInsert = "Dopisywanie rekordu w pliku test";
inline const char* const kTestChange = "Aktualizacja rekordu w pliku test";
inline const char* const kPliInsert = "Dopisywanie rekordu w pliku pli";
inline const char* const kPliChange = "Aktualizacja rekordu w pliku pli";
// Compared with the whole text of the box, its lines joined by blanks.
inline const char* const kConfirmDelete = "Na pewno chcesz usunąć ten rekord?";

// The standard buttons of a question, as the program's environment file names them.
inline const char* const kYes = "Tak";
inline const char* const kNo = "Nie";

// Menu items have negative numbers here and controls positive ones. kMenuEnd is also defined in
// program_harness.cc for finish(); keep the two equal.
inline constexpr int kMenuBrowseTest = -9;
inline constexpr int kMenuBrowsePli = -10;
inline constexpr int kMenuEnd = -3;
// The lists' controls.
inline constexpr int kList = 1;
inline constexpr int kInsert = 2;
// Control numbers repeat from window to window: 4 is the delete button on a list but the name
// entry on either form, so a number means something only together with its caption.
inline constexpr int kDelete = 4;
inline constexpr int kClose = 7;
// The TEST form's controls.
inline constexpr int kName = 4;
inline constexpr int kPhone = 6;
inline constexpr int kSave = 7;
inline constexpr int kCancel = 8;
// The PLI form's.
inline constexpr int kNazwy = 4;
inline constexpr int kPliSave = 5;

// The steps that add one TEST record through the list's "&Dopisz" button.
inline std::vector<Step> addTest(const std::string& name, const std::string& phone) {
  // Only builds the steps; nothing happens until run() gets them. The list must be open under its
  // plain caption. The last step waits for the form to close, so that several of these can follow
  // one another without the next click meeting a form still open.
  return {
      {D::Click, kTestList, kInsert},
      {D::SeeWindow, kTestInsert},
      {D::Edit, kTestInsert, kName, name},
      {D::Edit, kTestInsert, kPhone, phone},
      {D::Click, kTestInsert, kSave},
      {D::SeeNoWindow, kTestInsert},
  };
}

inline std::vector<Step> addPli(const std::string& name) {
  // The PLI form has one entry, so the name alone is the whole row, with no bar in it.
  return {
      {D::Click, kPliList, kInsert},
      {D::SeeWindow, kPliInsert},
      {D::Edit, kPliInsert, kNazwy, name},
      {D::Click, kPliInsert, kPliSave},
      {D::SeeNoWindow, kPliInsert},
  };
}

// Lets a session be written as a sum of step tables. A bare braced list cannot be an operand of +,
// which is why the sessions spell out std::vector<Step>{...}. The left side is taken by value, so
// the caller's own table stays unchanged.
inline std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void firstStartInAnEmptyDirectoryCreatesBothFilesQuietly(ProgramHarness& program) {
  // The first step asks for exactly one frame. Both lists are then open together and empty, and
  // SeeNoMessage proves that opening them brought up no box.
  program.run({
      {D::SeeWindow, "Aplikacja", 0, "", 1},
      {D::Menu, "", kMenuBrowseTest},
      {D::SeeWindow, kTestList},
      {D::SeeRows, kTestList, kList, "", 0, {}},
      {D::Menu, "", kMenuBrowsePli},
      {D::SeeWindow, kPliList},
      {D::SeeRows, kPliList, kList, "", 0, {}},
      {D::SeeNoMessage},
      {D::Click, kTestList, kClose},
      {D::Click, kPliList, kClose},
      {D::SeeNoWindow, kTestList},
      {D::SeeNoWindow, kPliList},
  });
  // Checked while Main still runs: the files must exist as soon as the lists have been opened, not
  // only after the program ends.
  EXPECT_TRUE(platform::Env::current().fileExists(program.file("TEST.QVN")));
  EXPECT_TRUE(platform::Env::current().fileExists(program.file("PLI.QVN")));
  EXPECT_TRUE(program.finish());
}

inline void addsChangesAndDeletesTestRecordsShownInPolishOrder(ProgramHarness& program) {
  // The names are added out of order, so the order shown must come from the key. By plain byte
  // value "Łukasz" would stand after "Zenon"; the expected order puts Ł right after L and Ż after
  // Z. Rows are counted from 1, so row 3 is Maria and row 4 is Zenon. The closing OnDisk step
  // shows that the change and the deletion reached the file and not only the list.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowseTest}} + addTest("Łukasz", "22 111") +
              addTest("Żaneta", "22 222") + addTest("Lucyna", "22 333") + addTest("Zenon", "22 444") +
              addTest("Maria", "22 555") +
              std::vector<Step>{
                  {D::SeeRows, kTestList, kList, "", 0,
                   {"Lucyna|22 333", "Łukasz|22 111", "Maria|22 555", "Zenon|22 444", "Żaneta|22 222"}},
                  // A double click on Maria's row opens the form to change it.
                  {D::DoubleClick, kTestList, kList, "", 3},
                  {D::SeeWindow, kTestChange},
                  {D::SeeText, kTestChange, kName, "Maria"},
                  {D::Edit, kTestChange, kPhone, "22 999"},
                  {D::Click, kTestChange, kSave},
                  {D::SeeNoWindow, kTestChange},
                  {D::SeeRows, kTestList, kList, "", 0,
                   {"Lucyna|22 333", "Łukasz|22 111", "Maria|22 999", "Zenon|22 444", "Żaneta|22 222"}},
                  {D::SeeSelected, kTestList, kList, "Maria|22 999"},
                  // Deleting Zenon asks first.
                  {D::Row, kTestList, kList, "", 4},
                  {D::Click, kTestList, kDelete},
                  {D::SeeMessage, "", 0, kConfirmDelete},
                  {D::Answer, "", 0, kYes},
                  {D::SeeRows, kTestList, kList, "", 0,
                   {"Lucyna|22 333", "Łukasz|22 111", "Maria|22 999", "Żaneta|22 222"}},
                  {D::OnDisk, "TEST", 0, "", 0,
                   {"Lucyna|22 333", "Łukasz|22 111", "Maria|22 999", "Żaneta|22 222"}},
              });
}

inline void deletingFromThePliListAsksAndNeverOpensItsForm(ProgramHarness& program) {
  // The two SeeNoWindow steps run while the question still waits for its answer, which is when a
  // wrongly opened form would be on show. Row 2 of Ala, ćma, żółw is ćma, and it goes. Row 1 is
  // then Ala, which stays after No and is renamed to Łucja, still ahead of żółw.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowsePli}} + addPli("żółw") + addPli("Ala") + addPli("ćma") +
              std::vector<Step>{
                  {D::SeeRows, kPliList, kList, "", 0, {"Ala", "ćma", "żółw"}},
                  {D::Row, kPliList, kList, "", 2},
                  {D::Click, kPliList, kDelete},
                  {D::SeeMessage, "", 0, kConfirmDelete},
                  {D::SeeNoWindow, kPliChange},
                  {D::SeeNoWindow, "Aktualizuj rekord z pli"},
                  {D::Answer, "", 0, kYes},
                  {D::SeeRows, kPliList, kList, "", 0, {"Ala", "żółw"}},
                  // Answered No, the record stays.
                  {D::Row, kPliList, kList, "", 1},
                  {D::Click, kPliList, kDelete},
                  {D::Answer, "", 0, kNo},
                  {D::SeeRows, kPliList, kList, "", 0, {"Ala", "żółw"}},
                  // A double click changes a name through the form.
                  {D::DoubleClick, kPliList, kList, "", 1},
                  {D::SeeText, kPliChange, kNazwy, "Ala"},
                  {D::Edit, kPliChange, kNazwy, "Łucja"},
                  {D::Click, kPliChange, kPliSave},
                  {D::SeeNoWindow, kPliChange},
                  {D::SeeRows, kPliList, kList, "", 0, {"Łucja", "żółw"}},
                  {D::OnDisk, "PLI", 0, "", 0, {"Łucja", "żółw"}},
              });
}

inline void insertKeyOpensABlankFormAndCtrlApostropheBringsBackTheLastName(ProgramHarness& program) {
  // The record added first supplies the name that Ctrl+apostrophe brings back. For a Key step the
  // last value is the key code, with modifiers added to it. The phone stays blank, so only the
  // focused entry is filled. After cancelling with No, the file must still hold just the first
  // record.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowseTest}} + addTest("Grzegorz Brzęczyszczykiewicz", "1") +
              std::vector<Step>{
                  {D::Key, kTestList, kList, "", tk::kKeyInsert},
                  {D::SeeWindow, kTestInsert},
                  {D::SeeText, kTestInsert, kName, ""},
                  {D::SeeText, kTestInsert, kPhone, ""},
                  {D::Focus, kTestInsert, kName},
                  {D::Key, kTestInsert, kName, "", tk::kKeyCtrl + tk::kKeyApostrophe},
                  {D::SeeText, kTestInsert, kName, "Grzegorz Brzęczyszczykiewicz"},
                  {D::SeeText, kTestInsert, kPhone, ""},
                  // The form now holds a change: cancelling asks whether to save it.
                  {D::Click, kTestInsert, kCancel},
                  {D::Answer, "", 0, kNo},
                  {D::SeeNoWindow, kTestInsert},
                  {D::OnDisk, "TEST", 0, "", 0, {"Grzegorz Brzęczyszczykiewicz|1"}},
              });
}

inline void aTypedLetterJumpsToTheFirstNameFromIt(ProgramHarness& program) {
  std::vector<Step> steps{{D::Menu, "", kMenuBrowseTest}};
  // In key order these stand as adam, bartek, Bożena, Cezary, Marek, marta, Ola. Capitals and
  // small letters are mixed on purpose for the steps below: "m" must find Marek, and "B" must find
  // bartek, so case may play no part in the jump.
  for (const char* name : {"adam", "Bożena", "bartek", "Cezary", "Marek", "marta", "Ola"})
    steps = steps + addTest(name, "0");
  program.run(steps + std::vector<Step>{
                          {D::Letter, kTestList, kList, "m"},
                          {D::SeeSelected, kTestList, kList, "Marek|0"},
                          {D::Letter, kTestList, kList, "B"},
                          {D::SeeSelected, kTestList, kList, "bartek|0"},
                          // A letter no name starts with: the first name after it.
                          {D::Letter, kTestList, kList, "n"},
                          {D::SeeSelected, kTestList, kList, "Ola|0"},
                      });
}

inline void theSameListStartedTwiceRunsTwiceOnItsOwnThreads(ProgramHarness& program) {
  // The last step waits until exactly two lists are open. From here on a caption step would reach
  // only the list opened last, so the lists are told apart by their window ids.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowseTest}} + addTest("Adam", "1") +
              std::vector<Step>{{D::Menu, "", kMenuBrowseTest}, {D::SeeWindow, kTestList, 0, "", 2}});
  const std::vector<tk::WindowId> lists = program.windowsCaptioned(kTestList);
  // ASSERT leaves this function at once, which keeps lists[0] and lists[1] from being read when
  // they do not exist. The fixture's TearDown still closes the program.
  ASSERT_EQ(lists.size(), 2u);
  tk::WindowState first, second;
  ASSERT_TRUE(program.user.readWindow(lists[0], &first));
  ASSERT_TRUE(program.user.readWindow(lists[1], &second));
  // Each window reports the thread it belongs to; two runs of the same list must not share one.
  EXPECT_NE(first.thread, second.thread);
  // A record added through the first list shows in the second once it is refreshed.
  ASSERT_TRUE(program.user.click(lists[0], kInsert));
  // No settling is needed after the direct click, because the first step polls until the form is
  // there. The caption is enough here, as only one insert form is open.
  program.run({{D::Edit, kTestInsert, kName, "Jan"}, {D::Click, kTestInsert, kSave}, {D::SeeNoWindow, kTestInsert}});
  tk::ControlState rows;
  ASSERT_TRUE(program.user.read(lists[0], kList, &rows));
  // Adam and the new Jan.
  EXPECT_EQ(rows.rows.size(), 2u);
  ASSERT_TRUE(program.user.read(lists[1], kList, &rows));
  EXPECT_EQ(rows.rows.size(), 1u);  // not refreshed yet
  // Ctrl+Home reads the list again from its first record.
  ASSERT_TRUE(program.user.pressKey(lists[1], kList, tk::kKeyHome + tk::kKeyCtrl));
  // run() settles after each action, but a direct driver call does not, so this must come before
  // the rows are read.
  program.user.settle();
  ASSERT_TRUE(program.user.read(lists[1], kList, &rows));
  ASSERT_EQ(rows.rows.size(), 2u);
  // Indexes into the rows start at 0, unlike row numbers in steps: rows[1] is the second row,
  // after Adam. The phone was never filled in, so nothing follows the bar.
  EXPECT_EQ(joinCells(rows.rows[1]), "Jan|");
}

inline void theFrameStaysOpenWhileAFormIsOpen(ProgramHarness& program) {
  // The first choice of the end item must leave the frame, the list and the form open. The
  // untouched form is then cancelled without a question, so no Answer step follows. The second
  // choice ends the program with the list still open.
  program.run({
      {D::Menu, "", kMenuBrowseTest},
      {D::Click, kTestList, kInsert},
      {D::SeeWindow, kTestInsert},
      {D::Menu, "", kMenuEnd},
      {D::SeeWindow, "Aplikacja"},
      {D::SeeWindow, kTestList},
      {D::SeeWindow, kTestInsert},
      {D::Click, kTestInsert, kCancel},
      {D::SeeNoWindow, kTestInsert},
      {D::Menu, "", kMenuEnd},
  });
  // finish() would choose the end item again, and the last step has already done that. TearDown
  // sees that Main has returned and skips both the picture and the closing.
  EXPECT_TRUE(program.waitForMainToReturn());
  // The list was never closed by a step, so it must have gone together with the frame.
  EXPECT_TRUE(program.windowsCaptioned(kTestList).empty());
}

inline void ctrlFNarrowsTheListWithAQueryShownInTheCaption(ProgramHarness& program) {
  const int firstRowValue = 10 + 2;  // the query dialog's first row, its value
  const int queryOk = 200;
  // The query is typed as "maria", but the filter compares upper-case text, so it finds "Maria".
  // The caption has to be given in full, since the steps below look the window up by it.
  const std::string narrowed = std::string(kTestList) + " [(UPPER(TEST:NAME) = 'MARIA')]";
  // Of the three records only "Maria" fits; "marek" shares its first three letters and must stay
  // out. After clearing, the rows are looked for under kTestList again, which also checks that the
  // filter has left the caption.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowseTest}} + addTest("Maria", "1") + addTest("marek", "2") +
              addTest("Zenon", "3") +
              std::vector<Step>{
                  {D::Key, kTestList, kList, "", tk::kKeyCtrl + 'F'},
                  {D::SeeWindow, "Zapytanie"},
                  {D::Edit, "Zapytanie", firstRowValue, "maria"},
                  {D::Click, "Zapytanie", queryOk},
                  {D::SeeNoWindow, "Zapytanie"},
                  {D::SeeWindow, narrowed},
                  {D::SeeRows, narrowed, kList, "", 0, {"Maria|1"}},
                  // Cleared through the popup's "&Zapytanie", the list shows every record again
                  // under its own caption.
                  {D::Popup, narrowed, kList, "&Zapytanie", 1},
                  {D::Click, "Zapytanie", 202},  // "Wy&czyść"
                  {D::Click, "Zapytanie", queryOk},
                  {D::SeeRows, kTestList, kList, "", 0, {"marek|2", "Maria|1", "Zenon|3"}},
              });
}

// The list's caption while a query narrows it: the list's own caption followed by the filter.
inline std::string narrowedCaption(ProgramHarness& program) {
  // Looks once and does not wait, so the steps before it must have settled the program. Without a
  // narrowed list the result is "".
  for (tk::WindowId w : program.user.windows()) {
    tk::WindowState state;
    // rfind from position 0 can match only at the start, so this tests for a prefix. The " [" in
    // it keeps the plain list, whose caption ends before it, from matching.
    if (program.user.readWindow(w, &state) && state.caption.rfind(std::string(kTestList) + " [", 0) == 0) {
      return state.caption;
    }
  }
  return "";
}

inline void aQueryIsSavedPickedAgainFromWidokAndCleared(ProgramHarness& program) {
  const int firstRowValue = 10 + 2;  // the query dialog's first row, its value
  // The first two numbers belong to the query dialog, the last two to the dialog that asks for a
  // name to save it under.
  const int queryOk = 200, querySave = 203, nameEntry = 2, nameOk = 3;
  // "Dąbkowska Maria" contains "kow" but does not begin with it, so it shows that "^" ties the
  // pattern to the start of the name. "Nowak Ewa" does not contain it at all. The two spellings,
  // Kowalski and KOWALCZYK, show that case does not count.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowseTest}} + addTest("Kowalski Jan", "1") +
              addTest("KOWALCZYK Anna", "2") + addTest("Nowak Ewa", "3") + addTest("Dąbkowska Maria", "4") +
              std::vector<Step>{
                  {D::Key, kTestList, kList, "", tk::kKeyCtrl + 'F'},
                  {D::SeeWindow, "Zapytanie"},
                  {D::Edit, "Zapytanie", firstRowValue, "^kow*"},
                  {D::Click, "Zapytanie", querySave},
                  {D::SeeWindow, "Zapisz zapytanie"},
                  {D::Edit, "Zapisz zapytanie", nameEntry, "Kowalscy"},
                  {D::Click, "Zapisz zapytanie", nameOk},
                  {D::SeeNoWindow, "Zapisz zapytanie"},
                  {D::Click, "Zapytanie", queryOk},
                  {D::SeeNoWindow, "Zapytanie"},
              });
  // "^kow*": names that begin with "kow" in any case, and no others.
  const std::string narrowed = narrowedCaption(program);
  // An empty caption would stand for the frame in the steps that follow, so the session must stop
  // here.
  ASSERT_FALSE(narrowed.empty());
  // KOWALCZYK comes first because C sorts before S, whatever the case of the letters.
  program.run({{D::SeeRows, narrowed, kList, "", 0, {"KOWALCZYK Anna|2", "Kowalski Jan|1"}}});
  // Cleared through "Widok", then picked again from its saved queries.
  program.run({
      {D::Popup, narrowed, kList, "Wy&czyść", 1},
      {D::SeeWindow, "Zapytanie"},  // the cleared conditions, to be confirmed
      {D::Click, "Zapytanie", queryOk},
      {D::SeeRows, kTestList, kList, "", 0, {"Dąbkowska Maria|4", "KOWALCZYK Anna|2", "Kowalski Jan|1", "Nowak Ewa|3"}},
      {D::Popup, kTestList, kList, "Kowalscy", 1},
      {D::SeeWindow, "Zapytanie"},
      {D::Click, "Zapytanie", queryOk},
  });
  // The query picked from the saved ones must give exactly the filter text that the typed one
  // gave.
  ASSERT_EQ(narrowedCaption(program), narrowed);
  // Clears the query a second time, now one that came from the saved list, and expects all four
  // records under the plain caption.
  program.run({
      {D::SeeRows, narrowed, kList, "", 0, {"KOWALCZYK Anna|2", "Kowalski Jan|1"}},
      // "Wy&czyść" of the popup's "Widok" drops the query.
      {D::Popup, narrowed, kList, "Wy&czyść", 1},
      {D::SeeWindow, "Zapytanie"},  // the cleared conditions, to be confirmed
      {D::Click, "Zapytanie", queryOk},
      {D::SeeRows, kTestList, kList, "", 0, {"Dąbkowska Maria|4", "KOWALCZYK Anna|2", "Kowalski Jan|1", "Nowak Ewa|3"}},
  });
}

inline void theOtherMenuItemsAreTheToolkitsStandardActions(ProgramHarness& program) {
  struct Case {
    int item;
    int action;
  } cases[] = {{-2, tk::kStdPrintSetup}, {-5, tk::kStdCut},   {-6, tk::kStdCopy},    {-7, tk::kStdPaste},
               {-15, tk::kStdTile},      {-16, tk::kStdCascade}, {-17, tk::kStdArrange}};
  // Each recorded action is a pair of window and action, and all of these are expected on the
  // frame.
  const tk::WindowId frame = program.window("Aplikacja");
  for (const Case& c : cases) {
    program.run({{D::Menu, "", c.item}});
    const std::vector<std::pair<tk::WindowId, int>> done = program.watched.standardActions();
    ASSERT_FALSE(done.empty()) << c.item;
    // Neighbouring cases expect different actions, so an entry left by the item before cannot pass
    // for this one's.
    EXPECT_EQ(done.back(), std::make_pair(frame, c.action)) << c.item;
  }
  // No help file comes with the program: each help item says so, and no procedure starts.
  for (int item : {-19, -20, -21}) {
    // The box is answered before the next item is chosen; otherwise the next SeeMessage could read
    // the old box.
    program.run({{D::Menu, "", item}, {D::SeeMessage, "", 0, "Nie zainstalowano pliku pomocy."}, {D::Answer, "", 0, "OK"}});
  }
  // Only the frame may be left, so neither a help item nor a standard action has opened a window
  // of its own.
  EXPECT_EQ(program.user.windows().size(), 1u);
}

inline void namesDifferingInCaseAndEqualNamesAreAllKeptAndALongNameIsCut(ProgramHarness& program) {
  // 32 letters; the TEST name keeps its first 30 (one byte each in the ANSI code page).
  const std::string longName = "Konstantynopolitańczykowianeczka";
  // The three entries stay in the order they were added: Nowak, nowak, Nowak. If case decided
  // between them, the two equal spellings would stand side by side. The long name is kept whole in
  // PLI, all 32 letters, while TEST loses the final "ka". The last save has no waiting step after
  // it, because the form may or may not close.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowsePli}} + addPli("Nowak") + addPli("nowak") + addPli("Nowak") +
              addPli(longName) +
              std::vector<Step>{
                  {D::OnDisk, "PLI", 0, "", 0, {"Konstantynopolitańczykowianeczka", "Nowak", "nowak", "Nowak"}},
                  {D::Click, kPliList, kClose},
                  {D::Menu, "", kMenuBrowseTest},
              } +
              std::vector<Step>{{D::Click, kTestList, kInsert},
                                {D::Edit, kTestInsert, kName, longName},
                                {D::Edit, kTestInsert, kPhone, "1"},
                                {D::Click, kTestInsert, kSave}});
  // An entry that takes more than the field holds refuses the save once and shows the name
  // as the record would hold it (an entry that takes no more has shown it all along); the
  // save stores what the user sees.
  if (!program.windowsCaptioned(kTestInsert).empty()) {
    // The refused save must have written nothing, hence the empty table before the second click.
    program.run({{D::SeeText, kTestInsert, kName, "Konstantynopolitańczykowianecz"},
                 {D::OnDisk, "TEST", 0, "", 0, {}},
                 {D::Click, kTestInsert, kSave}});
  }
  // Both ways of handling the long entry must end in the same single record.
  program.run({{D::SeeNoWindow, kTestInsert}, {D::OnDisk, "TEST", 0, "", 0, {"Konstantynopolitańczykowianecz|1"}}});
}

inline void aListKeepsItsPlaceAndSizeInTheSettingsFile(ProgramHarness& program) {
  // The list is closed and opened again, so the size read below is the one the program restored,
  // not the one the step has just set.
  program.run({{D::Menu, "", kMenuBrowseTest},
               {D::Resize, kTestList, 230, "", 210},  // 210 x 230 dialog units
               {D::Click, kTestList, kClose},
               {D::SeeNoWindow, kTestList},
               {D::Menu, "", kMenuBrowseTest},
               {D::SeeWindow, kTestList}});
  tk::WindowState list;
  // Only one list is open now, so the caption picks the reopened one.
  ASSERT_TRUE(program.user.readWindow(program.window(kTestList), &list));
  EXPECT_EQ(list.box.width, 210);
  EXPECT_EQ(list.box.height, 230);
  // Read while Main still runs: the list's settings must be in the file once the list has been
  // closed, without waiting for the end of the program.
  const std::string ini = store::testing::readWhole(program.file("test.INI"));
  EXPECT_NE(ini.find("[Browsetest]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Width=210"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Maximize=No"), std::string::npos) << ini;
  // The frame keeps its own place when the program ends.
  program.run({{D::Click, kTestList, kClose}});
  // The frame's section is looked for only after Main has returned. TearDown then finds the
  // program ended and does not close it again.
  ASSERT_TRUE(program.finish());
  EXPECT_NE(store::testing::readWhole(program.file("test.INI")).find("[Main]"), std::string::npos);
}

inline void aReportOfAnEmptyFileSaysSoAndPrintsNothing(ProgramHarness& program) {
  // Item -13 is the report of the PLI file, which is empty because no step has added a record. The
  // message must come in place of the progress window and the preview, not in addition to them.
  program.run({
      {D::Menu, "", -13},
      {D::SeeMessage, "", 0, "Brak rekordów do przetwarzania"},
      {D::Answer, "", 0, "OK"},
      {D::SeeNoWindow, "Przetwarzanie"},
      {D::SeeNoWindow, "Podgląd wydruku"},
  });
  // Not a single page may have been sent to print.
  EXPECT_TRUE(program.watched.printed().empty());
}

inline void bothReportsGoThroughThePreviewIntoAPdfInPolishOrder(ProgramHarness& program) {
  // The same path that the harness wrote into test.INI as PlikPDF, so the program's message and
  // the print target can both be compared with it.
  const std::string pdf = program.file("wydruk.pdf");
  // Both sets of names are added out of order, so the order in the reports must come from the
  // keys.
  program.run(std::vector<Step>{{D::Menu, "", kMenuBrowseTest}} + addTest("Żaneta", "3") + addTest("Łukasz", "2") +
              addTest("Lucyna", "1") + std::vector<Step>{{D::Click, kTestList, kClose}, {D::Menu, "", kMenuBrowsePli}} +
              addPli("Źdźbło") + addPli("Zenon") + std::vector<Step>{{D::Click, kPliList, kClose}});
  struct Case {
    int menu;
    const char* title;
    // Each name starts with a quotation mark, because the page description puts texts in quotes.
    // The name is thus matched only where a printed text begins.
    std::vector<std::string> inOrder;
  } cases[] = {
      {-12, "Wydruk z pliku test wg klucza TEST:Keyname", {"\"Lucyna", "\"Łukasz", "\"Żaneta"}},
      {-13, "Wydruk z pliku pli wg klucza PLI:Keynazwy", {"\"Zenon", "\"Źdźbło"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // printed() still holds the first report's pages when the second one runs. Pages from this
    // index on belong to the current report, so the second cannot pass on the first one's text.
    const size_t before = program.watched.printed().size();
    program.run({
        {D::Menu, "", c.menu},
        {D::SeeWindow, "Podgląd wydruku"},
        {D::Click, "Podgląd wydruku", 11},  // "&Drukuj"
        {D::SeeMessage, "", 0, "Czy drukować Mój Panie ?"},
        {D::Answer, "", 0, "Tak"},
        {D::SeeMessage, "", 0, "Brak drukarki. Wydruk zapisano w pliku " + pdf},
        {D::Answer, "", 0, "OK"},
        {D::SeeNoWindow, "Podgląd wydruku"},
    });
    // Stops the session when no new page came, since the text checks below would have nothing to
    // read.
    ASSERT_GT(program.watched.printed().size(), before);
    EXPECT_EQ(program.watched.printedTo(), pdf);
    std::string text;
    const std::vector<tk::PageImage> pages = program.watched.printed();
    for (size_t i = before; i < pages.size(); ++i) text += tk::describePage(pages[i]);
    EXPECT_NE(text.find(c.title), std::string::npos) << text;
    // "pStrona <<<#p": the page number's leading zeros are blanks.
    EXPECT_NE(text.find("\"Strona    1\""), std::string::npos) << text;
    // Each search starts where the last name was found, so a name that is present but too early
    // counts as missing. A name not found leaves the position unchanged, and the names after it
    // are still checked.
    size_t at = 0;
    for (const std::string& name : c.inOrder) {
      const size_t found = text.find(name, at);
      EXPECT_NE(found, std::string::npos) << name << " after " << at << " in " << text;
      if (found != std::string::npos) at = found;
    }
  }
}

// The fixture of the sessions: `Screen` sets up a back end and holds its driver `user`;
// the program starts on it before each session and is closed after it. On a back end
// with a screen the frame's last picture is saved beside the test output.
template <class Screen>
class SessionOn : public ::testing::Test {
 protected:
  // If this fails, gtest skips the session itself but still calls TearDown.
  void SetUp() override { ASSERT_TRUE(program.start()); }
  void TearDown() override {
    // Sessions that end the program themselves have no frame left to picture or close.
    if (!program.mainReturned()) {
      // The picture takes the test's name, so one session's picture does not replace another's.
      const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
      (void)program.screenshot(std::string("test_program_") + test->name() + ".png");
      // When this fails, the harness's destructor still closes whatever is left open.
      EXPECT_TRUE(program.finish());
    }
    // The code is -1 until Main has returned, so a program that never ended fails here as well.
    EXPECT_EQ(program.exitCode(), 0);
  }
  // Must be declared before `program`, which keeps a reference to its driver. Members are
  // destroyed in reverse order, so the back end outlives the harness that uses it.
  Screen screen;
  ProgramHarness program{screen.user};
};

}  // namespace qv::testapp::e2e::sessions

// Every session above as a test of `Fixture` (a SessionOn<Screen>).
#define QV_PROGRAM_SESSION(Fixture, Name, function) \
  TEST_F(Fixture, Name) { ::qv::testapp::e2e::sessions::function(this->program); }
// The one list of sessions that the back ends share. A new session function needs a line here;
// without one it compiles but does not run as a test through this macro.
#define QV_TEST_PROGRAM_SESSIONS(Fixture) \
  QV_PROGRAM_SESSION(Fixture, FirstStartInAnEmptyDirectoryCreatesBothFilesQuietly, firstStartInAnEmptyDirectoryCreatesBothFilesQuietly) \
  QV_PROGRAM_SESSION(Fixture, AddsChangesAndDeletesTestRecordsShownInPolishOrder, addsChangesAndDeletesTestRecordsShownInPolishOrder) \
  QV_PROGRAM_SESSION(Fixture, DeletingFromThePliListAsksAndNeverOpensItsForm, deletingFromThePliListAsksAndNeverOpensItsForm) \
  QV_PROGRAM_SESSION(Fixture, InsertKeyOpensABlankFormAndCtrlApostropheBringsBackTheLastName, insertKeyOpensABlankFormAndCtrlApostropheBringsBackTheLastName) \
  QV_PROGRAM_SESSION(Fixture, ATypedLetterJumpsToTheFirstNameFromIt, aTypedLetterJumpsToTheFirstNameFromIt) \
  QV_PROGRAM_SESSION(Fixture, TheSameListStartedTwiceRunsTwiceOnItsOwnThreads, theSameListStartedTwiceRunsTwiceOnItsOwnThreads) \
  QV_PROGRAM_SESSION(Fixture, TheFrameStaysOpenWhileAFormIsOpen, theFrameStaysOpenWhileAFormIsOpen) \
  QV_PROGRAM_SESSION(Fixture, CtrlFNarrowsTheListWithAQueryShownInTheCaption, ctrlFNarrowsTheListWithAQueryShownInTheCaption) \
  QV_PROGRAM_SESSION(Fixture, AQueryIsSavedPickedAgainFromWidokAndCleared, aQueryIsSavedPickedAgainFromWidokAndCleared) \
  QV_PROGRAM_SESSION(Fixture, TheOtherMenuItemsAreTheToolkitsStandardActions, theOtherMenuItemsAreTheToolkitsStandardActions) \
  QV_PROGRAM_SESSION(Fixture, NamesDifferingInCaseAndEqualNamesAreAllKeptAndALongNameIsCut, namesDifferingInCaseAndEqualNamesAreAllKeptAndALongNameIsCut) \
  QV_PROGRAM_SESSION(Fixture, AListKeepsItsPlaceAndSizeInTheSettingsFile, aListKeepsItsPlaceAndSizeInTheSettingsFile) \
  QV_PROGRAM_SESSION(Fixture, AReportOfAnEmptyFileSaysSoAndPrintsNothing, aReportOfAnEmptyFileSaysSoAndPrintsNothing) \
  QV_PROGRAM_SESSION(Fixture, BothReportsGoThroughThePreviewIntoAPdfInPolishOrder, bothReportsGoThroughThePreviewIntoAPdfInPolishOrder)
