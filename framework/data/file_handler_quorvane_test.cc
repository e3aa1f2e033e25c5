// The file handler over real data files: numbering per prefix, the numbering retry, a record
// changed by another process, memos and blobs in kept buffers, an aliased declaration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/file_handler.h"
#include "store/declarations.h"
#include "store/declared_table_test_util.h"
#include "store/error_state.h"
#include "store/field_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/quorvane/driver_test_process.h"
#include "store/quorvane/sharing_locks.h"
#include "store/transactions.h"
#include "store/scratch_dir_test_util.h"
#include "store/thread_files.h"
#include "toolkit/headless/headless_view.h"
#include "platform/runtime_lock.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using quorvane::driver_testing::ChildProcess;
using store::testing::ScratchDir;
using tk::headless::HeadlessView;

// NAME (unique key), GROUPNO and NUMBER (unique primary key, NUMBER numbered within its
// GROUPNO), a memo NOTES and a blob PICTURE.
struct NumberedTable : store::testing::DeclaredTable {
  explicit NumberedTable(const std::string& name, uint8_t attributes = store::AttributeCreate)
      : DeclaredTable(name, (quorvane::registerQuorvaneDriver(), store::testing::TableLayout{
          .label = "Q",
          .fields = {{.label = "Q:RECORD", .typeCode = store::TypeGroup, .size = 28, .level = 0, .groupFieldCount = 3},
                     {.label = "Q:NAME", .typeCode = store::TypeString, .offset = 0, .size = 20, .picture = "@s20",
                      .level = 1},
                     {.label = "Q:GROUPNO", .typeCode = store::TypeLong, .offset = 20, .size = 4, .level = 1},
                     {.label = "Q:NUMBER", .typeCode = store::TypeLong, .offset = 24, .size = 4, .level = 1}},
          .keys = {{"Q:KEYNAME", 0, {1}}, {"Q:KEYNUMBER", store::KeyPrimary, {2, 3}}},
          .memos = {store::MemoDeclaration{.label = store::declaredText("Q:NOTES"), .size = 40},
                    store::MemoDeclaration{.label = store::declaredText("Q:PICTURE"),
                                           .flags = store::MemoBlob | store::MemoBinary}},
          .attributes = attributes})) {}
  void set(const std::string& name, int32_t group, int32_t number = 0) {
    std::memset(buffer, ' ', 20);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(buffer + 20, &group, 4);
    std::memcpy(buffer + 24, &number, 4);
  }
  std::string name() const {
    std::string s(reinterpret_cast<const char*>(buffer), 20);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int32_t number() const {
    int32_t v;
    std::memcpy(&v, buffer + 24, 4);
    return v;
  }
  int32_t add(const std::string& name, int32_t group, int32_t number) {
    set(name, group, number);
    return store::addRecord(file);
  }
  int64_t records() {
    int64_t n = -1;
    store::leaveInErrorState(store::recordsOf(file, n));
    return n;
  }
  std::string notes() const { return std::string(memos[0].buffer, 40); }
  void setNotes(const std::string& text) {
    std::memset(memos[0].buffer, ' ', 40);
    std::memcpy(memos[0].buffer, text.data(), std::min<size_t>(text.size(), 40));
  }
  std::string picture() {
    store::OperationArgs size;
    size.index = 1;
    if (store::runOperation(store::DriverOperation::BlobSize, file, size) != 0) return "?";
    store::OperationArgs yield;
    yield.index = 1;
    yield.first = 0;
    yield.last = size.answer - 1;
    if (size.answer > 0 && store::runOperation(store::DriverOperation::BlobYield, file, yield) != 0) return "?";
    return yield.resultText;
  }
  void setPicture(const std::string& bytes) {
    store::OperationArgs take;
    take.index = 1;
    take.first = 0;
    take.last = static_cast<int64_t>(bytes.size()) - 1;
    take.text = bytes;
    EXPECT_EQ(store::runOperation(store::DriverOperation::BlobTake, file, take), 0);
  }
};

// A handler over the table with NUMBER numbered within GROUPNO.
struct Handled {
  NumberedTable table;
  FileHandler handler;
  Handled(const std::string& path, ErrorReporter& reporter) : table(path) {
    handler.setUp(table.file, reporter);
    handler.declareKey(table.keys[0], "Q:KeyName");
    handler.declareKey(table.keys[1], "Q:KeyNumber", 2);
    handler.LAZYOPEN = false;
  }
  ~Handled() {
    static_cast<void>(handler.closeFile());  // a test may leave the file in any state
    handler.tearDown();
  }
};

class QuorvaneHandlerTest : public ::testing::Test {
 protected:
  // Leaves an empty, closed file on disk: the local table goes out of scope here, and each test
  // opens the file again through declarations of its own.
  void SetUp() override {
    reporter.initialize();
    NumberedTable t(path);
    ASSERT_EQ(store::createFile(t.file), 0);
  }
  void TearDown() override {
    store::resetErrors();
    reporter.shutdown();
  }
  // Gives the first line of each message since the test began. The list keeps growing, so tests
  // that run several cases remember its earlier size and look only at what came after.
  std::vector<std::string> shown() {
    std::vector<std::string> lines;
    for (const auto& m : view.messages()) lines.push_back(m.lines.empty() ? std::string() : m.lines[0]);
    return lines;
  }

