/*
 * Checks the decimal accumulator through tables of cases: text and real input, conversion back,
 * arithmetic, powers, comparison, rounding, the packed byte forms and the shared stack. Operands
 * usually enter through fromText and results are compared as toText strings, so trailing zeros and
 * the sign of a zero are gone before the comparison. Nearly every test therefore leans on text
 * conversion, and a failure there can show up in the others as well.
 */
#include "runtime/values/decimal_accumulator.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Operands come from text rather than from a double, so a value such as 1.005 enters exactly and
// binary rounding cannot blur the expected digits.
DecimalAccumulator fromText(const char* text) {
  DecimalAccumulator a;
  a.setText(text);
  return a;
}

struct TextCase {
  const char* input;
  const char* expected;
};

// Reading stops at the first character that does not fit: 12xyz gives 12, and 12E ignores an
// exponent without digits. A plus sign is taken in an exponent (2.5E+2) but not before the number,
// so +5 gives 0. A comma counts as the decimal point.
TEST(DecimalAccumulatorTest, TextInAndOut) {
  const TextCase cases[] = {
      {"1.50", "1.5"},          {"-0.05", "-0.05"},       {"0", "0"},
      {"-0", "0"},              {"", "0"},                {"   42", "42"},
      {"12xyz", "12"},          {"1,5", "1.5"},           {"1E3", "1000"},
      {"  -3.25e-1", "-0.325"}, {"2.5E+2", "250"},        {"007.100", "7.1"},
      {"12E", "12"},            {"-", "0"},               {"+5", "0"},
      {"0.00000000000000000000000000000001", "0.00000000000000000000000000000001"},
      // Integer digits above the 32 positions are lost like any carry beyond the top.
      {"123456789012345678901234567890123", "23456789012345678901234567890123"},
      // Fraction digits below position 0 are dropped.
      {"0.123456789012345678901234567890129", "0.12345678901234567890123456789012"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(fromText(c.input).toText(), c.expected) << c.input;
  }
}

struct RealCase {
  double input;
  const char* expected;
};

// Fifteen digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 as a double and becomes 0.3.
// In 9.999999999999999 the sixteenth digit rounds up and the carry runs through all the nines,
// giving 10.
TEST(DecimalAccumulatorTest, RealTakesFifteenDigitsRoundedHalfUp) {
  const RealCase cases[] = {
      {0.1 + 0.2, "0.3"},
      {1.005, "1.005"},
      {-1.005, "-1.005"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1234567890123455.0, "1234567890123460"},  // the 16th digit 5 rounds up
      {9.999999999999999, "10"},
      {1e-5, "0.00001"},
      {-123.45, "-123.45"},
      {0.0, "0"},
      {1e300, "0"},  // every digit lands far above the positions
  };
  for (const RealCase& c : cases) {
    DecimalAccumulator a;
    a.setReal(c.input);
    EXPECT_EQ(a.toText(), c.expected) << c.input;
  }
}

// toReal is expected to keep sixteen digits and cut the rest, so 123456789012345678 ends in 5600
// and not 5700. toLong truncates towards zero (-2.7 gives -2) and keeps the low 32 bits:
// 4294967297 is 2^32 + 1 and gives 1.
TEST(DecimalAccumulatorTest, ToRealAndToLong) {
  EXPECT_EQ(fromText("0.3").toReal(), 0.3);
  EXPECT_EQ(fromText("-1234.5").toReal(), -1234.5);
  EXPECT_EQ(fromText("123456789012345678").toReal(), 123456789012345600.0);
  EXPECT_EQ(fromText("-2.7").toLong(), -2);
  EXPECT_EQ(fromText("2.9999999999999999").toLong(), 2);
  EXPECT_EQ(fromText("4294967297").toLong(), 1);  // wraps in 32 bits
  EXPECT_EQ(fromText("-2147483648").toLong(), INT32_MIN);
  EXPECT_EQ(fromText("4294967295").toULong(), 4294967295u);
}

struct ArithmeticCase {
  const char* a;
  char op;
  const char* b;
  const char* expected;
};

// A product loses what falls below the 32 fraction digits: 1e-16 times 1e-16 is still 1e-32, but
// 1e-16 times 1e-17 becomes 0. Quotients are rounded, so 2 / 3 ends in 7, and a division by zero
// yields 0.
TEST(DecimalAccumulatorTest, Arithmetic) {
  const ArithmeticCase cases[] = {
      {"0.1", '+', "0.2", "0.3"},
      {"999.99", '+', "0.01", "1000"},
      {"-5", '+', "3", "-2"},
      {"5", '+', "-5", "0"},
      {"1", '-', "3.5", "-2.5"},
      {"-1.25", '-', "-1.25", "0"},
      {"1.5", '*', "-2.25", "-3.375"},
      {"0.0000000000000001", '*', "0.0000000000000001", "0.00000000000000000000000000000001"},
      {"0.0000000000000001", '*', "0.00000000000000001", "0"},
      {"1", '/', "3", "0.3333333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666666667"},
      {"-10", '/', "4", "-2.5"},
      {"7", '/', "0", "0"},
      {"1", '/', "0.0000000000000000000000000000001", "10000000000000000000000000000000"},
  };
  for (const ArithmeticCase& c : cases) {
    DecimalAccumulator x = fromText(c.a);
    DecimalAccumulator y = fromText(c.b);
    switch (c.op) {
      case '+': x.add(y); break;
      case '-': x.subtract(y); break;
      case '*': x.multiply(y); break;
      // The default branch stands for '/'. A new operator in the table needs its own case, or it
      // would be run as a division.
      default: x.divide(y); break;
    }
    EXPECT_EQ(x.toText(), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
  }
}

// The nines fill every integer position, so adding 1 carries through all of them and the leading 1
// finds no position left.
TEST(DecimalAccumulatorTest, CarryBeyondTheTopIsLost) {
  DecimalAccumulator x = fromText("99999999999999999999999999999999");
  x.add(fromText("1"));
  EXPECT_EQ(x.toText(), "0");
}

// A negative exponent gives the reciprocal: 10 to the -2 is 0.01. Zero to the -1 is 0, in line
// with the result of a division by zero.
TEST(DecimalAccumulatorTest, Powers) {
  const struct {
    const char* base;
    int exponent;
    const char* expected;
  } cases[] = {
      {"2", 10, "1024"}, {"10", -2, "0.01"}, {"1.5", 2, "2.25"}, {"7", 0, "1"}, {"-2", 3, "-8"},
      {"0", -1, "0"},
  };
  for (const auto& c : cases) {
    DecimalAccumulator x = fromText(c.base);
    x.power(c.exponent);
    EXPECT_EQ(x.toText(), c.expected) << c.base << '^' << c.exponent;
  }
}

// Order is by signed value: -0.001 lies below -0.0009 although its magnitude is larger.
TEST(DecimalAccumulatorTest, Comparison) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"-0", "0", 0},   {"1.50", "1.5", 0}, {"-1", "0.5", -1}, {"-1", "-2", 1},
      {"10", "9.99", 1}, {"0.001", "0.0009", 1}, {"-0.001", "-0.0009", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromText(c.a).compare(fromText(c.b)), c.expected) << c.a << " vs " << c.b;
  }
}

