/*
 * Checks which key, and which reading direction, is chosen for a view's order text. Three fields
 * are bound over the test table's record buffer, because terms are matched to key components by
 * buffer address; each case then adjusts the first key and parses its own order.
 */
#include "query/view_key_choice.h"

#include <gtest/gtest.h>

#include "query/bind_scope.h"
#include "runtime/values/value_factory.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv {
namespace {

TEST(ViewKeyChoiceTest, ReadsThroughAKeyWhenItsComponentsGiveTheOrder) {
  quorvane::driver_testing::DriverTable table("unused.dat");
  pushBindScope(false);
  std::vector<std::unique_ptr<ValueRef>> refs;
  refs.push_back(makeValueRef(table.buffer, TypeString, 20));
  refs.push_back(makeValueRef(table.buffer + 32, TypeLong));
  refs.push_back(makeValueRef(table.buffer + 36, TypeLong));
  ASSERT_EQ(bindVariable("R:NAME", *refs[0]), 0);
  ASSERT_EQ(bindVariable("R:ID", *refs[1]), 0);
  ASSERT_EQ(bindVariable("R:GROUPNO", *refs[2]), 0);
  // A negative component number marks a descending component, here field 1 in falling order.
  const int32_t descendingName[1] = {-1};

  struct Case {
    const char* order;
    bool noCase;
    bool descendingKey;
    int key;  // -1: none
    bool backwards;
  };
  // The direction is relative to the key: over the descending key, R:NAME has to be read backwards
  // and -R:NAME forwards.
  const Case cases[] = {
      {"R:NAME", false, false, 0, false},
      {"-R:NAME", false, false, 0, true},
      {"UPPER(R:NAME)", false, false, -1, false},  // a case-sensitive key is not in UPPER order
      {"UPPER(R:NAME)", true, false, 0, false},
      {"-UPPER(R:NAME)", true, false, 0, true},
      {"LOWER(R:NAME)", true, false, 0, false},
      {"R:NAME", false, true, 0, true},
      {"-R:NAME", false, true, 0, false},
      {"R:GROUPNO", false, false, 1, false},
      {"R:NAME,R:ID", false, false, -1, false},  // more terms than components
      {"R:ID", false, false, -1, false},
      {"SUB(R:NAME,1,3)", true, false, -1, false},
  };
  const int32_t* byName = table.keys[0].components;
  for (const Case& c : cases) {
    // The table is shared by all cases, so flags and components are both set each time; otherwise
    // one case's key would leak into the next.
    table.keys[0].flags = c.noCase ? uint32_t{store::KeyNoCase} : 0u;
    table.keys[0].components = c.descendingKey ? descendingName : byName;
    std::vector<OrderTerm> terms;
    ASSERT_EQ(parseOrderText(c.order, terms), 0) << c.order;
    const KeyChoice choice = chooseOrderKey(terms, table.file);
    EXPECT_EQ(choice.key, c.key < 0 ? nullptr : &table.keys[c.key]) << c.order << " nocase " << c.noCase;
    if (choice.key != nullptr) {
      EXPECT_EQ(choice.backwards, c.backwards) << c.order;
    }
  }
  EXPECT_EQ(popBindScope(), 0);
}

}  // namespace
}  // namespace qv
