// I/O errors: EIO and ENOSPC on writes, creations and truncations, EIO on flushes
// and reads, and short reads, injected at every such operation of a statement in
// turn. The statement reports its error number (and posts it), a statement that
// reports success has put its change on the disk (it survives a crash that drops
// every unflushed write), and the files stay sound: they reopen, read back whole and
// take the next change. A table whose CREATE failed can be created again.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/scratch_dir_test_util.h"
#include "tests/torture/crash_point_env.h"
#include "tests/torture/torture_integrity.h"
#include "tests/torture/torture_settings.h"
#include "tests/torture/workload.h"

namespace qv::torture {
namespace {

using platform::FaultInjectingEnv;
namespace os_error = platform::os_error;

struct Statement {
  const char* name;
  Step step;          // what it does (reads only when it has no actions)
  bool readsOnly = false;
  bool closes = false;   // then closes every table (CLOSE cuts a file at its used end)
  bool creates = false;  // first CREATEs the table kNewTable and adds kNewRow to it
};

const char* const kNewTable = "D.QVN";
const Row kNewRow{"d-new", 7100, 3};

struct FaultKind {
  const char* name;
  FaultInjectingEnv::Op op;
  platform::OsError error;
  bool shortRead;
  // The error numbers a statement may report for it, and the driver error codes a
  // 90 may carry (any when empty). A header that cannot be read when a file is
  // opened gives 5, as a lock that cannot be had; a short header gives 36; a file
  // that cannot be acquired for LOGOUT gives 48.
  std::set<int32_t> errors;
  std::set<std::string> corruptionCodes;
};

class IoErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    for (const char* name : {"A.QVN", "B.QVN", "C.QVN"}) paths_.push_back(dir_.file(name));
    start_.assign(paths_.size(), RowSet());
    for (size_t f = 0; f < paths_.size(); ++f) {
      for (int n = 0; n < 40; ++n) {
        const Row row{"r" + std::to_string(f) + "-" + std::to_string(100 + n), n + 1, n % 4};
        start_[f][row.name] = row;
      }
    }
    ASSERT_EQ(createFiles(paths_, start_), 0);
    ASSERT_EQ(platform::Env::current().makeDirectory(dir_.file("pristine")), 0);
    for (const std::string& p : paths_) ASSERT_EQ(platform::Env::current().copyFile(p, pristineOf(p), false), 0);
  }

  std::string pristineOf(const std::string& path) const {
    return dir_.file("pristine/") + path.substr(path.rfind('/') + 1);
  }

  std::string newTable() const { return dir_.file(kNewTable); }

  void restore() {
    std::vector<std::string> names;
    ASSERT_EQ(platform::Env::current().listDirectory(dir_.path(), &names), 0);
    for (const std::string& n : names) {
      if (n != "pristine") {
        ASSERT_EQ(platform::Env::current().deleteFile(dir_.file(n)), 0);
      }
    }
    for (const std::string& p : paths_) ASSERT_EQ(platform::Env::current().copyFile(pristineOf(p), p, false), 0);
  }

  // CREATEs the new table, adds its row and closes it: 0 or the first error.
  int32_t createNewTable(DriverTable& t) {
    int32_t r = store::createFile(t.file);
    if (r == 0) r = store::openFile(t.file);
    if (r == 0) r = addRow(t, kNewRow);
    // After a failure the table closes when it goes, so that the error stays posted.
    return r != 0 ? r : store::closeFile(t.file);
  }

  // Opens the files and runs the statement under `faults`; 0 or the error.
  int32_t run(const Statement& s, FaultInjectingEnv& faults, WorkloadRunner& runner) {
    (void)faults;
    int32_t r = 0;
    if (s.creates) {
      // It lives on past the statement, so that closing it posts nothing over its error.
      created_ = std::make_unique<DriverTable>(newTable());
      r = createNewTable(*created_);
    }
    if (r == 0) r = runner.open();
    if (r != 0) return r;
    if (s.closes) {
      // The tables of a failed step are closed by the runner afterwards, so that
      // the step's error stays the one posted.
      r = runner.run(s.step);
      for (int f = 0; r == 0 && f < int(paths_.size()); ++f) r = store::closeFile(runner.table(f).file);
      return r;
    }
    if (s.readsOnly) {
      // A read by key and a pass over the whole of file A in key order.
      DriverTable& t = runner.table(0);
      t.set(start_[0].rbegin()->first, 0, 0);
      r = store::getByKey(t.file, t.keys[0]);
      if (r != 0) return r;
      r = store::setKey(t.keys[1]);
      while (r == 0) r = store::nextRecord(t.file);
      return r == store::ErrRecordNotAvailable ? 0 : r;
    }
    return runner.run(s.step);
  }

