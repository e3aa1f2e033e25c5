/*
 * Checks how FaultInjectingEnv counts, fails and crashes, using real files in a scratch directory.
 * Changes go through env_, which logs them and may refuse them; the file is then read back through
 * Env::system(), so the check itself is not counted, failed or cut off by a crash. The tests of
 * dropped and torn data flush a base state, change it without a flush, crash, and compare the file
 * with the states it may end in.
 */
#include "platform/fault_env.h"

#include <gtest/gtest.h>

#include "platform/test_support.h"

namespace qv::platform {
namespace {

using Crash = FaultInjectingEnv::CrashMode;
using Op = FaultInjectingEnv::Op;
using testing::ScratchDir;

const OpenMode kReadWrite{Access::kReadWrite, Share::kDenyNone, Disposition::kOpenOrCreate};

class FaultEnvTest : public ::testing::Test {
 protected:
  std::unique_ptr<FileHandle> open(const std::string& name = "data.qvn") {
    std::unique_ptr<FileHandle> f;
    EXPECT_EQ(env_.open(dir_.file(name), kReadWrite, &f), 0);
    return f;
  }
  // ASSERT_EQ needs a function returning void, and when it fails it leaves only this helper: the
  // calling test runs on.
  static void write(FileHandle& f, uint64_t offset, char fill, size_t n) {
    std::string data(n, fill);
    ASSERT_EQ(f.writeAt(offset, data.data(), n), 0);
  }
  std::string contents(const std::string& name = "data.qvn") {
    std::unique_ptr<FileHandle> f;
    if (Env::system().open(dir_.file(name), kReadWrite, &f) != 0) return "<missing>";
    uint64_t size = 0;
    if (f->size(&size) != 0) return "<unreadable>";
    std::string data(size, '\0');
    if (f->readAt(0, data.data(), size, nullptr) != 0) return "<unreadable>";
    return data;
  }
  // Flushed: 1024 bytes of 'A'. Unflushed: 'B' over both sectors, then 'C' appended as a
  // third sector.
  void prepareTwoPendingWrites() {
    // The handle closes when this helper returns, before the caller's crash. The pending changes
    // are logged by path in env_, so they are still there to be dropped or kept.
    auto f = open();
    write(*f, 0, 'A', 1024);
    ASSERT_EQ(f->flush(), 0);
    write(*f, 0, 'B', 1024);
    write(*f, 1024, 'C', 512);
    EXPECT_EQ(env_.unflushedWriteCount(dir_.file("data.qvn")), 2u);
  }

  ScratchDir dir_;
  FaultInjectingEnv env_;
};

TEST_F(FaultEnvTest, CrashDropsOrKeepsUnflushedWrites) {
  struct Case {
    Crash mode;
    std::string expected;
  } cases[] = {
      {Crash::kDropAll, std::string(1024, 'A')},
      {Crash::kKeepAll, std::string(1024, 'B') + std::string(512, 'C')},
  };
  for (const Case& c : cases) {
    prepareTwoPendingWrites();
    ASSERT_EQ(env_.simulateCrash(c.mode), 0);
    EXPECT_EQ(contents(), c.expected) << static_cast<int>(c.mode);
  }
}

TEST_F(FaultEnvTest, RandomCrashTearsWritesAtSectorEdges) {
  bool sawTorn = false, sawAll = false, sawNone = false;
  // One seed gives one outcome, so the flags gather over 24 fixed seeds whether a torn, a complete
  // and an untouched result each turned up.
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    prepareTwoPendingWrites();
    ASSERT_EQ(env_.simulateCrash(Crash::kRandom, seed), 0);
    std::string data = contents();
    ASSERT_TRUE(data.size() == 1024 || data.size() == 1536) << data.size();
    int kept = 0;
    for (size_t s = 0; s < data.size() / 512; ++s) {
      std::string sector = data.substr(s * 512, 512);
      char first = sector[0];
      ASSERT_EQ(sector, std::string(512, first)) << "sector " << s << " mixes two states";
      // Sectors 0 and 1 may hold the flushed 'A' or the later 'B'. Sector 2 was written with 'C'
      // alone, so if present it must hold that.
      ASSERT_EQ(first, s < 2 ? (first == 'A' ? 'A' : 'B') : 'C');
      kept += first != 'A';
    }
    // One write of 1024 bytes put 'B' in both sectors, so a difference between them means that
    // this write was torn at byte 512.
    sawTorn |= data.substr(0, 512) != data.substr(512, 512);
    sawAll |= kept == 3;
    sawNone |= kept == 0;
  }
  EXPECT_TRUE(sawTorn && sawAll && sawNone);
}

// Two unflushed writes hit the same sector, which gives it three possible states: the flushed 'A',
// '1' after the first write and '2' after the second. The middle one is as valid a result as the
// other two.
TEST_F(FaultEnvTest, RandomCrashLeavesASectorInOneOfItsStates) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    auto f = open();
    write(*f, 0, 'A', 512);
    ASSERT_EQ(f->flush(), 0);
    write(*f, 0, '1', 512);
    write(*f, 0, '2', 512);
    ASSERT_EQ(env_.simulateCrash(Crash::kRandom, seed), 0);
    std::string data = contents();
    ASSERT_EQ(data.size(), 512u);
    EXPECT_NE(std::string("A12").find(data[0]), std::string::npos);
    EXPECT_EQ(data, std::string(512, data[0]));
  }
}

