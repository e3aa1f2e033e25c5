/*
 * Checks the file layer's rules by running statements against a driver that succeeds unless
 * scripted, so an error comes from the rules or from the script. A table covers single statements:
 * each case prepares a fresh Rig, issues one statement and compares the return value, the posted
 * error and whether the operation reached the driver. The tests after the table follow the state
 * word, the life of the driver state and the error state through several statements, where the
 * order of the calls matters.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/recording_driver.h"
#include "store/state_word.h"
#include "store/test_declarations.h"
#include "store/transactions.h"

namespace qv::store {
namespace {

using Op = DriverOperation;

// The driver is declared before the file and so is destroyed after it. key can be read as
// declared; dynamic must be built first.
struct Rig {
  RecordingDriver driver{"RULES"};
  testing::TestFile t{"F", "RULES"};
  FileDeclaration& file = t.file;
  KeyDeclaration& key = t.keys[0];
  KeyDeclaration& dynamic = t.keys[1];
  Rig() { registerDriver(&driver); }
  // The transaction is rolled back while the file still has its driver state, and the state is
  // dropped while its driver still lives. The errors are reset last, because they belong to the
  // thread and would otherwise carry over into the next test.
  ~Rig() {
    if (transactionActive()) leaveInErrorState(rollback());
    dropDriverState(file);
    resetErrors();
  }
  // Gives 0 when the file has no driver state, so a test that must tell a missing state from an
  // empty word asks driverStateOf as well.
  uint32_t word() {
    DriverState* state = driverStateOf(file);
    return state != nullptr ? state->stateWord : 0;
  }
  bool driverSaw(Op op, size_t from) {
    auto ops = driver.operations();
    for (size_t i = from; i < ops.size(); ++i) {
      if (ops[i] == op) return true;
    }
    return false;
  }
};

// The result and the posted error are separate because they can differ: a quiet refusal returns -1
// and leaves the posted error as it was, and EOF on a closed file returns 1 while 37 is posted.
struct RuleCase {
  const char* what;
  std::function<void(Rig&)> setup;
  std::function<int32_t(Rig&)> statement;
  // For the invalid numbers 0, 35 and 96 there is no matching operation, so Add stands here and is
  // expected not to be seen.
  Op op;                  // the operation the statement issues
  int32_t result;         // what the statement returns
  int32_t posted;         // lastErrorNumber afterwards
  bool reachesDriver;
};

// ASSERT_EQ returns only from the function it stands in, so a failed open here ends this helper
// but not the setup that called it.
void openRead(Rig& r) { ASSERT_EQ(openFile(r.file, AccessReadOnly | ShareDenyNone), 0); }
void openShared(Rig& r) { ASSERT_EQ(openFile(r.file, kUsualAccess), 0); }
void openExclusive(Rig& r) { ASSERT_EQ(openFile(r.file, AccessReadWrite | ShareDenyAll), 0); }
void nothing(Rig&) {}

// A row's setup must create the precondition under test and nothing that hides it. The UNLOCK row
// posts 35 beforehand to show that a quiet refusal neither posts nor clears. The BUILD rows set
// StateBuilding by hand, since the recording driver starts no asynchronous build. The corruption
// rows make one ADD fail with 90; after that SET is refused before the driver is called, while
// CLOSE still reaches it.
const RuleCase kRuleCases[] = {
    {"PUT without a current record", openShared, [](Rig& r) { return putRecord(r.file); }, Op::Put, 33, 33, false},
    {"DELETE on a read-only file", [](Rig& r) { openRead(r); ASSERT_EQ(getByPointer(r.file, 1), 0); },
     [](Rig& r) { return deleteRecord(r.file); }, Op::Delete, 5, 5, false},
    {"ADD on a read-only file", openRead, [](Rig& r) { return addRecord(r.file); }, Op::Add, 5, 5, false},
    {"ADD on a read/write file", openShared, [](Rig& r) { return addRecord(r.file); }, Op::Add, 0, 0, true},
    {"OPEN of an open file", openShared, [](Rig& r) { return openFile(r.file); }, Op::Open, 52, 52, false},
    {"CLOSE inside a LOGOUT",
     [](Rig& r) { openShared(r); FileDeclaration* files[] = {&r.file}; ASSERT_EQ(logout(1, files), 0); },
     [](Rig& r) { return closeFile(r.file); }, Op::Close, 56, 56, false},
    {"CLOSE of a closed file", nothing, [](Rig& r) { return closeFile(r.file); }, Op::Close, 37, 37, false},
    {"UNLOCK of an unlocked file is refused quietly",
     [](Rig& r) { openShared(r); postError(35); },
     [](Rig& r) { return unlockFile(r.file); }, Op::Unlock, -1, 35, false},
    {"a second STREAM is refused quietly",
     [](Rig& r) { openShared(r); ASSERT_EQ(streamFile(r.file), 0); resetErrors(); },
     [](Rig& r) { return streamFile(r.file); }, Op::Stream, -1, 0, false},
    {"a second LOCK is refused quietly",
     [](Rig& r) { openShared(r); ASSERT_EQ(lockFile(r.file), 0); },
     [](Rig& r) { return lockFile(r.file); }, Op::LockFile, -1, 0, false},
    {"RESET with a position of spaces", openShared, [](Rig& r) { return resetFile(r.file, "    "); }, Op::ResetFile,
     35, 35, false},
    {"REGET by key with an empty position", openShared, [](Rig& r) { return regetKey(r.key, ""); }, Op::RegetKey, 35,
     35, false},
    {"RESET with a real position", openShared, [](Rig& r) { return resetFile(r.file, "\x01\x02"); }, Op::ResetFile,
     0, 0, true},
    {"NEXT before any SET", openShared, [](Rig& r) { return nextRecord(r.file); }, Op::Next, 33, 33, false},
    {"NEXT after SET", [](Rig& r) { openShared(r); ASSERT_EQ(setFile(r.file), 0); },
     [](Rig& r) { return nextRecord(r.file); }, Op::Next, 0, 0, true},
    {"EOF on a closed file answers 1", nothing, [](Rig& r) { return endOfFile(r.file); }, Op::Eof, 1, 37, false},
    {"BOF on a closed file answers 1", nothing, [](Rig& r) { return beginningOfFile(r.file); }, Op::Bof, 1, 37,
     false},
    {"EOF after SET asks the driver", [](Rig& r) { openShared(r); ASSERT_EQ(setFile(r.file), 0); },
     [](Rig& r) { return endOfFile(r.file); }, Op::Eof, 0, 0, true},
    {"BUILD of a file opened deny none", openShared, [](Rig& r) { return buildFile(r.file); }, Op::BuildFile, 63, 63,
     false},
    {"BUILD of a file opened deny all", openExclusive, [](Rig& r) { return buildFile(r.file); }, Op::BuildFile, 0, 0,
     true},
    {"BUILD of a closed file is left to the driver", nothing, [](Rig& r) { return buildFile(r.file); },
     Op::BuildFile, 0, 0, true},
    {"PACK of a read-only exclusive file", [](Rig& r) { ASSERT_EQ(openFile(r.file, ShareDenyAll), 0); },
     [](Rig& r) { return packFile(r.file); }, Op::Pack, 5, 5, false},
    {"read by an unbuilt dynamic index", openShared, [](Rig& r) { return getByKeyPointer(r.dynamic, 1); },
     Op::GetKeyPtr, 46, 46, false},
    {"read by a built dynamic index",
     [](Rig& r) { openShared(r); ASSERT_EQ(buildDynamicIndex(r.dynamic, "+T:NAME"), 0); },
     [](Rig& r) { return getByKeyPointer(r.dynamic, 1); }, Op::GetKeyPtr, 0, 0, true},
    {"read by a declared key needs no build", openShared, [](Rig& r) { return getByKeyPointer(r.key, 1); },
     Op::GetKeyPtr, 0, 0, true},
    {"INVIEW of a built dynamic index",
     [](Rig& r) { openShared(r); ASSERT_EQ(buildDynamicIndex(r.dynamic, "+T:NAME"), 0); },
     [](Rig& r) { OperationArgs a; a.key = &r.dynamic; return runOperation(Op::InView, r.file, a); }, Op::InView, -1,
     0, false},
    {"a key of another file",
     openShared,
     [](Rig& r) {
       // The key belongs to G but the operation runs on F, so it is refused with 38 before the
       // driver is called. G itself is never opened; only the address of its key is used.
       static testing::TestFile other("G", "RULES");
       OperationArgs a;
       a.key = &other.keys[0];
       return runOperation(Op::SetKey, r.file, a);
     },
     Op::SetKey, 38, 38, false},
    {"operation number 0", openShared, [](Rig& r) { OperationArgs a; return runOperation(0, r.file, a); }, Op::Add, 80,
     80, false},
    {"operation number 35", openShared, [](Rig& r) { OperationArgs a; return runOperation(35, r.file, a); }, Op::Add,
     80, 80, false},
    {"operation number 96", openShared, [](Rig& r) { OperationArgs a; return runOperation(96, r.file, a); }, Op::Add,
     80, 80, false},
    {"DESTROY outside the classic flavour", openShared, [](Rig& r) { return destroyFile(r.file); }, Op::Destroy, 80,
     80, false},
    {"an operation the driver lacks",
     [](Rig& r) { openShared(r); r.driver.setUnimplemented(Op::Buffer); },
     [](Rig& r) { return bufferFile(r.file, 1, 2, 3, 4); }, Op::Buffer, 80, 80, false},
    {"every operation but CLOSE during a BUILD",
     [](Rig& r) { openShared(r); ASSERT_EQ(setFile(r.file), 0); driverStateOf(r.file)->stateWord |= StateBuilding; },
     [](Rig& r) { return nextRecord(r.file); }, Op::Next, 92, 92, false},
    {"CLOSE during a BUILD",
     [](Rig& r) { openShared(r); driverStateOf(r.file)->stateWord |= StateBuilding; },
     [](Rig& r) { return closeFile(r.file); }, Op::Close, 0, 0, true},
    {"a corrupt table refuses SET",
     [](Rig& r) { openShared(r); r.driver.corruptOn(Op::Add, 1173); ASSERT_EQ(addRecord(r.file), 90); },
     [](Rig& r) { return setFile(r.file); }, Op::SetFile, 90, 90, false},
    {"a corrupt table still closes",
     [](Rig& r) { openShared(r); r.driver.corruptOn(Op::Add, 1173); ASSERT_EQ(addRecord(r.file), 90); },
     [](Rig& r) { return closeFile(r.file); }, Op::Close, 0, 0, true},
    {"a property of a closed file", nothing,
     [](Rig& r) { std::string v; return getProperty(r.file, 0x730F, 0, v); }, Op::GetProperty, 0, 0, true},
    {"COMMIT without LOGOUT", openShared, [](Rig&) { return commit(); }, Op::Commit, 91, 91, false},
    {"LOGOUT inside LOGOUT",
     [](Rig& r) { openShared(r); FileDeclaration* files[] = {&r.file}; ASSERT_EQ(logout(1, files), 0); },
     [](Rig& r) { FileDeclaration* files[] = {&r.file}; return logout(1, files); }, Op::Logout, 56, 56, false},
    {"LOGOUT naming an unopened file", nothing,
     [](Rig& r) { FileDeclaration* files[] = {&r.file}; return logout(1, files); }, Op::Logout, 37, 37, false},
    {"a driver error other than the rules' is posted",
     [](Rig& r) { openShared(r); ASSERT_EQ(setFile(r.file), 0); r.driver.failNext(Op::Next, 33); },
     [](Rig& r) { return nextRecord(r.file); }, Op::Next, 33, 33, true},
    {"a failed state creation", [](Rig& r) { r.driver.failCreate(8); },
     [](Rig& r) { return openFile(r.file); }, Op::Open, 8, 8, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// the bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

// The fixture is empty: the Rig is built in the test body, so no driver or file state passes
// between cases.
class StateRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StateRules, GiveTheRuleOutcome) {
  const RuleCase& c = GetParam();
  Rig rig;
  c.setup(rig);
  // Counted after the setup, whose calls are recorded too. In the case of opening an open file,
  // the setup's own Open would otherwise be taken for the refused one.
  const size_t before = rig.driver.operations().size();
  EXPECT_EQ(c.statement(rig), c.result) << c.what;
  EXPECT_EQ(lastErrorNumber(), c.posted) << c.what;
  EXPECT_EQ(rig.driverSaw(c.op, before), c.reachesDriver) << c.what;
  // The text must describe the posted number, not the result: EOF on a closed file returns 1 but
  // carries the text of 37.
  if (c.posted != 0) {
    EXPECT_EQ(lastErrorText(), describeError(c.posted)) << c.what;
  }
}

// The generated test names end in the row's index, so a row inserted in the middle renumbers those
// after it; the description in each message identifies the row.
INSTANTIATE_TEST_SUITE_P(Table, StateRules, ::testing::ValuesIn(kRuleCases));

TEST(StateWord, FollowsTheRulesOfASequence) {
  Rig rig;
  ASSERT_EQ(openFile(rig.file, AccessReadWrite | ShareDenyWrite), 0);
  // Denying write to others is enough for StateExclusive, so the whole word is 0x1 + 0x40 + 0x80 =
  // 0xC1.
  EXPECT_EQ(rig.word(), StateOpen | StateWritable | StateExclusive);
  ASSERT_EQ(setFile(rig.file), 0);
  ASSERT_EQ(watchRecord(rig.file), 0);
  ASSERT_EQ(holdRecord(rig.file), 0);
  ASSERT_EQ(nextRecord(rig.file), 0);
  // WATCH and HOLD each apply to one read: NEXT turns the requests 0x200 and 0x800 into the facts
  // 0x400 and 0x1000. The mask includes the request bits to prove that they are gone, leaving 0x2
  // + 0x20 + 0x400 + 0x1000 + 0x2000 = 0x3422.
  EXPECT_EQ(rig.word() & (StateCurrent | StateSequence | StateResequenced | StateWatched | StateHeld | StateWatch |
                          StateHold),
            StateCurrent | StateSequence | StateResequenced | StateWatched | StateHeld);
  ASSERT_EQ(releaseRecord(rig.file), 0);
  EXPECT_EQ(rig.word() & StateHeld, 0u);
  // A failing NEXT ends the sequence and forgets the current record and the watch.
  rig.driver.failNext(Op::Next, 33);
  ASSERT_EQ(nextRecord(rig.file), 33);
  // StateHeld is not in this mask because RELEASE had already cleared it.
  EXPECT_EQ(rig.word() & (StateCurrent | StateSequence | StateResequenced | StateWatched), 0u);
  ASSERT_EQ(closeFile(rig.file), 0);
  EXPECT_EQ(driverStateOf(rig.file), nullptr);
}

TEST(StateWord, LockAndUnlockKeepTheOpenSharing) {
  Rig rig;
  ASSERT_EQ(openFile(rig.file, kUsualAccess), 0);
  ASSERT_EQ(lockFile(rig.file, 3), 0);
  // The file was opened shared, so StateExclusive comes from the lock alone, and UNLOCK must take
  // both bits away again.
  EXPECT_EQ(rig.word() & (StateLocked | StateExclusive), StateLocked | StateExclusive);
  ASSERT_EQ(unlockFile(rig.file), 0);
  EXPECT_EQ(rig.word() & (StateLocked | StateExclusive), 0u);
}

TEST(DriverState, ConfiguredWhileClosedSurvivesUntilOpenAndIsDroppedByClose) {
  Rig rig;
  ASSERT_EQ(setProperty(rig.file, 0x7316, 0, "ELSEWHERE"), 0);
  ASSERT_NE(driverStateOf(rig.file), nullptr);
  // The word is exactly 0x10000: the property created a state for the closed file without setting
  // StateOpen.
  EXPECT_EQ(rig.word(), StateConfigured);
  ASSERT_EQ(openFile(rig.file), 0);
  std::string name;
  // The name set before the open is still there, so the open used the configured state instead of
  // starting with a new one.
  ASSERT_EQ(nameOf(rig.file, name), 0);
  EXPECT_EQ(name, "ELSEWHERE");
  ASSERT_EQ(closeFile(rig.file), 0);
  EXPECT_EQ(driverStateOf(rig.file), nullptr);
  // The setting went with the state, so the name is again the one declared.
  ASSERT_EQ(nameOf(rig.file, name), 0);
  EXPECT_EQ(name, "F");
}

TEST(DriverState, UnconfiguredLeftoverIsDroppedBeforeOpen) {
  Rig rig;
  std::string value;
  // Reading a property also creates a state on a closed file but does not mark it configured, so
  // the open need not preserve it.
  ASSERT_EQ(getProperty(rig.file, 0x730D, 0, value), 0);
  EXPECT_EQ(value, "RULES");
  DriverState* leftover = driverStateOf(rig.file);
  ASSERT_NE(leftover, nullptr);
  ASSERT_EQ(rig.driver.statesAlive(), 1);
  ASSERT_EQ(openFile(rig.file), 0);
  // A new state created beside the leftover would make this 2.
  EXPECT_EQ(rig.driver.statesAlive(), 1);
  EXPECT_EQ(driverStateOf(rig.file)->stateWord & StateConfigured, 0u);
}

TEST(DriverState, FailedOpenDropsTheStateButFileAlreadyOpenKeepsIt) {
  Rig rig;
  rig.driver.failNext(Op::Open, 2);
  EXPECT_EQ(openFile(rig.file), 2);
  EXPECT_EQ(driverStateOf(rig.file), nullptr);
  // The scripted failure applies once, so this open succeeds. The next one is refused with 52 and
  // must not drop the state, which belongs to the open file.
  ASSERT_EQ(openFile(rig.file), 0);
  EXPECT_EQ(openFile(rig.file), 52);
  ASSERT_NE(driverStateOf(rig.file), nullptr);
  EXPECT_TRUE(driverStateOf(rig.file)->isOpen());
}

TEST(ErrorState, SuccessClearsOnlyWhereTheRuleSays) {
  Rig rig;
  ASSERT_EQ(openFile(rig.file), 0);
  postError(35);
  std::string position;
  ASSERT_EQ(nameOf(rig.file, position), 0);  // NAME leaves the error state alone
  EXPECT_EQ(lastErrorNumber(), 35);
  ASSERT_EQ(setFile(rig.file), 0);  // SET clears it
  EXPECT_EQ(lastErrorNumber(), 0);
  EXPECT_EQ(lastErrorFile(), nullptr);
  // NEXT provides the current record that PUT needs; without it PUT would give 33.
  ASSERT_EQ(nextRecord(rig.file), 0);
  ASSERT_EQ(putRecord(rig.file), 0);
  ASSERT_EQ(closeFile(rig.file), 0);
  // On a closed file the answer is 37, not the 33 an open file gives without a current record.
  EXPECT_EQ(putRecord(rig.file), 37);
  EXPECT_EQ(lastErrorFile(), &rig.file);
}

TEST(ClassicFlavour, KeepsTheStateUntilDestroy) {
  Rig rig;
  setFileLayerFlavour(FileLayerFlavour::Classic);
  ASSERT_EQ(openFile(rig.file), 0);
  ASSERT_EQ(closeFile(rig.file), 0);
  EXPECT_NE(driverStateOf(rig.file), nullptr);
  // CLEAR needs no open file there.
  EXPECT_EQ(clearRecord(rig.file, 0), 0);
  ASSERT_EQ(setProperty(rig.file, 0x7316, 0, "X"), 0);
  // The same property on a closed file sets StateConfigured in the Framework flavour, where it
  // keeps the state for the next open.
  EXPECT_EQ(rig.word() & StateConfigured, 0u);
  EXPECT_EQ(destroyFile(rig.file), 0);
  EXPECT_EQ(driverStateOf(rig.file), nullptr);
  // The Rig's clean-up does not restore the flavour, so it is set back here. The same CLEAR on the
  // closed file now gives 37 instead of 0.
  setFileLayerFlavour(FileLayerFlavour::Framework);
  EXPECT_EQ(clearRecord(rig.file, 0), 37);
}

}  // namespace
}  // namespace qv::store
