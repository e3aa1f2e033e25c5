/*
 * Drives Quorvane tables through the file layer's own statements, on files in a scratch directory,
 * and checks result codes, rows, trace text and file sizes. A test declares a DriverTable, creates
 * and opens its file, runs statements, and often opens the file again through a second declaration
 * to see what reached the disk. Some tests replace process-wide objects: the disk, the clock, the
 * file layer's flavour, the build event sink, the row filter maker. These are locals of the test,
 * so they have to outlive the tables that use them and be taken out again before they are
 * destroyed.
 */
#include "store/quorvane/driver_quorvane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fault_env.h"
#include "platform/forwarding_env.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/properties.h"
#include "store/row_filter.h"
#include "store/quorvane/driver_blobs.h"
#include "store/quorvane/driver_build_events.h"
#include "store/quorvane/driver_test_process.h"
#include "store/quorvane/driver_test_table.h"
#include "store/quorvane/file_registry.h"
#include "store/scratch_dir_test_util.h"
#include "store/state_word.h"

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using driver_testing::DriverTable;

// Test-only damage: removes every record whose key part begins with prefix.
void removeRecordsWithPrefix(const std::string& path, const std::string& prefix) {
  // The damage is done below the file statements, directly on the shared file. A failed ASSERT
  // returns only from this helper: the calling test goes on, marked as failed.
  QuorvaneFile* f = nullptr;
  ASSERT_TRUE(openShared(path, 0x42, "", &f).isOk());
  {
    // The mutex belongs to the file object, so the block ends, and the lock with it, before
    // closeShared gives the file back.
    std::lock_guard<std::mutex> lock(f->operationMutex());
    ASSERT_TRUE(f->beginUpdate().isOk());
    // Each round searches from the prefix again, because the record found in the round before is
    // gone. The exact search comes first for the case that a whole key equals the prefix; only if
    // it finds nothing is the record after the prefix asked for.
    for (;;) {
      Record r;
      bool found = false;
      const ByteView key(reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size());
      ASSERT_TRUE(f->findExact(key, &r, &found).isOk());
      if (!found) {
        ASSERT_TRUE(f->findNext(key, &r, &found).isOk());
      }
      // A key part shorter than the prefix has to be ruled out before memcmp, which would
      // otherwise compare bytes that lie behind the key. The first record outside the prefix ends
      // the loop.
      if (!found || r.keyLength < prefix.size() || std::memcmp(r.bytes.data(), prefix.data(), prefix.size()) != 0) {
        break;
      }
      ASSERT_TRUE(f->remove(r.key()).isOk());
    }
    ASSERT_TRUE(f->endUpdate().isOk());
  }
  EXPECT_TRUE(closeShared(f).isOk());
}

// The stored number of the table "UNNAMED".
std::string unnamedTableNumber(const std::string& path) {
  // Gives an empty string when the file does not open or the name is not stored, so callers check
  // the length before they build a key from the result.
  QuorvaneFile* f = nullptr;
  std::string number;
  if (!openShared(path, 0x40, "", &f).isOk()) return number;
  {
    std::lock_guard<std::mutex> lock(f->operationMutex());
    Record r;
    bool found = false;
    // The letter U is no hex digit, so the escape ends after FE: the key is that one byte and the
    // seven letters, 8 bytes in all.
    const std::string key = "\xFEUNNAMED";
    EXPECT_TRUE(f->findExact(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), &r, &found).isOk());
    if (found) number.assign(reinterpret_cast<const char*>(r.data().data()), r.data().size());
    // Given back inside the block, while the operation mutex is still held.
    EXPECT_TRUE(f->releaseFile().isOk());
  }
  EXPECT_TRUE(closeShared(f).isOk());
  return number;
}

void scratchBytes(const std::string& path, const std::string& bytes) { store::testing::writeWhole(path, bytes); }

// A disk that lets a test step in: before a flush, and before a lock is tried
// (with the offset), each handle calls the hooks set.
class HookedEnv : public platform::FaultInjectingEnv {
 public:
  // The hooks are looked up through the disk object at each call, so a test can set one after
  // files have been opened. An empty hook is skipped.
  std::function<void()> onFlush;
  std::function<void(uint64_t offset)> onTryLock;

  platform::OsError open(const std::string& path, platform::OpenMode mode,
                         std::unique_ptr<platform::FileHandle>* out) override {
    std::unique_ptr<platform::FileHandle> inner;
    const platform::OsError err = FaultInjectingEnv::open(path, mode, &inner);
    // Only a successful open is wrapped. After an error *out stays as the caller passed it, and
    // the fault disk's error goes back unchanged.
    if (err == platform::os_error::kOk) *out = std::make_unique<Handle>(std::move(inner), *this);
    return err;
  }

 private:
  class Handle : public platform::ForwardingFileHandle {
   public:
    // The handle keeps a reference to the disk object, so the disk must outlive its open files.
    // The tests declare it before their tables, which are then destroyed first.
    Handle(std::unique_ptr<platform::FileHandle> inner, HookedEnv& env)
        : ForwardingFileHandle(std::move(inner)), env_(env) {}
    platform::OsError flush() override {
      if (env_.onFlush) env_.onFlush();
      return inner().flush();
    }
    platform::OsError tryLock(uint64_t offset, uint64_t length) override {
      // The hook runs to its end before the lock is tried. Whatever it does, such as waiting for
      // another process, is therefore over by the time this process asks for the byte.
      if (env_.onTryLock) env_.onTryLock(offset);
      return inner().tryLock(offset, length);
    }

   private:
    HookedEnv& env_;
  };
};

// Switches the file layer to the classic program's rules for one scope.
struct ClassicFlavour {
  ClassicFlavour() { store::setFileLayerFlavour(store::FileLayerFlavour::Classic); }
  // Sets Framework whatever flavour was in force at the start, so two of these scopes cannot be
  // nested: the inner one would end the outer one's rules early.
  ~ClassicFlavour() { store::setFileLayerFlavour(store::FileLayerFlavour::Framework); }
};

class DriverTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Stands after dir on purpose: members are initialised in the order of their declaration, and
  // this one calls dir.file().
  std::string path = dir.file("DATA.QVN");

  // Creates the table and opens it with rows (name, id, group).
  void fill(DriverTable& t, const std::vector<std::tuple<std::string, int, int>>& rows) {
    // The ASSERTs leave only fill() itself. A test whose setup failed still runs on, and its later
    // checks may fail as a consequence.
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    for (const auto& [name, id, group] : rows) ASSERT_EQ(t.addRow(name, id, group), 0) << name;
  }

  // Reads from the current position, so callers place the file with setFile or setKey first. Any
  // result other than 0 ends the loop, an error as well as the end of the rows; an early stop
  // shows up as a list that is too short.
  std::vector<std::string> readAll(DriverTable& t, bool forward) {
    std::vector<std::string> names;
    int32_t (*step)(store::FileDeclaration&) = forward ? store::nextRecord : store::previousRecord;
    while (step(t.file) == 0) names.push_back(t.name());
    return names;
  }
};

