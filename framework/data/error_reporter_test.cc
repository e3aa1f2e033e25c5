/*
 * Drives an ErrorReporter through loading, selecting, filling and showing messages, while a
 * headless view supplies the answers to message boxes and records what was shown. The fixture
 * replaces the file layer's error reader with one that returns its own fileError, so a test sets
 * that member and then captures or reports. Extra catalogue rows are encoded into strings that the
 * fixture owns, because the reporter's entries point into them. One test at the end works without
 * the fixture and reads the store's real error state.
 */
#include "framework/data/error_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/error_state.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using tk::headless::HeadlessView;

class ErrorReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reader copies fileError at each call, so a test can change the member between two
    // captures. It refers to this fixture, which is why TearDown has to take it out again.
    setFileLayerErrorReader([this] { return fileError; });
    reporter.initialize();
  }
  void TearDown() override {
    reporter.shutdown();
    // A null reader brings back the default one, which reads the calling thread's own error state.
    setFileLayerErrorReader(nullptr);
  }
  // Adds entries to the reporter from a table this fixture keeps alive.
  void load(std::vector<CatalogueRow> rows) {
    // The encoded text is stored first and loaded from its stored place, since a view into a
    // temporary string would dangle.
    tables.push_back(encodeCatalogue(rows));
    ASSERT_TRUE(reporter.loadCatalogue(tables.back()));
  }
  // The ASSERT macros need a void function, so a missing id is noted with EXPECT and the
  // substitution still runs.
  std::string filled(uint16_t id) {
    EXPECT_TRUE(reporter.selectMessage(id));
    return reporter.substitute();
  }

  // Declared before the reporter, so the view exists when the reporter starts and is destroyed
  // after it.
  HeadlessView view;
  FileLayerError fileError;
  ErrorReporter reporter;
  std::vector<std::string> tables;
};

TEST_F(ErrorReporterTest, BuiltInCatalogueIsStoredInWindows1250InTheGivenOrder) {
  ASSERT_EQ(reporter.ERRORS.size(), 40u);
  EXPECT_EQ(reporter.ERRORS[0].ID, 27);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the "d"
  // of "dny" would become part of the escape.
  EXPECT_EQ(reporter.ERRORS[0].TITLE, "B\xB3\xEA" "dny indeks");
  EXPECT_EQ(reporter.ERRORS.back().ID, 41);
  ASSERT_TRUE(reporter.selectMessage(6));
  EXPECT_EQ(reporter.substitute(), "Ten rekord zosta\xB3 zaktualizowany na innej stacji. ");
  ASSERT_TRUE(reporter.selectMessage(39));
  EXPECT_EQ(reporter.ERRORS[38].FATALITY, SeverityDefect);
  EXPECT_FALSE(reporter.selectMessage(29));
}

TEST_F(ErrorReporterTest, FillsEveryPlaceholder) {
  // The names share prefixes, so the longest has to win: if %File were replaced first,
  // %FileErrorCode would turn into "TEST.QVNErrorCode" instead of "57".
  load({
      {900, 5, "t", "%FileErrorCode|%FileError|%File|%ErrorCode|%ErrorText|%Error|%Message|%Field|%Procedure"},
      {901, 5, "t", "%fileerrorcode|%FILEERROR|%file|%errorcode|%errortext|%error|%message|%FIELD|%procedure"},
      {902, 5, "t", "bez zmiennych"},
      {903, 5, "t", "%File i %File"},
      {904, 5, "t", "%ErrorText"},
      {905, 5, "t", "%Previous"},
  });
  // The trailing spaces here, on the procedure name and on the error texts are deliberate: the
  // expected results have none.
  reporter.setFileName("TEST.QVN   ");
  reporter.setFieldName("TEST:NAME");
  reporter.MESSAGETEXT = "komunikat";
  reporter.enterProcedure("Browsetest  ");
  struct Case {
    const char* name;
    int code;
    uint16_t id;
    std::string want;
  } cases[] = {
      {"every placeholder", 2, 900,
       "57|Driver text|TEST.QVN|2|File not found (2)|File not found|komunikat|TEST:NAME|Browsetest"},
      {"lower and upper case", 2, 901,
       "57|Driver text|TEST.QVN|2|File not found (2)|File not found|komunikat|TEST:NAME|Browsetest"},
      {"no placeholder", 2, 902, "bez zmiennych"},
      {"every occurrence", 2, 903, "TEST.QVN i TEST.QVN"},
      {"error 90 takes the driver's text and code", 90, 904, "Driver text (57)"},
      {"error 2 takes the general text and number", 2, 904, "File not found (2)"},
      {"no earlier entry with the id", 2, 905, ""},
  };
  for (const Case& c : cases) {
    fileError = {c.code, "File not found   ", "57 ", "Driver text"};
    reporter.captureErrorState();
    EXPECT_EQ(filled(c.id), c.want) << c.name;
  }
}

