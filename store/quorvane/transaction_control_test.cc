#include "store/quorvane/transaction_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_env.h"
#include "platform/clock.h"
#include "platform/fault_env.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_test_process.h"
#include "store/quorvane/driver_test_table.h"
#include "store/quorvane/sharing_locks.h"
#include "store/scratch_dir_test_util.h"
#include "store/transactions.h"

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using driver_testing::ChildProcess;
using driver_testing::DriverTable;

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests of the page store install checks of their own.
    installTransactionCheck();
    for (const std::string& p : {pathA, pathB}) {
      DriverTable t(p);
      ASSERT_EQ(store::createFile(t.file), 0);
      ASSERT_EQ(store::openFile(t.file), 0);
      ASSERT_EQ(t.addRow("first", 1, 1), 0);
      ASSERT_EQ(store::closeFile(t.file), 0);
    }
  }

  static int64_t rowsOf(DriverTable& t) {
    int64_t rows = -1;
    EXPECT_EQ(store::recordsOf(t.file, rows), 0);
    return rows;
  }

  // Opens both tables, enlists them and adds one row to each.
  static int32_t addToBothInTransaction(DriverTable& a, DriverTable& b) {
    int32_t r = store::openFile(a.file);
    if (r == 0) r = store::openFile(b.file);
    store::FileDeclaration* files[] = {&a.file, &b.file};
    if (r == 0) r = store::logout(1, files);
    if (r == 0) r = a.addRow("second", 2, 1);
    if (r == 0) r = b.addRow("second", 2, 1);
    return r;
  }

  ScratchDir dir;
  std::string pathA = dir.file("A.QVN");
  std::string pathB = dir.path() + "/sub.QVN";
};

TEST_F(TransactionTest, RollbackLeavesFilesAsBeforeAndIssuesTheNumberAgain) {
  DriverTable a(pathA), b(pathB);
  ASSERT_EQ(addToBothInTransaction(a, b), 0);
  uint32_t rolledBack = 0;
  ASSERT_EQ(store::pointerOf(a.file, rolledBack), 0);
  ASSERT_EQ(store::rollback(), 0);
  EXPECT_EQ(rowsOf(a), 1);
  EXPECT_EQ(rowsOf(b), 1);
  a.set("second", 0, 0);
  EXPECT_EQ(store::getByKey(a.file, a.keys[0]), store::ErrRecordNotFound);
  ASSERT_EQ(a.addRow("third", 3, 1), 0);
  uint32_t next = 0;
  ASSERT_EQ(store::pointerOf(a.file, next), 0);
  EXPECT_EQ(next, rolledBack);
}

TEST_F(TransactionTest, CommitOverTwoFilesReachesOtherProcesses) {
  ChildProcess reader([this] {
    DriverTable a(pathA), b(pathB);
    EXPECT_EQ(store::openFile(a.file), 0);
    EXPECT_EQ(store::openFile(b.file), 0);
    return std::vector<int32_t>{int32_t(rowsOf(a)), int32_t(rowsOf(b))};
  }, false);
  DriverTable a(pathA), b(pathB);
  ASSERT_EQ(addToBothInTransaction(a, b), 0);
  ASSERT_EQ(store::commit(), 0);
  reader.go();
  EXPECT_EQ(reader.wait(), (std::vector<int32_t>{2, 2}));
}