  FileStates after(const Statement& s) const {
    FileStates state = start_;
    for (const Action& a : s.step.actions) {
      if (a.op == Action::kDelete) {
        state[size_t(a.file)].erase(a.row.name);
      } else {
        state[size_t(a.file)][a.row.name] = a.row;
      }
    }
    return state;
  }

  store::testing::ScratchDir dir_;
  CrashPointEnv noSync_{&platform::Env::system(), false};
  platform::ScopedEnv scoped_{&noSync_};
  std::vector<std::string> paths_;
  FileStates start_;
  std::unique_ptr<DriverTable> created_;
};

Action act(int file, Action::Op op, const std::string& name, int32_t id, int32_t group) {
  return Action{file, op, Row{name, id, group}};
}

TEST_F(IoErrors, EveryStatementReportsItsErrorAndLeavesTheFilesSound) {
  Statement add{"add", {}};
  add.step.actions = {act(0, Action::kAdd, "new-row", 7001, 2)};
  Statement change{"change", {}};
  change.step.actions = {act(0, Action::kChange, "r0-120", 7002, 3)};
  Statement remove{"delete", {}};
  remove.step.actions = {act(0, Action::kDelete, "r0-105", 0, 0)};
  Statement transaction{"three-file transaction", {}};
  transaction.step.kind = Step::kTransaction;
  transaction.step.actions = {act(0, Action::kAdd, "t-a", 7003, 1), act(1, Action::kChange, "r1-110", 7004, 1),
                              act(2, Action::kDelete, "r2-130", 0, 0), act(2, Action::kAdd, "t-c", 7005, 5)};
  Statement build{"key build", {}};
  build.step.kind = Step::kBuildKey;
  Statement reads{"reads", {}, true};
  Statement removeAndClose{"delete and close", {}, false, true};
  removeAndClose.step.actions = {act(1, Action::kDelete, "r1-101", 0, 0)};
  Statement create{"create a table", {}, false, true, true};
  create.step.actions = {act(2, Action::kAdd, "after-create", 7006, 4)};
  const Statement statements[] = {add, change, remove, transaction, build, reads, removeAndClose, create};

  const int32_t writeFault = store::ErrSystemBase + os_error::kWriteFault;
  const int32_t diskFull = store::ErrSystemBase + os_error::kDiskFull;
  // A page that cannot be read (2277) or comes short (2172), or a header that
  // cannot be read when the file is acquired (232, 256, 1013, 1143, 1164).
  const std::set<std::string> readCodes = {"2277", "2172", "232", "256", "1013", "1143", "1164"};
  const FaultKind kinds[] = {
      {"EIO on a write", FaultInjectingEnv::Op::kWrite, os_error::kWriteFault, false, {writeFault}, {}},
      {"ENOSPC on a write", FaultInjectingEnv::Op::kWrite, os_error::kDiskFull, false, {diskFull}, {}},
      // An OPEN that cannot create its file gives the system's own error number.
      {"EIO on a create", FaultInjectingEnv::Op::kCreate, os_error::kWriteFault, false,
       {os_error::kWriteFault, writeFault}, {}},
      {"ENOSPC on a create", FaultInjectingEnv::Op::kCreate, os_error::kDiskFull, false,
       {os_error::kDiskFull, diskFull}, {}},
      {"EIO on a truncation", FaultInjectingEnv::Op::kTruncate, os_error::kWriteFault, false, {writeFault}, {}},
      {"ENOSPC on a truncation", FaultInjectingEnv::Op::kTruncate, os_error::kDiskFull, false, {diskFull}, {}},
      {"EIO on a flush", FaultInjectingEnv::Op::kFlush, os_error::kWriteFault, false, {writeFault}, {}},
      {"EIO on a read", FaultInjectingEnv::Op::kRead, os_error::kReadFault, false,
       {store::ErrFileSystemError, store::ErrInvalidDataFile, store::ErrAccessDenied,
        store::ErrUnableToLogTransaction},
       readCodes},
      {"a short read", FaultInjectingEnv::Op::kRead, os_error::kOk, true,
       {store::ErrFileSystemError, store::ErrInvalidDataFile, store::ErrAccessDenied,
        store::ErrUnableToLogTransaction},
       readCodes},
  };

  uint64_t injected = 0, reported = 0, recordsLost = 0;
  for (const Statement& s : statements) {
    // A run without faults counts the statement's operations.
    restore();
    FaultInjectingEnv::Counters counted;
    {
      FaultInjectingEnv faults(&noSync_);
      platform::ScopedEnv scoped(&faults);
      WorkloadRunner runner(paths_);
      ASSERT_EQ(run(s, faults, runner), 0) << s.name;
      counted = faults.totals();
      created_.reset();
    }
    for (const FaultKind& kind : kinds) {
      const uint64_t count = kind.op == FaultInjectingEnv::Op::kWrite      ? counted.writes
                             : kind.op == FaultInjectingEnv::Op::kFlush    ? counted.flushes
                             : kind.op == FaultInjectingEnv::Op::kCreate   ? counted.creates
                             : kind.op == FaultInjectingEnv::Op::kTruncate ? counted.truncates
                                                                           : counted.reads;
      for (uint64_t nth = 1; nth <= count; ++nth) {
        const std::string where = std::string(s.name) + ", " + kind.name + " at number " + std::to_string(nth);
        restore();
        int32_t r = 0;
        FaultInjectingEnv faults(&noSync_);
        {
          platform::ScopedEnv scoped(&faults);
          FaultInjectingEnv::Fault fault;
          fault.op = kind.op;
          fault.nth = nth;
          fault.error = kind.error;
          fault.shortRead = kind.shortRead;
          faults.addFault(fault);
          ++injected;
          WorkloadRunner runner(paths_);
          r = run(s, faults, runner);
          faults.clearFaults();
          if (r != 0) {
            ++reported;
            EXPECT_TRUE(kind.errors.count(r)) << where << ": reported " << r;
            EXPECT_EQ(store::lastErrorNumber(), r) << where << ": not posted";
            if (r == store::ErrFileSystemError && !kind.corruptionCodes.empty()) {
              EXPECT_TRUE(kind.corruptionCodes.count(store::driverErrorCode())) << where << ": driver error "
                                                                                 << store::driverErrorCode();
            }
          } else {
            // Success: the change must be on the disk. A crash that drops every
            // unflushed write must not lose it.
            ASSERT_EQ(faults.simulateCrash(FaultInjectingEnv::CrashMode::kDropAll), 0) << where;
          }
          store::leaveInErrorState(store::rollback());  // a failed transaction left nothing active; this makes sure
          created_.reset();
        }
        // The files reopen, read back whole and hold the old or (after success: only) the new state.
        EXPECT_EQ(integrityProblems(paths_), "") << where;
        FileStates seen;
        EXPECT_EQ(readFiles(paths_, &seen), "") << where;
        const FileStates expectedAfter = after(s);
        if (seen != expectedAfter && (r == 0 || seen != start_)) {
          std::string diff;
          for (size_t f = 0; f < paths_.size(); ++f) diff += describeDifference(expectedAfter[f], seen[f]) + "; ";
          ADD_FAILURE() << where << " (reported " << r << "): against the state after: " << diff;
          ++recordsLost;
        }
        if (s.creates) {
          // A CREATE that reported success holds its row; one that failed can be
          // done again, whatever it left behind.
          std::string problems;
          if (r == 0) {
            EXPECT_EQ(integrityProblems(newTable()), "") << where;
            FileStates created;
            problems = readFiles({newTable()}, &created);
            EXPECT_EQ(created, (FileStates{RowSet{{kNewRow.name, kNewRow}}})) << where << ": the new table";
          } else {
            DriverTable again(newTable());
            EXPECT_EQ(createNewTable(again), 0) << where << ": CREATE again";
            EXPECT_EQ(integrityProblems(newTable()), "") << where << " (created again)";
          }
          EXPECT_EQ(problems, "") << where << ": the new table";
        }
        // And they take the next change.
        EXPECT_EQ(settleFiles(paths_), "") << where;
        if (HasFailure()) return;
      }
    }
  }
  reportFigure("I/O faults injected", injected);
  reportFigure("I/O faults reported as errors", reported);
  reportFigure("I/O fault records lost", recordsLost);
}

}  // namespace
}  // namespace qv::torture