TEST_F(ErrorReporterTest, AValueHoldingItsPlaceholderIsInsertedOnce) {
  load({{900, 5, "t", "<%File> <%FILE>"}});
  reporter.setFileName("a%Fileb");
  // The inserted value contains %File itself. Scanning it again would expand it over and over, so
  // each placeholder must be filled exactly once.
  EXPECT_EQ(filled(900), "<a%Fileb> <a%Fileb>");
}

TEST_F(ErrorReporterTest, TextsAreCutToTheirWidths) {
  load({{900, 5, "t", "%File%File%File%File%File%File%File%File%File%File"}});
  reporter.setFileName(std::string(300, 'x'));
  EXPECT_EQ(reporter.FILENAME.size(), 254u);
  // Ten copies of the 254-character name would make 2540 characters; the result stops at the
  // working width of 1999.
  EXPECT_EQ(filled(900).size(), 1999u);
}

TEST_F(ErrorReporterTest, ProcedureNamesArePerThread) {
  load({{900, 5, "t", "[%Procedure]"}});
  EXPECT_EQ(filled(900), "[]");
  reporter.leaveProcedure();  // nothing to leave: no change
  reporter.enterProcedure("Main");
  reporter.enterProcedure("Browsetest");
  std::string otherBefore, otherAfter;
  int n = tk::startThread(
      [&] {
        otherBefore = filled(900);
        reporter.enterProcedure("PrintTEST:Keyname");
        otherAfter = filled(900);
        reporter.leaveProcedure();
      },
      50000);
  ASSERT_NE(n, 0);
  // The other thread writes the two strings, so they may be read only after the join.
  tk::joinThreads();
  EXPECT_EQ(otherBefore, "[]");
  EXPECT_EQ(otherAfter, "[PrintTEST:Keyname]");
  // The other thread entered and left a procedure of its own, and this thread's innermost name is
  // still the one it entered last.
  EXPECT_EQ(filled(900), "[Browsetest]");
  reporter.leaveProcedure();
  EXPECT_EQ(filled(900), "[Main]");
  reporter.leaveProcedure();
  EXPECT_EQ(filled(900), "[]");
}

// A PLI form's thread fails while a TEST list's thread has touched its own file since:
// the form's message names "pli", not the file of the other thread's last operation.
TEST_F(ErrorReporterTest, FileNamesArePerThread) {
  load({{90, 5, "t", "%ErrorText (%File)"}});
  fileError.code = 90;
  fileError.driverCode = "1477";
  fileError.driverText = "Possible data corruption in file";
  // The saved error belongs to the reporter, not to a thread: this one capture supplies the error
  // text of both messages below.
  reporter.captureErrorState();
  reporter.setFileName("pli");
  std::string other;
  int n = tk::startThread(
      [&] {
        reporter.setFileName("test");
        other = filled(90);
      },
      50000);
  ASSERT_NE(n, 0);
  tk::joinThreads();
  EXPECT_EQ(other, "Possible data corruption in file (1477) (test)");
  // FILENAME holds "test" by now, because the other thread set it last, yet this thread still gets
  // the name it set itself.
  EXPECT_EQ(filled(90), "Possible data corruption in file (1477) (pli)");
}

// A thread that never named a file sees the last name set; a new reporter forgets the
// names set for an earlier one.
TEST_F(ErrorReporterTest, AThreadWithoutAFileNameSeesTheLastOne) {
  load({{900, 5, "t", "[%File]"}});
  reporter.setFileName("pli");
  std::string other;
  int n = tk::startThread([&] { other = filled(900); }, 50000);
  ASSERT_NE(n, 0);
  tk::joinThreads();
  EXPECT_EQ(other, "[pli]");
  reporter.shutdown();
  reporter.initialize();
  load({{900, 5, "t", "[%File]"}});
  // Assigned directly, because setFileName would also give this thread a name of its own and the
  // fallback would go untested.
  reporter.FILENAME = "test";
  EXPECT_EQ(filled(900), "[test]");
}

TEST_F(ErrorReporterTest, LaterEntriesReplaceEarlierOnesAndPreviousBringsTheirRawText) {
  // Id 27 is in the built-in catalogue too. The later row wins, and the earlier text comes in with
  // its own %File unfilled while the new row's %File becomes "PLI".
  load({{27, 5, "Nowy", "Uwaga: %Previous (%File)"}});
  reporter.setFileName("PLI");
  ASSERT_TRUE(reporter.selectMessage(27));
  EXPECT_EQ(reporter.substitute(),
            "Uwaga: %File - indeks pliku jest nieprawid\xB3owy. Musi zosta\xE6 wygenerowany na nowo. (PLI)");
  // "%Previous" in another case is not the placeholder.
  load({{27, 5, "Nowy", "%previous"}});
  EXPECT_EQ(filled(27), "%previous");
}

