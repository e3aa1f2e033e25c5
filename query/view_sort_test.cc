/*
 * Checks the delivered order for several order texts and the round trip of term values through
 * text. Terms are evaluated on the fixture's variables, so a test sets those before it captures.
 */
#include "query/view_sort.h"

#include <gtest/gtest.h>

#include "query/expression_test_support.h"

namespace qv {
namespace {

class ViewSortTest : public BoundVariablesTest {};

TEST_F(ViewSortTest, SortsPositionsByTermValues) {
  struct Record {
    int32_t number;
    const char* name;
  };
  const Record records[] = {{2, "b"}, {10, "a"}, {2, "A"}, {1, "c"}, {2, "b"}};
  struct Case {
    const char* order;
    std::string positions;  // record indexes in delivered order
  };
  // Records 0 and 4 are identical, so 0 stands before 4 in every expected string, which only a
  // stable sort guarantees. Under UPPER, records 1 and 2 tie too and stay as "12".
  const Case cases[] = {
      {"N", "30241"},        // 10 after 2: numbers, not texts
      {"-N", "10243"},       // equal values keep their reading order
      {"TST:NAME", "21043"}, // 'A' before 'a' before 'b' under the byte collation
      {"-TST:NAME,N", "30412"},
      {"N,-TST:NAME", "30421"},
      {"UPPER(TST:NAME)", "12043"},
  };
  for (const Case& c : cases) {
    std::vector<OrderTerm> terms;
    ASSERT_EQ(parseOrderText(c.order, terms), 0) << c.order;
    std::vector<SortedRow> rows;
    for (size_t i = 0; i < std::size(records); ++i) {
      number_ = records[i].number;
      setName(records[i].name);
      // The row's position is its record index, so joining the positions after the sort spells the
      // delivered order.
      rows.push_back({std::to_string(i), captureTermValues(terms)});
    }
    sortRows(rows, terms);
    std::string delivered;
    for (const SortedRow& row : rows) delivered += row.position;
    EXPECT_EQ(delivered, c.positions) << c.order;
  }
}

TEST_F(ViewSortTest, TermValuesSurviveTheirTextForm) {
  std::vector<OrderTerm> terms;
  ASSERT_EQ(parseOrderText("R,TST:NAME", terms), 0);
  real_ = 0.1;
  setName("Kowal");
  const std::vector<TermValue> values = captureTermValues(terms);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FALSE(values[0].isText);
  EXPECT_TRUE(values[1].isText);
  for (const TermValue& value : values) {
    // The comparison is exact, with no tolerance for the number, and covers isText as well.
    EXPECT_EQ(termValueFromText(termValueText(value), value.isText), value);
  }
}

}  // namespace
}  // namespace qv
