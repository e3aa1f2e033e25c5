/*
 * Checks the evaluator mostly from the outside: an expression is given as source text, and its
 * result is compared as text. The fixture supplies the bound variables N, R and TST:NAME, and some
 * tests bind an array or a group of their own. Tables of cases cover the language rules, while
 * separate tests cover the integer shortcut, subscript errors, the entry points, and functions
 * that depend on a seed, the clock or a file.
 */
#include "query/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "query/expression_error.h"
#include "query/expression_random.h"
#include "query/expression_test_support.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/test_support.h"
#include "runtime/values/field_layout.h"

namespace qv {
namespace {

// `expected` is the result as text, or "<error 800>" for an expression that is refused.
struct EvalCase {
  const char* expression;
  const char* expected;
};

using EvaluatorTest = BoundVariablesTest;

// Several rows pin down rules that are easy to break. Unary minus binds tighter than the power, so
// -2 ^ 2 is 4. INSTRING without a step moves by the length of the text sought: 'MN' is compared at
// positions 1 and 3 and found on the second try, giving 2, while 'LM' at position 2 is missed. An
// index outside CHOOSE's list picks the last argument, and February 29 of 2001 rolls over into
// March.
TEST_F(EvaluatorTest, LanguageEdgeCases) {
  const EvalCase cases[] = {
      // arithmetic is REAL, written without a needless fraction
      {"1 + 2", "3"}, {"7 / 2", "3.5"}, {"INT(7 / 2)", "3"}, {"INT(-3.5)", "-3"},
      {"7 % 4", "3"}, {"2 ^ 10", "1024"}, {"-2 ^ 2", "4"}, {"--3", "3"}, {"-+-3", "3"},
      {"2 * 3 + 4", "10"}, {"2 + 3 * 4", "14"}, {"(2 + 3) * 4", "20"}, {"10 - 4 - 3", "3"},
      {"1 & 2", "12"}, {"'a' & 'b' = 'ab'", "1"},
      // a remainder takes the sign of the dividend, whole or not
      {"-7 % 4", "-3"}, {"7 % -4", "3"}, {"7.5 % 2", "1.5"}, {"-7.5 % 2", "-1.5"}, {"7 % 2.5", "2"},
      {"123456789012 % 1000", "12"}, {"-200 % 100 = 0", "1"}, {"1 / (-200 % 100) < 0", "1"},
      // numbers
      {"0FFH", "255"}, {"0FH", "15"}, {"1.0E5", "100000"}, {"1E5", "<error 800>"},
      {"12B", "<error 800>"},
      // comparisons and their typing
      {"'xyz' = 'xyz   '", "1"}, {"5 = '5.0'", "1"}, {"'10' < '9'", "1"}, {"10 < '9'", "0"},
      {"0.1 + 0.2 = 0.3", "1"}, {"3 > 2 > 0", "1"}, {"1 < 2 < 1", "0"}, {"3 = 3 = 1", "1"},
      {"2 ~< 1", "1"}, {"1 ~< 2", "0"}, {"1 ~> 2", "1"}, {"1 ~= 2", "1"}, {"1 =< 1", "1"},
      {"1 => 2", "0"}, {"1 <> 1", "0"},
      // logic
      {"NOT 1 = 2", "1"}, {"1 OR 0 AND 0", "1"}, {"NOT NOT 5", "5"}, {"~~~0", "1"},
      {"1 XOR 1", "0"}, {"1 XOR 0", "1"}, {"'' OR ' '", "0"}, {"0.5 AND 'x'", "1"},
      // functions
      {"SUB('KLMNOP', -2, 2)", "OP"}, {"SUB('KLMNOP', 0, 2)", "KL"}, {"SUB('KLMNOP', 3)", "MNOP"},
      {"SUB('KLMNOP', 9, 2)", ""}, {"SUB('KLMNOP', -9, 2)", "KL"}, {"SUB('KLMNOP', 2, -1)", ""},
      {"INSTRING('MN', 'KLMNOP')", "2"}, {"INSTRING('MN', 'KLMNOP', 1)", "3"},
      {"INSTRING('LM', 'KLMNOP')", "0"}, {"INSTRING('M', 'KLMNOP', 1, 4)", "0"},
      {"INSTRING('', 'KLMNOP', 1)", "0"}, {"INSTRING('K', 'KLMNOP', 1, 0)", "0"},
      {"INSTRING('OP', 'KLMNOP', -1)", "0"},
      {"CHOOSE(2, 'a', 'b', 'c')", "b"}, {"CHOOSE(5, 'a', 'b', 'c')", "c"},
      {"CHOOSE(1 = 1, 'y', 'n')", "y"}, {"CHOOSE(1 = 2, 'y', 'n')", "n"},
      {"CHOOSE(0, 'a', 'b', 'c')", "c"}, {"CHOOSE(1, 1.5, 2) + 1", "2.5"},
      {"ROUND(2.345, 0.01)", "2.35"}, {"ROUND(-2.345, 0.01)", "-2.35"}, {"ROUND(5, 0)", "0"},
      {"ROUND(2.345, 0.05)", "2.35"}, {"ROUND(1234, 100)", "1200"}, {"ROUND(7.5, -1)", "7.5"},
      {"CLIP('ab  ') & '|'", "ab|"}, {"LEN('ab  ')", "4"}, {"ALL('ab', 5)", "ababa"},
      {"LEN(ALL('x'))", "255"}, {"ALL('', 5)", ""}, {"CENTER('ab', 5)", "  ab "},
      {"CENTER('  abcdef  ', 3)", "cde"}, {"LEFT('  ab', 4) & '|'", "ab  |"},
      {"RIGHT('ab  ', 4)", "  ab"}, {"RIGHT('abcdef', 3)", "def"}, {"CHR(65)", "A"},
      {"VAL('A')", "65"}, {"VAL('')", "0"}, {"UPPER('aBc')", "ABC"}, {"LOWER('aBc')", "abc"},
      {"NUMERIC('12.5')", "1"}, {"NUMERIC('12x')", "0"}, {"ABS(-2.5)", "2.5"},
      {"INRANGE(5, 1, 5)", "1"}, {"INRANGE(6, 1, 5)", "0"}, {"SQRT(16)", "4"},
      {"BAND(12, 10)", "8"}, {"BOR(12, 10)", "14"}, {"BXOR(12, 10)", "6"},
      {"BSHIFT(1, 4)", "16"}, {"BSHIFT(-1, -28)", "15"}, {"BSHIFT(1, 32)", "0"},
      {"BSHIFT(1, -32)", "0"}, {"BSHIFT(1, 31)", "-2147483648"},
      {"INLIST('b', 'a', 'b ', 'c')", "2"}, {"INLIST('z', 'a', 'b')", "0"},
      {"NULL(0)", "1"}, {"NULL('x')", "1"}, {"NULL(3)", "0"},
      {"DATE(1, 1, 1801)", "4"}, {"DATE(12, 31, 9999)", "2994626"}, {"YEAR(4)", "1801"},
      {"MONTH(DATE(2, 29, 2001))", "3"}, {"AGE(DATE(1, 1, 2000), DATE(1, 31, 2000))", "30 DAYS"},
      {"MATCH('Hello  ', 'h*O', 17)", "1"}, {"MATCH('Hello', 'HELLO', 16)", "1"}, {"MATCH('Hello', 'h*O')", "0"},
      // limits and faults handled without undefined behaviour
      {"INT(1 / 0)", "-2147483648"}, {"INT(0 / 0)", "-2147483648"}, {"LEN(ALL('x', 2000000000))", "1048576"},
      {"-(-2147483647 - 1) = 2147483648", "1"},
  };
  for (const EvalCase& c : cases) {
    // Names the expression in a failure message, since the rows share one assertion.
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(c.expression), c.expected);
  }
}

// TST:NAME is a field of 10 characters, so 'SMITH' is followed by five spaces. They count in LEN
// but not in a comparison, and CLIP removes them.
TEST_F(EvaluatorTest, VariablesAndSubscripts) {
  number_ = 42;
  // The largest double below 3. Read as a variable it converts to 3, but after R + 0 it is an
  // arithmetic result and is truncated to 2.
  real_ = 2.9999999999999996;
  setName("SMITH");
  const EvalCase cases[] = {
      {"N + 1", "43"}, {"N = '42'", "1"}, {"INT(R)", "3"}, {"INT(R + 0)", "2"},
      {"LEN(TST:NAME)", "10"}, {"CLIP(TST:NAME) & '!'", "SMITH!"}, {"TST:NAME = 'SMITH'", "1"},
      {"tst:name >= 'S' AND tst:name < 'T'", "1"}, {"TST:NAME[2]", "M"}, {"TST:NAME[2 : 4]", "MIT"},
      {"TST:NAME[1 : 10] = 'SMITH'", "1"}, {"SUB(TST:NAME, 1, 3) = 'SMI'", "1"},
      {"MATCH(TST:NAME, '^SM.TH$', 2)", "1"}, {"MATCH(TST:NAME, 'SMYTHE', 3)", "1"},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(c.expression), c.expected);
    // A correct result is not enough: an evaluation without a fault must also leave no error code
    // behind.
    EXPECT_EQ(lastExpressionError().code, 0);
  }
}