TEST_F(FaultEnvTest, FlushedDataSurvivesAndTruncationIsUndone) {
  auto f = open();
  write(*f, 0, 'A', 2048);
  ASSERT_EQ(f->flush(), 0);
  EXPECT_EQ(env_.unflushedWriteCount(dir_.file("data.qvn")), 0u);
  // 700 lies inside the second sector (512 to 1023), so undoing the cut has to restore 324 bytes
  // there and two whole sectors after it, 1348 bytes in all.
  ASSERT_EQ(f->truncate(700), 0);
  ASSERT_EQ(env_.simulateCrash(Crash::kDropAll), 0);
  EXPECT_EQ(contents(), std::string(2048, 'A'));
}

TEST_F(FaultEnvTest, FlushThroughAnyHandleMakesTheFileDurable) {
  auto writer = open();
  auto other = open();
  write(*writer, 0, 'W', 100);
  // The flushing handle wrote nothing itself. The test fails if the log is cleared per handle
  // instead of per file.
  ASSERT_EQ(other->flush(), 0);
  ASSERT_EQ(env_.simulateCrash(Crash::kDropAll), 0);
  EXPECT_EQ(contents(), std::string(100, 'W'));
}

TEST_F(FaultEnvTest, CrashKillsHandlesAndTheirLocks) {
  auto f = open();
  ASSERT_EQ(f->tryLock(kLockRegionBase, 1), 0);
  ASSERT_EQ(env_.simulateCrash(Crash::kKeepAll), 0);
  char c;
  EXPECT_EQ(f->readAt(0, &c, 1, nullptr), os_error::kInvalidHandle);
  EXPECT_EQ(f->writeAt(0, "x", 1), os_error::kInvalidHandle);
  // f is still in scope and never unlocked its byte, so getting the same lock here shows that the
  // crash released it.
  auto survivor = open();
  EXPECT_EQ(survivor->tryLock(kLockRegionBase, 1), 0);
}

TEST_F(FaultEnvTest, NthOperationFails) {
  // The fault's fields as plain values: a braced list of structs holding strings trips
  // a false "may be used uninitialized" of GCC 12 at -O3.
  struct Case {
    const char* what;
    const char* pathContains;
    uint64_t nth;
    bool andAfter;
    OsError error;
    std::vector<OsError> writes;  // results of four writes to "data.qvn"
  } cases[] = {
      {"second write", "", 2, false, os_error::kDiskFull, {0, os_error::kDiskFull, 0, 0}},
      {"every write from the third", "", 3, true, os_error::kWriteFault,
       {0, 0, os_error::kWriteFault, os_error::kWriteFault}},
      {"other file only", "other", 1, true, os_error::kWriteFault, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FaultInjectingEnv::Fault fault;
    fault.op = Op::kWrite;
    fault.pathContains = c.pathContains;
    fault.nth = c.nth;
    fault.andAfter = c.andAfter;
    fault.error = c.error;
    // Replaces the rule of the row before. Counting starts when a rule is added: the second row
    // lets its first two writes pass though the first row has already made four.
    env_.clearFaults();
    env_.addFault(fault);
    auto f = open();
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(f->writeAt(i, "x", 1), c.writes[i]) << c.what << ", write " << i + 1;
    }
  }
}

TEST_F(FaultEnvTest, FailedWriteChangesNothing) {
  env_.addFault({Op::kWrite, "", 2, false, os_error::kDiskFull, false});
  auto f = open();
  write(*f, 0, 'A', 10);
  EXPECT_EQ(f->writeAt(0, "BBBBBBBBBB", 10), os_error::kDiskFull);
  EXPECT_EQ(contents(), std::string(10, 'A'));
}

TEST_F(FaultEnvTest, ReadAndFlushFaults) {
  env_.addFault({Op::kRead, "", 1, false, os_error::kReadFault, false});
  // Both read rules count the same calls, including the one that fails: read 1 trips the first
  // rule, read 2 trips this one and returns 100 / 2 = 50 bytes with error 0, and read 3 meets no
  // rule.
  env_.addFault({Op::kRead, "", 2, false, 0, true});
  env_.addFault({Op::kFlush, "", 1, false, os_error::kWriteFault, false});
  // The text keeps the open of data.qvn out of the count, so number 1 is the open of locked.qvn at
  // the end.
  env_.addFault({Op::kOpen, "locked", 1, false, os_error::kSharingViolation, false});
  auto f = open();
  write(*f, 0, 'A', 100);
  char buffer[100];
  size_t got = 0;
  EXPECT_EQ(f->readAt(0, buffer, 100, &got), os_error::kReadFault);
  EXPECT_EQ(f->readAt(0, buffer, 100, &got), 0);
  EXPECT_EQ(got, 50u) << "a short read";
  EXPECT_EQ(f->readAt(0, buffer, 100, &got), 0);
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(f->flush(), os_error::kWriteFault);
  EXPECT_EQ(env_.unflushedWriteCount(dir_.file("data.qvn")), 1u) << "a failed flush keeps nothing";
  EXPECT_EQ(f->flush(), 0);
  std::unique_ptr<FileHandle> g;
  EXPECT_EQ(env_.open(dir_.file("locked.qvn"), kReadWrite, &g), os_error::kSharingViolation);
}

