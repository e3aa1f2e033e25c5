// A disk that fails one write or flush of a statement (or every one from there on,
// until it is well again), at each write and flush the statement makes, in a process
// that goes on working afterwards, as a program's user does:
//  - a statement reported as failed changed nothing, and one reported as done did;
//  - the same statement given again once the disk is well succeeds, and the record
//    is there exactly once (or gone, for a delete);
//  - the next statements succeed, in and out of transactions, also after more
//    failures while the disk went on failing;
//  - the file survives a crash that drops every unflushed write, holding exactly
//    what was reported done.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/fault_env.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"
#include "store/transactions.h"

namespace qv::quorvane {
namespace {

using driver_testing::DriverTable;
using platform::FaultInjectingEnv;
using Names = std::set<std::string>;

// Runs `change` alone or inside a LOGOUT and COMMIT of the table; 0 or the error. A
// failed change inside the transaction rolls it back, as a program does.
int32_t inTransaction(DriverTable& t, bool transacted, const std::function<int32_t()>& change) {
  if (!transacted) return change();
  store::FileDeclaration* files[] = {&t.file};
  int32_t r = store::logout(1, files);
  if (r != 0) return r;
  r = change();
  if (r != 0) {
    store::leaveInErrorState(store::rollback());
    return r;
  }
  return store::commit();
}

int32_t addNamed(DriverTable& t, bool transacted, const std::string& name) {
  return inTransaction(t, transacted, [&] { return t.addRow(name, 1, 1); });
}

int32_t deleteNamed(DriverTable& t, bool transacted, const std::string& name) {
  t.set(name, 0, 0);
  const int32_t found = store::getByKey(t.file, t.keys[0]);
  if (found != 0) return found;
  return inTransaction(t, transacted, [&] { return store::deleteRecord(t.file); });
}

// The names in the table, read in key order.
Names namesIn(DriverTable& t) {
  Names names;
  int32_t r = store::setKey(t.keys[0]);
  while (r == 0 && (r = store::nextRecord(t.file)) == 0) names.insert(t.name());
  EXPECT_EQ(r, store::ErrRecordNotAvailable) << "reading the table: " << store::driverErrorCode();
  return names;
}

struct StatementKind {
  const char* name;
  bool transacted;
  bool deletes;  // deletes the row it names, instead of adding it
};

struct FaultKind {
  const char* name;
  FaultInjectingEnv::Op op;
  platform::OsError error;
};

class DiskFaultStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverTable t(path_);
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    for (int n = 0; n < 30; ++n) {
      const std::string name = "row" + std::to_string(100 + n);
      ASSERT_EQ(t.addRow(name, n, n % 3), 0);
      names_.insert(name);
    }
    ASSERT_EQ(store::closeFile(t.file), 0);
  }

  // A name the statement works on: a new one to add, or one added just now (on the
  // sound disk) to delete.
  std::string subject(DriverTable& t, const StatementKind& kind) {
    const std::string name = "new" + std::to_string(++added_);
    if (kind.deletes) {
      EXPECT_EQ(t.addRow(name, 1, 1), 0) << "adding " << name << " to delete it";
      names_.insert(name);
    }
    return name;
  }

  int32_t run(DriverTable& t, const StatementKind& kind, const std::string& name) {
    return kind.deletes ? deleteNamed(t, kind.transacted, name) : addNamed(t, kind.transacted, name);
  }

  void apply(const StatementKind& kind, const std::string& name) {
    if (kind.deletes) {
      names_.erase(name);
    } else {
      names_.insert(name);
    }
  }

  store::testing::ScratchDir dir_;
  std::string path_ = dir_.file("F.QVN");
  Names names_;
  int added_ = 0;
};