TEST_F(EvaluatorTest, WholeNumberArithmeticOfVariablesMatchesTheRealOne) {
  // "N % 100" and the like, and comparisons of them, are worked out in integers; "N + 0.5 - 0.5"
  // is the same number read as a real, which takes the real arithmetic. Both must give the same
  // text and the same truth, the sign of a zero remainder and a remainder by zero included.
  const int32_t numbers[] = {0, 7, -7, -200, 199, 2147483647, -2147483647 - 1};
  // Each "#" stands for the number under test. The forms cover the shortcut for values and for
  // comparisons, and cases it must refuse, such as "# % 0 = 0" and the text operand in "# % 100 =
  // '7'".
  const char* forms[] = {"# % 100", "# % -4", "# % 0", "# + #", "# - 1", "1 / (# % 100) < 0", "# % 100 = 7",
                         "# % 7 + 1", "N % #", "# % 100 < # % 7", "# + 1 > #", "# - 1 >= 2147483647",
                         "# % 0 = 0", "# % 0 < 1", "# + # = 2 * #", "# % 100 = '7'", "-1 < # % 3"};
  for (const int32_t n : numbers) {
    number_ = n;
    for (const char* form : forms) {
      std::string whole = form, real = form;
      for (size_t at; (at = whole.find('#')) != std::string::npos;) whole.replace(at, 1, "N");
      // The parentheses keep the precedence of the surrounding form: without them "# % 100" would
      // apply the remainder to the last 0.5 alone. Neither replacement contains "#", so both loops
      // end.
      for (size_t at; (at = real.find('#')) != std::string::npos;) real.replace(at, 1, "(N + 0.5 - 0.5)");
      SCOPED_TRACE(std::to_string(n) + ": " + whole);
      // Compared as text, so differences in formatting show up as well as differences in value.
      EXPECT_EQ(eval(whole.c_str()), eval(real.c_str()));
    }
  }
}

