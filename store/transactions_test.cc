/*
 * Checks LOGOUT, COMMIT, ROLLBACK and the end of a thread or program against a recording driver,
 * which notes each operation it receives and can be told to fail the next one of a kind. Most
 * checks compare the exact sequence of driver calls, then the posted error and the file's state
 * bits. The fixture opens two files and clears the record, so a test sees only calls made after
 * that. The last test runs real threads over one THREAD declaration and reads the record per
 * thread.
 */
#include <algorithm>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "store/active_files.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/recording_driver.h"
#include "store/state_word.h"
#include "store/test_declarations.h"
#include "store/thread_files.h"
#include "store/transactions.h"

namespace qv::store {
namespace {

using Op = DriverOperation;

// One recorded driver call cut down to what the sequence checks compare; the defaulted equality
// lets whole vectors be compared at once.
struct Call {
  Op op;
  FileDeclaration* file;
  bool operator==(const Call&) const = default;
};

// Opens a before b, so b is the later registration and comes first whenever files are ended or
// closed. The tests rely on that order.
class Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDriver(&driver_);
    ASSERT_EQ(openFile(a_.file), 0);
    ASSERT_EQ(openFile(b_.file), 0);
    driver_.clearCalls();
  }
  void TearDown() override {
    // Ends a transaction that a test left active, for example when an assertion returned early,
    // before the driver states are dropped. The errors are reset last, because these steps may
    // post some.
    if (transactionActive()) leaveInErrorState(rollback());
    for (FileDeclaration* file : {&a_.file, &b_.file}) dropDriverState(*file);
    resetErrors();
  }
  std::vector<Call> calls() {
    std::vector<Call> out;
    for (const auto& call : driver_.calls()) out.push_back({call.op, call.file});
    return out;
  }
  // Only for a file with driver state: the pointer is null once the program's end has closed the
  // file.
  uint32_t word(FileDeclaration& file) { return driverStateOf(file)->stateWord; }

  // Declared before the files, so it is destroyed after them.
  RecordingDriver driver_{"TRANSACT"};
  testing::TestFile a_{"A", "TRANSACT"};
  testing::TestFile b_{"B", "TRANSACT"};
  FileDeclaration* a = &a_.file;
  FileDeclaration* b = &b_.file;
};

TEST_F(Transactions, LogoutLocksAndEnlistsCommitEndsLastRegisteredFirst) {
  FileDeclaration* files[] = {a, b};
  ASSERT_EQ(logout(5, files), 0);
  EXPECT_TRUE(transactionActive());
  EXPECT_EQ(word(*a) & (StateLogout | StateLocked), StateLogout | StateLocked);
  EXPECT_EQ(calls(), (std::vector<Call>{{Op::LockFileSec, a}, {Op::Logout, a}, {Op::LockFileSec, b}, {Op::Logout, b}}));
  // The seconds given to LOGOUT reach the driver as the integer argument of the lock.
  EXPECT_EQ(driver_.calls()[0].integer, 5);
  driver_.clearCalls();
  ASSERT_EQ(commit(), 0);
  EXPECT_FALSE(transactionActive());
  EXPECT_EQ(calls(), (std::vector<Call>{{Op::Commit, b}, {Op::Unlock, b}, {Op::Commit, a}, {Op::Unlock, a}}));
  EXPECT_EQ(word(*a) & (StateLogout | StateLocked), 0u);
  // The first COMMIT cleared the active flag, so a second one has nothing to end.
  EXPECT_EQ(commit(), 91);
}

TEST_F(Transactions, RollbackRunsTheDriversRollback) {
  FileDeclaration* files[] = {b, a};
  ASSERT_EQ(logout(1, files), 0);
  driver_.clearCalls();
  ASSERT_EQ(rollback(), 0);
  // Registration order decides, not the order of the LOGOUT.
  EXPECT_EQ(calls(), (std::vector<Call>{{Op::Rollback, b}, {Op::Unlock, b}, {Op::Rollback, a}, {Op::Unlock, a}}));
}

TEST_F(Transactions, AFileThatCannotLockRollsBackThoseEnlisted) {
  ASSERT_EQ(lockFile(*b), 0);  // B's LOCK inside the LOGOUT is then refused
  driver_.clearCalls();
  FileDeclaration* files[] = {a, b};
  EXPECT_EQ(logout(1, files), 48);
  EXPECT_EQ(lastErrorNumber(), 48);
  EXPECT_EQ(lastErrorFile(), b);
  EXPECT_FALSE(transactionActive());
  // The refused lock of b leaves no call in the record. Nor is b unlocked here: it was never
  // enlisted, and the lock it holds is the one the test took itself.
  EXPECT_EQ(calls(), (std::vector<Call>{{Op::LockFileSec, a}, {Op::Logout, a}, {Op::Rollback, a}, {Op::Unlock, a}}));
  EXPECT_EQ(word(*a) & (StateLogout | StateLocked), 0u);
}

