/*
 * Checks two formats that a view's ordering depends on. The order text must split into terms with
 * a direction, a place in the text and a parsed tree, and a position string must survive encoding
 * and decoding yet be refused when its shape is wrong. Names in the order text resolve against the
 * variables bound through the fixture; the position test needs none.
 */
#include "query/view_order.h"

#include <gtest/gtest.h>

#include "query/expression_test_support.h"
#include "query/view_position.h"

namespace qv {
namespace {

class ViewOrderTest : public BoundVariablesTest {};

TEST_F(ViewOrderTest, SplitsTermsWithDirectionsAndPlaces) {
  struct Term {
    bool descending;
    const char* text;  // the term's text as located in the order text
  };
  struct Case {
    const char* order;
    int status;
    std::vector<Term> terms;
  };
  // A comma inside parentheses does not end a term, and the sign and surrounding blanks stay
  // outside the term's text. On an error the terms before the bad one are kept, so N,NOPE,R still
  // yields N.
  const Case cases[] = {
      {"", 0, {}},
      {" \t ", 0, {}},
      {"TST:NAME", 0, {{false, "TST:NAME"}}},
      {"-UPPER(TST:NAME)", 0, {{true, "UPPER(TST:NAME)"}}},
      {" + N ,\t- TST:NAME , R", 0, {{false, "N"}, {true, "TST:NAME"}, {false, "R"}}},
      {"SUB(TST:NAME,1,2),-N", 0, {{false, "SUB(TST:NAME,1,2)"}, {true, "N"}}},
      {"N,NOPE,R", kErrorNoBind, {{false, "N"}}},
      {"N,", kErrorInvalidExpression, {{false, "N"}}},
      {"N R", kErrorInvalidExpression, {{false, "N"}}},
  };
  for (const Case& c : cases) {
    std::vector<OrderTerm> terms;
    EXPECT_EQ(parseOrderText(c.order, terms), c.status) << c.order;
    ASSERT_EQ(terms.size(), c.terms.size()) << c.order;
    const std::string_view order = c.order;
    for (size_t i = 0; i < terms.size(); ++i) {
      EXPECT_EQ(terms[i].descending, c.terms[i].descending) << c.order << " term " << i;
      EXPECT_EQ(order.substr(terms[i].start, terms[i].length), c.terms[i].text) << c.order << " term " << i;
      ASSERT_TRUE(terms[i].tree) << c.order;
    }
  }
}

TEST(ViewPositionTest, RoundTripsAndRefusesPositionsOfTheWrongShape) {
  const ViewPosition position{{"abc", "", std::string("\0\1", 2)}, {"Kow"}};
  std::string bytes;
  ASSERT_TRUE(encodeViewPosition(position, bytes));
  ViewPosition back;
  ASSERT_TRUE(decodeViewPosition(bytes, 3, 1, back));
  EXPECT_EQ(back, position);

  std::string longer = bytes + "x";
  std::string lyingLength = bytes;
  // Byte 1 is the low byte of the first length. With 9 there the first level takes bytes 3 to 11,
  // and the second length is read from the bytes 01 03 as 769, more than is left.
  lyingLength[1] = 9;  // first level claims 9 bytes
  struct Case {
    const char* name;
    std::string bytes;
    size_t levels;
    size_t terms;
  };
  const Case cases[] = {
      {"empty", "", 3, 1},
      {"other level count", bytes, 2, 1},
      {"other term count", bytes, 3, 0},
      {"trailing byte", longer, 3, 1},
      {"length past the end", lyingLength, 3, 1},
  };
  for (const Case& c : cases) {
    // Starts out filled, so that a partial write by a refused decode would show.
    ViewPosition out = position;
    EXPECT_FALSE(decodeViewPosition(c.bytes, c.levels, c.terms, out)) << c.name;
    EXPECT_EQ(out, position) << c.name << ": a refused position changes nothing";
  }
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(decodeViewPosition(bytes.substr(0, cut), 3, 1, back)) << "cut at " << cut;
  }
  // 65536 bytes, one more than a 16-bit length can state.
  std::string out;
  EXPECT_FALSE(encodeViewPosition(ViewPosition{{std::string(0x10000, 'x')}, {}}, out));
}

}  // namespace
}  // namespace qv