// The rows cover a position before the start, one past the 10 characters, reversed bounds, a slice
// with one bad end, a computed index, and one index too many for a text.
TEST_F(EvaluatorTest, OutOfRangeSubscriptIsAnErrorNotAHalt) {
  setName("SMITH");
  const char* cases[] = {"TST:NAME[0]", "TST:NAME[11]", "TST:NAME[3 : 2]", "TST:NAME[0 : 2]",
                         "TST:NAME[5 : 11]", "TST:NAME[N - 100]", "TST:NAME[1, 2]"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(eval(c), "");
    EXPECT_EQ(lastExpressionError().code, kErrorIndexOutOfRange);
    EXPECT_EQ(lastExpressionError().text, "Parameter typing error");
  }
  // A valid evaluation after the failures must work and must clear the error they left.
  EXPECT_EQ(eval("TST:NAME[1]"), "S");
  EXPECT_EQ(lastExpressionError().code, 0);
}

// Indexes count from 1, and N is 0 here, so CELLS[N + 1] is the first cell. CELLS[4] goes past the
// end and reads as empty text with the error set.
TEST_F(EvaluatorTest, ArrayElements) {
  // The array reference is built on this memory, so `cells` has to stay alive while the
  // expressions are evaluated.
  std::int32_t cells[3] = {10, 20, 30};
  std::unique_ptr<ValueRef> array =
      makeArrayRef(makeValueRef(reinterpret_cast<std::uint8_t*>(cells), TypeLong), 3);
  bind("CELLS", std::move(array));
  EXPECT_EQ(eval("CELLS[2] + CELLS[3]"), "50");
  EXPECT_EQ(eval("CELLS[N + 1]"), "10");
  EXPECT_EQ(eval("CELLS[4]"), "");
  EXPECT_EQ(lastExpressionError().code, kErrorIndexOutOfRange);
}