// File order is the order of adding (carol, alice, bob), and key 0 sorts by name. SET before each
// pass clears the position, so PREVIOUS begins at the last row: bob, alice, carol in file order
// and carol, bob, alice by key.
TEST_F(DriverTest, CreateOpenAddAndReadInFileAndKeyOrder) {
  DriverTable t(path);
  fill(t, {{"carol", 1, 2}, {"alice", 2, 1}, {"bob", 3, 2}});
  ASSERT_EQ(store::setFile(t.file), 0);
  EXPECT_EQ(readAll(t, true), (std::vector<std::string>{"carol", "alice", "bob"}));
  ASSERT_EQ(store::setFile(t.file), 0);
  EXPECT_EQ(readAll(t, false), (std::vector<std::string>{"bob", "alice", "carol"}));
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(readAll(t, true), (std::vector<std::string>{"alice", "bob", "carol"}));
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(readAll(t, false), (std::vector<std::string>{"carol", "bob", "alice"}));
  int64_t count = 0;
  ASSERT_EQ(store::recordsOf(t.file, count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(store::recordsOf(t.keys[1], count), 0);
  EXPECT_EQ(count, 3);
}

// The first declaration goes out of scope before the second opens the file, so the second has
// nothing to answer from but what was written.
TEST_F(DriverTest, RowsSurviveCloseAndReopen) {
  {
    DriverTable t(path);
    fill(t, {{"alice", 1, 1}, {"bob", 2, 1}});
    // Only the name matters to key 0. The zeros given for the other fields are replaced by GET, as
    // the id 2 checked below shows.
    t.set("bob", 0, 0);
    ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
    t.setNotes("a note");
    ASSERT_EQ(store::putRecord(t.file), 0);
    ASSERT_EQ(store::closeFile(t.file), 0);
  }
  DriverTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  t.set("bob", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  EXPECT_EQ(t.id(), 2);
  EXPECT_EQ(t.notes(), "a note");
}


// The stored definition comes from an unchanged declaration, and OPEN compares a changed one with
// it. Labels, pictures and the PRIMARY flag may differ; field sizes and types, the DUP flag and
// memo sizes may not.
TEST_F(DriverTest, DefinitionMustAgreeExceptForNames) {
  {
    DriverTable t(path);
    ASSERT_EQ(store::createFile(t.file), 0);
  }
  struct Case {
    const char* what;
    std::function<void(DriverTable&)> change;
    int32_t expected;
  };
  const Case cases[] = {
      {"same declaration", [](DriverTable&) {}, 0},
      {"field renamed", [](DriverTable& t) { t.fields[2].label = "R:TELEPHONE"; }, 0},
      {"picture changed", [](DriverTable& t) { t.fields[2].picture = "@s8"; }, 0},
      {"field size changed", [](DriverTable& t) { t.fields[2].size = 10; }, store::ErrInvalidRecordDeclaration},
      {"field type changed", [](DriverTable& t) { t.fields[3].typeCode = store::TypeULong; },
       store::ErrInvalidRecordDeclaration},
      {"key turned DUP", [](DriverTable& t) { t.keys[0].flags = store::KeyDup; }, store::ErrInvalidRecordDeclaration},
      {"key made PRIMARY", [](DriverTable& t) { t.keys[0].flags = store::KeyPrimary; }, 0},
      {"memo resized", [](DriverTable& t) { t.memos[0].size = 500; }, store::ErrInvalidRecordDeclaration},
  };
  for (const Case& c : cases) {
    // A new declaration for each case keeps one case's change from reaching the next.
    DriverTable t(path);
    c.change(t);
    EXPECT_EQ(store::openFile(t.file), c.expected) << c.what;
  }
}

TEST_F(DriverTest, OpenAndCreateErrors) {
  DriverTable missing(dir.file("NONE.QVN"));
  EXPECT_EQ(store::openFile(missing.file), store::ErrFileNotFound);
  // The second argument holds the file attributes. With 0 the create attribute is absent, and
  // CREATE is refused before the later steps make the file at this path.
  DriverTable noCreate(path, 0);
  EXPECT_EQ(store::createFile(noCreate.file), store::ErrNoCreateAttribute);
  // The file exists but holds only the letter j, so OPEN has to tell damage (ErrInvalidDataFile)
  // from absence (ErrFileNotFound).
  scratchBytes(dir.file("JUNK.QVN"), std::string(600, 'j'));
  DriverTable junk(dir.file("JUNK.QVN"));
  EXPECT_EQ(store::openFile(junk.file), store::ErrInvalidDataFile);
  // A table of another name in an existing file is missing until created.
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  DriverTable other(path + "\\!OTHER");
  EXPECT_EQ(store::openFile(other.file), store::ErrFileNotFound);
}

// CREATE leaves the file ending at its used end, as every other close does: its
// commit's shadow area (on a new file, the header's copy) goes.
TEST_F(DriverTest, CreateCutsTheFileAtItsUsedEnd) {
  // Returns through a pointer because ASSERT_TRUE needs a function without a result. If the open
  // fails, the caller's end stays 0 and the comparison with kHeaderSize fails too.
  const auto usedEnd = [&](uint32_t* end) {
    std::unique_ptr<QuorvaneFile> file;
    ASSERT_TRUE(QuorvaneFile::open(path, 0x40, "", &file).isOk());
    *end = file->header().usedEnd();
  };
  struct Case {
    const char* what;
    std::function<void()> before;
    const char* table;
  } cases[] = {
      {"a new file", [] {}, ""},
      {"a second table in the file", [] {}, "\\!second"},
      {"a table made again over its rows",
       [&] {
         // This table gets three rows and is closed first, so the CREATE that follows replaces a
         // table with contents instead of adding a new one.
         DriverTable t(path + "\\!again");
         fill(t, {{"alice", 1, 1}, {"bob", 2, 1}, {"carol", 3, 2}});
         ASSERT_EQ(store::closeFile(t.file), 0);
       },
       "\\!again"},
  };
  // The cases share one file and rely on their order: the first creates it, the second adds a
  // table to it, and the third makes a table there twice.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    DriverTable t(path + c.table);
    ASSERT_EQ(store::createFile(t.file), 0);
    uint32_t end = 0;
    usedEnd(&end);
    EXPECT_GT(end, kHeaderSize);
    // If any bytes of the commit's shadow area were left behind, the size on disk would be greater
    // than the used end in the header.
    EXPECT_EQ(std::filesystem::file_size(path), end);
  }
}

// The part after the backslash and exclamation mark names the table inside the file, so both
// declarations work on one physical file.
TEST_F(DriverTest, TablesShareAFileAndGoOneByOne) {
  DriverTable first(path + "\\!first"), second(path + "\\!second");
  ASSERT_EQ(store::createFile(first.file), 0);
  ASSERT_EQ(store::createFile(second.file), 0);
  for (DriverTable* t : {&first, &second}) {
    ASSERT_EQ(store::openFile(t->file), 0);
    ASSERT_EQ(t->addRow(t == &first ? "one" : "two", 1, 1), 0);
  }
  std::string name;
  // An empty name asks for the first table and a given name for the one after it. The answers run
  // FIRST, SECOND, then an empty string at the end, in capitals although the tables were declared
  // in small letters.
  ASSERT_EQ(store::sendCommand(first.file, "PNM=", name), 0);
  EXPECT_EQ(name, "FIRST");
  ASSERT_EQ(store::sendCommand(first.file, "PNM=FIRST", name), 0);
  EXPECT_EQ(name, "SECOND");
  ASSERT_EQ(store::sendCommand(first.file, "PNM=SECOND", name), 0);
  EXPECT_EQ(name, "");
  ASSERT_EQ(store::setFile(second.file), 0);
  ASSERT_EQ(store::nextRecord(second.file), 0);
  EXPECT_EQ(second.name(), "two");
  // The file holds two rows, one in each table. NEXT on this table ends after its own row and does
  // not run on into the other's.
  EXPECT_EQ(store::nextRecord(second.file), store::ErrRecordNotAvailable);
  ASSERT_EQ(store::closeFile(first.file), 0);
  ASSERT_EQ(store::closeFile(second.file), 0);
  // Removing one table keeps the file; removing the last deletes it.
  ASSERT_EQ(store::removeFile(first.file), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(store::openFile(first.file), store::ErrFileNotFound);
  ASSERT_EQ(store::openFile(second.file), 0);
  int64_t rows = 0;
  ASSERT_EQ(store::recordsOf(second.file, rows), 0);
  EXPECT_EQ(rows, 1);
  // Not while someone holds the file.
  EXPECT_EQ(store::removeFile(first.file), store::ErrFileNotFound);
  // A second declaration of the table that is still open. REMOVE through it is refused until the
  // first one closes; after that the last table goes, and the file with it.
  DriverTable whole(path + "\\!second");
  EXPECT_EQ(store::removeFile(whole.file), store::ErrAccessDenied);
  ASSERT_EQ(store::closeFile(second.file), 0);
  ASSERT_EQ(store::removeFile(whole.file), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DriverTest, DriverCommands) {
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  struct Case {
    const char* command;
    const char* answer;
  };
  // The cases run in order on one open table and build on each other. FLAGS= and FULLBUILD= answer
  // the value from before the change: FLAGS=77 answers 0, and the next query answers 77. TCF=
  // answers the new value instead. A word such as nope switches FULLBUILD off, as the query after
  // it shows.
  const Case cases[] = {
      {"FLAGS", "0"},           {"FLAGS=77", "0"},         {"flags", "77"},
      {"FULLBUILD", "OFF"},     {"FULLBUILD=on", "OFF"},   {"FULLBUILD", "ON"},
      {"FULLBUILD=nope", "ON"}, {"FULLBUILD", "OFF"},      {"Recover=5", ""},
      {"QUICKSCAN=on", ""},     {"whatever", ""},          {"TCF", ""},
      {"TCF=/tmp/all.tcf", "/tmp/all.tcf"},                {"TCF=", ""},
      {"PNMQ=12345", ""},       {"REGISTER", "1"},
  };
  for (const Case& c : cases) {
    // Starts out as junk so that an empty answer proves the command wrote it.
    std::string answer = "junk";
    EXPECT_EQ(store::sendCommand(t.file, c.command, answer), 0) << c.command;
    EXPECT_EQ(answer, c.answer) << c.command;
  }
  // Handle 1 is the number the REGISTER command answered in the table above; the next number names
  // nothing.
  EXPECT_NE(registrationForHandle(1), nullptr);
  EXPECT_EQ(registrationForHandle(2), nullptr);
}

// Two kinds of loss are told apart. With the statistics gone but the name still stored, ADD fails
// with a file system error and the old rows stay readable. With the name gone as well, ADD is
// refused with access denied.
TEST_F(DriverTest, MissingStatisticsCostNoRows) {
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  ASSERT_EQ(t.addRow("kept", 1, 1), 0);
  ASSERT_EQ(store::closeFile(t.file), 0);
  // Damage: the rows' StatisticsRecord goes, the table's name stays.
  const std::string number = unnamedTableNumber(path);
  // The number becomes the start of the prefix removed next. An empty one, from a failed lookup,
  // would make that prefix match the wrong records.
  ASSERT_EQ(number.size(), 4u);
  // The prefix is the table's four-byte number followed by F6 F3. The name record is stored under
  // FE and does not match, so OPEN still finds the table.
  removeRecordsWithPrefix(path, number + "\xF6\xF3");
  ASSERT_EQ(store::openFile(t.file), 0);
  EXPECT_EQ(t.addRow("new", 2, 1), store::ErrFileSystemError);
  ASSERT_EQ(store::closeFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  t.set("kept", 0, 0);
  EXPECT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  // Removed by another program: the name is gone too, and the leftovers go.
  DriverTable other(path);
  ASSERT_EQ(store::openFile(other.file), 0);
  // The length 8 counts the FE byte and the seven letters. The table was opened before this
  // removal, so the ADD below is what notices that the name is gone.
  removeRecordsWithPrefix(path, std::string("\xFEUNNAMED", 8));
  EXPECT_EQ(other.addRow("new", 2, 1), store::ErrAccessDenied);
}

// A write the disk refuses: the statement posts 300 plus the system's error, and
// the row is not there afterwards.
TEST_F(DriverTest, FailedWriteReportsTheSystemError) {
  {
    DriverTable t(path);
    fill(t, {{"kept", 1, 1}});
  }
  // Declared outside the inner block so that the fault disk is still there when the table and the
  // ScopedEnv in the block are destroyed.
  platform::FaultInjectingEnv env;
  {
    platform::ScopedEnv scoped(&env);
    DriverTable t(path);
    ASSERT_EQ(store::openFile(t.file), 0);
    platform::FaultInjectingEnv::Fault fault;
    fault.error = platform::os_error::kDiskFull;
    // Added after OPEN, so opening works normally and ADD is the first statement to meet the full
    // disk.
    env.addFault(fault);
    EXPECT_EQ(t.addRow("lost", 2, 1), store::ErrSystemBase + platform::os_error::kDiskFull);
    EXPECT_EQ(store::lastErrorNumber(), store::ErrSystemBase + platform::os_error::kDiskFull);
    // Cleared before the table goes out of scope, so that closing it does not meet the fault as
    // well.
    env.clearFaults();
  }
  DriverTable t(path);
  // Opened on the normal disk again. A count of 1 shows that the row refused above was not stored.
  ASSERT_EQ(store::openFile(t.file), 0);
  int64_t rows = 0;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  EXPECT_EQ(rows, 1);
}

// BUILD only posts a message here; the work is done when the program hands that message back as a
// BuildEvent operation. The test plays the program's message loop: it takes the message from the
// sink, checks that nothing has run yet, and then runs the operation itself.
TEST_F(DriverTest, AsynchronousBuildRunsWhenTheMessageComesBack) {
  HeadlessBuildSink sink;
  setBuildEventSink(&sink);
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file, store::AccessReadWrite | store::ShareDenyAll), 0);
  // STREAM and the FLUSH after the loop put the 300 adds into one batch. The names row1000 to
  // row1299 have equal length, so their text order is also their number order.
  ASSERT_EQ(store::streamFile(t.file), 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(t.addRow("row" + std::to_string(1000 + i), i, i % 7), 0);
  ASSERT_EQ(store::flushFile(t.file), 0);
  std::string answer;
  ASSERT_EQ(store::sendCommand(t.file, "FULLBUILD=ON", answer), 0);
  ASSERT_EQ(store::setProperty(t.file, store::PropBuilding, 0, "100"), 0);  // progress every 128 rows
  ASSERT_EQ(store::buildFile(t.file), 0);
  store::FileDeclaration* posted = sink.takeMessage();
  ASSERT_EQ(posted, &t.file);
  EXPECT_EQ(sink.progressEvents(), 0);  // nothing ran yet
  store::OperationArgs args;
  EXPECT_EQ(store::runOperation(store::DriverOperation::BuildEvent, t.file, args), 0);
  EXPECT_GT(sink.progressEvents(), 0);
  EXPECT_EQ(sink.doneResults(), std::vector<int32_t>{0});
  // A cancelled build ends with 93.
  sink.cancelAtEvent(sink.progressEvents() + 1);
  ASSERT_EQ(store::sendCommand(t.file, "FULLBUILD=ON", answer), 0);
  // Has to be set again. Setting it while it is on would switch it off, as the property test
  // further down shows, so this step also relies on the first build having ended the asynchronous
  // mode.
  ASSERT_EQ(store::setProperty(t.file, store::PropBuilding, 0, "100"), 0);  // progress every 128 rows
  ASSERT_EQ(store::buildFile(t.file), 0);
  ASSERT_EQ(sink.takeMessage(), &t.file);
  EXPECT_EQ(store::runOperation(store::DriverOperation::BuildEvent, t.file, args), store::ErrBuildCancelled);
  // The sink is a local of this test and must not stay registered after it.
  setBuildEventSink(nullptr);
}


// The program may close the table from the build's own events (its window
// closes meanwhile): the build is abandoned at once, or has ended, and the table
// closes when the build has returned; nothing waits for itself.
TEST_F(DriverTest, TableClosedFromABuildEvent) {
  struct ClosingSink : HeadlessBuildSink {
    bool atProgress = true;
    // The value -2 stands for "not closed yet". It makes closeOnce act a single time, however many
    // progress events follow, and later holds the result of CLOSE.
    int32_t closeResult = -2;
    std::string size;
    void closeOnce(store::FileDeclaration* file) {
      if (closeResult != -2) return;
      // Asks for a property from inside the event, while the build operation is still on the
      // stack. If the operation lock were held across events, this call would wait for its own
      // thread.
      store::leaveInErrorState(store::getProperty(*file, store::PropFileSize, 0, size));
      closeResult = store::closeFile(*file);
    }
    int buildKeyEvent(store::FileDeclaration* file, size_t key, uint32_t row) override {
      HeadlessBuildSink::buildKeyEvent(file, key, row);
      if (atProgress) closeOnce(file);
      // The base method's answer is dropped and 0 returned, so the expected ErrFileNotOpen comes
      // from the closed table and not from a cancelled build, which would report
      // ErrBuildCancelled.
      return 0;
    }
    int buildDoneEvent(store::FileDeclaration* file, int32_t result) override {
      HeadlessBuildSink::buildDoneEvent(file, result);
      if (!atProgress) closeOnce(file);
      return 0;
    }
  };
  struct Case {
    const char* what;
    bool atProgress;
    // Closing at a progress event cuts the build short, so the operation reports that the file is
    // not open. At the end event the build is already complete and its result stays 0.
    int32_t result;
  } cases[] = {{"from a progress event", true, store::ErrFileNotOpen}, {"from the end event", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClosingSink sink;
    sink.atProgress = c.atProgress;
    setBuildEventSink(&sink);
    DriverTable t(dir.file(c.atProgress ? "PROGRESS.QVN" : "END.QVN"));
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file, store::AccessReadWrite | store::ShareDenyAll), 0);
    ASSERT_EQ(store::streamFile(t.file), 0);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(t.addRow("row" + std::to_string(1000 + i), i, i % 7), 0);
    ASSERT_EQ(store::flushFile(t.file), 0);
    std::string answer;
    ASSERT_EQ(store::sendCommand(t.file, "FULLBUILD=ON", answer), 0);  // complete keys are rebuilt too
    ASSERT_EQ(store::setProperty(t.file, store::PropBuilding, 0, "100"), 0);
    ASSERT_EQ(store::buildFile(t.file), 0);
    ASSERT_EQ(sink.takeMessage(), &t.file);
    store::OperationArgs args;
    EXPECT_EQ(store::runOperation(store::DriverOperation::BuildEvent, t.file, args), c.result);
    setBuildEventSink(nullptr);
    EXPECT_EQ(sink.closeResult, 0);
    EXPECT_NE(sink.size, "0");
    // A second CLOSE finds the file not open, which shows that the CLOSE made inside the event
    // took effect once the build had returned.
    EXPECT_EQ(store::closeFile(t.file), store::ErrFileNotOpen);
    ASSERT_EQ(store::openFile(t.file), 0);
    int64_t rows = 0;
    ASSERT_EQ(store::recordsOf(t.file, rows), 0);
    // The 300 rows must be there in both cases, also when the rebuilding of the keys was broken
    // off halfway.
    EXPECT_EQ(rows, 300);
  }
}

// A single-table file copied to a directory is copied whole; while another
// declaration has it open for writing, the whole-file copy is refused and the
// table is copied record by record instead.
TEST_F(DriverTest, CopyOfAFileToADirectory) {
  {
    DriverTable t(path);
    fill(t, {{"alpha", 1, 1}, {"beta", 2, 2}});
    ASSERT_EQ(store::closeFile(t.file), 0);
  }
  struct Case {
    const char* what;
    bool writerOpen;
    bool wholeFile;
  } cases[] = {{"nobody writes", false, true}, {"another writes", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory of its own for each case, so that a DATA.QVN left by the idle copy cannot be
    // taken for a result of the busy one.
    const std::string target = dir.path() + "/" + (c.writerOpen ? "busy" : "idle");
    std::filesystem::create_directory(target);
    DriverTable writer(path);
    if (c.writerOpen) {
      ASSERT_EQ(store::openFile(writer.file), 0);
    }
    DriverTable t(path);
    ASSERT_EQ(store::copyFileTo(t.file, target), 0);
    // Only the copy of the whole file keeps the name DATA.QVN. In the busy case COPY still answers
    // 0, but no file of that name appears in the directory.
    EXPECT_EQ(std::filesystem::exists(target + "/DATA.QVN"), c.wholeFile);
    if (c.wholeFile) {
      DriverTable copy(target + "/DATA.QVN");
      ASSERT_EQ(store::openFile(copy.file), 0);
      ASSERT_EQ(store::setFile(copy.file), 0);
      EXPECT_EQ(readAll(copy, true), (std::vector<std::string>{"alpha", "beta"}));
    }
  }
}

// With record details traced, every record operation is followed by the row as
// the driver left it: its memo (read back from its segments) and its fields.
TEST_F(DriverTest, TraceShowsTheRecordAfterRecordOperations) {
  DriverTable t(path);
  const std::string log = dir.file("TRACE.LOG");
  ASSERT_EQ(store::createFile(t.file), 0);
  // Tracing is switched on before OPEN, so the log covers the statements from there on.
  ASSERT_EQ(store::setProperty(t.file, store::PropTraceFile, 0, log), 0);
  ASSERT_EQ(store::setProperty(t.file, store::PropDetails, 0, "1"), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  t.setNotes("hi");
  ASSERT_EQ(t.addRow("ala", 7, 1), 0);
  uint32_t pointer = 0;
  ASSERT_EQ(store::pointerOf(t.file, pointer), 0);
  // Emptying the record first means that the values in the GET's dump must have come from the file
  // and not from what ADD left in the buffer.
  ASSERT_EQ(store::clearRecord(t.file, 0), 0);
  ASSERT_EQ(store::getByPointer(t.file, pointer), 0);
  const std::string text = store::testing::readWhole(log);
  const size_t get = text.find("GETfileptr(");
  ASSERT_NE(get, std::string::npos) << text;
  // The log is searched from the GET onwards, because the dump that follows the ADD shows the same
  // row and would satisfy the checks.
  const std::string after = text.substr(get);
  // The memo text "hi" appears as its bytes in hex, 68 69.
  EXPECT_NE(after.find("R:NOTES           \r\n  68 69 "), std::string::npos) << after;
  EXPECT_NE(after.find("  R:NAME            : 'ala'\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("  R:ID              : 7\r\n"), std::string::npos) << after;
}

// The trace times the operation's own work: the commit that follows it (here
// flushes that take seconds) is not part of its "Time Taken".
TEST_F(DriverTest, TraceTimesTheOperationWithoutItsCommit) {
  // Time moves only when the flush hook advances it, 5000 ms for each flush, so the times in the
  // trace do not depend on the speed of the machine.
  platform::ManualClock clock;
  platform::ScopedClock scopedClock(&clock);
  HookedEnv env;
  env.onFlush = [&] { clock.advanceMillis(5000); };
  platform::ScopedEnv scopedEnv(&env);
  DriverTable t(path);
  const std::string log = dir.file("TRACE.LOG");
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::setProperty(t.file, store::PropTraceFile, 0, log), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  const int64_t before = clock.monotonicMillis();
  ASSERT_EQ(t.addRow("ala", 7, 1), 0);
  // Proves that at least one flush happened within ADD. Without it, a traced time of 0.00 would
  // say nothing about the commit.
  EXPECT_GE(clock.monotonicMillis() - before, 5000);  // the commit did flush
  const std::string text = store::testing::readWhole(log);
  const size_t add = text.find("ADD(");
  ASSERT_NE(add, std::string::npos) << text;
  // Cut at the end of the line, so that the time of some other statement cannot match.
  const std::string line = text.substr(add, text.find("\r\n", add) - add);
  EXPECT_NE(line.find("Time Taken: 0.00 secs"), std::string::npos) << line;
}

// A file whose header the disk refuses to give back reports the system's read
// error (300 + its number), neither a sharing problem (5) nor damage (36).
TEST_F(DriverTest, UnreadableHeaderReportsTheReadError) {
  {
    DriverTable t(path);
    ASSERT_EQ(store::createFile(t.file), 0);
  }
  platform::FaultInjectingEnv env;
  platform::ScopedEnv scoped(&env);
  platform::FaultInjectingEnv::Fault fault;
  fault.op = platform::FaultInjectingEnv::Op::kRead;
  fault.andAfter = true;
  fault.error = platform::os_error::kReadFault;
  // The fault is added after CREATE has finished on the normal disk. The file itself is sound, and
  // only reading it fails.
  env.addFault(fault);
  DriverTable t(path);
  EXPECT_EQ(store::openFile(t.file), store::ErrSystemBase + platform::os_error::kReadFault);
  EXPECT_EQ(store::lastErrorText(), "Read Fault");
  env.clearFaults();
  // The same declaration opens once reads work again, so the failed attempt left nothing behind
  // that stands in the way.
  EXPECT_EQ(store::openFile(t.file), 0);
}

// ENDVIEW ends only the batch its own INVIEW began: a view read inside the
// program's STREAM leaves the stream, and its rows, to FLUSH.
TEST_F(DriverTest, EndViewLeavesTheProgramsStreamToFlush) {
  struct Case {
    const char* what;
    bool stream;
  } cases[] = {{"a view's own batch", false}, {"inside the program's STREAM", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FaultInjectingEnv env;
    platform::ScopedEnv scoped(&env);
    DriverTable t(dir.file(c.stream ? "STREAM.QVN" : "VIEW.QVN"));
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    if (c.stream) {
      ASSERT_EQ(store::streamFile(t.file), 0);
    }
    store::OperationArgs inView, endView;
    ASSERT_EQ(store::runOperation(store::DriverOperation::InView, t.file, inView), 0);
    ASSERT_EQ(t.addRow("ala", 1, 1), 0);
    // The counters start again here, after the ADD, so the flushes counted next belong to ENDVIEW
    // alone.
    env.resetCounters();
    ASSERT_EQ(store::runOperation(store::DriverOperation::EndView, t.file, endView), 0);
    // Both sides are truth values: flushes must occur when the view began the batch, and must not
    // when the program's STREAM did.
    EXPECT_EQ(env.totals().flushes > 0, !c.stream);  // committed at ENDVIEW
    if (c.stream) {
      ASSERT_EQ(store::flushFile(t.file), 0);
      // The count was still 0 after ENDVIEW in this case, so a flush seen now was made by FLUSH.
      EXPECT_GT(env.totals().flushes, 0u);
    }
  }
}

// FLAGS with a new value rewrites the rows' statistics record, row count
// included: it reads it under the update byte, so a row that another process
// adds just before keeps its count.
TEST_F(DriverTest, FlagsChangeKeepsAnotherWritersRowCount) {
  {
    DriverTable t(path);
    fill(t, {{"first", 1, 1}});
  }
  // The child opens the file through its own declaration in another process. The two processes
  // therefore share nothing but the file and its byte locks.
  driver_testing::ChildProcess child(
      [&] {
        DriverTable other(path);
        int32_t r = store::openFile(other.file);
        if (r == 0) r = other.addRow("other", 2, 2);
        if (r == 0) r = store::closeFile(other.file);
        return std::vector<int32_t>{r};
      },
      false);
  HookedEnv env;
  bool fired = false;
  std::vector<int32_t> childResults;
  env.onTryLock = [&](uint64_t offset) {
    // Acts only on the first attempt at the update byte, since the child's results are to be
    // collected once. Waiting here lets the child finish its ADD and CLOSE before this process
    // gets the lock.
    if (offset != kUpdateByte || fired) return;
    fired = true;
    childResults = child.wait();
  };
  platform::ScopedEnv scoped(&env);
  DriverTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  std::string answer;
  ASSERT_EQ(store::sendCommand(t.file, "FLAGS=9", answer), 0);
  ASSERT_TRUE(fired);
  EXPECT_EQ(childResults, std::vector<int32_t>{0});
  int64_t rows = 0;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  // One row from the setup and one from the child. Had FLAGS= written back a count read before the
  // lock, the answer would be 1.
  EXPECT_EQ(rows, 2);
  ASSERT_EQ(store::sendCommand(t.file, "FLAGS", answer), 0);
  EXPECT_EQ(answer, "9");
}

// "PNMQ=" (classic program only) adds every table name of the file to a queue
// the program registered, opening a closed table's file read-only for the purpose.
TEST_F(DriverTest, TableNamesIntoARegisteredQueue) {
  // Created in the order beta, alpha, but expected as ALPHA, BETA: the command gives the names in
  // key order and in capitals.
  for (const char* table : {"\\!beta", "\\!alpha"}) {
    DriverTable t(path + table);
    ASSERT_EQ(store::createFile(t.file), 0);
  }
  std::vector<std::string> names;
  // The function holds a reference to the local names, so the queue is unregistered at the end of
  // the test.
  registerNameQueue(41, [&](const std::string& name) { names.push_back(name); });
  ClassicFlavour classic;
  struct Case {
    const char* what;
    bool open;
    const char* command;
    std::vector<std::string> expected;
  } cases[] = {
      {"closed table", false, "PNMQ=41", {"ALPHA", "BETA"}},
      {"open table", true, "PNMQ=41", {"ALPHA", "BETA"}},
      {"a number nobody registered", false, "PNMQ=42", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    names.clear();
    DriverTable t(path + "\\!alpha");
    if (c.open) {
      ASSERT_EQ(store::openFile(t.file), 0);
    }
    std::string answer = "junk";
    // The result is 0 and the answer empty in each case, also for the number nobody registered.
    // The refusal shows only in the queue, which gets no names.
    EXPECT_EQ(store::sendCommand(t.file, c.command, answer), 0);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(names, c.expected);
  }
  unregisterNameQueue(41);
}

TEST_F(DriverTest, CopyAndRenameTables) {
  {
    DriverTable source(path + "\\!x");
    ASSERT_EQ(store::createFile(source.file), 0);
    ASSERT_EQ(store::openFile(source.file), 0);
    ASSERT_EQ(source.addRow("alpha", 1, 1), 0);
    // Set after the first row was added, so only the second row carries the memo. The expected
    // lists therefore have "alpha/" with nothing behind the slash.
    source.setNotes("memo of beta");
    ASSERT_EQ(source.addRow("beta", 2, 2), 0);
    std::string flags;
    ASSERT_EQ(store::sendCommand(source.file, "FLAGS=1234", flags), 0);
    ASSERT_EQ(store::closeFile(source.file), 0);
    DriverTable bystander(dir.file("OTHER.QVN") + "\\!keep");
    ASSERT_EQ(store::createFile(bystander.file), 0);
    ASSERT_EQ(store::openFile(bystander.file), 0);
    ASSERT_EQ(bystander.addRow("kept", 1, 1), 0);
    ASSERT_EQ(store::closeFile(bystander.file), 0);
  }
  // Checking a table also changes it: after the rows are listed a row "gamma" is added, which is
  // not part of the returned list. A table checked before will therefore show gamma the next time.
  // If OPEN fails the list is empty and the comparison fails.
  auto checkRows = [](const std::string& name) {
    DriverTable t(name);
    std::vector<std::string> names;
    if (store::openFile(t.file) != 0) return names;
    EXPECT_EQ(store::setKey(t.keys[0]), 0);
    while (store::nextRecord(t.file) == 0) names.push_back(t.name() + "/" + t.notes());
    // New rows get numbers past the copied ones.
    t.setNotes("");
    t.addRow("gamma", 3, 3);
    return names;
  };
  const std::vector<std::string> expected{"alpha/", "beta/memo of beta"};
  DriverTable source(path + "\\!x");
  // COPY into another file: the other tables there stay.
  ASSERT_EQ(store::copyFileTo(source.file, dir.file("OTHER.QVN") + "\\!y"), 0);
  {
    DriverTable copy(dir.file("OTHER.QVN") + "\\!y");
    ASSERT_EQ(store::openFile(copy.file), 0);
    std::string flags;
    // FLAGS was set to 1234 in the source before the copy. The copy must carry that value although
    // its rows are numbered anew in the target file.
    ASSERT_EQ(store::sendCommand(copy.file, "FLAGS", flags), 0);
    EXPECT_EQ(flags, "1234");  // the owner's value, not a record number
  }
  EXPECT_EQ(checkRows(dir.file("OTHER.QVN") + "\\!y"), expected);
  // The table that was in the target file before the copy must still have just its own row.
  EXPECT_EQ(checkRows(dir.file("OTHER.QVN") + "\\!keep"), std::vector<std::string>{"kept/"});
  EXPECT_EQ(checkRows(path + "\\!x"), expected);
  // RENAME inside the file, and onto an existing table (5).
  DriverTable renamed(path + "\\!x");
  ASSERT_EQ(store::renameFileTo(renamed.file, path + "\\!z"), 0);
  DriverTable gone(path + "\\!x");
  EXPECT_EQ(store::openFile(gone.file), store::ErrFileNotFound);
  // The check of the source table above has added gamma to it, so the renamed table has three
  // rows.
  std::vector<std::string> withGamma = expected;
  withGamma.push_back("gamma/");
  EXPECT_EQ(checkRows(path + "\\!z"), withGamma);
  DriverTable onto(path + "\\!z");
  // The target table exists in another file. RENAME is refused there and does not replace it.
  EXPECT_EQ(store::renameFileTo(onto.file, dir.file("OTHER.QVN") + "\\!keep"), store::ErrAccessDenied);
}

}  // namespace
}  // namespace qv::quorvane

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using driver_testing::DriverTable;

class DriverBuildTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.file("BUILD.QVN");

  // Names in key order of `key`, from the start.
  static std::vector<std::string> keyOrder(DriverTable& t, store::KeyDeclaration& key) {
    // An empty list can mean an empty key or a failed SET; the tests compare it with the names
    // they expect.
    std::vector<std::string> names;
    if (store::setKey(key) != 0) return names;
    while (store::nextRecord(t.file) == 0) names.push_back(t.name());
    return names;
  }
};

// The store asks the registered maker for the filter, on the calling thread, with the
// declaration's record buffer; its errors are the build's. This maker keeps rows whose
// GROUPNO equals the number in the filter text and refuses any other text with 801.
class GroupFilterMaker : public store::RowFilterMaker {
 public:
  int make(std::string_view text, uint8_t* recordBuffer, size_t recordLength,
           std::unique_ptr<store::KeyRowFilter>* out) override {
    // Stored before the text is examined, so a test can see what the maker was given even when the
    // text is refused.
    buffer = recordBuffer;
    length = recordLength;
    // Accepts exactly one digit: "2" keeps the rows of group 2, while "NOSUCH" is refused and
    // leaves *out alone.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return store::ErrNoBind;
    *out = std::make_unique<GroupFilter>(recordBuffer, text[0] - '0');
    return 0;
  }
  uint8_t* buffer = nullptr;
  size_t length = 0;

 private:
  struct GroupFilter : store::KeyRowFilter {
    GroupFilter(const uint8_t* buffer, int32_t group) : buffer(buffer), group(group) {}
    store::FilterDecision decide(const uint8_t* row) override {
      EXPECT_NE(row, nullptr);
      int32_t value = 0;
      // The group is read from the row passed in, four bytes at offset 36. Copying them avoids
      // reading an int32_t through a pointer that may not be aligned for it.
      std::memcpy(&value, row + 36, 4);
      return value == group ? store::FilterDecision::kTrue : store::FilterDecision::kFalse;
    }
    const uint8_t* buffer;
    int32_t group;
  };
};

TEST_F(DriverBuildTest, DynamicIndexFilterComesFromTheRegisteredMaker) {
  DriverTable t(path, store::AttributeCreate, true);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  for (const auto& [name, id, group] : std::vector<std::tuple<std::string, int, int>>{
           {"ala", 4, 2}, {"bea", 1, 1}, {"cyn", 3, 2}, {"dan", 2, 2}, {"eva", 5, 1}}) {
    ASSERT_EQ(t.addRow(name, id, group), 0);
  }
  // Without a maker no filter text is understood; a build without a filter needs none.
  store::setRowFilterMaker(nullptr);
  EXPECT_EQ(store::buildDynamicIndex(t.keys[2], "R:ID", "2"), store::ErrInvalidExpression);
  // An empty filter text takes all five rows, so the order is by id alone: bea 1, dan 2, cyn 3,
  // ala 4, eva 5.
  ASSERT_EQ(store::buildDynamicIndex(t.keys[2], "R:ID", ""), 0);
  EXPECT_EQ(keyOrder(t, t.keys[2]), (std::vector<std::string>{"bea", "dan", "cyn", "ala", "eva"}));

  GroupFilterMaker maker;
  store::setRowFilterMaker(&maker);
  // Each build replaces the index of the one before. With "-R:ID" and "2" the rows of group 2 come
  // in falling id order: ala 4, cyn 3, dan 2. Group 7 has no rows, which gives an empty index and
  // not an error.
  struct Case {
    const char* components;
    const char* filter;
    int32_t result;
    std::vector<std::string> order;
  } cases[] = {
      {"-R:ID", "2", 0, {"ala", "cyn", "dan"}},
      {"+R:ID", "1", 0, {"bea", "eva"}},
      {"R:ID", "7", 0, {}},
      {"R:ID", "", 0, {"bea", "dan", "cyn", "ala", "eva"}},
      {"R:ID", "NOSUCH", store::ErrNoBind, {}},
      {"NOSUCH", "2", store::ErrInvalidIndexString, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.components) + " / " + c.filter);
    // Reset so that the buffer seen after the build was passed in this case and not left over from
    // an earlier one.
    maker.buffer = nullptr;
    ASSERT_EQ(store::buildDynamicIndex(t.keys[2], c.components, c.filter), c.result);
    // The maker's arguments are checked only where a filter was given and the component list was
    // valid. A refused filter text still counts, since the maker had to be asked in order to
    // refuse it.
    if (*c.filter != 0 && c.result != store::ErrInvalidIndexString) {
      EXPECT_EQ(maker.buffer, t.buffer);
      EXPECT_EQ(maker.length, t.file.recordLength);
    }
    if (c.result != 0) continue;
    EXPECT_EQ(keyOrder(t, t.keys[2]), c.order);
  }
  // The maker is a local, so it is taken out before the test ends.
  store::setRowFilterMaker(nullptr);
}

TEST_F(DriverBuildTest, BuildAndPackOpenAClosedTableForThePurpose) {
  struct Case {
    const char* what;
    std::function<int32_t(DriverTable&)> run;
  } cases[] = {
      {"BUILD(file)", [](DriverTable& t) { return store::buildFile(t.file); }},
      {"BUILD(key)", [](DriverTable& t) { return store::buildKey(t.keys[0]); }},
      {"PACK", [](DriverTable& t) { return store::packFile(t.file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a file, so the three appended rows do not mix with those of the
    // case before.
    std::filesystem::remove(path);
    DriverTable t(path);
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    // APPEND leaves the keys to a later BUILD.
    for (const char* name : {"cyn", "ala", "bea"}) {
      // Added in the order cyn, ala, bea. Only a key that was really built can give ala, bea, cyn
      // below.
      t.set(name, 1, 1);
      ASSERT_EQ(store::appendRecord(t.file), 0);
    }
    ASSERT_EQ(store::closeFile(t.file), 0);
    ASSERT_EQ(c.run(t), 0);
    // The table is closed again afterwards.
    EXPECT_EQ(store::nextRecord(t.file), store::ErrFileNotOpen);
    ASSERT_EQ(store::openFile(t.file), 0);
    EXPECT_EQ(keyOrder(t, t.keys[0]), (std::vector<std::string>{"ala", "bea", "cyn"}));
    ASSERT_EQ(store::closeFile(t.file), 0);
  }
}

// A value other than 0 flips the asynchronous mode, whatever its sign: from off, 5 switches it on,
// 5 again off, -3 on. The value 0 switches it off and leaves it off when repeated. The cases
// depend on their order, and only the mode is checked here, not the step.
TEST_F(DriverBuildTest, AsynchronousBuildPropertyTogglesAndSetsTheStep) {
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file, store::AccessReadWrite | store::ShareDenyAll), 0);
  struct Case {
    const char* value;
    bool async;
  } cases[] = {{"5", true}, {"5", false}, {"-3", true}, {"0", false}, {"0", false}, {"100", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(store::setProperty(t.file, store::PropBuilding, 0, c.value), 0);
    EXPECT_EQ((store::driverStateOf(t.file)->stateWord & store::StateAsync) != 0, c.async);
  }
}

// Blob transfer and blob properties through the file layer.
class DriverBlobTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Declared after dir, so it is built from an existing directory and destroyed before that
  // directory goes.
  DriverTable t{dir.file("BLOB.QVN"), store::AttributeCreate, true};

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the blob tests can count on an
    // open table.
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
  }
  // Both ends of the range count, so a text of n bytes at the start goes to 0 up to n - 1. The
  // result is handed back unchecked, because some tests expect a refusal.
  int32_t take(int32_t blob, int64_t first, int64_t last, const std::string& text) {
    store::OperationArgs args;
    args.index = blob;
    args.first = first;
    args.last = last;
    args.text = text;
    return store::runOperation(store::DriverOperation::BlobTake, t.file, args);
  }
  std::string yield(int32_t blob, int64_t first, int64_t last) {
    store::OperationArgs args;
    args.index = blob;
    args.first = first;
    args.last = last;
    EXPECT_EQ(store::runOperation(store::DriverOperation::BlobYield, t.file, args), 0);
    return args.resultText;
  }
  // The end lies far beyond the blobs used here, at most 700 bytes, and relies on the driver
  // clipping the range. Reading this way marks the blob as touched, so a test that checks
  // PropBlobTouched must ask for it first.
  std::string contents() { return yield(1, 0, 100000); }
  std::string property(int32_t number) {
    store::OperationArgs args;
    args.property = number;
    args.index = 1;
    // BlobSetProp is the operation that reads a property: the value comes back in resultText.
    EXPECT_EQ(store::runOperation(store::DriverOperation::BlobSetProp, t.file, args), 0);
    return args.resultText;
  }
  int32_t setProperty(int32_t number, const std::string& value, int32_t blob = 1) {
    store::OperationArgs args;
    args.property = number;
    args.index = blob;
    args.text = value;
    // BlobGetProp is the operation that writes a property, with the new value taken from the text
    // argument.
    return store::runOperation(store::DriverOperation::BlobGetProp, t.file, args);
  }
};

TEST_F(DriverBlobTest, TakeAndYieldWorkOnInclusiveRanges) {
  using namespace std::string_literals;
  // The cases build on one blob. "hello" fills 0 to 4; writing "xyz" to 7..8 fills 5 and 6 with
  // zero bytes and drops the z; writing "E" to 1..3 puts spaces at 2 and 3.
  struct Case {
    int64_t first, last;
    std::string text;
    std::string after;
  } cases[] = {
      {0, 4, "hello", "hello"},
      {7, 8, "xyz", "hello\0\0xy"s},   // grows with zero bytes; a longer text is cut
      {1, 3, "E", "hE  o\0\0xy"s},      // a shorter text is padded with spaces
  };
  for (const Case& c : cases) {
    ASSERT_EQ(take(1, c.first, c.last, c.text), 0);
    EXPECT_EQ(contents(), c.after);
  }
  // The blob is 9 bytes long, so of the range 7..50 only positions 7 and 8 exist. A range wholly
  // behind the end gives an empty text and no error.
  EXPECT_EQ(yield(1, 7, 50), "xy");  // clipped to the blob
  EXPECT_EQ(yield(1, 20, 30), "");
  EXPECT_EQ(take(1, 5, 4, "x"), store::ErrUnsupportedFunction);
  EXPECT_EQ(take(2, 0, 0, "x"), store::ErrUnsupportedFunction);  // one blob only
}

TEST_F(DriverBlobTest, BlobIsStoredReadBackAndEmptiedByClear) {
  std::string big;
  // The bytes count from 0 to 250 over and over. A piece put back at the wrong place would differ
  // unless it had moved by a multiple of 251.
  for (int i = 0; i < 700; ++i) big.push_back(char(i % 251));
  ASSERT_EQ(take(1, 0, int64_t(big.size()) - 1, big), 0);
  t.set("ala", 1, 1);
  ASSERT_EQ(store::addRecord(t.file), 0);
  // Asked before contents() is called, which would set the mark again.
  EXPECT_EQ(property(store::PropBlobTouched), "0");  // cleared by the row operation
  uint32_t pointer = 0;
  ASSERT_EQ(store::pointerOf(t.file, pointer), 0);
  ASSERT_EQ(store::clearRecord(t.file, 0), 0);
  EXPECT_EQ(contents(), "");
  ASSERT_EQ(store::getByPointer(t.file, pointer), 0);
  // CLEAR had emptied the blob, so these 700 bytes were read back from the file.
  EXPECT_EQ(contents(), big);
  EXPECT_EQ(property(store::PropBlobTouched), "1");  // reading a slice touches it
  store::OperationArgs size;
  size.index = 1;
  ASSERT_EQ(store::runOperation(store::DriverOperation::BlobSize, t.file, size), 0);
  EXPECT_EQ(size.answer, 700);
  // A shorter blob written by PUT drops the surplus segments.
  ASSERT_EQ(setProperty(store::PropSize, "3"), 0);
  ASSERT_EQ(store::putRecord(t.file), 0);
  ASSERT_EQ(store::getByPointer(t.file, pointer), 0);
  EXPECT_EQ(contents(), big.substr(0, 3));
}

// With record details traced, a blob shows its contents as a memo does
// (trailing blanks cut): it has no declaration buffer, so the driver hands them
// to the dump.
TEST_F(DriverBlobTest, TraceDumpShowsTheContents) {
  const std::string log = dir.file("TRACE.LOG");
  ASSERT_EQ(store::setProperty(t.file, store::PropTraceFile, 0, log), 0);
  ASSERT_EQ(store::setProperty(t.file, store::PropDetails, 0, "1"), 0);
  // The first literal ends before the digits because 0123 would otherwise be read as part of the
  // hex escape. The picture has 8 + 12 = 20 bytes, the last two of them blanks.
  const std::string picture = std::string("GIF89a\x01\x7f", 8) + "0123456789  ";
  ASSERT_EQ(take(1, 0, int64_t(picture.size()) - 1, picture), 0);
  t.set("ala", 1, 1);
  ASSERT_EQ(store::addRecord(t.file), 0);
  uint32_t pointer = 0;
  ASSERT_EQ(store::pointerOf(t.file, pointer), 0);
  ASSERT_EQ(store::clearRecord(t.file, 0), 0);
  ASSERT_EQ(store::getByPointer(t.file, pointer), 0);
  const std::string text = store::testing::readWhole(log);
  const size_t get = text.find("GETfileptr(");
  ASSERT_NE(get, std::string::npos) << text;
  // Without the two trailing blanks 18 bytes remain: 16 on the first line and 38 39 on the second,
  // which is filled up with three spaces for each of the 14 absent bytes. The bytes 01 and 7F
  // appear as dots in the text column.
  const std::string dump = "R:PICTURE         \r\n"
                           "  47 49 46 38 39 61 01 7F 30 31 32 33 34 35 36 37  | GIF89a..01234567\r\n"
                           "  38 39 " + std::string(14 * 3, ' ') + " | 89\r\n\r\n";
  EXPECT_NE(text.find(dump, get), std::string::npos) << text.substr(get);
}

TEST_F(DriverBlobTest, PropertiesSizeBlockAndTouched) {
  ASSERT_EQ(take(1, 0, 4, "hello"), 0);
  struct Case {
    const char* what;
    std::function<int32_t()> set;
    std::string contents;
  } cases[] = {
      {"size shrinks", [&] { return setProperty(store::PropSize, "2"); }, "he"},
      {"size grows", [&] { return setProperty(store::PropSize, "4"); }, std::string("he\0\0", 4)},
      {"block of the program's",
       [&] { return setProperty(store::PropBlobHandle, std::to_string(registerMemoryBlock(Bytes{'a', 'b', 'c'}))); },
       "abc"},
      {"block 0 empties", [&] { return setProperty(store::PropBlobHandle, "0"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(setProperty(store::PropBlobTouched, "0"), 0);
    ASSERT_EQ(c.set(), 0);
    // Read before contents(), which sets the mark itself and would hide a setter that failed to do
    // so.
    EXPECT_EQ(property(store::PropBlobTouched), "1");
    EXPECT_EQ(property(store::PropSize), std::to_string(c.contents.size()));
    EXPECT_EQ(contents(), c.contents);
  }
  // The blob's own block holds its contents; a number nobody registered is refused.
  ASSERT_EQ(take(1, 0, 2, "xyz"), 0);
  const int64_t own = store::propertyInteger(property(store::PropBlobHandle));
  Bytes block;
  ASSERT_TRUE(memoryBlock(own, &block));
  EXPECT_EQ(std::string(block.begin(), block.end()), "xyz");
  // Registering a block and releasing it again yields a number that is certain to name nothing
  // now.
  const int64_t unknown = registerMemoryBlock(Bytes());
  releaseMemoryBlock(unknown);
  EXPECT_EQ(setProperty(store::PropBlobHandle, std::to_string(unknown)), store::ErrSystemBase + 9);
  // The refused block number has left the blob as it was.
  EXPECT_EQ(contents(), "xyz");
  EXPECT_EQ(setProperty(store::PropSize, "1", 2), store::ErrUnsupportedFunction);
  // Closing frees the blob's block.
  ASSERT_EQ(store::closeFile(t.file), 0);
  // The number was valid while the table was open, so a program must not keep it beyond CLOSE.
  EXPECT_FALSE(memoryBlock(own, &block));
}

}  // namespace
}  // namespace qv::quorvane
