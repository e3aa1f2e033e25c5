// Views over three files: inner and outer key joins, condition joins, joins nested and side by
// side, filters on joined levels, sorting, positions and the view driver.

#include <gtest/gtest.h>

#include "query/view_driver.h"
#include "query/view_position.h"
#include "query/view_test_files.h"
#include "store/file_layer.h"

namespace qv::view_testing {
namespace {

using store::DriverOperation;

// Runs views over three small tables through the view driver and compares the delivered records,
// written as short strings. SetUp gives the tables names in mixed case, a duplicate match and
// groups without a partner, so that joins meet both hits and misses. A test builds a TestView from
// JoinSpecs, opens it and drives it with a string of steps; reads() calls composite() after each
// successful read. Views over the same tables share their record buffers, so a result is copied
// into a string before another view reads.
class ViewJoinTest : public ThreeFiles {
 protected:
  void SetUp() override {
    ThreeFiles::SetUp();
    // Group 10 finds two calls, group 20 finds one, and groups 30 and 40 find none. Call c4, in
    // group 50, belongs to no row here and can be reached only by a condition join.
    const struct {
      const char* name;
      int32_t id;
      int32_t group;
    } test[] = {{"Kowal", 1, 10},    {"Adams", 2, 20}, {"Nowak", 3, 30}, {"Kowalczyk", 4, 10},
                {"kowalski", 5, 40}, {"Kox", 6, 20},   {"Ka", 7, 30}};
    for (const auto& row : test) ASSERT_EQ(test_->addRow(row.name, row.id, row.group), 0);
    ASSERT_EQ(pli_->addRow("Adams", 11, 0), 0);
    // Matches Kowal only when case is ignored. The two rows after it both match the single parent
    // Nowak, which gives a join with duplicates.
    ASSERT_EQ(pli_->addRow("KOWAL", 12, 0), 0);
    ASSERT_EQ(pli_->addRow("Nowak", 13, 0), 0);
    ASSERT_EQ(pli_->addRow("nowak", 14, 0), 0);
    ASSERT_EQ(calls_->addRow("c1", 21, 10), 0);
    ASSERT_EQ(calls_->addRow("c2", 22, 10), 0);
    ASSERT_EQ(calls_->addRow("c3", 23, 20), 0);
    ASSERT_EQ(calls_->addRow("c4", 24, 50), 0);
  }

  // The {1} is the parent field whose value is looked up in the name key. An inner join drops a
  // parent without a match, an outer one keeps it once.
  JoinSpec pliByName(bool inner, int parent = 0) {
    return JoinSpec{pli_.get(), parent, kKeyName, {1}, "", inner};
  }
  JoinSpec callsByGroup(bool inner) { return JoinSpec{calls_.get(), 0, kKeyGroup, {4}, "", inner}; }
  // There is no key and there are no parent fields, so the condition alone links the levels. A
  // `parent` of 1 hangs the calls under the first joined level instead of the primary one.
  JoinSpec callsWhere(const char* condition, int parent, bool inner) {
    return JoinSpec{calls_.get(), parent, -1, {}, condition, inner};
  }

