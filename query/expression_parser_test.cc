/*
 * Checks the parser through its error reports, omitted arguments, list reading, limits and
 * operator grouping. Names such as N and TST:NAME come from the shared fixture. Results are judged
 * by evaluating the tree or by writing it back as text, so these tests also depend on the
 * evaluator and the renderer.
 */
#include "query/expression_parser.h"

#include <gtest/gtest.h>

#include "query/expression_error.h"
#include "query/expression_render.h"
#include "query/expression_test_support.h"

namespace qv {
namespace {

using ParserTest = BoundVariablesTest;

// The position is a zero-based offset into the text. Input that ends too early reports the text's
// length, as "N = " does with 4.
struct BadCase {
  const char* text;
  int code;
  std::size_t position;
  const char* message;
};

TEST_F(ParserTest, BadFiltersGiveTheirErrorAndPosition) {
  const BadCase cases[] = {
      {"N = ", 800, 4, "Invalid expression for EVALUATE"},
      {"(N = 1", 800, 6, "Invalid expression for EVALUATE"},
      {"N = 1)", 800, 5, "Invalid expression for EVALUATE"},
      {"N 1", 800, 2, "Invalid expression for EVALUATE"},
      {"TST:NAME[1", 800, 10, "Invalid expression for EVALUATE"},
      {"N = 'abc", 800, 4, "Invalid expression for EVALUATE"},
      {"N = 1E5", 800, 5, "Invalid expression for EVALUATE"},
      {"N = 1 AND", 800, 9, "Invalid expression for EVALUATE"},
      {"SUB('a', 1, 2, 3)", 800, 15, "Invalid expression for EVALUATE"},
      {"TODAY", 800, 5, "Invalid expression for EVALUATE"},
      {"LEN 'a'", 800, 4, "Invalid expression for EVALUATE"},
      {"N = AND", 800, 4, "Invalid expression for EVALUATE"},
      {"", 800, 0, "Invalid expression for EVALUATE"},
      {"PHONE = 1", 801, 0, "No BIND on variable (PHONE)"},
      {"N = 1 OR tst:phone = 2", 801, 9, "No BIND on variable (tst:phone)"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(parseExpression(c.text));
    EXPECT_EQ(lastExpressionError().code, c.code);
    EXPECT_EQ(lastExpressionError().position, c.position);
    EXPECT_EQ(lastExpressionError().text, c.message);
  }
}

// Both routes to a short argument list are covered: empty parentheses return before the argument
// loop, while the two trailing gaps in CHOOSE are added as nulls and then dropped, leaving two
// arguments.
TEST_F(ParserTest, ArgumentsMayBeOmitted) {
  const char* cases[][2] = {
      {"INSTRING('MN', 'KLMNOP', , 1)", "2"},
      {"SUB('KLMNOP', , 2)", "KL"},
      {"LEN()", "0"},
      {"TODAY( ) > 0", "1"},
      {"CHOOSE(1, 'a', , )", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(eval(c[0]), c[1]);
  }
}

TEST_F(ParserTest, PrefixReadsOneExpressionOfAList) {
  const std::string list = "N + 1, -TST:NAME ,'x'";
  std::size_t position = 0;
  ExpressionTreePtr first = parseExpressionPrefix(list, position);
  ASSERT_TRUE(first);
  EXPECT_EQ(position, 5u);
  // The position rests on the comma, which the caller has to step over; otherwise the next call
  // would start on it and fail.
  position += 1;
  ExpressionTreePtr second = parseExpressionPrefix(list, position);
  ASSERT_TRUE(second);
  // The comma is at 17; the space at 16 is skipped because the position is that of the next token.
  EXPECT_EQ(position, 17u);
  position += 1;
  ExpressionTreePtr third = parseExpressionPrefix(list, position);
  ASSERT_TRUE(third);
  EXPECT_EQ(position, list.size());
  EXPECT_EQ(evaluateExpression(third.get()), "x");
}

TEST_F(ParserTest, HostileNestingIsRefusedNotOverflowed) {
  std::string deep(100000, '(');
  deep += "1";
  EXPECT_FALSE(parseExpression(deep));
  EXPECT_EQ(lastExpressionError().code, 800);

  // No parentheses here, so it is the height limit that refuses this left-growing chain.
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += " + 1";
  EXPECT_FALSE(parseExpression(chain));

  // Signs and negations cancel in a loop and meet neither limit: an odd count of "~" leaves one
  // negation of 0, an even count of "-" leaves 3 as it is.
  std::string nots(100001, '~');
  nots += "0";
  EXPECT_EQ(eval(nots), "1");
  std::string signs(100000, '-');
  signs += "3";
  EXPECT_EQ(eval(signs), "3");
}

// Parentheses must survive where they change the grouping: with N = 5, N - (1 - 2) is 6, but N - 1
// - 2 is 2.
TEST_F(ParserTest, TreeShapeFollowsPrecedence) {
  // Written back without a target the tree shows its grouping.
  const char* cases[][2] = {
      {"1 OR 0 AND 0", "1 OR 0 AND 0"},
      {"(1 OR 0) AND 0", "(1 OR 0) AND 0"},
      {"NOT N = 1", "~N = 1"},
      {"N - (1 - 2)", "N - (1 - 2)"},
      {"N / (2 * 3)", "N / (2 * 3)"},
      {"-(2 ^ 2)", "-(2 ^ 2)"},
      {"-2 ^ 2", "-2 ^ 2"},
      {"1 < (2 < 3)", "1 < (2 < 3)"},
      {"1 < 2 < 3", "1 < 2 < 3"},
      {"N ~< 1", "N >= 1"},
      {"TST:NAME[1 : 2] & 'x'", "TST:NAME[1 : 2] & 'x'"},
      {"TST:NAME[ @N3 ]", "TST:NAME[@N3 ]"},  // "@N3]" would be one picture
      {"TST:NAME[1 : 2 & @N3 ]", "TST:NAME[1 : 2 & @N3 ]"},
      {"INSTRING('a''b', TST:NAME, , 2)", "INSTRING('a''b', TST:NAME, , 2)"},
      {"~(~N)", "~(~N)"},
      {"1.5E20 + .5", "1.5e+20 + 0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    ExpressionTreePtr tree = parseExpression(c[0]);
    ASSERT_TRUE(tree);
    std::string text;
    ASSERT_EQ(renderExpression(tree.get(), nullptr, text), 0);
    EXPECT_EQ(text, c[1]);
    // What is written parses back to the same value.
    ExpressionTreePtr again = parseExpression(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(evaluateExpression(again.get()), evaluateExpression(tree.get()));
  }
}

}  // namespace
}  // namespace qv