TEST_F(DiskFaultStatements, AFailureIsToldTheSameStatementThenWorksOnceAndTheNextOnesWork) {
  const StatementKind statements[] = {
      {"add", false, false},
      {"add in a transaction", true, false},
      {"delete", false, true},
      {"delete in a transaction", true, true},
  };
  const FaultKind faults[] = {
      {"ENOSPC on a write", FaultInjectingEnv::Op::kWrite, platform::os_error::kDiskFull},
      {"EIO on a write", FaultInjectingEnv::Op::kWrite, platform::os_error::kWriteFault},
      {"ENOSPC on a flush", FaultInjectingEnv::Op::kFlush, platform::os_error::kDiskFull},
      {"EIO on a flush", FaultInjectingEnv::Op::kFlush, platform::os_error::kWriteFault},
  };
  FaultInjectingEnv env;
  platform::ScopedEnv scoped(&env);
  DriverTable t(path_);
  ASSERT_EQ(store::openFile(t.file), 0);
  int injected = 0, told = 0;
  for (const StatementKind& kind : statements) {
    // How many writes and flushes the statement makes on a sound disk.
    env.resetCounters();
    std::string name = subject(t, kind);
    ASSERT_EQ(run(t, kind, name), 0) << kind.name;
    apply(kind, name);
    const FaultInjectingEnv::Counters one = env.counters(path_);
    ASSERT_GT(one.writes, 0u) << kind.name;
    ASSERT_GT(one.flushes, 0u) << kind.name;
    for (const FaultKind& fault : faults) {
      for (bool andAfter : {false, true}) {
        const uint64_t count = fault.op == FaultInjectingEnv::Op::kWrite ? one.writes : one.flushes;
        for (uint64_t nth = 1; nth <= count; ++nth) {
          const std::string where = std::string(kind.name) + ", " + fault.name + (andAfter ? " from" : " at") +
                                    " number " + std::to_string(nth);
          SCOPED_TRACE(where);
          name = subject(t, kind);
          FaultInjectingEnv::Fault f;
          f.op = fault.op;
          f.nth = nth;
          f.andAfter = andAfter;
          f.error = fault.error;
          f.pathContains = "F.QVN";
          env.addFault(f);
          ++injected;
          const int32_t r = run(t, kind, name);
          std::string meanwhile;
          int32_t meanwhileResult = 0;
          if (andAfter) {
            // Another record is saved while the disk still fails.
            meanwhile = "new" + std::to_string(++added_);
            meanwhileResult = addNamed(t, kind.transacted, meanwhile);
          }
          env.clearFaults();
          if (andAfter && meanwhileResult == 0) names_.insert(meanwhile);
          if (r == 0) {
            apply(kind, name);
          } else {
            ++told;
            EXPECT_EQ(r, store::ErrSystemBase + fault.error);
          }
          ASSERT_EQ(namesIn(t), names_) << (r == 0 ? "reported done" : "reported failed");
          if (r != 0) {
            // The user saves (or deletes) again on the sound disk.
            ASSERT_EQ(run(t, kind, name), 0) << "the same statement again";
            apply(kind, name);
            ASSERT_EQ(namesIn(t), names_) << "after the statement again";
          }
          // And the next statements of every kind work.
          for (const StatementKind& next : statements) {
            const std::string other = subject(t, next);
            ASSERT_EQ(run(t, next, other), 0) << "then " << next.name;
            apply(next, other);
          }
          ASSERT_EQ(namesIn(t), names_);
        }
      }
    }
  }
  EXPECT_GT(told, 0);
  ASSERT_EQ(store::closeFile(t.file), 0);
  ASSERT_EQ(env.simulateCrash(FaultInjectingEnv::CrashMode::kDropAll), 0);
  DriverTable reopened(path_);
  ASSERT_EQ(store::openFile(reopened.file), 0);
  EXPECT_EQ(namesIn(reopened), names_) << "after a crash";
  std::fprintf(stderr, "faults injected: %d, told as failures: %d\n", injected, told);
}

}  // namespace
}  // namespace qv::quorvane