  HeadlessView view;
  ErrorReporter reporter;
  // Must stay ahead of path, whose initializer calls dir.file().
  ScratchDir dir;
  std::string path = dir.file("NUMBERED.QVN");
};

TEST_F(QuorvaneHandlerTest, NumberingStartsAtOneForEveryPrefix) {
  // The groups are interleaved to show that each has its own sequence: "d" gets 3 after "a" and
  // "b" although "c" came between them, and group 0 counts as a prefix like the others.
  struct Step {
    const char* name;
    int32_t group;
    int32_t want;
  } steps[] = {{"a", 1, 1}, {"b", 1, 2}, {"c", 2, 1}, {"d", 1, 3}, {"e", 2, 2}, {"f", 0, 1}};
  Handled h(path, reporter);
  ASSERT_EQ(h.handler.openFile(), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // 77 is a leftover number that priming must replace, even though the rest of the buffer is
    // kept.
    h.table.set(s.name, s.group, 77);
    // Priming already adds the record to the file under its new number and sets AUTOINCDONE; that
    // flag is how the following insertRecord knows to write over that record.
    ASSERT_EQ(h.handler.primeNewRecord(true), 0);
    EXPECT_EQ(h.table.number(), s.want);
    EXPECT_EQ(h.table.name(), s.name);
    EXPECT_TRUE(h.handler.threadState().AUTOINCDONE);
    ASSERT_EQ(h.handler.insertRecord(), 0);  // written in place, not added again
    EXPECT_FALSE(h.handler.threadState().AUTOINCDONE);
  }
  // Six steps give six records; with an insert that added its own record there would be twelve.
  EXPECT_EQ(h.table.records(), 6);
  EXPECT_TRUE(shown().empty());
}

// Every add clashes on NAME: the number is computed again twice, then the user is asked.
TEST_F(QuorvaneHandlerTest, TheThirdNumberingFailureAsks) {
  // Each list of answers ends in No, since a Yes only leads to another failure and the same
  // question again: Yes then No makes two questions. The quiet form gives up without asking.
  struct Case {
    bool noisy;
    std::vector<int> answers;
    size_t asked;
  } cases[] = {{false, {}, 0}, {true, {tk::kButtonNo}, 1}, {true, {tk::kButtonYes, tk::kButtonNo}, 2}};
  {
    // The seed takes the name "anna", so the clash is on NAME and not on the number. Number 2 is
    // free in group 1, yet computing it again can never help.
    NumberedTable t(path);
    ASSERT_EQ(store::openFile(t.file), 0);
    ASSERT_EQ(t.add("anna", 1, 1), 0);
  }
  // Messages pile up over the cases, so this is 0, 0 and 1 at the start of the three, and the
  // final total is 3.
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Handled h(path, reporter);
    ASSERT_EQ(h.handler.openFile(), 0);
    view.answerMessages(c.answers);
    h.table.set("anna", 1);
    EXPECT_EQ(c.noisy ? h.handler.assignAutoNumber() : h.handler.quietAssignAutoNumber(), kStatusFailed);
    EXPECT_EQ(h.handler.threadState().LASTERROR, MsgNumberingFailed);
    EXPECT_FALSE(h.handler.threadState().AUTOINCDONE);
    EXPECT_EQ(h.table.records(), 1);
    std::vector<std::string> lines = shown();
    ASSERT_EQ(lines.size() - before, c.asked);
    for (size_t i = before; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i],
                "Próba automatycznej numeracji rekordu nie powiodła się.  Błąd: Creates Duplicate Key (40). "
                "Spróbować ponownie?");
    }
    before = lines.size();
  }
}