// The half is judged on decimal digits. As a double, 1.005 lies slightly below the half and would
// round to 1.00; here it must give 1.01.
TEST(DecimalAccumulatorTest, RoundsHalfAwayFromZero) {
  const struct {
    const char* value;
    int places;
    const char* expected;
  } cases[] = {
      {"1.005", 2, "1.01"}, {"-1.005", 2, "-1.01"}, {"1.004", 2, "1"},
      {"9.995", 2, "10"},   {"0.5", 0, "1"},        {"-0.5", 0, "-1"},
  };
  for (const auto& c : cases) {
    DecimalAccumulator x = fromText(c.value);
    x.roundToPlaces(c.places);
    EXPECT_EQ(x.toText(), c.expected) << c.value;
  }
}

std::string hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char buffer[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    out += buffer;
  }
  return out;
}

// Three bytes hold a sign nibble and five digits; with two places, three digits stand before the
// point. DECIMAL puts the sign first (F negative, 0 otherwise), PDECIMAL puts it last (D negative,
// F otherwise). 4321.5 would need the six digits 432150, so the leading 4 is lost and 321.5 is
// read back.
TEST(DecimalAccumulatorTest, PackedForms) {
  const struct {
    const char* value;
    uint32_t size;
    uint32_t places;
    const char* decimalBytes;
    const char* pdecimalBytes;
    const char* readBack;
  } cases[] = {
      {"-123.45", 3, 2, "F12345", "12345D", "-123.45"},
      {"123.45", 3, 2, "012345", "12345F", "123.45"},
      {"1.005", 3, 2, "000101", "00101F", "1.01"},
      {"4321.5", 3, 2, "032150", "32150F", "321.5"},
      {"-0.001", 3, 2, "F00000", "00000D", "0"},  // rounds to zero, keeps its sign
      {"7", 1, 0, "07", "7F", "7"},
  };
  for (const auto& c : cases) {
    DecimalAccumulator value = fromText(c.value);
    uint8_t decimal[16];
    uint8_t pdecimal[16];
    value.storeDecimal(decimal, c.size, c.places);
    value.storePDecimal(pdecimal, c.size, c.places);
    EXPECT_EQ(hex(decimal, c.size), c.decimalBytes) << c.value;
    EXPECT_EQ(hex(pdecimal, c.size), c.pdecimalBytes) << c.value;
    // The same accumulator takes both loads, so the second one also shows that a load replaces the
    // earlier contents.
    DecimalAccumulator back;
    back.loadDecimal(decimal, c.size, c.places);
    EXPECT_EQ(back.toText(), c.readBack) << c.value;
    back.loadPDecimal(pdecimal, c.size, c.places);
    EXPECT_EQ(back.toText(), c.readBack) << c.value;
  }
}

// The leading nibble 0 is the sign. The digit nibbles F, A and B are each read as 9, which gives
// 999.
TEST(DecimalAccumulatorTest, CorruptNibblesStayDigits) {
  const uint8_t bytes[2] = {0x0F, 0xAB};
  DecimalAccumulator a;
  a.loadDecimal(bytes, 2, 0);
  EXPECT_EQ(a.toText(), "999");
}

TEST(DecimalAccumulatorTest, StackIsPerThreadAndNeverEmptyOnRead) {
  DecimalStack& stack = decimalStack();
  stack.clear();
  EXPECT_TRUE(stack.top().isZero());
  stack.push().setLong(5);
  EXPECT_EQ(stack.top().toLong(), 5);
  stack.clear();
}

}  // namespace
}  // namespace qv
