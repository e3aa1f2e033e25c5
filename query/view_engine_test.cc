/*
 * Drives a view over one file through performViewOperation and checks the file's buffer, the
 * returned error numbers and the answers left in args_. The fixture makes a four-row table, binds
 * two names to its record buffer and points a one-level view at it, so a record read through the
 * view shows up in the table's own fields. Apart from the check of a view not yet opened, a test
 * opens the view, sets order or filter as properties and then reads. run() and property() replace
 * args_ before each call, so it holds the results of the latest operation.
 */
#include "query/view_engine.h"

#include <gtest/gtest.h>

#include "query/bind_scope.h"
#include "query/view_state.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/state_word.h"
#include "store/scratch_dir_test_util.h"
#include "store/quorvane/driver_test_table.h"

namespace qv {
namespace {

using quorvane::driver_testing::DriverTable;
using store::DriverOperation;

const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

// Record order and ID order give the same sequence here, kowal Adams Nowak Kox, while the caseless
// name order is Adams kowal Kox Nowak. A case can therefore tell a read through the name key from
// the other two.
class ViewEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    table_ = std::make_unique<DriverTable>(scratch_.file("people.dat"));
    // Set before createFile, so that the file is made with a caseless key. kowal then sorts
    // between Adams and Kox; by plain byte values its small k would put it last.
    table_->keys[0].flags = store::KeyNoCase;
    ASSERT_EQ(store::createFile(table_->file), 0);
    ASSERT_EQ(store::openFile(table_->file), 0);
    ASSERT_EQ(table_->addRow("kowal", 1, 10), 0);
    ASSERT_EQ(table_->addRow("Adams", 2, 20), 0);
    ASSERT_EQ(table_->addRow("Nowak", 3, 10), 0);
    ASSERT_EQ(table_->addRow("Kox", 4, 10), 0);
    pushBindScope(false);
    // NAME is the first 20 bytes of the record and ID the long at offset 32. Both refer to the
    // live buffer, so order and filter expressions work on the record just read.
    bind("R:NAME", makeValueRef(table_->buffer, TypeString, 20));
    bind("R:ID", makeValueRef(table_->buffer + 32, TypeLong));
    // The level and the view hold bare pointers to table_->file, so the table must outlive the
    // view's state.
    level_.file = &table_->file;
    view_.primary = &table_->file;
    view_.structure = kAllFields;
    view_.structureLength = sizeof kAllFields;
    view_.levels = &level_;
    view_.levelCount = 1;
  }
  void TearDown() override {
    // The view's state is closed first, while the file and the bound names still exist. The scope
    // pushed in SetUp is popped next, and the table goes last.
    closeViewState(view_);
    EXPECT_EQ(popBindScope(), 0);
    table_.reset();
  }
  void bind(const char* name, std::unique_ptr<ValueRef> value) {
    ASSERT_TRUE(value);
    ASSERT_EQ(bindVariable(name, *value), 0);
    // Ownership moves to refs_, which keeps the bound value alive after this call. A growing
    // vector moves the pointers, not the values they point to.
    refs_.push_back(std::move(value));
  }
  int32_t run(DriverOperation op, int32_t integer = 0) {
    // Fresh arguments keep a position text or an answer of an earlier call out of this one.
    args_ = store::OperationArgs{};
    args_.integer = integer;
    return performViewOperation(view_, op, args_);
  }
  // A result of 0 says that the text was taken, not that it can be parsed: the filter NOPE=1 is
  // accepted here and fails at the first read.
  int32_t property(int32_t number, const std::string& value) {
    args_ = store::OperationArgs{};
    args_.property = number;
    args_.text = value;
    return performViewOperation(view_, DriverOperation::SetProperty, args_);
  }
  // Reads in the given directions ('N' next, 'P' previous); each read gives a name or its error.
  std::string reads(const std::string& steps) {
    std::string out;
    for (char step : steps) {
      // An error does not stop the loop, so one string can run past an end and turn round. With
      // one record left, NN gives its name and then 33.
      const int32_t result = run(step == 'N' ? DriverOperation::Next : DriverOperation::Previous);
      out += (out.empty() ? "" : " ") + (result == 0 ? table_->name() : std::to_string(result));
    }
    return out;
  }

  // Members are destroyed in reverse order, so the directory outlives the table whose file lies in
  // it.
  store::testing::ScratchDir scratch_;
  std::unique_ptr<DriverTable> table_;
  std::vector<std::unique_ptr<ValueRef>> refs_;
  ViewLevelFile level_;
  ViewDeclaration view_;
  store::OperationArgs args_;
};

