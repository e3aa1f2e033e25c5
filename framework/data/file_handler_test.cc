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

namespace qv::framework {
namespace {

using Op = store::DriverOperation;

// A handler whose reports are recorded instead of shown; each report answers `answer`.
class RecordingHandler : public FileHandler {
 public:
  int reportLastError() override {
    reported.push_back(threadState().LASTERROR);
    return answer;
  }
  int failWithText(uint16_t id, std::string_view text) override {
    reported.push_back(id);
    reportedText = std::string(text);
    return answer;
  }
  std::vector<int> reported;
  std::string reportedText;
  int answer = 7;  // a result no path makes up by itself
};

struct Rig {
  store::RecordingDriver driver{"HANDLED"};
  store::testing::TestFile t{"HF", "HANDLED"};
  ErrorReporter reporter;
  RecordingHandler handler;
  Rig() {
    store::registerDriver(&driver);
    reporter.initialize();
    handler.setUp(t.file, reporter);
    handler.declareKey(t.keys[0], "HF:ByName");
  }
  ~Rig() {
    handler.tearDown();
    store::dropDriverState(t.file);
    store::releaseThreadInstance(t.file);
    store::resetErrors();
    reporter.shutdown();
  }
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
};

struct HandlerCase {
  const char* name;
  std::function<void(Rig&)> setup;
  std::function<int(Rig&, bool noisy)> run;
  int quietStatus;
  int noisyStatus;          // 7 = the reporter's answer passed through
  std::vector<int> noisyReports;
  std::function<void(Rig&)> check;
};

void openNow(Rig& r) {
  r.handler.LAZYOPEN = false;
  ASSERT_EQ(r.handler.quietOpenFile(), kStatusOk);
  ASSERT_EQ(r.handler.ensureUsable(kUseOrdinary), kStatusOk);
  ASSERT_EQ(store::setFile(store::threadInstance(r.t.file)), 0);
}

const HandlerCase kCases[] = {
    {"lazy open twice and close twice never touch the file", [](Rig&) {},
     [](Rig& r, bool noisy) {
       (noisy ? r.handler.openFile() : r.handler.quietOpenFile());
       (noisy ? r.handler.openFile() : r.handler.quietOpenFile());
       r.handler.closeFile();
       return r.handler.closeFile();
     },
     0, 0, {}, [](Rig& r) { EXPECT_EQ(r.count(Op::Open), 0u); }},
    {"the first read opens a lazily opened file", [](Rig& r) { r.handler.quietOpenFile(); },
     [](Rig& r, bool noisy) {
       return noisy ? r.handler.fetchByKey(r.t.keys[0]) : r.handler.quietFetchByKey(r.t.keys[0]);
     },
     0, 0, {},
     [](Rig& r) {
       EXPECT_EQ(r.count(Op::Open), 1u);
       EXPECT_TRUE(r.handler.threadState().USED);
     }},
    {"reading a file never opened raises 39", [](Rig&) {},
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 3, 3, {39},
     [](Rig& r) { EXPECT_EQ(r.count(Op::Open), 0u); }},
    {"a missing file is created and opened in the same call",
     [](Rig& r) { r.driver.failNext(Op::Open, 2); },
     [](Rig& r, bool noisy) {
       r.handler.LAZYOPEN = false;
       return noisy ? r.handler.openFile() : r.handler.quietOpenFile();
     },
     0, 0, {},
     [](Rig& r) {
       EXPECT_EQ(r.count(Op::Create), 1u);
       EXPECT_EQ(r.count(Op::Open), 2u);
     }},
    {"a missing file without CREATE fails with 23", [](Rig& r) { r.driver.failNext(Op::Open, 2); },
     [](Rig& r, bool noisy) {
       r.handler.LAZYOPEN = false;
       r.handler.CREATE = false;
       return noisy ? r.handler.openFile() : r.handler.quietOpenFile();
     },
     5, 7, {23}, [](Rig& r) { EXPECT_EQ(r.handler.threadState().OPENED, 0); }},
    {"a refused open is retried after Recover=", [](Rig& r) { r.driver.failNext(Op::Open, 5); },
     [](Rig& r, bool noisy) {
       r.handler.LAZYOPEN = false;
       return noisy ? r.handler.openFile() : r.handler.quietOpenFile();
     },
     0, 0, {},
     [](Rig& r) {
       EXPECT_TRUE(r.sentRecover());
       EXPECT_EQ(r.handler.OPENMODE, 66);
     }},
    {"a key file to rebuild: quiet fails, noisy rebuilds after notice 27",
     [](Rig& r) { r.driver.failNext(Op::Open, 46); },
     [](Rig& r, bool noisy) {
       r.handler.LAZYOPEN = false;
       return noisy ? r.handler.openFile() : r.handler.quietOpenFile();
     },
     5, 0, {27}, nullptr},
    {"end of file sets atEnd", [](Rig& r) { openNow(r); r.driver.failNext(Op::Next, 33); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 5, 5, {},
     [](Rig& r) { EXPECT_TRUE(r.handler.atEnd()); }},
    {"a held record is reported with 28", [](Rig& r) { openNow(r); r.driver.failNext(Op::Previous, 43); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readPrevious() : r.handler.quietReadPrevious(); }, 5, 7,
     {28}, nullptr},
    {"another read error is 1", [](Rig& r) { openNow(r); r.driver.failNext(Op::Next, 37); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.readNext() : r.handler.quietReadNext(); }, 3, 7, {1},
     nullptr},
    {"a duplicate key names the key", [](Rig& r) {
       openNow(r);
       r.driver.failNext(Op::Add, 40);
       r.driver.setAnswer(Op::DuplicateKey, 1);
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.insertRecord() : r.handler.quietInsertRecord(); }, 5, 5,
     {13}, nullptr},
    {"another add error is 4", [](Rig& r) { openNow(r); r.driver.failNext(Op::Add, 37); },
     [](Rig& r, bool noisy) { return noisy ? r.handler.insertRecord() : r.handler.quietInsertRecord(); }, 5, 7,
     {4}, nullptr},
    {"a record changed elsewhere is 6 and is read again",
     [](Rig& r) {
       openNow(r);
       ASSERT_EQ(r.handler.quietReadNext(), 0);
       r.driver.setText(Op::PositionFile, "P1");
       r.driver.failNext(Op::Put, 89);
     },
     [](Rig& r, bool noisy) { return noisy ? r.handler.updateRecord() : r.handler.quietUpdateRecord(); }, 5, 5,
     {6},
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
     [](Rig& r, bool noisy) { return noisy ? r.handler.updateRecord() : r.handler.quietUpdateRecord(); }, 5, 7,
     {25}, nullptr},
};

TEST(FileHandlerTest, FailureCasesQuietAndNoisy) {
  for (const HandlerCase& c : kCases) {
    for (bool noisy : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (noisy ? " (noisy)" : " (quiet)"));
      Rig r;
      c.setup(r);
      r.driver.clearCalls();
      int status = c.run(r, noisy);
      EXPECT_EQ(status, noisy ? c.noisyStatus : c.quietStatus);
      if (noisy) {
        EXPECT_EQ(r.handler.reported, c.noisyReports);
      }
      if (noisy && !c.noisyReports.empty() && c.noisyReports[0] == 13) {
        EXPECT_EQ(r.handler.reportedText, "HF:ByName");
      }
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
  EXPECT_TRUE(r.handler.BUFFERS.empty());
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
    EXPECT_TRUE(r.handler.SAVED.empty());
    EXPECT_EQ(r.handler.threadState().OPENED, 1);
    r.handler.closeFile();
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
    std::memcpy(buffer + 20, &c.lastAge, 4);
    if (c.empty) r.driver.failNext(Op::Previous, 33);
    r.driver.clearCalls();
    ASSERT_EQ(r.handler.quietAssignAutoNumber(), 0);
    int32_t age = 0;
    std::memcpy(&age, buffer + 20, 4);
    EXPECT_EQ(age, c.want);
    EXPECT_EQ(r.count(Op::Add), 1u);
    EXPECT_TRUE(r.handler.threadState().AUTOINCDONE);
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
    EXPECT_EQ(r.handler.undoAutoNumber(), 0);
    EXPECT_EQ(r.count(Op::Delete), 1u);
    EXPECT_EQ(r.handler.keyOrderText(2, 0), "T:AGE");
    EXPECT_EQ(r.handler.keyOrderText(1, 0), "T:NAME");
  }
}

TEST(FileHandlerTest, RegistryFindsTheHandlerOfAFile) {
  Rig r;
  EXPECT_EQ(handlerOf(r.t.file), &r.handler);
  r.handler.tearDown();
  EXPECT_EQ(handlerOf(r.t.file), nullptr);
}

}  // namespace
}  // namespace qv::framework