// A process dies inside a multi-file COMMIT: after every shadow area was written
// but while the control files still hold the transaction (step 3), or after they
// dropped it (step 4). The next opener rolls every file back, or every file forward.
TEST_F(TransactionTest, KilledCommitSettlesAllFilesTogether) {
  struct Case {
    int step;
    int32_t expectedRows;
  };
  for (const Case c : {Case{3, 1}, Case{4, 2}}) {
    ChildProcess dying([this, c] {
      DriverTable a(pathA), b(pathB);
      int32_t r = addToBothInTransaction(a, b);
      if (r != 0) return std::vector<int32_t>{r};
      setCommitStepHook([c](int step) {
        if (step == c.step) ::_exit(0);
      });
      EXPECT_EQ(store::commit(), 0);
      return std::vector<int32_t>{-1};  // the commit was meant to die
    });
    EXPECT_EQ(dying.wait(), std::vector<int32_t>{}) << c.step;
    // Readers and writers alike see the files settled the same way.
    DriverTable a(pathA), b(pathB);
    ASSERT_EQ(store::openFile(a.file), 0);
    ASSERT_EQ(store::openFile(b.file), 0);
    EXPECT_EQ(rowsOf(a), c.expectedRows) << c.step;
    EXPECT_EQ(rowsOf(b), c.expectedRows) << c.step;
    ASSERT_EQ(a.addRow("writer" + std::to_string(c.step), 9, 9), 0);
    EXPECT_EQ(rowsOf(a), c.expectedRows + 1) << c.step;
    a.set("second", 0, 0);
    EXPECT_EQ(store::getByKey(a.file, a.keys[0]), c.expectedRows == 2 ? 0 : store::ErrRecordNotFound);
    ASSERT_EQ(store::closeFile(a.file), 0);
    ASSERT_EQ(store::closeFile(b.file), 0);
    // Back to one row each for the next case.
    for (DriverTable* t : {&a, &b}) {
      ASSERT_EQ(store::openFile(t->file), 0);
      for (const std::string& name : {std::string("second"), "writer" + std::to_string(c.step)}) {
        t->set(name, 0, 0);
        if (store::getByKey(t->file, t->keys[0]) == 0) {
          ASSERT_EQ(store::deleteRecord(t->file), 0);
        }
      }
      ASSERT_EQ(store::closeFile(t->file), 0);
    }
  }
}

// The files of a transaction lie in two directories, each with its control file.
// The process dies after one control file dropped the id and before the other
// did: still every file is rolled back, or every one forward.
TEST_F(TransactionTest, KilledBetweenTwoControlFilesSettlesAllFilesTogether) {
  const std::string other = dir.file("other");
  ASSERT_TRUE(std::filesystem::create_directory(other));
  const std::string pathC = other + "/C.QVN";
  {
    DriverTable c(pathC);
    ASSERT_EQ(store::createFile(c.file), 0);
    ASSERT_EQ(store::openFile(c.file), 0);
    ASSERT_EQ(c.addRow("first", 1, 1), 0);
    ASSERT_EQ(store::closeFile(c.file), 0);
  }
  // Both orders of the files, so that either directory's control file comes first.
  for (const bool otherFirst : {false, true}) {
    const std::string first = otherFirst ? pathC : pathA, second = otherFirst ? pathA : pathC;
    ChildProcess dying([&] {
      DriverTable a(first), c(second);
      int32_t r = addToBothInTransaction(a, c);
      if (r != 0) return std::vector<int32_t>{r};
      setCommitStepHook([](int step) {
        if (step == kStepBetweenControlFiles) ::_exit(0);
      });
      EXPECT_EQ(store::commit(), 0);
      return std::vector<int32_t>{-1};
    });
    EXPECT_EQ(dying.wait(), std::vector<int32_t>{}) << otherFirst;
    DriverTable a(pathA), c(pathC);
    ASSERT_EQ(store::openFile(a.file), 0);
    ASSERT_EQ(store::openFile(c.file), 0);
    const int64_t rows = rowsOf(a);
    EXPECT_EQ(rowsOf(c), rows) << otherFirst;
    // Back to one row each for the next order.
    for (DriverTable* t : {&a, &c}) {
      t->set("second", 0, 0);
      if (store::getByKey(t->file, t->keys[0]) == 0) {
        ASSERT_EQ(store::deleteRecord(t->file), 0);
      }
      ASSERT_EQ(store::closeFile(t->file), 0);
    }
  }
}

