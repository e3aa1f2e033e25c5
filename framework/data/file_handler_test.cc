#include "framework/data/file_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/recording_driver.h"
#include "store/test_declarations.h"
#include "store/thread_files.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"
#include "runtime/values/value_factory.h"

namespace qv::framework {
namespace {

using Op = store::DriverOperation;
using tk::headless::HeadlessView;

// What the fatal severities return in these tests: the box is shown as usual, but the test
// program goes on, so the test sees that the program would have ended here.
constexpr int kProgramEnds = 99;

// Turns the fatal ending into a box and a return value, so a noisy run that yields 99 has gone
// through onFatal. Without a current catalogue entry the box gets an empty title.
class TestReporter : public ErrorReporter {
 public:
  int onFatal() override {
    const CatalogueEntry* e = currentEntry();
    tk::message(substitute(), e != nullptr ? e->TITLE : std::string_view(), tk::kIconExclamation, tk::kButtonOk,
                tk::kButtonOk);
    return kProgramEnds;
  }
};

// Built anew for one run, so handler and thread state do not carry over to the next. The name HF
// comes back in the expected message texts, and the description HF:ByName in the duplicate key
// one.
struct Rig {
  HeadlessView view;
  store::RecordingDriver driver{"HANDLED"};
  store::testing::TestFile t{"HF", "HANDLED"};
  TestReporter reporter;
  FileHandler handler;
  Rig() {
    store::registerDriver(&driver);
    reporter.initialize();
    handler.setUp(t.file, reporter);
    handler.declareKey(t.keys[0], "HF:ByName");
  }
  // The handler is torn down first, while its file and reporter are still set up. Resetting the
  // errors keeps a driver failure's code from reaching the next Rig on this thread.
  ~Rig() {
    handler.tearDown();
    store::dropDriverState(t.file);
    store::releaseThreadInstance(t.file);
    store::resetErrors();
    reporter.shutdown();
  }
  // Counts from the last clearCalls on, failed attempts included: an open that fails once and is
  // repeated gives 2.
  size_t count(Op op) {
    size_t n = 0;
    for (Op o : driver.operations()) n += o == op ? 1 : 0;
    return n;
  }
  bool sentRecover() {
    for (const auto& c : driver.calls()) {
      if (c.op == Op::Send && c.text == "Recover=10") return true;
    }
    return false;
  }
  // The first line of every message box shown so far.
  std::vector<std::string> shown() {
    std::vector<std::string> lines;
    // A box without lines still adds an empty string, so the size of the result is the number of
    // boxes, which the table test compares.
    for (const auto& m : view.messages()) lines.push_back(m.lines.empty() ? std::string() : m.lines[0]);
    return lines;
  }
};

// One row of the table, run twice. setup works before the recorded calls are cleared; run makes
// the call under test and returns its status. check may be null and serves both forms, so where
// they differ it goes by the boxes shown or the handler's state.
struct HandlerCase {
  const char* name;
  std::function<void(Rig&)> setup;
  std::function<int(Rig&, bool noisy)> run;
  int quietStatus;
  std::vector<std::string> quietShown;  // beginnings of the boxes' first lines
  std::vector<int> answers;             // the user's answers in the noisy form
  int noisyStatus;
  std::vector<std::string> noisyShown;
  std::function<void(Rig&)> check;
};

// Opens the file at once and sets record order, so that a failure queued afterwards meets the call
// under test and not the opening. A failed ASSERT leaves only this function; the caller goes on.
void openNow(Rig& r) {
  r.handler.LAZYOPEN = false;
  ASSERT_EQ(r.handler.quietOpenFile(), kStatusOk);
  ASSERT_EQ(r.handler.ensureUsable(kUseOrdinary), kStatusOk);
  ASSERT_EQ(store::setFile(store::threadInstance(r.t.file)), 0);
}

// Declares a second key numbered automatically: T:AGE.
const int32_t kByAge[1] = {2};
void numberByAge(Rig& r) {
  r.t.keys[1].componentCount = 1;
  r.t.keys[1].components = kByAge;
  r.t.keys[1].flags = 0;
  r.handler.declareKey(r.t.keys[1], "HF:ByAge", 1);
}

// With LAZYOPEN off the driver is asked during this call, so a queued open error shows in its
// status instead of at the first use.
int openIn(Rig& r, bool noisy) {
  r.handler.LAZYOPEN = false;
  return noisy ? r.handler.openFile() : r.handler.quietOpenFile();
}

constexpr const char* kAskAgain =
    "Próba automatycznej numeracji rekordu nie powiodła się.  Błąd: Unsupported File Driver Function (80). "
    "Spróbować ponownie?";

// Seven letters and four blanks fill the 11 characters the value reference covers; the twelfth
// byte is the terminator. The message is expected to name the file without the blanks.
char gFileNameVariable[12] = "zmienna    ";

const HandlerCase kCases[] = {
    {"lazy open twice and close twice never touch the file", [](Rig&) {},
     [](Rig& r, bool noisy) {
       EXPECT_EQ(noisy ? r.handler.openFile() : r.handler.quietOpenFile(), 0);
       EXPECT_EQ(noisy ? r.handler.openFile() : r.handler.quietOpenFile(), 0);
       EXPECT_EQ(r.handler.closeFile(), 0);
       return r.handler.closeFile();
     },
     0, {}, {}, 0, {}, [](Rig& r) { EXPECT_EQ(r.count(Op::Open), 0u); }},
    {"the first read opens a lazily opened file", [](Rig& r) { EXPECT_EQ(r.handler.quietOpenFile(), 0); },
     [](Rig& r, bool noisy) {
       return noisy ? r.handler.fetchByKey(r.t.keys[0]) : r.handler.quietFetchByKey(r.t.keys[0]);
     },
     0, {}, {}, 0, {},
     [](Rig& r) {
       EXPECT_EQ(r.count(Op::Open), 1u);
       EXPECT_TRUE(r.handler.threadState().USED);
     }},
    {"reading a file never opened ends the program with 39", [](Rig&) {},
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 3,
     {"Nastąpiła próba dostępu do pliku (HF) przed jego otwarciem"}, {}, 3,
     {"Nastąpiła próba dostępu do pliku (HF) przed jego otwarciem"},
     [](Rig& r) { EXPECT_EQ(r.count(Op::Open), 0u); }},
    {"the file name variable names the file",
     [](Rig& r) {
       static std::unique_ptr<ValueRef> variable =
           makeValueRef(reinterpret_cast<uint8_t*>(gFileNameVariable), TypeString, 11, 0);
       r.handler.FILENAME = variable.get();
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 3,
     {"Nastąpiła próba dostępu do pliku (zmienna) przed"}, {}, 3, {"Nastąpiła próba dostępu do pliku (zmienna) przed"},
     nullptr},
    {"a missing file is created and opened in the same call", [](Rig& r) { r.driver.failNext(Op::Open, 2); },
     openIn, 0, {}, {}, 0, {},
     [](Rig& r) {
       EXPECT_EQ(r.count(Op::Create), 1u);
       EXPECT_EQ(r.count(Op::Open), 2u);
       EXPECT_TRUE(r.handler.threadState().USED);
     }},
    {"a missing file that cannot be created is 10",
     [](Rig& r) {
       r.driver.failNext(Op::Open, 2);
       r.driver.failNext(Op::Create, 3);
     },
     openIn, 5, {}, {}, kProgramEnds, {"Błąd: (Path Not Found (3)) tworzenia pliku HF."},
     [](Rig& r) { EXPECT_EQ(r.handler.threadState().OPENED, 0); }},
    {"a missing file without CREATE is 23",
     [](Rig& r) {
       r.driver.failNext(Op::Open, 2);
       r.handler.CREATE = false;
     },
     openIn, 5, {}, {}, kProgramEnds, {"Plik (HF) nie może zostać otwarty.  Błąd: File Not Found (2)."},
     [](Rig& r) {
       EXPECT_EQ(r.handler.threadState().OPENED, 0);
       EXPECT_EQ(r.count(Op::Create), 0u);
     }},
    {"another open error is 23", [](Rig& r) { r.driver.failNext(Op::Open, 36); }, openIn, 5, {}, {}, kProgramEnds,
     {"Plik (HF) nie może zostać otwarty.  Błąd: Invalid Data File (36)."}, nullptr},
    {"a refused open is retried after Recover=", [](Rig& r) { r.driver.failNext(Op::Open, 5); }, openIn, 0, {}, {},
     0, {},
     [](Rig& r) {
       EXPECT_TRUE(r.sentRecover());
       EXPECT_EQ(r.handler.OPENMODE, 66);
     }},
    {"an open refused twice goes read only after notice 2",
     [](Rig& r) {
       r.driver.failNext(Op::Open, 5);
       r.driver.failAfter(Op::Open, 5);  // refused again after Recover=
     },
     openIn, 0, {"Brak możliwość zapisywania do pliku HF, próba otwarcia w trybie tylko-do-odczytu."}, {}, 0,
     {"Brak możliwość zapisywania do pliku HF, próba otwarcia w trybie tylko-do-odczytu."},
     [](Rig& r) {
       EXPECT_EQ(r.handler.OPENMODE, 64);
       EXPECT_EQ(r.count(Op::Open), 3u);
       EXPECT_TRUE(r.handler.threadState().USED);
     }},
    {"a read-only open refused twice is 23",
     [](Rig& r) {
       r.handler.OPENMODE = 64;
       r.driver.failNext(Op::Open, 5);
       r.driver.failAfter(Op::Open, 5);
     },
     openIn, 5, {}, {}, kProgramEnds, {"Plik (HF) nie może zostać otwarty.  Błąd: Access Denied (5)."},
     [](Rig& r) { EXPECT_EQ(r.count(Op::Open), 2u); }},
    {"a key file to rebuild: quiet fails, noisy rebuilds after notice 27",
     [](Rig& r) { r.driver.failNext(Op::Open, 46); }, openIn, 5, {}, {}, 0,
     {"HF - indeks pliku jest nieprawidłowy. Musi zostać wygenerowany na nowo."},
     [](Rig& r) { EXPECT_EQ(r.count(Op::BuildFile), r.handler.threadState().USED ? 1u : 0u); }},
    {"a rebuild that fails ends the program with 26",
     [](Rig& r) {
       r.driver.failNext(Op::Open, 46);
       r.driver.failNext(Op::BuildFile, 63);
     },
     openIn, 5, {}, {}, kProgramEnds,
     {"HF - indeks pliku jest nieprawidłowy. Musi zostać wygenerowany na nowo.",
      "Błąd: (Exclusive Access Required (63)) podczas naprawy indeksu pliku HF."},
     nullptr},
    {"end of file sets atEnd", [](Rig& r) { openNow(r); r.driver.failNext(Op::Next, 33); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 5, {}, {}, 5, {},
     [](Rig& r) { EXPECT_TRUE(r.handler.atEnd()); }},
    {"a held record is 28", [](Rig& r) { openNow(r); r.driver.failNext(Op::Previous, 43); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readPrevious() : r.handler.quietReadPrevious(); }, 5, {},
     {}, 5, {"Nastąpiła próba odczytu rekordu zablokowanego przez inną stację roboczą"},
     [](Rig& r) { EXPECT_FALSE(r.handler.atEnd()); }},
    {"another read error is 1", [](Rig& r) { openNow(r); r.driver.failNext(Op::Next, 37); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 3, {}, {}, 5,
     {"Błąd: (File Not Open (37)) podczas próby dostępu do rekordu w pliku HF file."}, nullptr},
    {"a duplicate key names the key",
     [](Rig& r) {
       openNow(r);
       r.driver.failNext(Op::Add, 40);
       r.driver.setAnswer(Op::DuplicateKey, 1);
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.insertRecord() : r.handler.quietInsertRecord(); }, 5, {},
     {}, 5, {"Dopisanie rekordu powoduje duplikowanie wartości indeksu:  HF:ByName"},
     [](Rig& r) { EXPECT_EQ(r.count(Op::GetFilePtr), r.view.messages().empty() ? 0u : 1u); }},
    {"another add error is 4", [](Rig& r) { openNow(r); r.driver.failNext(Op::Add, 37); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.insertRecord() : r.handler.quietInsertRecord(); }, 5, {},
     {}, 5, {"Wystąpił błąd podczas tworzenia rekordu. Błąd: File Not Open (37)."}, nullptr},
    {"a record changed elsewhere is 6 and is read again",
     [](Rig& r) {
       openNow(r);
       ASSERT_EQ(r.handler.quietReadNext(), 0);
       r.driver.setText(Op::PositionFile, "P1");
       r.driver.failNext(Op::Put, 89);
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.updateRecord() : r.handler.quietUpdateRecord(); }, 5, {},
     {}, 5, {"Ten rekord został zaktualizowany na innej stacji. "},
     [](Rig& r) {
       EXPECT_EQ(r.count(Op::Watch), 1u);
       EXPECT_EQ(r.count(Op::RegetFile), 1u);
     }},
    {"another put error is 25",
     [](Rig& r) {
       openNow(r);
       ASSERT_EQ(r.handler.quietReadNext(), 0);
       r.driver.failNext(Op::Put, 37);
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.updateRecord() : r.handler.quietUpdateRecord(); }, 5, {},
     {}, 5, {"Wystąpił błąd (File Not Open (37)) podczas próby aktualizacji rekordu w pliku HF."}, nullptr},
    {"a numbering read error is 1",
     [](Rig& r) {
       numberByAge(r);
       openNow(r);
       r.driver.failNext(Op::Previous, 37);
     },
     [](Rig& r, bool noisy) {
       return noisy ? r.handler.assignAutoNumber() : r.handler.quietAssignAutoNumber();
     },
     5, {}, {}, 5, {"Błąd: (File Not Open (37)) podczas próby dostępu do rekordu w pliku HF file."},
     [](Rig& r) { EXPECT_EQ(r.count(Op::Add), 0u); }},
    {"the third numbering failure asks 32; No gives up",
     [](Rig& r) {
       numberByAge(r);
       openNow(r);
       r.driver.setUnimplemented(Op::Add);  // every add fails
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.assignAutoNumber() : r.handler.quietAssignAutoNumber(); },
     5, {}, {tk::kButtonNo}, 5, {kAskAgain},
     [](Rig& r) {
       EXPECT_EQ(r.count(Op::Add), 0u);  // refused before the driver
       EXPECT_EQ(r.count(Op::Previous), r.view.messages().empty() ? 3u : 3u * r.view.messages().size());
       EXPECT_FALSE(r.handler.threadState().AUTOINCDONE);
     }},
    {"Yes to 32 tries three more times",
     [](Rig& r) {
       numberByAge(r);
       openNow(r);
       r.driver.setUnimplemented(Op::Add);
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.assignAutoNumber() : r.handler.quietAssignAutoNumber(); },
     5, {}, {tk::kButtonYes, tk::kButtonNo}, 5, {kAskAgain, kAskAgain}, nullptr},
};

TEST(FileHandlerTest, FailureCasesQuietAndNoisy) {
  for (const HandlerCase& c : kCases) {
    for (bool noisy : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (noisy ? " (noisy)" : " (quiet)"));
      // A new Rig for each form, since a run uses up queued failures and changes the handler's
      // state.
      Rig r;
      c.setup(r);
      if (noisy) r.view.answerMessages(c.answers);
      // Drops what setup caused, so check counts only the run. The failures queued in setup have
      // to survive this.
      r.driver.clearCalls();
      EXPECT_EQ(c.run(r, noisy), noisy ? c.noisyStatus : c.quietStatus);
      const std::vector<std::string>& want = noisy ? c.noisyShown : c.quietShown;
      std::vector<std::string> shown = r.shown();
      // ASSERT because the loop below indexes shown by the size of want. A mismatch ends the whole
      // test, so later rows are not run.
      ASSERT_EQ(shown.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(shown[i].substr(0, want[i].size()), want[i]);
      if (c.check) c.check(r);
    }
  }
}

TEST(FileHandlerTest, KeptBuffers) {
  Rig r;
  openNow(r);
  uint8_t* buffer = store::threadRecordBuffer(r.t.file);
  std::memcpy(buffer, "Kowalski", 8);
  int32_t id = r.handler.keepBuffer();
  EXPECT_TRUE(r.handler.bufferUnchanged(id));
  buffer[0] = 'N';
  EXPECT_FALSE(r.handler.bufferUnchanged(id));
  int32_t second = r.handler.keepBuffer();
  EXPECT_EQ(second, id + 1);
  r.handler.putBackBuffer(second, false);  // discards the copy, leaves the buffer
  EXPECT_EQ(second, 0);
  EXPECT_EQ(buffer[0], 'N');
  r.handler.putBackBuffer(id, true);
  EXPECT_EQ(std::memcmp(buffer, "Kowalski", 8), 0);
  EXPECT_EQ(buffer[r.t.file.recordLength - 1], ' ');
  EXPECT_EQ(r.handler.savedBufferCount(), 0u);
}

// An inner procedure on the same thread uses the file: the outer procedure's record and
// position are kept at the inner one's first use and given back when it closes the file.
TEST(FileHandlerTest, NestedProcedureGivesBackTheOuterRecord) {
  struct Case {
    int innerMode;
    bool givenBack;
  } cases[] = {{kUseOrdinary, true}, {kUseMainFile, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.innerMode);
    Rig r;
    r.driver.setText(Op::PositionFile, "P7");
    r.reporter.enterProcedure("Outer");
    openNow(r);
    ASSERT_EQ(r.handler.quietReadNext(), 0);
    uint8_t* buffer = store::threadRecordBuffer(r.t.file);
    std::memcpy(buffer, "Outer", 5);

    r.reporter.enterProcedure("Inner");
    ASSERT_EQ(r.handler.quietOpenFile(), 0);
    ASSERT_EQ(r.handler.ensureUsable(c.innerMode), 0);
    std::vector<FileUseEntry> uses = fileUsesOfThisThread();
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[1].PROC, "Inner");
    EXPECT_EQ(uses[1].SCOPELEVEL, 2);
    EXPECT_EQ(uses[1].HOLD != 0, c.givenBack);
    std::memcpy(buffer, "Inner", 5);
    r.driver.clearCalls();
    ASSERT_EQ(r.handler.closeFile(), 0);
    r.reporter.leaveProcedure();

    EXPECT_EQ(std::memcmp(buffer, c.givenBack ? "Outer" : "Inner", 5), 0);
    EXPECT_EQ(r.count(Op::ResetFile), c.givenBack ? 1u : 0u);
    EXPECT_EQ(fileUsesOfThisThread().size(), 1u);
    EXPECT_EQ(r.handler.savedStateCount(), 0u);
    EXPECT_EQ(r.handler.threadState().OPENED, 1);
    EXPECT_EQ(r.handler.closeFile(), 0);
    r.reporter.leaveProcedure();
    EXPECT_TRUE(fileUsesOfThisThread().empty());
  }
}

// Automatic numbering on a key over AGE: 1 on an empty file, else the last value plus 1;
// the record is added once and then written in place.
TEST(FileHandlerTest, AutomaticNumbering) {
  struct Case {
    const char* name;
    bool empty;
    int32_t lastAge;
    int32_t want;
  } cases[] = {{"empty file", true, 0, 1}, {"after 41", false, 41, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    const int32_t byAge[1] = {2};
    r.t.keys[1].componentCount = 1;
    r.t.keys[1].components = byAge;
    r.t.keys[1].flags = 0;
    r.handler.declareKey(r.t.keys[1], "HF:ByAge", 1);
    openNow(r);
    uint8_t* buffer = store::threadRecordBuffer(r.t.file);
    // AGE lies at offset 20 of the record. The value put there serves as that of the last record
    // read, so 41 must lead to 42.
    std::memcpy(buffer + 20, &c.lastAge, 4);
    // End of file on the backwards read means there is no last record, so numbering starts at 1.
    if (c.empty) r.driver.failNext(Op::Previous, 33);
    r.driver.clearCalls();
    ASSERT_EQ(r.handler.quietAssignAutoNumber(), 0);
    int32_t age = 0;
    std::memcpy(&age, buffer + 20, 4);
    EXPECT_EQ(age, c.want);
    EXPECT_EQ(r.count(Op::Add), 1u);
    EXPECT_TRUE(r.handler.threadState().AUTOINCDONE);
    // The insert finds the record already added: Put goes to 1, Add stays at 1, and AUTOINCDONE is
    // cleared for the next record.
    EXPECT_EQ(r.handler.quietInsertRecord(), 0);
    EXPECT_EQ(r.count(Op::Add), 1u);
    EXPECT_EQ(r.count(Op::Put), 1u);
    EXPECT_FALSE(r.handler.threadState().AUTOINCDONE);
    // A new record primed again is numbered again; giving it up deletes it.
    std::memcpy(buffer, "Nowak", 5);
    ASSERT_EQ(r.handler.primeNewRecord(false), 0);
    EXPECT_EQ(r.count(Op::Clear), 1u);
    EXPECT_EQ(r.count(Op::Add), 2u);
    EXPECT_EQ(r.handler.undoAutoNumber(), 0);
    EXPECT_EQ(r.count(Op::Delete), 1u);
    EXPECT_FALSE(r.handler.threadState().AUTOINCDONE);
    // With AUTOINCDONE cleared there is nothing to give up: the call succeeds and Delete stays at
    // 1.
    EXPECT_EQ(r.handler.undoAutoNumber(), 0);
    EXPECT_EQ(r.count(Op::Delete), 1u);
    EXPECT_EQ(r.handler.selectKey(r.t.keys[1]), 2);
    // A key can be named by its declaration, as above, or by the thread's own instance; both give
    // its number, counted from 1.
    EXPECT_EQ(r.handler.selectKey(store::threadInstance(r.t.file).keys[0]), 1);
    EXPECT_EQ(r.handler.keyOrderText(2, 0), "T:AGE");
    EXPECT_EQ(r.handler.keyOrderText(1, 0), "T:NAME");
  }
}

TEST(FileHandlerTest, RegistryFindsTheHandlerOfAFile) {
  Rig r;
  EXPECT_EQ(handlerOf(r.t.file), &r.handler);
  // The Rig's destructor calls tearDown again, so a repeated call has to be accepted.
  r.handler.tearDown();
  EXPECT_EQ(handlerOf(r.t.file), nullptr);
}

}  // namespace
}  // namespace qv::framework
