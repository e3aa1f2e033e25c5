/*
 * Builds a dynamic index through filters written as expression text and compares the record
 * numbers in key order. The record buffer and a memory variable are bound by name first, because
 * parsing looks names up in the bind scope.
 */
#include "store/quorvane/index_build_filter.h"

#include <gtest/gtest.h>

#include "query/bind_scope.h"
#include "runtime/values/value_factory.h"
#include "store/quorvane/key_test_table.h"

namespace qv::quorvane {
namespace {

using testing::makeRow;
using testing::TestTable;

TEST(KeyBuildFilter, DynamicIndexWithAnExpressionFilter) {
  std::vector<KeyDescriptor> keys;
  KeyDescriptor dynamic;
  dynamic.flags = kKeyIndex | kKeyDynamic | kKeyDup;
  keys.push_back(std::move(dynamic));
  TestTable t(std::move(keys));
  // Rows 1 to 5 hold 3, 0, 2, 1 and 5, so without a filter the descending order is 5, 1, 3, 4, 2.
  for (int32_t n : {3, 0, 2, 1, 5}) ASSERT_TRUE(t.add(makeRow("x", "", n)).isOk());

  // The program's record buffer and one memory variable, bound by name.
  std::string buffer(testing::kRecordLength, ' ');
  // Bound by address, so it has to live until the scope is popped.
  int32_t limit = 1;
  pushBindScope(false);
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
    // A text that does not parse gives no filter, and building with a null one would index all
    // rows.
    if (c.created != 0) continue;
    KeyBuildOptions options;
    options.filter = filter.get();
    ASSERT_TRUE(buildDynamicIndex(t.table, 0, "-T:NUM", options).isOk());
    EXPECT_EQ(t.keyOrder(0), c.order);
  }
  popBindScope();
}

}  // namespace
}  // namespace qv::quorvane