// Reads one tree in several forms: 7 / 2 is 3.5 as a real, truncated to 3 as a LONG, and true
// because it is not zero.
TEST_F(EvaluatorTest, EntryPointsAndMissingTree) {
  ExpressionTreePtr tree = parseExpression("7 / 2");
  ASSERT_TRUE(tree);
  EXPECT_EQ(evaluateLong(tree.get()), 3);
  EXPECT_DOUBLE_EQ(evaluateReal(tree.get()), 3.5);
  EXPECT_TRUE(isTrue(tree.get()));
  EXPECT_EQ(evaluateExpression(nullptr), "");
  EXPECT_FALSE(isTrue(nullptr));
  EXPECT_EQ(evaluateLong(nullptr), 0);
}

// Both limits belong to the range, and the same seed must give the same 200 numbers again.
TEST_F(EvaluatorTest, RandomStaysInRangeAndFollowsItsSeed) {
  ExpressionTreePtr tree = parseExpression("RANDOM(-3, 3)");
  ASSERT_TRUE(tree);
  seedRandom(7);
  std::vector<std::int32_t> first;
  for (int i = 0; i < 200; ++i) {
    const std::int32_t v = evaluateLong(tree.get());
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    first.push_back(v);
  }
  // Seeding again restarts the sequence. No other random number may be drawn between this line and
  // the loop, or the two runs would be out of step.
  seedRandom(7);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(evaluateLong(tree.get()), first[i]);
  EXPECT_EQ(eval("RANDOM(5, 5)"), "5");
  // Limits given in the wrong order still describe the range from 7 to 9.
  const std::int32_t swapped = std::stoi(eval("RANDOM(9, 7)"));
  EXPECT_GE(swapped, 7);
  EXPECT_LE(swapped, 9);
}

TEST_F(EvaluatorTest, ClockFunctionsReadThePlatformClock) {
  // Noon on January 1, 2026. CLOCK counts hundredths of a second from 1 at midnight: 12 * 3600 *
  // 100 + 1 = 4320001.
  platform::ManualClock clock(platform::LocalDateTime{2026, 1, 1, 4, 12, 0, 0, 0});
  // Declared after `clock`, so it is destroyed first and does not outlast the clock it points to.
  platform::ScopedClock scoped(&clock);
  EXPECT_EQ(eval("TODAY() = DATE(1, 1, 2026)"), "1");
  EXPECT_EQ(eval("CLOCK()"), "4320001");
  EXPECT_EQ(eval("AGE(DATE(12, 2, 2025))"), "30 DAYS");
}

TEST_F(EvaluatorTest, GetIniReadsAProfileFile) {
  platform::testing::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.file("filters.ini");
  // The call returns a true value on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(platform::writeProfileString(file, "Query", "Limit", std::string_view("250")));
  const std::string quoted = "'" + file + "'";
  // The entry is read as the text 250 and converted by the addition, which gives 251 and not 10
  // from the default '9'.
  EXPECT_EQ(eval("GETINI('Query', 'Limit', '9', " + quoted + ") + 1"), "251");
  EXPECT_EQ(eval("GETINI('Query', 'Missing', 'none', " + quoted + ")"), "none");
  // The default is left out between the commas, so a missing section gives empty text.
  EXPECT_EQ(eval("GETINI('Other', 'Limit', , " + quoted + ")"), "");
}

// A field can be named by its label or by its external name, in either case of letters: ROW:ID and
// IDENT both read the same 7, hence 14.
TEST_F(EvaluatorTest, GroupBindsItsFieldsByLabelAndExternalName) {
  struct {
    std::int32_t id;
    char code[4];
  } row{7, {'A', 'B', ' ', ' '}};
  std::vector<FieldLayout> entries(3);
  entries[0].type = TypeGroup;
  entries[0].size = sizeof row;
  // The two entries that follow are the group's fields.
  entries[0].groupEntries = 2;
  entries[1].type = TypeLong;
  entries[1].size = 4;
  entries[1].label = "ROW:ID";
  entries[1].externalName = "ident";
  entries[2].type = TypeString;
  entries[2].size = 4;
  // The code starts right after the 4 bytes of `id`; the offset has to agree with the struct
  // above.
  entries[2].offset = 4;
  entries[2].label = "ROW:CODE";
  bind("ROW", makeGroupRef(reinterpret_cast<std::uint8_t*>(&row), entries));
  EXPECT_EQ(eval("ROW:ID + IDENT"), "14");
  EXPECT_EQ(eval("ROW:CODE = 'AB'"), "1");
  // Changed after binding: the expression must read the row's memory at evaluation time, not a
  // copy taken when it was bound.
  row.id = 8;
  EXPECT_EQ(eval("ROW:ID"), "8");
}

}  // namespace
}  // namespace qv
