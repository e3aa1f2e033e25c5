/*
 * Checks what happens to related files when a parent record is deleted or its link changes, in two
 * settings. The first builds three small real files, runs one delete or change through the
 * relation handlers and compares status, messages and file contents with a table of expectations.
 * The second puts the handlers on a driver that records its calls, so that errors can be injected
 * and transaction calls counted. Both keep one order: file handlers are set up first, then
 * relation handlers, then relations are added and files opened; the teardown runs backwards.
 */
#include "framework/data/relation_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/relation_handler_test_tables.h"
#include "store/error_state.h"
#include "store/recording_driver.h"
#include "store/scratch_dir_test_util.h"
#include "store/quorvane/driver_test_process.h"
#include "store/test_declarations.h"
#include "store/transactions.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

using relation_testing::Row;
using relation_testing::Table;
using Op = store::DriverOperation;

// A file handler that notes the id of every message it shows, negated when it is shown while
// a transaction is still open (the user must never be asked while the files stay locked).
class NotingFiles : public FileHandler {
 public:
  // The sign tells when a message came: id 30 is noted as 30 once the transaction is over, but as
  // -30 inside it. The expected lists below hold positive ids, so a message shown too early fails
  // the comparison.
  int reportLastError() override {
    int id = threadState().LASTERROR;
    if (shown != nullptr) shown->push_back(store::transactionActive() ? -id : id);
    return FileHandler::reportLastError();
  }
  std::vector<int>* shown = nullptr;
};

// A relation handler that runs a hook after each walk of its records for a deleted parent.
class HookedRelations : public RelationHandler {
 public:
  int applyParentDelete(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode) override {
    int status = RelationHandler::applyParentDelete(key, pairs, mode);
    if (afterWalk) afterWalk();
    return status;
  }
  std::function<void()> afterWalk;
};

constexpr uint8_t None = RelationModeNone;
constexpr uint8_t Clear = RelationModeClear;
constexpr uint8_t Restrict = RelationModeRestrict;
constexpr uint8_t Cascade = RelationModeCascade;

// Owners in A; items in B (P1 = owner); notes in C (P1 = item, P2 = owner).
const std::vector<Row> kOwners = {{1, 0, 0}, {2, 0, 0}};
const std::vector<Row> kItems = {{10, 1, 0}, {11, 1, 0}, {12, 2, 0}};
// Note 101 belongs to an item but has 0 for its owner, so through K3 owner 1 reaches note 100
// alone.
const std::vector<Row> kNotes = {{100, 10, 1}, {101, 11, 0}, {102, 12, 2}};