  // The names of every level of the current composite record, joined by "/".
  std::string composite(const TestView& view) {
    std::string out;
    // A cleared level adds an empty name but keeps its slash, so "Ka/" is a parent without a match
    // and "Kowalczyk//c1" has only its middle level cleared.
    for (DriverTable* table : view.tables()) out += (out.empty() ? "" : "/") + table->name();
    return out;
  }
  // Reads in the given directions ('N' next, 'P' previous); each read gives the record or its
  // error.
  std::string reads(const TestView& view, const std::string& steps) {
    std::string out;
    for (char step : steps) {
      const int32_t result = run(view.view, step == 'N' ? DriverOperation::Next : DriverOperation::Previous);
      // A failed read adds its error number and the loop goes on, so a step string can also test
      // what a read after the end delivers.
      out += (out.empty() ? "" : " ") + (result == 0 ? composite(view) : std::to_string(result));
    }
    return out;
  }
  std::string position(const TestView& view) {
    EXPECT_EQ(run(view.view, DriverOperation::PositionFile), 0);
    return args_.resultText;
  }
};

// The counts follow from the rows. The inner name join gives Adams 1, Kowal 1 and Nowak 2, so 4;
// the outer one adds Ka, Kowalczyk, kowalski and Kox once each, so 8. With the inner group join
// beside it, Adams gives 1, Kowal 2, Kowalczyk 2 and Kox 1, so 6, while Ka, kowalski and Nowak
// drop out for want of a call.
TEST_F(ViewJoinTest, DeliversJoinedRecordsInOrderUnderTheFilter) {
  struct Case {
    const char* what;
    std::vector<JoinSpec> joins;
    const char* order;
    const char* filter;
    const char* steps;
    const char* delivered;
    int64_t count;
  };
  // Two filter cases need care. With C:ID <> 23, Kox loses its only call, c3, and does not come
  // back as a cleared row, because the outer join did find a match; Ka, kowalski and Nowak had
  // none and pass cleared. With the prefix 'Kow', kowalski lies within the case-insensitive key
  // range KOW but fails the comparison itself, so 2 records remain.
  const Case cases[] = {
      {"inner key join, case-insensitive, duplicates", {pliByName(true)}, "UPPER(T:NAME)", "", "NNNNNP",
       "Adams/Adams Kowal/KOWAL Nowak/Nowak Nowak/nowak 33 Nowak/nowak", 4},
      {"outer key join keeps the parent once, cleared", {pliByName(false)}, "UPPER(T:NAME)", "", "NNNNNNNNN",
       "Adams/Adams Ka/ Kowal/KOWAL Kowalczyk/ kowalski/ Kox/ Nowak/Nowak Nowak/nowak 33", 8},
      {"two joins side by side, the inner one drops parents",
       {pliByName(false), callsByGroup(true)}, "UPPER(T:NAME)", "", "NNNNNNN",
       "Adams/Adams/c3 Kowal/KOWAL/c1 Kowal/KOWAL/c2 Kowalczyk//c1 Kowalczyk//c2 Kox//c3 33", 6},
      {"a change of direction inside a join", {pliByName(false), callsByGroup(true)}, "UPPER(T:NAME)", "", "NNNP",
       "Adams/Adams/c3 Kowal/KOWAL/c1 Kowal/KOWAL/c2 Kowal/KOWAL/c1", 6},
      {"backwards from the end", {pliByName(false), callsByGroup(true)}, "UPPER(T:NAME)", "", "PPPN",
       "Kox//c3 Kowalczyk//c2 Kowalczyk//c1 Kowalczyk//c2", 6},
      {"a filter on the innermost level", {pliByName(false), callsByGroup(true)}, "UPPER(T:NAME)",
       "C:NAME <> 'c1'", "NNNNN", "Adams/Adams/c3 Kowal/KOWAL/c2 Kowalczyk//c2 Kox//c3 33", 4},
      {"a filter on a joined level", {pliByName(true)}, "UPPER(T:NAME)", "P:ID = 14", "NNP",
       "Nowak/nowak 33 Nowak/nowak", 1},
      {"a condition join", {callsWhere("C:ID = T:ID + 20", 0, true)}, "UPPER(T:NAME)", "", "NNNNN",
       "Adams/c2 Kowal/c1 Kowalczyk/c4 Nowak/c3 33", 4},
      {"a join under a cleared outer level is cleared too",
       {pliByName(false), callsWhere("C:ID = P:ID + 10", 1, true)}, "UPPER(T:NAME)", "", "NNNNNNNNNP",
       "Adams/Adams/c1 Ka// Kowal/KOWAL/c2 Kowalczyk// kowalski// Kox// Nowak/Nowak/c3 Nowak/nowak/c4 33 "
       "Nowak/nowak/c4",
       8},
      {"sorted by a field no key gives", {pliByName(false)}, "-T:ID", "", "NNNNNNNNNP",
       "Ka/ Kox/ kowalski/ Kowalczyk/ Nowak/Nowak Nowak/nowak Adams/Adams Kowal/KOWAL 33 Kowal/KOWAL", 8},
      {"sorted by a joined field", {callsByGroup(true)}, "-C:ID, T:ID", "", "NNNNNN",
       "Adams/c3 Kox/c3 Kowal/c2 Kowalczyk/c2 Kowal/c1 Kowalczyk/c1", 6},
      {"an outer join cleared before the filter sees it", {callsByGroup(false)}, "UPPER(T:NAME)",
       "T:ID > 2 AND C:ID <> 23", "NNNNNN", "Ka/ Kowalczyk/c1 Kowalczyk/c2 kowalski/ Nowak/ 33", 5},
      {"a prefix range on the case-insensitive key", {pliByName(false)}, "-UPPER(T:NAME)",
       "SUB(T:NAME,1,3) = 'Kow'", "NNNP", "Kowalczyk/ Kowal/KOWAL 33 Kowal/KOWAL", 2},
  };
  for (const Case& c : cases) {
    TestView view(*test_, c.joins, c.order, c.filter);
    ASSERT_EQ(run(view.view, DriverOperation::Open), 0) << c.what;
    EXPECT_EQ(reads(view, c.steps), c.delivered) << c.what;
    // Counted after the reads have left the view somewhere in its records, so the count must not
    // depend on the place.
    ASSERT_EQ(run(view.view, DriverOperation::RecordsFile), 0) << c.what;
    EXPECT_EQ(args_.answer, c.count) << c.what;
  }
}

// The same view is opened twice, and only the primary file's sequence differs. Record order begins
// with Kowal, the first row added, while the name key begins with Adams.
TEST_F(ViewJoinTest, WithoutAnOrderFollowsThePrimaryFilesCurrentKey) {
  struct Case {
    bool byKey;
    const char* delivered;
  };
  const Case cases[] = {
      {false, "Kowal/KOWAL Adams/Adams Nowak/Nowak Nowak/nowak 33"},
      {true, "Adams/Adams Kowal/KOWAL Nowak/Nowak Nowak/nowak 33"},
  };
  for (const Case& c : cases) {
    TestView view(*test_, {pliByName(true)});
    // Has to precede Open, since the view takes its order from the sequence the primary file has
    // by then.
    ASSERT_EQ(c.byKey ? store::setKey(test_->keys[kKeyName]) : store::setFile(test_->file), 0);
    ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
    EXPECT_EQ(reads(view, "NNNNN"), c.delivered) << c.byKey;
  }
}

// Each case saves the position of the third record, moves away, and comes back to it by the
// different routes. The fourth record serves as the mark for going on forwards, the second for
// going backwards.
TEST_F(ViewJoinTest, PositionsComeBackThroughResetRegetAndARebuild) {
  struct Case {
    const char* what;
    std::vector<JoinSpec> joins;
    const char* order;
    const char* afterThird;  // the record after the third one
  };
  const Case cases[] = {
      {"joins side by side", {pliByName(false), callsByGroup(true)}, "UPPER(T:NAME)", "Kowalczyk//c1"},
      {"a cleared nested level", {pliByName(false), callsWhere("C:ID = P:ID + 10", 1, true)}, "UPPER(T:NAME)",
       "Kowalczyk//"},
      {"sorted", {pliByName(false)}, "-T:ID", "Kowalczyk/"},
  };
  for (const Case& c : cases) {
    TestView view(*test_, c.joins, c.order);
    ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
    const std::string third = [&] {
      reads(view, "NNN");
      return composite(view);
    }();
    // Taken while the third record is still current; the reads that follow move the view on.
    const std::string at = position(view);
    EXPECT_EQ(reads(view, "N"), c.afterThird) << c.what;
    // Moves to the fifth record, so that coming back has to undo more than one step.
    reads(view, "N");
    // RegetFile loads the record itself, so the buffers are compared without a read in between.
    ASSERT_EQ(run(view.view, DriverOperation::RegetFile, 0, at), 0) << c.what;
    EXPECT_EQ(composite(view), third) << c.what;
    ASSERT_EQ(run(view.view, DriverOperation::ResetFile, 0, at), 0) << c.what;
    EXPECT_EQ(reads(view, "N"), c.afterThird) << c.what << ": the read after RESET delivers the next record";
    ASSERT_EQ(run(view.view, DriverOperation::ResetFile, 0, at), 0);
    // Reset again because the read before used up the pending position. The expected record comes
    // from a second view that reads two records from the start.
    EXPECT_EQ(reads(view, "P"), [&] {
      // The record before the third: read it afresh.
      TestView again(*test_, c.joins, c.order);
      EXPECT_EQ(run(again.view, DriverOperation::Open), 0);
      reads(again, "NN");
      return composite(again);
    }()) << c.what;
    // After FLUSH the plan is rebuilt and the view goes on after the same record.
    ASSERT_EQ(run(view.view, DriverOperation::Flush), 0);
    ASSERT_EQ(run(view.view, DriverOperation::ResetFile, 0, at), 0) << c.what;
    EXPECT_EQ(reads(view, "N"), c.afterThird) << c.what << " after FLUSH";
    // Counting keeps the place.
    ASSERT_EQ(run(view.view, DriverOperation::RecordsFile), 0);
    // Counting reads through the whole view, so both the buffers and the place have to be
    // restored: the fourth record is still loaded, and Previous gives the third.
    EXPECT_EQ(composite(view), c.afterThird) << c.what;
    EXPECT_EQ(reads(view, "P"), third) << c.what;
  }
}

TEST_F(ViewJoinTest, RefusesPositionsItCannotHaveMade) {
  TestView view(*test_, {pliByName(false)}, "-T:ID");
  ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
  reads(view, "N");
  const std::string at = position(view);
  ViewPosition decoded;
  // Two levels and one sort term are expected, as the view has one join and one order field.
  ASSERT_TRUE(decodeViewPosition(at, 2, 1, decoded)) << "a sorted view keeps its term values";
  // Ka has the highest ID, 7, so it comes first in descending order.
  EXPECT_EQ(decoded.terms, std::vector<std::string>{"7"});
  std::string wrongLevels;
  ASSERT_TRUE(encodeViewPosition(ViewPosition{{decoded.levels[0]}, decoded.terms}, wrongLevels));
  std::string primaryCleared;
  ASSERT_TRUE(encodeViewPosition(ViewPosition{{"", decoded.levels[1]}, decoded.terms}, primaryCleared));
  // The bad positions are a single blank, the real one cut short by a byte, the real one with a
  // byte added, one with a level too few, and one whose primary level is empty. Both operations
  // have to refuse each of them.
  for (const std::string& bad : {std::string(" "), at.substr(0, at.size() - 1), at + "x", wrongLevels, primaryCleared}) {
    EXPECT_EQ(run(view.view, DriverOperation::ResetFile, 0, bad), store::ErrRecordNotFound);
    EXPECT_EQ(run(view.view, DriverOperation::RegetFile, 0, bad), store::ErrRecordNotFound);
  }
}

TEST_F(ViewJoinTest, StartsAtCapturedValuesAndAtThePrimaryFilesPosition) {
  TestView view(*test_, {pliByName(false), callsByGroup(true)}, "UPPER(T:NAME)");
  ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
  // The captured value lies between KOWAL and KOWALCZYK in the key, so the view starts at
  // Kowalczyk, the first record not before it.
  test_->set("KOWALC", 0, 0);
  ASSERT_EQ(run(view.view, DriverOperation::SetView, 1), 0);
  EXPECT_EQ(reads(view, "NN"), "Kowalczyk//c1 Kowalczyk//c2");
  // The primary file's own position: Kowal, read through the file itself.
  ASSERT_EQ(store::setFile(test_->file), 0);
  // The first record in file order is Kowal. The view then begins with that record, not after it,
  // and delivers both of its calls.
  ASSERT_EQ(store::nextRecord(test_->file), 0);
  ASSERT_EQ(run(view.view, DriverOperation::ResetViewFile), 0);
  EXPECT_EQ(reads(view, "NN"), "Kowal/KOWAL/c1 Kowal/KOWAL/c2");
}

// Setting the file and reading a record moves the primary cursor to Kowal under the open view. The
// descending case shows the recovery clearly: after Nowak the view goes on with Kox. It also shows
// that only the primary file is read backwards, as Nowak still precedes nowak among the joined
// records.
TEST_F(ViewJoinTest, GoesOnFromItsRecordWhenTheProgramSetsThePrimaryFile) {
  struct Case {
    const char* order;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"UPPER(T:NAME)", "Adams/Adams Ka/", "Kowal/KOWAL Kowalczyk/"},
      {"-UPPER(T:NAME)", "Nowak/Nowak Nowak/nowak", "Kox/ kowalski/"},
  };
  for (const Case& c : cases) {
    TestView view(*test_, {pliByName(false)}, c.order);
    ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
    EXPECT_EQ(reads(view, "NN"), c.before) << c.order;
    ASSERT_EQ(store::setFile(test_->file), 0);
    ASSERT_EQ(store::nextRecord(test_->file), 0);
    EXPECT_EQ(reads(view, "NN"), c.after) << c.order;
  }
}

TEST_F(ViewJoinTest, IsOpenedAndReadThroughTheFileLayer) {
  TestView view(*test_, {pliByName(true)}, "UPPER(T:NAME)");
  ASSERT_EQ(declareView(view.view), 0);
  store::FileDeclaration& file = view.view.file;
  store::OperationArgs args;
  EXPECT_EQ(store::nextRecord(file), store::ErrFileNotOpen);
  ASSERT_EQ(store::openFile(file), 0);
  EXPECT_EQ(store::nextRecord(file), store::ErrRecordNotAvailable) << "no sequence set yet";
  // Drops the pair Nowak/Nowak, whose joined ID is 13, which leaves three of the four inner
  // matches.
  ASSERT_EQ(store::setProperty(file, kViewPropertyFilter, 0, "P:ID <> 13"), 0);
  ASSERT_EQ(store::runOperation(DriverOperation::SetView, file, args), 0);
  std::string names;
  while (store::nextRecord(file) == 0) names += test_->name() + "/" + pli_->name() + " ";
  EXPECT_EQ(names, "Adams/Adams Kowal/KOWAL Nowak/nowak ");
  // The loop stops on any error, so this check tells the regular end from a failure.
  EXPECT_EQ(store::lastErrorNumber(), store::ErrRecordNotAvailable);
  int64_t count = 0;
  ASSERT_EQ(store::recordsOf(file, count), 0);
  EXPECT_EQ(count, 3);
  std::string value;
  ASSERT_EQ(store::getProperty(file, kViewPropertyFileCount, 0, value), 0);
  // Counts the primary file together with the joined one.
  EXPECT_EQ(value, "2");
  EXPECT_EQ(store::addRecord(file), store::ErrUnsupportedFunction);
  ASSERT_EQ(store::closeFile(file), 0);
  // Closing discards the view's state, while the declaration lasts until undeclareView.
  EXPECT_EQ(findViewState(view.view), nullptr);
  undeclareView(view.view);
}

}  // namespace
}  // namespace qv::view_testing