TEST_F(ErrorReporterTest, SeverityDecidesBoxAndResult) {
  load({{900, 0, "ok", "a"}, {901, 1, "pytanie", "b"}, {904, 4, "anulowano", "c"}, {905, 5, "uwaga", "d %Message"}});
  struct Case {
    uint16_t id;
    std::vector<int> answers;
    int result;
    int boxes;
    int icon;
    int buttons;
  } cases[] = {
      {900, {}, 0, 0, 0, 0},
      {901, {tk::kButtonYes}, 0, 1, tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo},
      {901, {tk::kButtonNo}, 4, 1, tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo},
      {901, {0}, 4, 1, tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo},  // closed
      {904, {tk::kButtonNo}, 4, 1, tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo},
      {905, {tk::kButtonOk}, 5, 1, tk::kIconExclamation, tk::kButtonOk},
      {905, {0}, 5, 1, tk::kIconExclamation, tk::kButtonOk},
  };
  // The view's list of messages keeps growing, so the boxes of one report are the difference from
  // the count before it.
  size_t before = 0;
  for (const Case& c : cases) {
    view.answerMessages(c.answers);
    EXPECT_EQ(reporter.reportWithText(c.id, "tekst"), c.result) << c.id;
    auto shown = view.messages();
    ASSERT_EQ(shown.size() - before, static_cast<size_t>(c.boxes)) << c.id;
    if (c.boxes) {
      EXPECT_EQ(shown.back().icon, c.icon);
      EXPECT_EQ(shown.back().buttons, c.buttons);
    }
    before = shown.size();
  }
  // The last case was 905, whose %Message takes the text given to reportWithText.
  EXPECT_EQ(view.messages().back().lines[0], "d tekst");
  EXPECT_EQ(view.messages().back().caption, "uwaga");
}

TEST_F(ErrorReporterTest, AskUsesTheCallersButtonsWithoutCapturing) {
  fileError = {5, "Access denied", "", ""};
  reporter.captureErrorState();
  // Set but never captured: if ask captured the error, the saved code would become 33 instead of
  // staying 5.
  fileError = {33, "Other", "", ""};
  view.answerMessages({tk::kButtonCancel});
  EXPECT_EQ(reporter.ask(35, 70, tk::kButtonCancel), tk::kButtonCancel);
  EXPECT_EQ(reporter.SAVEERRORCODE, 5);
  auto m = view.messages().back();
  EXPECT_EQ(m.buttons, 70);
  EXPECT_EQ(m.defaultButton, tk::kButtonCancel);
  EXPECT_EQ(m.caption, "Zapisz rekord");
  EXPECT_EQ(m.icon, tk::kIconQuestion);
}

TEST_F(ErrorReporterTest, TruncatedTableKeepsTheEntriesBeforeTheDamage) {
  std::string table = encodeCatalogue({{900, 5, "a", "one"}, {901, 5, "b", "two"}});
  size_t before = reporter.ERRORS.size();
  // Two missing bytes damage only the second row, so the first is still added and the count grows
  // by one.
  std::string cutTable = table.substr(0, table.size() - 2);
  EXPECT_FALSE(reporter.loadCatalogue(cutTable));
  EXPECT_EQ(reporter.ERRORS.size(), before + 1);
  EXPECT_FALSE(reporter.loadCatalogue(std::string_view("\x01", 1)));
}

TEST_F(ErrorReporterTest, FatalMessagesEndTheProcessWithAFailureCode) {
  // In this style the child process runs the test binary again from the start, which suits a test
  // binary that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 9 stands for a severity without a case of its own; it must end the process as well.
  for (int severity : {2, 3, 9}) {
    EXPECT_EXIT(
        {
          load({{900, static_cast<uint8_t>(severity), "Koniec", "x"}});
          tk::setHaltHook([&](int code) {
            // This runs in the child process, and only the exit code reaches the parent. The check
            // of both boxes is therefore folded into it: 99 means that a box was wrong.
            auto m = view.messages();
            bool ok = m.size() == 2 && m[0].lines[0] == "x Wciśnij OK, by zakończyć działanie aplikacji" &&
                      m[1].caption == "Halt" && m[1].lines[0] == "Koniec";
            std::_Exit(ok ? code : 99);
          });
          reporter.report(900);
        },
        ::testing::ExitedWithCode(kFatalExitCode), "")
        << severity;
  }
}

}  // namespace
}  // namespace qv::framework

namespace qv::framework {
namespace {

TEST(ErrorReporterFileLayer, CapturesTheCallingThreadsFileLayerError) {
  HeadlessView view;
  setFileLayerErrorReader(nullptr);
  store::postError(store::ErrFileNotFound);
  store::postDriverError("57   ", "Driver says no   ");
  ErrorReporter reporter;
  reporter.initialize();
  reporter.captureErrorState();
  EXPECT_EQ(reporter.SAVEERRORCODE, 2);
  EXPECT_EQ(reporter.SAVEERROR, store::describeError(2));
  EXPECT_EQ(reporter.SAVEFILEERRORCODE, "57");
  EXPECT_EQ(reporter.SAVEFILEERROR, "Driver says no");
  // The error state belongs to the thread, so without this a later test on the same thread would
  // start with the posted error.
  store::resetErrors();
  reporter.shutdown();
}

}  // namespace
}  // namespace qv::framework