// Holds the real files with a file handler and a relation handler for each. A test calls build,
// then adds the relations it wants, then acts through deleteOne or change.
class RelationHandlerTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    reporter.initialize();
    for (int i = 0; i < 3; ++i) t[i] = std::make_unique<Table>(i, dir.file(Table::kNames[i]));
  }
  // Undoes build from the top down: the relation handler goes before the file handler it uses, and
  // that before its table. Scenarios calls this ahead of build in its first round, so both
  // tearDown calls must accept handlers that were never set up.
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      rel[i].tearDown();
      files[i].tearDown();
      t[i].reset();
    }
    reporter.shutdown();
  }
  void build(const std::vector<Row>& a = kOwners, const std::vector<Row>& b = kItems,
             const std::vector<Row>& c = kNotes) {
    const std::vector<Row>* rows[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t[i]->create(*rows[i]));
      files[i].shown = &shown;
      files[i].setUp(t[i]->file, reporter);
      // The keys are declared before any relation is added, because addRelation refuses a key that
      // the file handler does not know.
      for (int k = 0; k < 3; ++k) files[i].declareKey(t[i]->keys[k], Table::kKeys[i][k]);
      rel[i].setUp(files[i], true);
    }
  }
  // The owner's items: A:ID = B:P1 through B:K2.
  void ownerItems(uint8_t update, uint8_t del) {
    ASSERT_EQ(rel[0].addRelation(rel[1], {{1, 2}}, &t[1]->keys[1], update, del), 0);
  }
  // The item's notes: B:ID = C:P1 through C:K2.
  void itemNotes(uint8_t update, uint8_t del) {
    ASSERT_EQ(rel[1].addRelation(rel[2], {{1, 2}}, &t[2]->keys[1], update, del), 0);
  }
  // The owner's notes: A:ID = C:P2 through C:K3.
  void ownerNotes(uint8_t update, uint8_t del) {
    ASSERT_EQ(rel[0].addRelation(rel[2], {{1, 3}}, &t[2]->keys[2], update, del), 0);
  }
  // Back from an item to its owner through A:K1: with ownerItems, a cycle.
  void itemOwner(uint8_t update, uint8_t del) {
    ASSERT_EQ(rel[1].addRelation(rel[0], {{2, 1}}, &t[0]->keys[0], update, del), 0);
  }
  // Opens file i through its relation handler and makes the record with `id` current.
  void current(int i, int32_t id) {
    ASSERT_EQ(rel[i].openAll(false), 0);
    // The fetch takes the wanted value from the record itself, so the id has to be in place first.
    t[i]->set(1, id);
    ASSERT_EQ(files[i].fetchByKey(t[i]->keys[0]), 0);
  }
  int deleteOne(int i, int32_t id, bool ask = false) {
    current(i, id);
    int status = rel[i].deleteRecord(ask);
    EXPECT_EQ(rel[i].closeAll(false), 0);
    return status;
  }
  // Changes the ID of record `id` of file i to `to` (and P1 to p1 when given) as a form does.
  int change(int i, int32_t id, int32_t to, int32_t p1 = -1) {
    current(i, id);
    // The old link must be kept before the record is altered. In change(0, 1, 7) the value 1 is
    // remembered here; the update finds items 10 and 11 by it and gives them 7.
    rel[i].rememberLinkValues();
    t[i]->set(1, to);
    if (p1 >= 0) t[i]->set(2, p1);
    int status = rel[i].updateWithRelations(true);
    // Read before the close, this shows whether a refused update put the old ID back into the
    // record.
    idAfter = t[i]->get(1);
    EXPECT_EQ(rel[i].closeAll(false), 0);
    return status;
  }
  std::string dumps() { return "A[" + t[0]->dump() + "] B[" + t[1]->dump() + "] C[" + t[2]->dump() + "]"; }

  store::testing::ScratchDir dir;
  tk::headless::HeadlessView view;
  ErrorReporter reporter;
  std::unique_ptr<Table> t[3];
  NotingFiles files[3];
  HookedRelations rel[3];
  std::vector<int> shown;
  int32_t idAfter = 0;
};

const char* const kUntouched = "A[1:0:0 2:0:0] B[10:1:0 11:1:0 12:2:0] C[100:10:1 101:11:0 102:12:2]";

struct Scenario {
  const char* name;
  std::function<void(RelationHandlerTest&)> relate;
  std::function<int(RelationHandlerTest&)> act;
  std::vector<int> answers;  // message box answers, in order
  int status;
  std::vector<int> shown;
  const char* files;  // the files afterwards
  // Rows that leave this out get kNotes. It can be copied at start-up because kNotes is defined
  // earlier in the same source file.
  std::vector<Row> notes = kNotes;
};

