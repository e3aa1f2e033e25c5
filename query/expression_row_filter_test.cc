/*
 * Checks which rows an expression filter lets into a dynamic index, and in which order they come
 * out. The first test creates the filter itself and passes it to the index build; the second
 * registers the maker and goes through the file statements, so the same parsing is reached from a
 * text. Both bind names to addresses inside a record buffer before any filter is parsed, because
 * names are resolved during the parse, and pop the scope at the end.
 */
#include "query/expression_row_filter.h"

#include <gtest/gtest.h>

#include "query/bind_scope.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/driver_test_table.h"
#include "store/quorvane/key_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv {
namespace {

using namespace quorvane;

using quorvane::testing::makeRow;
using quorvane::testing::TestTable;

TEST(KeyBuildFilter, DynamicIndexWithAnExpressionFilter) {
  std::vector<KeyDescriptor> keys;
  KeyDescriptor dynamic;
  dynamic.flags = kKeyIndex | kKeyDynamic | kKeyDup;
  keys.push_back(std::move(dynamic));
  TestTable t(std::move(keys));
  // The expected orders are record numbers counted from 1 as added: record 1 holds 3, record 2
  // holds 0, record 3 holds 2, record 4 holds 1 and record 5 holds 5.
  for (int32_t n : {3, 0, 2, 1, 5}) ASSERT_TRUE(t.add(makeRow("x", "", n)).isOk());

  // The program's record buffer and one memory variable, bound by name.
  std::string buffer(quorvane::testing::kRecordLength, ' ');
  int32_t limit = 1;
  pushBindScope(false);
  // The binding points into the string's storage, 18 bytes in where the row keeps its number, so
  // the string must not be resized while the scope is in use.
  ASSERT_EQ(bindVariable("T:NUM", *makeValueRef(reinterpret_cast<uint8_t*>(buffer.data()) + 18,
                                                TypeLong)),
            0);
  ASSERT_EQ(bindVariable("LIMIT", *makeValueRef(reinterpret_cast<uint8_t*>(&limit), TypeLong)), 0);

  struct Case {
    const char* filter;
    int created;
    std::vector<uint32_t> order;
  } cases[] = {
      {"T:NUM > LIMIT", 0, {5, 1, 3}},  // rows holding 5, 3, 2
      {"T:NUM = 0 OR LIMIT = 7", 0, {2}},
      {"LIMIT = 1", 0, {5, 1, 3, 4, 2}},
      {"T:NUM >", 800, {}},
      {"NOSUCH = 1", 801, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::unique_ptr<ExpressionRowFilter> filter;
    ASSERT_EQ(ExpressionRowFilter::create(c.filter, reinterpret_cast<uint8_t*>(buffer.data()),
                                          buffer.size(), &filter),
              c.created);
    // The two texts that do not parse leave no filter to build with.
    if (c.created != 0) continue;
    KeyBuildOptions options;
    // The options take a plain pointer; the filter is declared in the same pass of the loop and so
    // outlives the build.
    options.filter = filter.get();
    // The minus sorts descending: with LIMIT at 1 the values 5, 3 and 2 remain, which are records
    // 5, 1 and 3.
    ASSERT_TRUE(quorvane::buildDynamicIndex(t.table, 0, "-T:NUM", options).isOk());
    EXPECT_EQ(t.keyOrder(0), c.order);
  }
  EXPECT_EQ(popBindScope(), 0);
}

// Through the driver: BUILDdynfilter asks the registered maker, which parses the filter
// in the program's bind scope over the declaration's record buffer.
TEST(ExpressionRowFilters, DynamicIndexWithAFilterOverBoundFields) {
  // Must come before the first build with a filter, since the file layer gets its filters from the
  // registered maker.
  registerExpressionRowFilters();
  store::testing::ScratchDir dir;
  quorvane::driver_testing::DriverTable t(dir.file("BUILD.QVN"), store::AttributeCreate, true);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  for (const auto& [name, id, group] : std::vector<std::tuple<std::string, int, int>>{
           {"ala", 4, 2}, {"bea", 1, 1}, {"cyn", 3, 2}, {"dan", 2, 2}, {"eva", 5, 1}}) {
    ASSERT_EQ(t.addRow(name, id, group), 0);
  }
  // The program binds the record's fields (by label) and one variable of its own.
  int32_t wanted = 2;
  pushBindScope(false);
  // GROUPNO and ID are bound at their offsets in the declaration's own buffer, the one the maker
  // receives, so they count as row variables; WANTED lies outside it and is known beforehand.
  ASSERT_EQ(bindVariable("R:GROUPNO", *makeValueRef(t.buffer + 36, TypeLong)), 0);
  ASSERT_EQ(bindVariable("R:ID", *makeValueRef(t.buffer + 32, TypeLong)), 0);
  ASSERT_EQ(bindVariable("WANTED", *makeValueRef(reinterpret_cast<uint8_t*>(&wanted), TypeLong)), 0);

  struct Case {
    const char* components;
    const char* filter;
    int32_t result;
    // Names in the order the key returns them: group 2 holds ala 4, cyn 3 and dan 2, so descending
    // by ID gives ala, cyn, dan. An empty filter keeps all five rows.
    std::vector<std::string> order;
  } cases[] = {
      {"-R:ID", "R:GROUPNO = WANTED", 0, {"ala", "cyn", "dan"}},
      {"+R:ID", "R:GROUPNO = WANTED AND R:ID > 2", 0, {"cyn", "ala"}},
      {"R:ID", "WANTED = 2", 0, {"bea", "dan", "cyn", "ala", "eva"}},  // decided without the row
      {"R:ID", "", 0, {"bea", "dan", "cyn", "ala", "eva"}},
      {"R:ID", "R:GROUPNO =", store::ErrInvalidExpression, {}},
      {"R:ID", "NOSUCH = 1", store::ErrNoBind, {}},
      {"NOSUCH", "R:ID > 1", store::ErrInvalidIndexString, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.components) + " / " + c.filter);
    // A bad filter and a bad component give different errors: NOSUCH in the filter is ErrNoBind,
    // NOSUCH as a component is ErrInvalidIndexString.
    ASSERT_EQ(store::buildDynamicIndex(t.keys[2], c.components, c.filter), c.result);
    if (c.result != 0) continue;
    std::vector<std::string> names;
    // Positions the file on the rebuilt key, so that the loop reads from its start until
    // nextRecord reports an error.
    ASSERT_EQ(store::setKey(t.keys[2]), 0);
    while (store::nextRecord(t.file) == 0) names.push_back(t.name());
    EXPECT_EQ(names, c.order);
  }
  EXPECT_EQ(popBindScope(), 0);
}

}  // namespace
}  // namespace qv