TEST_F(Transactions, AFileWhoseDriverRefusesLogoutIsUnlocked) {
  // The driver's 65 is not what the caller gets: enlist turns a refused LOGOUT into 48. The record
  // shows UNLOCK without ROLLBACK, since the file was not yet part of the transaction.
  driver_.failNext(Op::Logout, 65);
  FileDeclaration* files[] = {a};
  EXPECT_EQ(logout(1, files), 48);
  EXPECT_FALSE(transactionActive());
  EXPECT_EQ(calls(), (std::vector<Call>{{Op::LockFileSec, a}, {Op::Logout, a}, {Op::Unlock, a}}));
}

TEST_F(Transactions, LogoutOfANotOpenFileLeavesNoTransaction) {
  // Never opened, so it has no driver state and enlist stops with 37 before any driver call; a,
  // enlisted before it, is rolled back.
  testing::TestFile closed("C", "TRANSACT");
  FileDeclaration* files[] = {a, &closed.file};
  EXPECT_EQ(logout(1, files), 37);
  EXPECT_EQ(lastErrorNumber(), 37);
  EXPECT_EQ(lastErrorFile(), &closed.file);
  EXPECT_FALSE(transactionActive());
  EXPECT_EQ(word(*a) & StateLogout, 0u);
}

TEST_F(Transactions, TheLogoutListEnlistsByNumber) {
  FileDeclaration* none[] = {};
  // An empty span means the logout list, which is empty too at this point, hence 48.
  EXPECT_EQ(logout(1, std::span<FileDeclaration* const>(none, 0)), 48);
  // The numbers run against the order of registration: b with 3 must be enlisted before a with 7.
  ASSERT_EQ(setProperty(*a, 0x7301, 0, "7"), 0);
  ASSERT_EQ(setProperty(*b, 0x7301, 0, "3"), 0);
  std::string number;
  ASSERT_EQ(getProperty(*a, 0x7301, 0, number), 0);
  EXPECT_EQ(number, "7");
  driver_.clearCalls();
  ASSERT_EQ(logout(1), 0);
  EXPECT_EQ(calls(), (std::vector<Call>{{Op::LockFileSec, b}, {Op::Logout, b}, {Op::LockFileSec, a}, {Op::Logout, a}}));
  ASSERT_EQ(getProperty(*a, 0x7301, 0, number), 0);
  EXPECT_EQ(number, "0");  // the list was emptied
  ASSERT_EQ(commit(), 0);
  testing::TestFile closed("C", "TRANSACT");
  EXPECT_EQ(setProperty(closed.file, 0x7301, 0, "1"), 37);
}

TEST_F(Transactions, ACommitErrorStaysPostedAfterTheUnlock) {
  FileDeclaration* files[] = {a};
  ASSERT_EQ(logout(1, files), 0);
  driver_.failNext(Op::Commit, 65);
  // The UNLOCK after the failed COMMIT succeeds, yet 65 must still be the posted error, because
  // endTransaction posts it again after the loop.
  EXPECT_EQ(commit(), 65);
  EXPECT_EQ(lastErrorNumber(), 65);
  EXPECT_EQ(lastErrorFile(), a);
}

TEST_F(Transactions, TheDriverErrorOfAFailedCommitStaysPosted) {
  FileDeclaration* files[] = {a, b};
  ASSERT_EQ(logout(1, files), 0);
  // b ends first and fails; a's successful COMMIT after it clears the error state.
  driver_.failNext(Op::Commit, ErrFileSystemError, "2277", "Possible data corruption in file");
  EXPECT_EQ(commit(), ErrFileSystemError);
  EXPECT_EQ(lastErrorNumber(), ErrFileSystemError);
  EXPECT_EQ(lastErrorFile(), b);
  EXPECT_EQ(driverErrorCode(), "2277");
  EXPECT_EQ(driverErrorText(), "Possible data corruption in file");
}

// A COMMIT or ROLLBACK that fails still ends the transaction: the file is unlocked and
// out of LOGOUT state, and the next LOGOUT of it works.
TEST_F(Transactions, AFailedEndStillUnlocksAndTheNextLogoutWorks) {
  // Both endings use the same open file, so the second pass also depends on the first having left
  // it unlocked and out of LOGOUT state.
  for (bool commitIt : {true, false}) {
    SCOPED_TRACE(commitIt ? "COMMIT" : "ROLLBACK");
    FileDeclaration* files[] = {a};
    ASSERT_EQ(logout(1, files), 0);
    driver_.clearCalls();
    const Op ending = commitIt ? Op::Commit : Op::Rollback;
    driver_.failNext(ending, ErrSystemBase + 28);
    EXPECT_EQ(commitIt ? commit() : rollback(), ErrSystemBase + 28);
    EXPECT_EQ(lastErrorNumber(), ErrSystemBase + 28);
    EXPECT_FALSE(transactionActive());
    EXPECT_EQ(calls(), (std::vector<Call>{{ending, a}, {Op::Unlock, a}}));
    EXPECT_EQ(word(*a) & (StateLogout | StateLocked), 0u);
    driver_.clearCalls();
    ASSERT_EQ(logout(1, files), 0);
    EXPECT_EQ(calls(), (std::vector<Call>{{Op::LockFileSec, a}, {Op::Logout, a}}));
    ASSERT_EQ(commit(), 0);
  }
}