// A commit dies while bringing its files home (its id already unregistered), and in
// the same second another commit over other files of the directory dies while still
// registered. Were the id issued again, the first commit's pending areas would look
// unfinished and be discarded after part of it had reached home.
TEST_F(TransactionTest, AnIdIsNeverIssuedTwice) {
  platform::ManualClock clock;  // one second for both commits
  platform::ScopedClock useClock(&clock);
  const std::string pathC = dir.file("C.QVN"), pathD = dir.file("D.QVN");
  for (const std::string& p : {pathC, pathD}) {
    DriverTable t(p);
    ASSERT_EQ(store::createFile(t.file), 0);
  }
  struct Commit {
    std::string first, second;
    int dieAtStep;
  };
  for (const Commit& c : {Commit{pathA, pathB, 4}, Commit{pathC, pathD, 3}}) {
    ChildProcess dying([c] {
      DriverTable a(c.first), b(c.second);
      int32_t r = addToBothInTransaction(a, b);
      if (r != 0) return std::vector<int32_t>{r};
      setCommitStepHook([c](int step) {
        if (step == c.dieAtStep) ::_exit(0);
      });
      EXPECT_EQ(store::commit(), 0);
      return std::vector<int32_t>{-1};
    });
    EXPECT_EQ(dying.wait(), std::vector<int32_t>{}) << c.first;
  }
  DriverTable a(pathA), b(pathB), d(pathD);
  ASSERT_EQ(store::openFile(a.file), 0);
  ASSERT_EQ(store::openFile(b.file), 0);
  ASSERT_EQ(store::openFile(d.file), 0);
  EXPECT_EQ(rowsOf(a), 2);
  EXPECT_EQ(rowsOf(b), 2);
  EXPECT_EQ(rowsOf(d), 0);
}

// Another thread's write to a file in this thread's transaction waits for the
// transaction's end instead of joining it.
TEST_F(TransactionTest, OtherThreadsWriteAfterTheTransaction) {
  std::atomic<bool> waiting{false};
  SharedFileLocks::setWaitHook([&] { waiting = true; });
  DriverTable a(pathA), b(pathB);
  ASSERT_EQ(addToBothInTransaction(a, b), 0);
  std::atomic<bool> added{false};
  int32_t otherResult = -1;
  std::thread other([&] {
    DriverTable mine(pathA);
    otherResult = store::openFile(mine.file);
    if (otherResult == 0) otherResult = mine.addRow("other", 5, 5);
    added = true;
  });
  while (!waiting && !added) std::this_thread::yield();
  EXPECT_FALSE(added);
  ASSERT_EQ(store::rollback(), 0);
  other.join();
  SharedFileLocks::setWaitHook(nullptr);
  EXPECT_EQ(otherResult, 0);
  EXPECT_EQ(rowsOf(a), 2);  // "first" and the other thread's row, not "second"
  a.set("other", 0, 0);
  EXPECT_EQ(store::getByKey(a.file, a.keys[0]), 0);
}