// Status 0 means done and 5 refused or declined. The ids are 9 for the question before a delete,
// 30 for a delete refused by related records and 31 for a refused change.
const Scenario kScenarios[] = {
    {"a cascaded delete takes the items and their notes",
     [](RelationHandlerTest& f) {
       // Here notes 100 and 101 both hang on item 10, so the walk meets one item with two notes
       // and one with none. Records of owner 2 must stay.
       f.ownerItems(None, Cascade);
       f.itemNotes(None, Cascade);
     },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 1); }, {}, 0, {},
     "A[2:0:0] B[12:2:0] C[102:12:2]",
     {{100, 10, 1}, {101, 10, 0}, {102, 12, 2}}},
    {"a cascaded delete is all or nothing: the second item's note refuses it",
     [](RelationHandlerTest& f) {
       // Item 10 has no note and could go, but note 101 holds item 11. The refusal must therefore
       // bring item 10 back too, and B is expected whole.
       f.ownerItems(None, Cascade);
       f.itemNotes(None, Restrict);
     },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 1); }, {}, 5, {30},
     "A[1:0:0 2:0:0] B[10:1:0 11:1:0 12:2:0] C[101:11:0]", {{101, 11, 0}}},
    {"restrict refuses the delete of an owner with notes",
     [](RelationHandlerTest& f) { f.ownerNotes(None, Restrict); },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 1); }, {}, 5, {30}, kUntouched},
    {"restrict lets an owner without notes go", [](RelationHandlerTest& f) { f.ownerNotes(None, Restrict); },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 2); }, {}, 0, {},
     "A[1:0:0] B[10:1:0 11:1:0 12:2:0] C[100:10:1 101:11:0]", {{100, 10, 1}, {101, 11, 0}}},
    {"clear on delete empties the notes' link", [](RelationHandlerTest& f) { f.itemNotes(None, Clear); },
     [](RelationHandlerTest& f) { return f.deleteOne(1, 10); }, {}, 0, {},
     "A[1:0:0 2:0:0] B[11:1:0 12:2:0] C[100:0:1 101:11:0 102:12:2]"},
    {"a cascaded change follows to the items", [](RelationHandlerTest& f) { f.ownerItems(Cascade, None); },
     [](RelationHandlerTest& f) { return f.change(0, 1, 7); }, {}, 0, {},
     "A[2:0:0 7:0:0] B[10:7:0 11:7:0 12:2:0] C[100:10:1 101:11:0 102:12:2]"},
    {"a cleared change empties the notes' link and goes on from them",
     [](RelationHandlerTest& f) {
       // Clear writes 0 and not the new value: item 10 becomes 13, while note 100 goes from
       // 100:10:1 to 100:0:1.
       f.ownerItems(Cascade, None);
       f.itemNotes(Clear, None);
     },
     [](RelationHandlerTest& f) { return f.change(1, 10, 13); }, {}, 0, {},
     "A[1:0:0 2:0:0] B[11:1:0 12:2:0 13:1:0] C[100:0:1 101:11:0 102:12:2]"},
    {"restrict refuses a change and puts the old link back", [](RelationHandlerTest& f) { f.ownerNotes(Restrict, None); },
     [](RelationHandlerTest& f) {
       int status = f.change(0, 1, 9);
       EXPECT_EQ(f.idAfter, 1);
       return status;
     },
     {}, 5, {31}, kUntouched},
    {"a change that leaves the link alone visits no related file",
     [](RelationHandlerTest& f) { f.ownerNotes(Restrict, None); },
     [](RelationHandlerTest& f) { return f.change(0, 1, 1, 5); }, {}, 0, {},
     "A[1:5:0 2:0:0] B[10:1:0 11:1:0 12:2:0] C[100:10:1 101:11:0 102:12:2]"},
    {"a cycle of cascaded deletes ends",
     [](RelationHandlerTest& f) {
       // Owner 1 leads to items 10 and 11, and each leads back to owner 1, which is already being
       // deleted. Meeting it again must end that branch without an error.
       f.ownerItems(None, Cascade);
       f.itemOwner(None, Cascade);
     },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 1); }, {}, 0, {},
     "A[2:0:0] B[12:2:0] C[100:10:1 101:11:0 102:12:2]"},
    {"a cycle through the item deletes its owner and the owner's other items",
     [](RelationHandlerTest& f) {
       // The same graph entered from item 10: it takes owner 1, whose items are 10 again and 11.
       // No relation to C is declared, so the notes keep their links to items that are gone.
       f.ownerItems(None, Cascade);
       f.itemOwner(None, Cascade);
     },
     [](RelationHandlerTest& f) { return f.deleteOne(1, 10); }, {}, 0, {},
     "A[2:0:0] B[12:2:0] C[100:10:1 101:11:0 102:12:2]"},
    {"declining the delete question keeps the record", [](RelationHandlerTest& f) { f.ownerItems(None, Cascade); },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 1, true); }, {tk::kButtonNo}, 5, {9}, kUntouched},
    {"confirming the delete question deletes", [](RelationHandlerTest& f) { f.ownerItems(None, Cascade); },
     [](RelationHandlerTest& f) { return f.deleteOne(0, 2, true); }, {tk::kButtonYes}, 0, {9},
     "A[1:0:0] B[10:1:0 11:1:0] C[100:10:1 101:11:0 102:12:2]"},
};

