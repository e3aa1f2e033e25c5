/*
 * Runs a plan over a small scratch file of four people, read through a key that gives them in name
 * order although they are added in another. The fixture creates the file, binds names to parts of
 * the record buffer and builds the plan; the tests set a filter, start the plan and compare the
 * names delivered. Filter variables read the same buffer that the scan fills, so a filter sees the
 * record just read.
 */
#include "query/view_plan.h"

#include <gtest/gtest.h>

#include "query/bind_scope.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "query/view_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv {
namespace {

using view_testing::ViewTestTable;

class ViewPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    table_ = std::make_unique<ViewTestTable>(scratch_.file("people.dat"));
    ASSERT_EQ(store::createFile(table_->file), 0);
    ASSERT_EQ(store::openFile(table_->file), 0);
    ASSERT_EQ(table_->addRow("Kowal", 1, 10), 0);
    ASSERT_EQ(table_->addRow("Adams", 2, 20), 0);
    ASSERT_EQ(table_->addRow("Nowak", 3, 10), 0);
    ASSERT_EQ(table_->addRow("Kox", 4, 10), 0);
    // The names must be bound before a test calls setFilter(), which resolves them while parsing.
    pushBindScope(false);
    bind("R:NAME", makeValueRef(table_->buffer, TypeString, 20));
    bind("R:ID", makeValueRef(table_->buffer + 32, TypeLong));
    plan_ = std::make_unique<ViewPlan>(table_->file, &table_->keys[0], false, all_);
  }
  void TearDown() override {
    // The plan refers to the table's file, so it goes before the table does.
    plan_.reset();
    popBindScope();
    table_.reset();
  }
  void bind(const char* name, std::unique_ptr<ValueRef> value) {
    ASSERT_TRUE(value);
    ASSERT_EQ(bindVariable(name, *value), 0);
    // Keeps the bound value until the fixture itself is destroyed, after the scope is popped.
    refs_.push_back(std::move(value));
  }
  // Reads in the given directions ('N' next, 'P' previous); each read gives a name or "33".
  std::string reads(const std::string& steps) {
    std::string out;
    for (char step : steps) {
      const int32_t result = plan_->read(step == 'N' ? ReadDirection::Next : ReadDirection::Previous);
      // A failed read contributes its code instead of a name, so NN under a filter that only Kowal
      // passes gives "Kowal 33".
      out += (out.empty() ? "" : " ") + (result == 0 ? table_->name() : std::to_string(result));
    }
    return out;
  }

  store::testing::ScratchDir scratch_;
  std::unique_ptr<ViewTestTable> table_;
  ViewLevel all_;
  std::vector<std::unique_ptr<ValueRef>> refs_;
  std::unique_ptr<ViewPlan> plan_;
};

TEST_F(ViewPlanTest, ReadsFilteredRecordsInEitherDirection) {
  struct Case {
    const char* filter;
    const char* steps;
    const char* delivered;
  };
  // The prefix filters are widened into bounds inside setFilter(), and these rows show that the
  // result stays exact: 'Kow' does not let Kox through. In the OR row Nowak passes by its number
  // although it lies outside the bounds of 'Kow'.
  const Case cases[] = {
      {"", "NNNNN", "Adams Kowal Kox Nowak 33"},
      {"R:ID<>2", "NNNN", "Kowal Kox Nowak 33"},
      {"R:ID<>2", "NNNNP", "Kowal Kox Nowak 33 Nowak"},  // PREVIOUS after the end: the last
      {"R:ID<>2", "PPPPN", "Nowak Kox Kowal 33 Kowal"},
      {"R:ID<>2", "NNP", "Kowal Kox Kowal"},              // a change of direction
      {"SUB(R:NAME,1,3)='Kow'", "NN", "Kowal 33"},
      {"SUB(R:NAME,1,3)='Kox'", "NNP", "Kox 33 Kox"},
      {"SUB(R:NAME,1,3)='Kow' OR R:ID=3", "NNN", "Kowal Nowak 33"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(plan_->setFilter(c.filter), 0) << c.filter;
    // One plan serves all the cases, so the place and the end mark left by the previous steps have
    // to be cleared.
    ASSERT_EQ(plan_->start(), 0);
    EXPECT_EQ(reads(c.steps), c.delivered) << c.filter << " " << c.steps;
  }
  // An unbound name gives 801, an incomplete expression 800.
  EXPECT_EQ(plan_->setFilter("NOPE=1"), 801);
  EXPECT_EQ(plan_->setFilter("R:ID="), 800);
}

TEST_F(ViewPlanTest, PositionsResetRegetAndCount) {
  ASSERT_EQ(plan_->setFilter("R:ID<>2"), 0);
  ASSERT_EQ(plan_->start(), 0);
  EXPECT_EQ(reads("N"), "Kowal");
  std::string kowal;
  ASSERT_EQ(plan_->position(kowal), 0);
  EXPECT_EQ(reads("NN"), "Kox Nowak");
  ASSERT_EQ(plan_->reget(kowal), 0);
  EXPECT_EQ(table_->name(), "Kowal");
  ASSERT_EQ(plan_->reset(kowal), 0);
  EXPECT_EQ(reads("N"), "Kox") << "the read after a reset delivers the record after the position";
  ASSERT_EQ(plan_->reset(kowal), 0);
  // Adams lies before Kowal in the key but fails the filter, so the backward read runs to the end.
  EXPECT_EQ(reads("P"), "33");

  ASSERT_EQ(plan_->start(), 0);
  EXPECT_EQ(reads("NN"), "Kowal Kox");
  int64_t count = 0;
  ASSERT_EQ(plan_->count(count), 0);
  // Four records less Adams, whose number is 2.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(table_->name(), "Kox") << "counting keeps the current record";
  EXPECT_EQ(reads("N"), "Nowak") << "counting keeps the reading place";

  // The last byte is the term count, 0 for this plan, so cutting it leaves the levels whole but
  // the terms missing.
  std::string cut = kowal.substr(0, kowal.size() - 1);
  std::string longer = kowal + "x";
  std::string lying = kowal;
  // Raises the low byte of the level's length, which then claims at least 127 bytes.
  lying[1] = static_cast<char>(0x7F);
  for (const std::string& bad : {std::string(), cut, longer, lying}) {
    EXPECT_EQ(plan_->reset(bad), store::ErrRecordNotFound);
    EXPECT_EQ(plan_->reget(bad), store::ErrRecordNotFound);
  }
}

}  // namespace
}  // namespace qv