// One way for the program to end, with the driver operation expected to end the transaction and
// the one expected to close each file.
struct EndCase {
  ProgramEnd how;
  Op ending;
  bool classic;
  Op closing;
};

class ProgramEnding : public Transactions, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnding, EndsTheTransactionThenClosesLastRegisteredFirst) {
  FileDeclaration* files[] = {a, b};
  ASSERT_EQ(logout(1, files), 0);
  driver_.clearCalls();
  if (GetParam().classic) setFileLayerFlavour(FileLayerFlavour::Classic);
  endProgram(GetParam().how);
  // Set back straight after the call, so that later cases expecting CLOSE do not run in the
  // classic flavour.
  setFileLayerFlavour(FileLayerFlavour::Framework);
  const Op ending = GetParam().ending;
  const Op closing = GetParam().closing;
  // Both files are ended and unlocked before either is closed.
  EXPECT_EQ(calls(), (std::vector<Call>{{ending, b}, {Op::Unlock, b}, {ending, a}, {Op::Unlock, a}, {closing, b},
                                        {closing, a}}));
  EXPECT_EQ(driverStateOf(*a), nullptr);
  EXPECT_FALSE(findActiveFile(*b).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramEnding,
                         ::testing::Values(EndCase{ProgramEnd::Normal, Op::Commit, false, Op::Close},
                                           EndCase{ProgramEnd::Abnormal, Op::Rollback, false, Op::Close},
                                           EndCase{ProgramEnd::Normal, Op::Commit, true, Op::Destroy}));

// THREAD files: every thread its own instance, closed and freed when the thread ends.
TEST(ThreadFiles, EachThreadWorksOnItsOwnInstance) {
  RecordingDriver driver("PERTHREAD");
  registerDriver(&driver);
  testing::TestFile t("T", "PERTHREAD", AttributeThread);
  // Filled before the threads start: each instance must begin with this content in a buffer of its
  // own.
  std::memcpy(t.buffer, "original", 8);
  FileDeclaration* seen[2] = {nullptr, nullptr};
  int threads[2] = {0, 0};
  // Keeps both instances alive together. If one thread could finish first, its instance might be
  // freed and the other be made at the same address, and comparing the two pointers would prove
  // nothing.
  std::latch bothAlive(2);
  auto body = [&](int i) {
    // Each thread ends only once both have made their instances, even when an assertion fails.
    struct Arrive {
      std::latch& latch;
      // A failed ASSERT returns from the body early; arriving in the destructor keeps the other
      // thread from waiting forever.
      ~Arrive() { latch.arrive_and_wait(); }
    } arrive{bothAlive};
    FileDeclaration& mine = threadInstance(t.file);
    seen[i] = &mine;
    threads[i] = platform::threadNumber();
    EXPECT_EQ(std::memcmp(mine.recordBuffer, "original", 8), 0);
    EXPECT_NE(mine.recordBuffer, t.buffer);
    EXPECT_EQ(threadInstanceKey(mine, &t.keys[0]), &mine.keys[0]);
    EXPECT_EQ(mine.keys[0].file, &mine);
    ASSERT_EQ(openFile(t.file), 0);
    ASSERT_EQ(setKey(t.keys[0]), 0);
    FileDeclaration* files[] = {&t.file};
    ASSERT_EQ(logout(1, files), 0);
    ASSERT_EQ(addRecord(t.file), 0);
    // The second open in the same thread is refused, and the posted file is the shared declaration
    // the caller passed, not the thread's instance.
    EXPECT_EQ(openFile(t.file), 52);
    EXPECT_EQ(lastErrorFile(), &t.file);
    // The thread ends with its transaction active and its file open.
  };
  std::unique_ptr<platform::Thread> first, second;
  ASSERT_EQ(platform::Thread::start([&] { body(0); }, 0, &first), 0);
  ASSERT_EQ(platform::Thread::start([&] { body(1); }, 0, &second), 0);
  first->join();
  second->join();
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(driver.statesAlive(), 0);
  EXPECT_TRUE(activeFiles().empty() ||
              std::none_of(activeFiles().begin(), activeFiles().end(),
                           [&](const ActiveFile& e) { return e.file == seen[0] || e.file == seen[1]; }));
  // The shared declaration itself never received driver state; the opens went to the instances.
  EXPECT_EQ(t.file.driverState, nullptr);
  std::vector<Op> firstThread;
  for (const auto& call : driver.calls()) {
    // Calls of the two threads may interleave in the record, so only those with the first thread's
    // number are compared.
    if (call.thread == threads[0]) firstThread.push_back(call.op);
  }
  // The last three come from the end of the thread, not from the body: the transaction left active
  // is committed, as at a normal end, and then the file is closed.
  EXPECT_EQ(firstThread, (std::vector<Op>{Op::Open, Op::SetKey, Op::LockFileSec, Op::Logout, Op::Add, Op::Commit,
                                          Op::Unlock, Op::Close}));
}

}  // namespace
}  // namespace qv::store