TEST_F(FaultEnvTest, CreateAndTruncateFaultsChangeNothing) {
  {
    auto f = open("old.qvn");
    write(*f, 0, 'A', 700);
    ASSERT_EQ(f->flush(), 0);
  }
  struct Case {
    const char* what;
    const char* name;
    Disposition disposition;
    OsError expected;
    // nullptr stands for the 700 bytes of 'A' that old.qvn started with, which the rows on that
    // file must leave as they were.
    const char* contentsAfter;  // of the file named, "<missing>" when absent
  } cases[] = {
      {"create a new file", "new.qvn", Disposition::kCreateNew, os_error::kDiskFull, "<missing>"},
      {"create always over an old file", "old.qvn", Disposition::kCreateAlways, os_error::kDiskFull, nullptr},
      {"open-or-create of a missing file", "new.qvn", Disposition::kOpenOrCreate, os_error::kDiskFull, "<missing>"},
      {"open-or-create of an old file creates nothing", "old.qvn", Disposition::kOpenOrCreate, 0, nullptr},
      {"open existing creates nothing", "old.qvn", Disposition::kOpenExisting, 0, nullptr},
  };
  for (const Case& c : cases) {
    env_.clearFaults();
    // Armed for every creation, so a row that expects 0 also shows that its open did not count as
    // one.
    env_.addFault({Op::kCreate, "", 1, true, os_error::kDiskFull, false});
    std::unique_ptr<FileHandle> f;
    EXPECT_EQ(env_.open(dir_.file(c.name), {Access::kReadWrite, Share::kDenyNone, c.disposition}, &f), c.expected)
        << c.what;
    EXPECT_EQ(f != nullptr, c.expected == 0) << c.what;
    f.reset();
    // Asked before contents(), whose open-or-create mode would itself make the missing file.
    const bool exists = Env::system().fileExists(dir_.file(c.name));
    EXPECT_EQ(exists ? contents(c.name) : "<missing>",
              c.contentsAfter ? std::string(c.contentsAfter) : std::string(700, 'A'))
        << c.what;
  }
  std::string temp;
  std::unique_ptr<FileHandle> t;
  // The rule added for the last row is still in force and covers temporary files as well.
  EXPECT_EQ(env_.createTempFile(dir_.path(), "qv", &temp, &t), os_error::kDiskFull);
  EXPECT_EQ(t, nullptr);

  env_.clearFaults();
  env_.addFault({Op::kTruncate, "old", 1, false, os_error::kWriteFault, false});
  auto f = open("old.qvn");
  EXPECT_EQ(f->truncate(100), os_error::kWriteFault);
  EXPECT_EQ(contents("old.qvn"), std::string(700, 'A'));
  EXPECT_EQ(env_.unflushedWriteCount(dir_.file("old.qvn")), 0u) << "a failed truncation is no pending change";
  EXPECT_EQ(f->truncate(100), 0);
  EXPECT_EQ(contents("old.qvn"), std::string(100, 'A'));
  // The failed truncation is counted along with the one that succeeded.
  EXPECT_EQ(env_.counters(dir_.file("old.qvn")).truncates, 2u);
}

TEST_F(FaultEnvTest, CountsOperationsPerFile) {
  auto a = open("a.qvn");
  auto b = open("b.qvn");
  char buffer[256] = {};
  ASSERT_EQ(a->writeAt(0, buffer, 256), 0);
  ASSERT_EQ(a->writeAt(256, buffer, 256), 0);
  ASSERT_EQ(a->readAt(0, buffer, 256, nullptr), 0);
  ASSERT_EQ(a->flush(), 0);
  // b.qvn is empty, so this read gets no bytes, yet it counts as a read and brings the total to 2.
  ASSERT_EQ(b->readAt(0, buffer, 10, nullptr), 0);
  auto ca = env_.counters(dir_.file("a.qvn"));
  EXPECT_EQ(ca.opens, 1u);
  EXPECT_EQ(ca.writes, 2u);
  EXPECT_EQ(ca.bytesWritten, 512u);
  EXPECT_EQ(ca.reads, 1u);
  EXPECT_EQ(ca.bytesRead, 256u);
  EXPECT_EQ(ca.flushes, 1u);
  EXPECT_EQ(env_.counters(dir_.file("b.qvn")).reads, 1u);
  EXPECT_EQ(env_.totals().reads, 2u);
  env_.resetCounters();
  EXPECT_EQ(env_.totals().writes, 0u);
}

}  // namespace
}  // namespace qv::platform
