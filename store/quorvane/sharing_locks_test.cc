/*
 * Runs tables of several processes and threads against one physical file and checks its rows, its
 * keys and the locks on rows and on the table. Every test starts from a fresh file with two rows.
 * Children are constructed before the test body opens its own table, are started with go() at a
 * chosen point between the parent's steps, and hand back their result codes through wait(), so the
 * expected outcome of each step is fixed.
 */
#include "store/quorvane/sharing_locks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_test_process.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using driver_testing::ChildProcess;
using driver_testing::DriverTable;

// Each test gets its own directory and a file with anna (id 1, group 1) and bert (id 2, group 1).
// SetUp closes the file again, so tests and children open it for themselves.
class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverTable t(path);
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    ASSERT_EQ(t.addRow("anna", 1, 1), 0);
    ASSERT_EQ(t.addRow("bert", 2, 1), 0);
    ASSERT_EQ(store::closeFile(t.file), 0);
  }

  // Opens the table and reads "anna" (under WATCH or HOLD when asked).
  static int32_t openAndReadAnna(DriverTable& t, bool watch = false, int holdSeconds = -2) {
    int32_t r = store::openFile(t.file);
    if (r != 0) return r;
    if (watch) store::leaveInErrorState(store::watchRecord(t.file));
    // The default of -2 asks for no hold, while 0 and up do. The request must come before the
    // read, because it applies to the next record read.
    if (holdSeconds >= 0) store::leaveInErrorState(store::holdRecord(t.file, holdSeconds));
    t.set("anna", 0, 0);
    return store::getByKey(t.file, t.keys[0]);
  }

  ScratchDir dir;
  std::string path = dir.file("SHARED.QVN");
};

// Adding 100 keeps the row part at three digits, so names sort in row order: worker 2, row 5 gives
// "w2-105".
std::string workerName(int worker, int row) { return "w" + std::to_string(worker) + "-" + std::to_string(100 + row); }

TEST_F(SharingTest, FourProcessesAndTwoThreadsAddAtOnce) {
  constexpr int kRows = 12;
  auto adder = [this](int worker) {
    DriverTable t(path);
    // A failed open counts as one failure and the adds still run, so the sum is 0 only when every
    // open and add succeeded.
    int32_t failures = store::openFile(t.file) != 0 ? 1 : 0;
    for (int i = 0; i < kRows; ++i) failures += t.addRow(workerName(worker, i), worker * 1000 + i, worker) != 0;
    store::leaveInErrorState(store::closeFile(t.file));
    return failures;
  };
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int w = 0; w < 4; ++w) {
    // w is captured by value because the loop variable changes and ends before the child's work is
    // collected.
    children.push_back(std::make_unique<ChildProcess>([&, w] { return std::vector<int32_t>{adder(w)}; }, false));
  }
  int32_t threadFailures[2] = {0, 0};
  for (auto& c : children) c->go();
  std::thread a([&] { threadFailures[0] = adder(4); });
  std::thread b([&] { threadFailures[1] = adder(5); });
  a.join();
  b.join();
  for (auto& c : children) EXPECT_EQ(c->wait(), std::vector<int32_t>{0});
  EXPECT_EQ(threadFailures[0] + threadFailures[1], 0);

  DriverTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  int64_t rows = 0, byName = 0, byGroup = 0;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  ASSERT_EQ(store::recordsOf(t.keys[0], byName), 0);
  ASSERT_EQ(store::recordsOf(t.keys[1], byGroup), 0);
  // Two rows from SetUp plus 12 from each of six workers make 74. The file and both keys must
  // agree on it, or an add was lost in one of them.
  const int64_t expected = 2 + 6 * kRows;
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(byName, expected);
  EXPECT_EQ(byGroup, expected);
  // Key order intact and every row reachable both ways.
  std::vector<std::string> names;
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  while (store::nextRecord(t.file) == 0) names.push_back(t.name());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The sort check accepts equal neighbours, so the set is what shows that no name came twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), size_t(expected));
  std::set<uint32_t> numbers;
  ASSERT_EQ(store::setFile(t.file), 0);
  while (store::nextRecord(t.file) == 0) {
    uint32_t rn = 0;
    EXPECT_EQ(store::pointerOf(t.file, rn), 0);
    numbers.insert(rn);
  }
  // Fewer distinct numbers than rows would mean that two adders were given the same record number.
  EXPECT_EQ(numbers.size(), size_t(expected));
  for (int w = 0; w < 6; ++w) {
    for (int i = 0; i < kRows; ++i) {
      t.set(workerName(w, i), 0, 0);
      ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0) << workerName(w, i);
      // The id ties the row to its name: worker 3, row 4 must read back as 3004.
      EXPECT_EQ(t.id(), w * 1000 + i);
    }
  }
}