// Another process changes the record between our read and our write: the update fails with
// message 6 and the buffer then holds the other process's version.
TEST_F(QuorvaneHandlerTest, ARecordChangedByAnotherProcessIsReadAgain) {
  for (bool noisy : {false, true}) {
    SCOPED_TRACE(noisy);
    // Each round has its own file, hiding the fixture's path, because a round ends with the first
    // record renamed and the next one needs to find "anna" again.
    const std::string path = dir.file(noisy ? "NOISY.QVN" : "QUIET.QVN");
    {
      NumberedTable t(path);
      ASSERT_EQ(store::createFile(t.file), 0);
      ASSERT_EQ(store::openFile(t.file), 0);
      ASSERT_EQ(t.add("anna", 1, 1), 0);
      ASSERT_EQ(t.add("bert", 1, 2), 0);
    }
    // Forked before this process opens the file, so that it shares none of our locks.
    ChildProcess child(
        [&path] {
          // Runs in the child once go() is called: it finds "anna" by name and rewrites the record
          // as "anka" with the same group and number. The three codes returned are those of the
          // open, the read and the write.
          NumberedTable other(path);
          int32_t opened = store::openFile(other.file);
          other.set("anna", 0);
          int32_t read = store::getByKey(other.file, other.keys[0]);
          other.set("anka", 1, 1);
          return std::vector<int32_t>{opened, read, store::putRecord(other.file)};
        },
        false);
    size_t before = shown().size();
    Handled h(path, reporter);
    ASSERT_EQ(h.handler.openFile(), 0);
    store::FileDeclaration& file = store::threadInstance(h.table.file);
    // The watch is asked for before the fetch, so that the later write can tell whether the record
    // still is what that fetch read.
    ASSERT_EQ(store::watchRecord(file), 0);
    h.table.set("anna", 0);
    ASSERT_EQ(h.handler.fetchByKey(h.table.keys[0]), 0);
    child.go();
    // Waiting here makes sure the other process has finished its write before ours is tried.
    EXPECT_EQ(child.wait(), (std::vector<int32_t>{0, 0, 0}));
    h.table.set("ania", 1, 1);
    EXPECT_EQ(noisy ? h.handler.updateRecord() : h.handler.quietUpdateRecord(), kStatusFailed);
    EXPECT_EQ(h.handler.threadState().LASTERROR, MsgChangedElsewhere);
    // Our "ania" is gone from the buffer, so a caller that wants to keep its edit has to enter it
    // again, as the lines below do.
    EXPECT_EQ(h.table.name(), "anka");
    std::vector<std::string> lines = shown();
    ASSERT_EQ(lines.size() - before, noisy ? 1u : 0u);
    if (noisy) {
      EXPECT_EQ(lines.back(), "Ten rekord został zaktualizowany na innej stacji. ");
    }
    // The record read again is watched: our next write goes through.
    h.table.set("ania", 1, 1);
    EXPECT_EQ(h.handler.quietUpdateRecord(), kStatusOk);
  }
}