TEST_F(ViewEngineTest, DeliversInKeyOrSortedOrderWithTheFilter) {
  struct Case {
    const char* order;
    const char* filter;
    const char* steps;
    const char* delivered;
  };
  // Turning round depends on where the view stands. After NNN on -R:ID it stands on Adams (2), and
  // P gives the record before it, Nowak (3). Once a read has answered 33 the view stands past the
  // end, and P gives the last record delivered again. Reading with P from the start begins at the
  // far end of the sequence.
  const Case cases[] = {
      {"", "", "NNNNN", "kowal Adams Nowak Kox 33"},                   // record order
      {"UPPER(R:NAME)", "", "NNNNN", "Adams kowal Kox Nowak 33"},      // through the key
      {"-UPPER(R:NAME)", "", "NNNNN", "Nowak Kox kowal Adams 33"},     // the key backwards
      {"-UPPER(R:NAME)", "", "NNNNNP", "Nowak Kox kowal Adams 33 Adams"},
      {"R:ID", "", "NNNNN", "kowal Adams Nowak Kox 33"},               // sorted
      {"-R:ID", "R:ID<>3", "NNNNP", "Kox Adams kowal 33 kowal"},
      {"-R:ID", "R:ID<>3", "PPPPN", "kowal Adams Kox 33 Kox"},
      {"-R:ID", "", "NNNP", "Kox Nowak Adams Nowak"},                  // a change of direction
      {"R:NAME", "", "NNNNN", "Adams kowal Kox Nowak 33"},             // the field alone also takes its key
  };
  // The cases share one open view: setting order and filter again makes the next read begin at the
  // start of the new sequence.
  ASSERT_EQ(run(DriverOperation::Open), 0);
  for (const Case& c : cases) {
    ASSERT_EQ(property(kViewPropertyOrder, c.order), 0);
    ASSERT_EQ(property(kViewPropertyFilter, c.filter), 0);
    EXPECT_EQ(reads(c.steps), c.delivered) << c.order << " / " << c.filter;
    // The count covers the filtered sequence wherever the reads stopped: R:ID<>3 leaves out Nowak,
    // so 3 of the 4 rows remain.
    ASSERT_EQ(run(DriverOperation::RecordsFile), 0);
    EXPECT_EQ(args_.answer, std::string(c.filter).empty() ? 4 : 3) << c.order;
  }
}

TEST_F(ViewEngineTest, StartsAtCapturedValuesAndPositions) {
  ASSERT_EQ(run(DriverOperation::Open), 0);
  ASSERT_EQ(property(kViewPropertyOrder, "R:ID"), 0);
  // SETVIEW with 1 takes the value of the first order term from the buffer. With ID 3 there, the
  // next read delivers the record with that ID itself.
  table_->set("", 3, 0);
  ASSERT_EQ(run(DriverOperation::SetView, 1), 0);
  EXPECT_EQ(reads("NN"), "Nowak Kox");
  table_->set("", 2, 0);
  ASSERT_EQ(run(DriverOperation::SetView, 9), 0);  // cut to the one term
  EXPECT_EQ(reads("N"), "Adams");
  ASSERT_EQ(run(DriverOperation::SetView, 0), 0);  // the start of the sequence
  EXPECT_EQ(reads("N"), "kowal");

  EXPECT_EQ(reads("N"), "Adams");
  ASSERT_EQ(run(DriverOperation::PositionFile), 0);
  const std::string adams = args_.resultText;
  EXPECT_EQ(reads("NN"), "Nowak Kox");
  args_ = store::OperationArgs{};
  args_.text = adams;
  ASSERT_EQ(performViewOperation(view_, DriverOperation::RegetFile, args_), 0);
  EXPECT_EQ(table_->name(), "Adams");
  args_.text = adams;
  // After a RESET the view stands on the record, so NEXT gives the one following it: Nowak, not
  // Adams.
  ASSERT_EQ(performViewOperation(view_, DriverOperation::ResetFile, args_), 0);
  EXPECT_EQ(reads("N"), "Nowak");
  // An empty position, one without its first byte and one with a byte too many must each be
  // refused by both operations.
  for (const std::string& bad : {std::string(), adams.substr(1), adams + "x"}) {
    args_ = store::OperationArgs{};
    args_.text = bad;
    EXPECT_EQ(performViewOperation(view_, DriverOperation::ResetFile, args_), store::ErrRecordNotFound);
    args_.text = bad;
    EXPECT_EQ(performViewOperation(view_, DriverOperation::RegetFile, args_), store::ErrRecordNotFound);
  }
  // The refused positions left the view on Nowak. Two records back from there is kowal, the first,
  // and one more step back runs into the start.
  EXPECT_EQ(run(DriverOperation::Skip, -2), 0);
  EXPECT_EQ(table_->name(), "kowal");
  EXPECT_EQ(run(DriverOperation::Skip, -1), 33);
}