TEST_F(RelationHandlerTest, Scenarios) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    build(kOwners, kItems, s.notes);
    s.relate(*this);
    // SetUp does not empty this list, so ids left from the round before have to go here.
    shown.clear();
    view.answerMessages(s.answers);
    EXPECT_EQ(s.act(*this), s.status);
    EXPECT_FALSE(store::transactionActive());
    EXPECT_EQ(shown, s.shown);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(files[i].threadState().OPENED, 0) << i;
    EXPECT_EQ(dumps(), s.files);
  }
}

// A process killed in the middle of a cascaded delete, after the first item and its note
// went, leaves every file as it was.
TEST_F(RelationHandlerTest, KilledInTheMiddleOfACascadeChangesNothing) {
  build();
  ownerItems(None, Cascade);
  itemNotes(None, Cascade);
  const std::string before = dumps();
  // The cascade runs in a process of its own, as SIGKILL cannot be caught and would end the test
  // program.
  quorvane::driver_testing::ChildProcess child([this] {
    int walks = 0;
    // The hook sits on the notes' handler, which walks once for each item being deleted. Walk 1 is
    // for item 10 and walk 2 for item 11, so the kill lands before the cascade is finished.
    rel[2].afterWalk = [&walks] {
      if (++walks == 2) std::raise(SIGKILL);
    };
    current(0, 1);
    EXPECT_EQ(rel[0].deleteRecord(false), 0);
    return std::vector<int32_t>{99};  // not reached
  });
  // An empty answer proves that the kill came, since a child that finished would hand back 99.
  EXPECT_TRUE(child.wait().empty());
  EXPECT_EQ(dumps(), before);
}

// Files on a driver that records what it is asked.
struct RecordingRig {
  store::RecordingDriver driver{"RELATED"};
  store::testing::TestFile x{"X", "RELATED"};
  store::testing::TestFile y{"Y", "RELATED"};
  store::testing::TestFile z{"Z", "RELATED"};
  tk::headless::HeadlessView view;
  ErrorReporter reporter;
  std::vector<int> shown;
  NotingFiles files[3];
  RelationHandler rel[3];
  RecordingRig() {
    // The driver is registered first and unregistered last, so it is there whenever a handler or a
    // file calls on it.
    store::registerDriver(&driver);
    reporter.initialize();
    store::testing::TestFile* t[3] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      files[i].shown = &shown;
      files[i].setUp(t[i]->file, reporter);
      // One key is declared for each file; the test of refused relations relies on keys[1] being
      // unknown to the handler.
      files[i].declareKey(t[i]->keys[0], "T:BYNAME");
      rel[i].setUp(files[i], true);
    }
  }
  ~RecordingRig() {
    store::testing::TestFile* t[3] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      rel[i].tearDown();
      files[i].tearDown();
      store::dropDriverState(t[i]->file);
      store::releaseThreadInstance(t[i]->file);
    }
    store::resetErrors();
    reporter.shutdown();
    store::unregisterDriver(&driver);
  }
  size_t count(Op op, const store::FileDeclaration* file = nullptr, const std::string& text = "") {
    size_t n = 0;
    for (const auto& c : driver.calls()) {
      // The driver is called with the thread's instance of a file, so the declaration is turned
      // into that instance before the addresses are compared.
      bool sameFile = file == nullptr || c.file == &store::threadInstance(*const_cast<store::FileDeclaration*>(file));
      n += c.op == op && sameFile && (text.empty() || c.text == text) ? 1 : 0;
    }
    return n;
  }
  void transactions() {
    store::TransactionCapabilities caps;
    caps.takesPartInLogout = caps.supportsCommit = caps.supportsRollback = true;
    driver.setCapabilities(caps);
  }
  // X made usable with a current record, as a list or form has it.
  void openX() {
    driver.setText(Op::PositionFile, "P1");
    ASSERT_EQ(rel[0].openAll(false), 0);
    ASSERT_EQ(store::setFile(store::threadInstance(x.file)), 0);
    ASSERT_EQ(files[0].quietReadNext(), 0);
    // Calls made by opening and reading are dropped, so the counts start with the action under
    // test.
    driver.clearCalls();
  }
};