TEST_F(QuorvaneHandlerTest, KeptBuffersHoldTheMemoAndTheBlob) {
  const std::string picture("\x89PNG  \0\0  ", 11);  // binary, ends in spaces that count
  Handled h(path, reporter);
  ASSERT_EQ(h.handler.openFile(), 0);
  h.table.set("anna", 1, 1);
  h.table.setNotes("notatka");
  h.table.setPicture(picture);
  ASSERT_EQ(store::addRecord(h.table.file), 0);

  int32_t id = h.handler.keepBuffer();
  EXPECT_TRUE(h.handler.bufferUnchanged(id));
  struct Change {
    const char* name;
    void (*change)(NumberedTable&);
  } changes[] = {
      {"record", [](NumberedTable& t) { t.set("ania", 1, 1); }},
      {"memo", [](NumberedTable& t) { t.setNotes("inna notatka"); }},
      {"blob grown", [](NumberedTable& t) { t.setPicture(std::string(40, 'x')); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    int32_t inner = h.handler.keepBuffer();
    c.change(h.table);
    EXPECT_FALSE(h.handler.bufferUnchanged(inner));
    h.handler.putBackBuffer(inner, true);
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(h.handler.bufferUnchanged(id));
  }
  EXPECT_EQ(h.table.name(), "anna");
  EXPECT_EQ(h.table.notes(), "notatka" + std::string(33, ' '));
  EXPECT_EQ(h.table.picture(), picture);
  // Discarding keeps what the buffer holds now.
  h.table.setNotes("zmiana");
  h.handler.putBackBuffer(id, false);
  EXPECT_EQ(h.table.notes().substr(0, 6), "zmiana");
  EXPECT_EQ(h.handler.savedBufferCount(), 0u);
}

// Another process holds one record while we read through the file by name, asking for a
// hold on every read.
TEST_F(QuorvaneHandlerTest, HeldRecordsArePassedOverOrReported) {
  struct Case {
    const char* held;
    bool skip;
    std::vector<std::string> read;
    int lastStatus;
    bool atEnd;
  } cases[] = {
      {"bert", true, {"anna", "cyryl"}, kStatusFailed, true},
      {"cyryl", true, {"anna", "bert"}, kStatusFailed, true},
      {"bert", false, {"anna"}, kStatusFailed, false},
      // Nothing read yet: there is no record to read on from, so it is reported.
      {"anna", true, {}, kStatusFailed, false},
  };
  {
    NumberedTable t(path);
    ASSERT_EQ(store::openFile(t.file), 0);
    ASSERT_EQ(t.add("anna", 1, 1), 0);
    ASSERT_EQ(t.add("bert", 1, 2), 0);
    ASSERT_EQ(t.add("cyryl", 1, 3), 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.skip ? " skipped" : " reported"));
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::string held = c.held;
    ChildProcess child(
        [&] {
          NumberedTable other(path);
          int32_t opened = store::openFile(other.file);
          store::leaveInErrorState(store::holdRecord(other.file));
          other.set(held, 0);
          int32_t read = store::getByKey(other.file, other.keys[0]);
          char byte = 1;
          int32_t told = ::write(ready[1], &byte, 1) == 1 ? 0 : 1;
          int32_t waited = ::read(done[0], &byte, 1) == 1 ? 0 : 1;
          return std::vector<int32_t>{opened, read, told, waited};
        },
        false);
    Handled h(path, reporter);
    h.handler.SKIPHELDRECORDS = c.skip;
    ASSERT_EQ(h.handler.openFile(), 0);
    store::FileDeclaration& file = store::threadInstance(h.table.file);
    ASSERT_EQ(store::setKey(h.table.keys[0]), 0);
    child.go();
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::vector<std::string> names;
    int status = kStatusOk;
    for (;;) {
      ASSERT_EQ(store::holdRecord(file, 0), 0);
      status = h.handler.quietReadNext();
      if (status != kStatusOk) break;
      names.push_back(h.table.name());
    }
    ASSERT_EQ(::write(done[1], &byte, 1), 1);
    EXPECT_EQ(child.wait(), (std::vector<int32_t>{0, 0, 0, 0}));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    EXPECT_EQ(names, c.read);
    EXPECT_EQ(status, c.lastStatus);
    EXPECT_EQ(h.handler.atEnd(), c.atEnd);
    EXPECT_EQ(h.handler.threadState().LASTERROR, c.atEnd ? 0 : MsgRecordHeld);
  }
}

// A thread that waits for another thread's transaction on the file gives up the runtime lock
// while it waits, so that the other thread can run on and end the transaction.
TEST_F(QuorvaneHandlerTest, AThreadWaitingForAnotherThreadsTransactionGivesUpTheRuntimeLock) {
  {
    NumberedTable seed(path);
    ASSERT_EQ(store::openFile(seed.file), 0);
    ASSERT_EQ(seed.add("anna", 1, 1), 0);
  }
  NumberedTable t(path, store::AttributeCreate | store::AttributeThread);
  FileHandler handler;
  handler.setUp(t.file, reporter);
  handler.declareKey(t.keys[0], "Q:KeyName");
  handler.LAZYOPEN = false;

  std::mutex m;
  std::condition_variable cv;
  bool inTransaction = false, readerWaits = false;
  int waits = 0, waitsUnderTheLock = 0;
  quorvane::SharedFileLocks::setWaitHook([&] {
    std::lock_guard<std::mutex> l(m);
    ++waits;
    waitsUnderTheLock += platform::RuntimeLock::heldByThisThread() ? 1 : 0;
    readerWaits = true;
    cv.notify_all();
  });
  int32_t began = -1, committed = -1;
  int read = -1;
  std::thread owner([&] {
    store::FileDeclaration* file = nullptr;
    {
      platform::RuntimeLockHold lock;
      EXPECT_EQ(handler.openFile(), 0);
      file = &store::threadInstance(t.file);
      began = store::logout(1, std::span<store::FileDeclaration* const>(&file, 1));
    }
    std::unique_lock<std::mutex> l(m);
    inTransaction = true;
    cv.notify_all();
    cv.wait(l, [&] { return readerWaits || began != 0; });
    l.unlock();
    committed = store::commit();
    platform::RuntimeLockHold lock;
    EXPECT_EQ(handler.closeFile(), 0);
    store::endThreadFiles();
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return inTransaction; });
  }
  std::thread reader([&] {
    platform::RuntimeLockHold lock;
    EXPECT_EQ(handler.openFile(), 0);
    uint8_t* buffer = store::threadRecordBuffer(t.file);
    std::memset(buffer, ' ', 20);
    std::memcpy(buffer, "anna", 4);
    read = handler.quietFetchByKey(t.keys[0]);
    EXPECT_EQ(handler.closeFile(), 0);
    store::endThreadFiles();
  });
  owner.join();
  reader.join();
  quorvane::SharedFileLocks::setWaitHook(nullptr);
  EXPECT_EQ(began, 0);
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(read, kStatusOk);
  EXPECT_GE(waits, 1);
  EXPECT_EQ(waitsUnderTheLock, 0);
  handler.tearDown();
}