// Threads that close their table while others of the process work on the same
// physical file: a close that is not the file's last leaves the update state
// between the other threads' operations, and the last close frees the file.
TEST_F(SharingTest, ThreadsOpenAndCloseWhileOthersWrite) {
  constexpr int kRounds = 20;
  auto churn = [this](int worker) {
    int32_t failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      // A new table each round makes opens and closes fall among the other threads' adds.
      DriverTable t(path);
      failures += store::openFile(t.file) != 0;
      failures += t.addRow(workerName(worker, i), i, worker) != 0;
      failures += store::closeFile(t.file) != 0;
    }
    return failures;
  };
  int32_t failures[3] = {0, 0, 0};
  std::thread a([&] { failures[0] = churn(0); });
  std::thread b([&] { failures[1] = churn(1); });
  std::thread c([&] { failures[2] = churn(2); });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(failures[0] + failures[1] + failures[2], 0);
  DriverTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  int64_t rows = 0, byName = 0;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  ASSERT_EQ(store::recordsOf(t.keys[0], byName), 0);
  // Two first rows and 20 from each of three threads: 62.
  EXPECT_EQ(rows, 2 + 3 * kRounds);
  EXPECT_EQ(byName, rows);
}

// Children are forked before this process opens the file: a forked child would
// otherwise share the parent's open file descriptions, and with them its locks.

TEST_F(SharingTest, WatchedRowChangedByAnotherProcessFails89) {
  // The same sequence runs with and without WATCH, so only the watch can explain the different
  // result.
  for (bool watch : {true, false}) {
    ChildProcess child([this] {
      DriverTable other(path);
      int32_t r = openAndReadAnna(other);
      other.set("anna", 1, 7);
      return std::vector<int32_t>{r, store::putRecord(other.file)};
    }, false);
    DriverTable t(path);
    ASSERT_EQ(openAndReadAnna(t, watch), 0);
    child.go();
    // Waiting here puts the child's write after this table's read and before its own put.
    EXPECT_EQ(child.wait(), (std::vector<int32_t>{0, 0}));
    t.set("anna", 1, 8);
    EXPECT_EQ(store::putRecord(t.file), watch ? store::ErrRecordChanged : 0) << watch;
    t.set("anna", 0, 0);
    ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
    // The refused put leaves the child's 7 in the row; without WATCH the later put wins with 8.
    EXPECT_EQ(t.group(), watch ? 7 : 8) << watch;
  }
}