// COPY and RENAME of a table wait for another thread's transaction on either
// file instead of joining it: its ROLLBACK takes back only its own rows, and
// the copy (or the move) stands, made from the committed rows alone.
TEST_F(TransactionTest, TableCopyAndRenameWaitForAnotherThreadsTransaction) {
  struct Case {
    const char* what;
    bool rename;
    bool transactionOnSource;
  } cases[] = {
      {"copy into a file in the transaction", false, false},
      {"rename out of a file in the transaction", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = pathB + "\\!T" + std::to_string(n++);
    std::atomic<bool> waiting{false};
    SharedFileLocks::setWaitHook([&] { waiting = true; });
    DriverTable enlisted(c.transactionOnSource ? pathA : pathB);
    ASSERT_EQ(store::openFile(enlisted.file), 0);
    store::FileDeclaration* files[] = {&enlisted.file};
    ASSERT_EQ(store::logout(1, files), 0);
    ASSERT_EQ(enlisted.addRow("uncommitted", 9, 9), 0);
    std::atomic<bool> done{false};
    int32_t result = -1;
    std::thread other([&] {
      DriverTable source(pathA);
      result = c.rename ? store::renameFileTo(source.file, target) : store::copyFileTo(source.file, target);
      done = true;
    });
    while (!waiting && !done) std::this_thread::yield();
    EXPECT_FALSE(done);
    ASSERT_EQ(store::rollback(), 0);
    other.join();
    SharedFileLocks::setWaitHook(nullptr);
    ASSERT_EQ(store::closeFile(enlisted.file), 0);
    EXPECT_EQ(result, 0);
    DriverTable copy(target);
    ASSERT_EQ(store::openFile(copy.file), 0);
    EXPECT_EQ(rowsOf(copy), 1);  // "first" alone
    DriverTable source(pathA);
    EXPECT_EQ(store::openFile(source.file), c.rename ? store::ErrFileNotFound : 0);
  }
}

// Whole-table operations never commit nor join the caller's own transaction on
// a file: they are refused and change nothing, and its ROLLBACK still restores
// the file as it was.
TEST_F(TransactionTest, TableOperationsInsideTheCallersTransactionAreRefused) {
  struct Case {
    const char* what;
    std::function<int32_t()> run;
  } cases[] = {
      {"copy into its file",
       [&] {
         DriverTable source(pathA);
         return store::copyFileTo(source.file, pathB + "\\!T");
       }},
      {"rename into its file",
       [&] {
         DriverTable source(pathA);
         return store::renameFileTo(source.file, pathB + "\\!T");
       }},
      {"remove its table",
       [&] {
         DriverTable other(pathB);
         return store::removeFile(other.file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverTable b(pathB);
    ASSERT_EQ(store::openFile(b.file), 0);
    store::FileDeclaration* files[] = {&b.file};
    ASSERT_EQ(store::logout(1, files), 0);
    ASSERT_EQ(b.addRow("second", 2, 2), 0);
    EXPECT_EQ(c.run(), store::ErrLogoutAlreadyActive);
    ASSERT_EQ(store::rollback(), 0);
    EXPECT_EQ(rowsOf(b), 1);
    ASSERT_EQ(store::closeFile(b.file), 0);
    DriverTable copy(pathB + "\\!T");
    EXPECT_EQ(store::openFile(copy.file), store::ErrFileNotFound);
    DriverTable source(pathA);
    EXPECT_EQ(store::openFile(source.file), 0);
  }
}

// The process dies right after the shadow areas, before the transaction is
// unregistered: COMMIT must not report success, and every file rolls back.
TEST_F(TransactionTest, CommitThatCannotUnregisterFailsAndRollsBack) {
  platform::FaultInjectingEnv env;
  int32_t committed = 0;
  {
    platform::ScopedEnv scoped(&env);
    DriverTable a(pathA), b(pathB);
    ASSERT_EQ(addToBothInTransaction(a, b), 0);
    setCommitStepHook([&env](int step) {
      if (step != 3) return;
      for (auto op : {platform::FaultInjectingEnv::Op::kWrite, platform::FaultInjectingEnv::Op::kFlush}) {
        platform::FaultInjectingEnv::Fault f;
        f.op = op;
        f.andAfter = true;
        env.addFault(f);
      }
    });
    committed = store::commit();
    setCommitStepHook(nullptr);
    ASSERT_EQ(env.simulateCrash(platform::FaultInjectingEnv::CrashMode::kDropAll), 0);
    env.clearFaults();
  }
  EXPECT_EQ(committed, store::ErrSystemBase + platform::os_error::kWriteFault);
  DriverTable a(pathA), b(pathB);
  ASSERT_EQ(store::openFile(a.file), 0);
  ASSERT_EQ(store::openFile(b.file), 0);
  EXPECT_EQ(rowsOf(a), 1);
  EXPECT_EQ(rowsOf(b), 1);
}

// Phase one of the first file fails after its pending header was written: no
// file may end up with the change.
TEST_F(TransactionTest, FailedPhaseOneLeavesEveryFileAsBefore) {
  platform::FaultInjectingEnv env;
  {
    platform::ScopedEnv scoped(&env);
    DriverTable a(pathA), b(pathB);
    ASSERT_EQ(addToBothInTransaction(a, b), 0);
    platform::FaultInjectingEnv::Fault fault;
    fault.op = platform::FaultInjectingEnv::Op::kFlush;
    fault.pathContains = "A.QVN";
    fault.nth = 2;
    env.addFault(fault);
    EXPECT_EQ(store::commit(), store::ErrSystemBase + platform::os_error::kWriteFault);
    env.clearFaults();
  }
  DriverTable a(pathA), b(pathB);
  ASSERT_EQ(store::openFile(a.file), 0);
  ASSERT_EQ(store::openFile(b.file), 0);
  EXPECT_EQ(rowsOf(a), 1);
  EXPECT_EQ(rowsOf(b), 1);
}

TEST_F(TransactionTest, OneControlFileForAllTransactions) {
  const std::string control = dir.file("all.tcf");
  DriverTable a(pathA), b(pathB);
  std::string answer;
  ASSERT_EQ(store::openFile(a.file), 0);
  ASSERT_EQ(store::sendCommand(a.file, "TCF=" + control, answer), 0);
  EXPECT_EQ(answer, control);
  ASSERT_EQ(store::closeFile(a.file), 0);
  ASSERT_EQ(addToBothInTransaction(a, b), 0);
  ASSERT_EQ(store::commit(), 0);
  EXPECT_TRUE(std::filesystem::exists(control));
  EXPECT_FALSE(std::filesystem::exists(dir.file("quorvane.tcf")));
  EXPECT_EQ(rowsOf(a), 2);
  EXPECT_EQ(rowsOf(b), 2);
  setControlFileForAll("");
}


// Recovery asks the control file whether a transaction is still registered. A
// control file held under a sharing mode is retried, boundedly; anything else
// that keeps it from being read counts as registered.
TEST(TransactionCheckTest, RetriesOnlySharingViolationsAndOnlyBoundedly) {
  ScratchDir dir;
  const std::string data = dir.file("DATA.QVN");
  const std::string control = dir.path() + "/" + kDefaultControlFileName;
  {
    std::unique_ptr<QuorvaneFile> f;
    ASSERT_TRUE(QuorvaneFile::open(control, uint16_t(0x42 | kAccessCreate), "", &f).isOk());
    const uint8_t registered[4] = {0, 0, 0, 7};
    ASSERT_TRUE(f->beginUpdate().isOk());
    ASSERT_TRUE(f->insert(Record(ByteView(registered, 4), ByteView())).isOk());
    ASSERT_TRUE(f->endUpdate().isOk());
  }
  using platform::FaultInjectingEnv;
  struct Case {
    const char* what;
    uint32_t id;
    int failures;  // failing opens; -1: every open fails
    platform::OsError error;
    bool registered;
    uint64_t opens;
    int64_t slept;
  } cases[] = {
      {"readable, not registered: replay", 8, 0, platform::os_error::kOk, false, 1, 0},
      {"readable, registered: discard", 7, 0, platform::os_error::kOk, true, 1, 0},
      {"shared for a moment, then read", 8, 3, platform::os_error::kSharingViolation, false, 4, 150},
      {"shared for good: give up", 8, -1, platform::os_error::kSharingViolation, true, kControlFileRetries + 1,
       kControlFileRetries * kControlFileRetryMillis},
      {"access denied: no retry", 8, -1, platform::os_error::kAccessDenied, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultInjectingEnv env;
    platform::ManualClock clock;
    platform::ScopedEnv useEnv(&env);
    platform::ScopedClock useClock(&clock);
    if (c.failures < 0) {
      env.addFault({.op = FaultInjectingEnv::Op::kOpen, .pathContains = kDefaultControlFileName, .nth = 1,
                    .andAfter = true, .error = c.error});
    }
    for (int n = 1; n <= c.failures; ++n) {
      env.addFault({.op = FaultInjectingEnv::Op::kOpen, .pathContains = kDefaultControlFileName, .nth = uint64_t(n),
                    .error = c.error});
    }
    const int64_t before = clock.monotonicMillis();
    EXPECT_EQ(transactionStillRegistered(data, c.id, kDefaultControlMarkerPath), c.registered);
    EXPECT_EQ(env.counters(control).opens, c.opens);
    EXPECT_EQ(clock.monotonicMillis() - before, c.slept);
  }
}

}  // namespace
}  // namespace qv::quorvane