TEST(RelationHandlerRecordingTest, DeleteRetriesAndRollsBack) {
  struct Case {
    const char* name;
    bool transactions;
    std::function<void(RecordingRig&)> arm;
    std::vector<int> answers;
    int status;
    std::vector<int> shown;
    // Calls are counted whether or not they succeed. In the Yes case the first delete fails and is
    // rolled back, then the second try starts a new transaction and commits: 2 deletes, 1
    // rollback, 1 commit, 2 logouts. A failed commit counts as 1 commit and is followed by no
    // rollback.
    size_t deletes, rollbacks, commits, logouts;
    bool useLogoutAfter = true;
  } cases[] = {
      {"a driver without transactions turns them off", false,
       [](RecordingRig& r) { r.driver.setUnimplemented(Op::SetProperty); }, {}, 0, {}, 1, 0, 0, 0, false},
      {"a delete in a transaction commits", true, [](RecordingRig&) {}, {}, 0, {}, 1, 0, 1, 1},
      {"a failed delete rolls back once and asks again; No ends it", true,
       [](RecordingRig& r) { r.driver.failNext(Op::Delete, 90); }, {tk::kButtonOk, tk::kButtonNo}, 5, {11, 33},
       1, 1, 0, 1},
      {"Yes to the question tries again", true, [](RecordingRig& r) { r.driver.failNext(Op::Delete, 90); },
       {tk::kButtonOk, tk::kButtonYes}, 0, {11, 33}, 2, 1, 1, 2},
      {"a record that cannot be read again is not deleted", true,
       [](RecordingRig& r) { r.driver.failNext(Op::RegetFile, 35); }, {tk::kButtonOk, tk::kButtonNo}, 5,
       {11, 33}, 0, 1, 0, 1},
      {"a commit that fails is 21, then the question", true, [](RecordingRig& r) { r.driver.failNext(Op::Commit, 90); },
       {tk::kButtonOk, tk::kButtonNo}, 5, {21, 33}, 1, 0, 1, 1},
      {"a transaction that cannot start is 21", true, [](RecordingRig& r) { r.driver.failNext(Op::Logout, 48); },
       {}, 5, {21}, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRig r;
    if (c.transactions) r.transactions();
    // Y is related with None for both modes, so it adds no commit or rollback call and the totals
    // below are those of X.
    ASSERT_EQ(r.rel[0].addRelation(r.rel[1], {{2, 2}}, nullptr, None, None), 0);
    r.openX();
    // Armed after openX, so that the failure meets the delete and not the opening or the first
    // read.
    c.arm(r);
    std::vector<int> answers = c.answers;
    answers.push_back(tk::kButtonNo);  // an unexpected retry question ends the loop
    r.view.answerMessages(answers);
    EXPECT_EQ(r.rel[0].deleteRecord(false), c.status);
    EXPECT_FALSE(store::transactionActive());
    EXPECT_EQ(r.shown, c.shown);
    EXPECT_EQ(r.count(Op::Delete), c.deletes);
    EXPECT_EQ(r.count(Op::Rollback), c.rollbacks);
    EXPECT_EQ(r.count(Op::Commit), c.commits);
    EXPECT_EQ(r.count(Op::Logout), c.logouts);
    EXPECT_EQ(r.rel[0].USELOGOUT, c.useLogoutAfter);
    EXPECT_EQ(store::logoutListNumber(r.x.file), 0);
    EXPECT_EQ(r.rel[0].closeAll(false), 0);
  }
}

// Open, close and the scan mode reach each file of a cyclic graph once: X and Y refer to
// each other without a key, X reaches Z through a key.
TEST(RelationHandlerRecordingTest, WalksVisitEachFileOnce) {
  RecordingRig r;
  ASSERT_EQ(r.rel[0].addRelation(r.rel[1], {{2, 2}}, nullptr, None, None), 0);
  ASSERT_EQ(r.rel[1].addRelation(r.rel[0], {{2, 2}}, nullptr, None, None), 0);
  ASSERT_EQ(r.rel[0].addRelation(r.rel[2], {{2, 1}}, &r.z.keys[0], None, None), 0);
  ASSERT_EQ(r.rel[0].openAll(false), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.files[i].threadState().OPENED, 1) << i;
  EXPECT_TRUE(r.files[0].threadState().USED);
  EXPECT_FALSE(r.files[1].threadState().USED);
  // A walk leaves its number on the handlers it reaches; Z carrying the latest one shows that the
  // open got there.
  int32_t pass = relationPass();
  EXPECT_EQ(r.rel[2].LASTTOUCHED, pass);

  struct Case {
    // The propagation is a sum: 1 reaches relations without a key (Y) and 2 those through a key
    // (Z), so 3 reaches both and 0 stays with X. For the first value, 1 sends on, while 0 and 2
    // send off.
    int on, propagation;
    const char* command;
    size_t x, y, z;
  } cases[] = {
      {1, 1, "QUICKSCAN=on", 1, 1, 0},
      {0, 3, "QUICKSCAN=off", 1, 1, 1},
      {2, 2, "QUICKSCAN=off", 1, 0, 1},
      {1, 0, "QUICKSCAN=on", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + "," + std::to_string(c.propagation));
    r.driver.clearCalls();
    r.rel[0].setFastScan(c.on, c.propagation);
    EXPECT_EQ(r.count(Op::Send, &r.x.file, c.command), c.x);
    EXPECT_EQ(r.count(Op::Send, &r.y.file, c.command), c.y);
    EXPECT_EQ(r.count(Op::Send, &r.z.file, c.command), c.z);
    // The total rules out a command with another text, or one sent to a file not expected.
    EXPECT_EQ(r.count(Op::Send), c.x + c.y + c.z);
  }
  EXPECT_EQ(r.rel[0].closeAll(false), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.files[i].threadState().OPENED, 0) << i;
}

// The transaction is rolled back before the message of a failure inside the walk or of the
// record itself, and the form sees a change made elsewhere as 7.
TEST(RelationHandlerRecordingTest, FailuresInsideTheWalk) {
  struct Case {
    const char* name;
    std::function<int(RecordingRig&)> act;
    int status;
    std::vector<int> shown;
    size_t rollbacks;
  } cases[] = {
      {"reading the related records fails",
       [](RecordingRig& r) {
         // X has been read by openX, so the next Next is the read of Y's records.
         r.driver.failNext(Op::Next, 90);
         return r.rel[0].deleteRecord(false);
       },
       5, {1}, 1},
      {"a record changed elsewhere is 7 for a form",
       [](RecordingRig& r) {
         // Error 89 on a put is a record changed elsewhere. The argument picks the message, 7 for
         // true and 6 for false, with status 5 both times, while error 90 gives status 1.
         r.driver.failNext(Op::Put, 89);
         return r.rel[0].updateWithRelations(true);
       },
       5, {7}, 1},
      {"and 6 otherwise",
       [](RecordingRig& r) {
         r.driver.failNext(Op::Put, 89);
         return r.rel[0].updateWithRelations(false);
       },
       5, {6}, 1},
      {"another put error is 25 and gives 1",
       [](RecordingRig& r) {
         r.driver.failNext(Op::Put, 90);
         return r.rel[0].updateWithRelations(true);
       },
       1, {25}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRig r;
    r.transactions();
    // Cascade brings Y into the transaction, so a rollback must reach both files.
    ASSERT_EQ(r.rel[0].addRelation(r.rel[1], {{2, 1}}, &r.y.keys[0], Cascade, Cascade), 0);
    r.openX();
    EXPECT_EQ(c.act(r), c.status);
    EXPECT_FALSE(store::transactionActive());
    EXPECT_EQ(r.shown, c.shown);
    // One rollback of the transaction: once for each of its files.
    EXPECT_EQ(r.count(Op::Rollback, &r.x.file), c.rollbacks);
    EXPECT_EQ(r.count(Op::Rollback, &r.y.file), c.rollbacks);
    EXPECT_EQ(r.count(Op::Commit), 0u);
    // In the delete case the read of Y fails before X's own turn, so X is not deleted either.
    EXPECT_EQ(r.count(Op::Delete), 0u);
    EXPECT_EQ(r.rel[0].closeAll(false), 0);
  }
}

// A new record numbered automatically and given up goes through the relation handler's
// delete.
TEST(RelationHandlerRecordingTest, GivingUpANumberedRecordDeletesIt) {
  RecordingRig r;
  const int32_t byAge[1] = {2};
  r.x.keys[1].componentCount = 1;
  r.x.keys[1].components = byAge;
  r.x.keys[1].flags = 0;
  r.files[0].declareKey(r.x.keys[1], "T:BYAGE", 1);
  ASSERT_EQ(r.rel[0].addRelation(r.rel[1], {{2, 2}}, nullptr, None, None), 0);
  r.openX();
  // Error 33 says that there is no record to read, so the numbering finds no earlier value to go
  // on from.
  r.driver.failNext(Op::Previous, 33);
  ASSERT_EQ(r.files[0].primeNewRecord(false), 0);
  EXPECT_TRUE(r.files[0].threadState().AUTOINCDONE);
  EXPECT_EQ(r.rel[0].undoAutoNumber(), 0);
  EXPECT_EQ(r.count(Op::Delete), 1u);
  EXPECT_FALSE(r.files[0].threadState().AUTOINCDONE);
  // AUTOINCDONE is off by now, so a second undo must do nothing and the count of deletes stays at
  // 1.
  EXPECT_EQ(r.rel[0].undoAutoNumber(), 0);
  EXPECT_EQ(r.count(Op::Delete), 1u);
  EXPECT_EQ(r.rel[0].closeAll(false), 0);
}

// A pair is a field of X, then one of Y, with field numbers from 1. A key must belong to Y, be
// declared with its handler and have a component for each pair.
TEST(RelationHandlerRecordingTest, AddRelationRefusesWhatCannotWork) {
  RecordingRig r;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> links;
    store::KeyDeclaration* key;
    int status;
  } cases[] = {
      {"no links", {}, nullptr, 5},
      {"the record group is no link", {{0, 1}}, nullptr, 5},
      {"a group field is no link", {{3, 2}}, nullptr, 5},
      {"a field beyond the record", {{1, 9}}, nullptr, 5},
      {"a key of another file", {{1, 1}}, &r.x.keys[0], 5},
      {"a key not declared with the handler", {{1, 1}}, &r.y.keys[1], 5},
      {"more links than key components", {{1, 1}, {2, 2}}, &r.y.keys[0], 5},
      {"a key and one link", {{1, 1}}, &r.y.keys[0], 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.rel[0].addRelation(r.rel[1], c.links, c.key, Cascade, Cascade), c.status);
  }
  // The cases share one rig, so a refused relation that was stored all the same would show up
  // here.
  EXPECT_EQ(r.rel[0].RELATIONS.size(), 1u);
}

}  // namespace
}  // namespace qv::framework