TEST_F(ViewEngineTest, APositionIsWhereTheFileStandsNow) {
  ASSERT_EQ(run(DriverOperation::Open), 0);
  ASSERT_EQ(property(kViewPropertyOrder, "UPPER(R:NAME)"), 0);
  EXPECT_EQ(reads("N"), "Adams");
  ASSERT_EQ(run(DriverOperation::PositionFile), 0);
  const std::string adams = args_.resultText;
  ASSERT_EQ(run(DriverOperation::PositionFile), 0);
  EXPECT_EQ(args_.resultText, adams);
  // The program moves the file itself: the view's position is the file's new one.
  ASSERT_EQ(store::nextRecord(table_->file), 0);
  const std::string moved = table_->name();
  ASSERT_NE(moved, "Adams");
  ASSERT_EQ(run(DriverOperation::PositionFile), 0);
  const std::string there = args_.resultText;
  EXPECT_NE(there, adams);
  args_ = store::OperationArgs{};
  args_.text = there;
  ASSERT_EQ(performViewOperation(view_, DriverOperation::RegetFile, args_), 0);
  EXPECT_EQ(table_->name(), moved);
  // Reading through the view again, positions follow its reads.
  args_ = store::OperationArgs{};
  args_.text = adams;
  ASSERT_EQ(performViewOperation(view_, DriverOperation::ResetFile, args_), 0);
  EXPECT_EQ(reads("N"), "kowal");
  ASSERT_EQ(run(DriverOperation::PositionFile), 0);
  EXPECT_NE(args_.resultText, adams);
  args_.text = args_.resultText;
  ASSERT_EQ(performViewOperation(view_, DriverOperation::RegetFile, args_), 0);
  EXPECT_EQ(table_->name(), "kowal");
}

// The watched cases come first, so the plain reads after them also show that an earlier watch does
// not carry over.
TEST_F(ViewEngineTest, AWatchBeforeAReadOrARegetWatchesThePrimaryRecord) {
  // A list watches its row and re-reads it by position before a form changes it: the
  // primary file's record must then be read under WATCH, or a later PUT overwrites
  // another station's change without a word.
  struct Case {
    const char* name;
    bool watch;
    DriverOperation read;
    bool watched;
  };
  const Case cases[] = {
      {"watch, then reget", true, DriverOperation::RegetFile, true},
      {"watch, then next", true, DriverOperation::Next, true},
      {"reget alone", false, DriverOperation::RegetFile, false},
      {"next alone", false, DriverOperation::Next, false},
  };
  ASSERT_EQ(run(DriverOperation::Open), 0);
  EXPECT_EQ(reads("N"), "kowal");
  ASSERT_EQ(run(DriverOperation::PositionFile), 0);
  const std::string kowal = args_.resultText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(DriverOperation::SetView, 0), 0);  // a NEXT delivers kowal again
    if (c.watch) {
      ASSERT_EQ(run(DriverOperation::Watch), 0);
    }
    args_ = store::OperationArgs{};
    args_.text = kowal;
    ASSERT_EQ(performViewOperation(view_, c.read, args_), 0);
    // The bit is looked up in the state of the primary file, because a later PUT goes to that file
    // and not through the view.
    const store::DriverState* primary = store::driverStateOf(table_->file);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ((primary->stateWord & store::StateWatched) != 0, c.watched);
  }
}

TEST_F(ViewEngineTest, ErrorsOfStateFilterAndOperation) {
  EXPECT_EQ(run(DriverOperation::Next), store::ErrFileNotOpen);
  ASSERT_EQ(run(DriverOperation::Open), 0);
  EXPECT_EQ(run(DriverOperation::Add), store::ErrUnsupportedFunction);
  // Setting a bad filter succeeds, since it is parsed when the plan is built. The first read
  // reports the parse error, and a good filter set afterwards makes the view readable again.
  ASSERT_EQ(property(kViewPropertyFilter, "NOPE=1"), 0);
  EXPECT_EQ(reads("N"), "801");
  ASSERT_EQ(property(kViewPropertyFilter, "R:ID=4"), 0);
  EXPECT_EQ(reads("NN"), "Kox 33");
  ASSERT_EQ(run(DriverOperation::Close), 0);
  EXPECT_EQ(run(DriverOperation::Next), store::ErrFileNotOpen);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(ViewEngineTest, ProfilingWritesTheStructureAndEveryOperation) {
  const char* old = std::getenv("QV_WIN_INI");
  // The value is copied before setenv, which may invalidate the pointer getenv returned. A null
  // pointer is kept apart from an empty value, so that an unset variable ends up unset again.
  const std::string saved = old != nullptr ? old : "";
  const std::string ini = scratch_.file("win.ini");
  const std::string log = scratch_.file("view.log");
  store::testing::writeWhole(ini, "[VXVIEW]\nProfile=1\nTraceFile=" + log + "\n");
  ::setenv("QV_WIN_INI", ini.c_str(), 1);
  ASSERT_EQ(run(DriverOperation::Open), 0);
  EXPECT_EQ(reads("N"), "kowal");
  ASSERT_EQ(run(DriverOperation::Close), 0);
  if (old != nullptr) {
    ::setenv("QV_WIN_INI", saved.c_str(), 1);
  } else {
    ::unsetenv("QV_WIN_INI");
  }
  // The log is read after CLOSE, so that the line of that operation can be checked too. The
  // structure must stand at the very start of the text.
  const std::string text = store::testing::readWhole(log);
  EXPECT_EQ(text.rfind("VIEW(FILE)\r\nEND\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("NEXT("), std::string::npos) << text;
  EXPECT_NE(text.find("CLOSE("), std::string::npos) << text;
}

}  // namespace
}  // namespace qv