TEST_F(SharingTest, HeldRowRefusesOtherProcesses) {
  ChildProcess child([this] {
    DriverTable other(path);
    std::vector<int32_t> results;
    // A hold does not stop others from reading: this read is expected to give 0, and only the put,
    // the delete and the hold below are refused.
    results.push_back(openAndReadAnna(other));
    other.set("anna", 1, 5);
    results.push_back(store::putRecord(other.file));
    results.push_back(store::deleteRecord(other.file));
    store::leaveInErrorState(store::holdRecord(other.file, 1));
    other.set("anna", 0, 0);
    results.push_back(store::getByKey(other.file, other.keys[0]));
    // Another row is free to hold.
    store::leaveInErrorState(store::holdRecord(other.file, 0));
    other.set("bert", 0, 0);
    results.push_back(store::getByKey(other.file, other.keys[0]));
    return results;
  }, false);
  // Constructed now, before this process opens the file, but started only after the release.
  ChildProcess after([this] {
    DriverTable other(path);
    int32_t r = openAndReadAnna(other, false, 0);
    other.set("anna", 1, 6);
    return std::vector<int32_t>{r, store::putRecord(other.file)};
  }, false);
  DriverTable t(path);
  ASSERT_EQ(openAndReadAnna(t, false, 0), 0);
  child.go();
  EXPECT_EQ(child.wait(), (std::vector<int32_t>{0, store::ErrAccessDenied, store::ErrRecordNotAvailable,
                                                store::ErrRecordAlreadyHeld, 0}));
  // Released, the row is anyone's again.
  ASSERT_EQ(store::releaseRecord(t.file), 0);
  after.go();
  EXPECT_EQ(after.wait(), (std::vector<int32_t>{0, 0}));
}

TEST_F(SharingTest, LockWithSecondsTimesOutWhileAnotherProcessLocks) {
  auto lockInChild = [this] {
    DriverTable other(path);
    int32_t r = store::openFile(other.file);
    return std::vector<int32_t>{r, store::lockFile(other.file, 0)};
  };
  ChildProcess child(lockInChild, false);
  ChildProcess again(lockInChild, false);
  DriverTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  ASSERT_EQ(store::lockFile(t.file, 0), 0);
  child.go();
  // The child's zero seconds mean that it reports the lock at once instead of waiting for the
  // parent's unlock.
  EXPECT_EQ(child.wait(), (std::vector<int32_t>{0, store::ErrFileAlreadyLocked}));
  ASSERT_EQ(store::unlockFile(t.file), 0);
  again.go();
  EXPECT_EQ(again.wait(), (std::vector<int32_t>{0, 0}));
}


// PUT and DELETE take the row's lock briefly; every way out of them gives it back.
TEST_F(SharingTest, PutAndDeleteGiveTheRowLockBackOnEveryExit) {
  auto holdAnna = [this] {
    DriverTable other(path);
    return std::vector<int32_t>{openAndReadAnna(other, false, 0)};
  };
  // One child for each way out of PUT. Each must be able to hold anna, which a row lock left
  // behind by this process would refuse.
  ChildProcess afterChanged(holdAnna, false), afterDuplicate(holdAnna, false), afterSuccess(holdAnna, false);
  DriverTable t(path), u(path);
  ASSERT_EQ(openAndReadAnna(t, true), 0);
  ASSERT_EQ(openAndReadAnna(u), 0);
  // This write through a second table makes the copy that t watches out of date, so t's put fails
  // as changed.
  u.set("anna", 1, 42);
  ASSERT_EQ(store::putRecord(u.file), 0);
  t.set("anna", 1, 43);
  ASSERT_EQ(store::putRecord(t.file), store::ErrRecordChanged);
  afterChanged.go();
  EXPECT_EQ(afterChanged.wait(), std::vector<int32_t>{0});
  t.set("anna", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  // Renaming anna to bert collides with the existing row in the name key, which gives the second
  // failing exit.
  t.set("bert", 1, 1);
  ASSERT_EQ(store::putRecord(t.file), store::ErrCreatesDuplicateKey);
  afterDuplicate.go();
  EXPECT_EQ(afterDuplicate.wait(), std::vector<int32_t>{0});
  // The refused rename left anna as t's current record, so this put needs no new read.
  t.set("anna", 1, 44);
  ASSERT_EQ(store::putRecord(t.file), 0);
  afterSuccess.go();
  EXPECT_EQ(afterSuccess.wait(), std::vector<int32_t>{0});
}

}  // namespace
}  // namespace qv::quorvane