// A second declaration of the same file primes and checks through the first one's handler.
class CheckedHandler : public FileHandler {
 public:
  // Rejects a zero GROUPNO, field 2 at offset 20. It reads the calling thread's buffer of its own
  // file, so a check made for an alias works only because the alias's record is copied there
  // first.
  int checkField(int n) override {
    if (n != 2) return kStatusOk;
    int32_t group = 0;
    std::memcpy(&group, store::threadRecordBuffer(*FILE) + 20, 4);
    return group == 0 ? kStatusInvalid : kStatusOk;
  }
};

TEST_F(QuorvaneHandlerTest, AnAliasPrimesAndChecksThroughTheAliasedHandler) {
  NumberedTable mainTable(path);
  CheckedHandler main;
  main.setUp(mainTable.file, reporter);
  main.declareKey(mainTable.keys[0], "Q:KeyName");
  main.declareKey(mainTable.keys[1], "Q:KeyNumber", 2);
  Handled alias(path, reporter);
  alias.handler.ALIASEDFILE = &main;
  ASSERT_EQ(alias.handler.openFile(), 0);

  int failing = 0;
  alias.table.set("anna", 0);
  EXPECT_EQ(alias.handler.checkRecord(&failing), kStatusInvalid);
  EXPECT_EQ(failing, 2);
  EXPECT_EQ(alias.handler.insertRecord(), kStatusFailed);

  // Gives the aliased table contents unlike the alias's, so that a buffer not restored after
  // priming would show.
  mainTable.set("main's own", 5, 5);
  alias.table.set("anna", 3);
  ASSERT_EQ(alias.handler.primeNewRecord(true), kStatusOk);
  EXPECT_EQ(alias.table.name(), "anna");
  EXPECT_EQ(alias.table.number(), 1);
  EXPECT_EQ(mainTable.name(), "main's own");  // the aliased handler's buffer is given back
  // The test never opens this handler itself, so a count of 0 shows that an open made for priming
  // was matched by a close.
  EXPECT_EQ(main.threadState().OPENED, 0);
  // The flag must be set on the alias, whose insertRecord relies on it to write over the record
  // that priming added.
  EXPECT_TRUE(alias.handler.threadState().AUTOINCDONE);
  EXPECT_EQ(alias.handler.checkRecord(&failing), kStatusOk);
  ASSERT_EQ(alias.handler.insertRecord(), kStatusOk);
  EXPECT_EQ(alias.table.records(), 1);
  // A new record given up is deleted again.
  alias.table.set("bert", 3);
  ASSERT_EQ(alias.handler.primeNewRecord(true), kStatusOk);
  EXPECT_EQ(alias.table.number(), 2);
  EXPECT_EQ(alias.table.records(), 2);
  // Called without a relation handler, so the record is deleted directly and the count falls from
  // 2 back to 1.
  EXPECT_EQ(alias.handler.undoAutoNumber(), kStatusOk);
  EXPECT_EQ(alias.table.records(), 1);
  main.tearDown();
}

}  // namespace
}  // namespace qv::framework
