/*
 * Checks the number conversions mostly through tables of inputs and expected results, each walked
 * by a loop that streams the input, so a failure names its row. The rows gather at the edges:
 * rounding noise, the 32-bit limits, empty or malformed text and the length limits. Each test
 * stands alone and shares no state with the others.
 */
#include "runtime/values/number_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

TEST(NumberConversionsTest, RoundLong) {
  const struct {
    double input;
    int32_t expected;
  } cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {2.9999999999999996, 3},
      {-2.9999999999999996, -3},
      {-0.99999999999999999, -1},
      {3.0, 3},
      {0.0, 0},
      {2147483647.0, 2147483647},
      {-2147483648.0, INT32_MIN},
      {3e9, INT32_MIN},
      {-3e9, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(roundLong(c.input), c.expected) << c.input;
}

TEST(NumberConversionsTest, TruncateToLong) {
  EXPECT_EQ(truncateToLong(2.7), 2);
  EXPECT_EQ(truncateToLong(-2.7), -2);
  // The same input gives 3 in the RoundLong test: truncation does not snap to a close neighbour.
  EXPECT_EQ(truncateToLong(2.9999999999999996), 2);
  EXPECT_EQ(truncateToLong(1e10), INT32_MIN);
}

TEST(NumberConversionsTest, RealsDiffer) {
  // The row with 2^-52 has a difference exponent of 971, and 971 + 50 falls short of 1023. A
  // difference of 1e-14 reaches 976 and passes.
  const struct {
    double a;
    double b;
    bool differ;
  } cases[] = {
      {0.1 + 0.2, 0.3, false},
      {1.0, 1.0 + std::ldexp(1.0, -52), false},
      {1.0, 1.0 + 1e-14, true},
      {0.0, 0.0, false},
      {0.0, 1e-14, true},
      {0.0, 1e-16, false},  // next to zero counts as zero
      {0.0, 1e-300, false},
      {0.0, std::numeric_limits<double>::denorm_min(), false},
      {1e300, 1e300 * (1 + 1e-16), false},
      {-5.0, 5.0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(realsDiffer(c.a, c.b), c.differ) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(compareReals(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(compareReals(1.0, 2.0), -1);
}

TEST(NumberConversionsTest, TextToLongGoesThroughTheDecimalAccumulator) {
  // The first row gives 2 because the fraction is dropped as text; as a double the same digits
  // would already be 3.0. 4294967296 is 2^32 and wraps to 0, and 2147483648 wraps to the lowest
  // LONG.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"2.9999999999999999", 2}, {"12xyz", 12},   {"-7.9", -7},   {"", 0},
      {"abc", 0},                {"4294967296", 0}, {"2147483648", INT32_MIN}, {" 1e2", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(textToLong(c.text), c.expected) << c.text;
}

TEST(NumberConversionsTest, TextToReal) {
  // "--1" gives 0.0 because parseReal refuses a second sign, which from_chars would otherwise
  // accept.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"  1.5  ", 1.5}, {"12xyz", 12.0}, {"abc", 0.0},     {"-2.5e1", -25.0},
      {"+3", 3.0},      {"", 0.0},        {"1e999", HUGE_VAL}, {"--1", 0.0},
      {"2.9999999999999999", 3.0},
      // Only the first 39 characters count.
      {"1111111111111111111111111111111111111119", 111111111111111111111111111111111111111.0},
  };
  for (const auto& c : cases) EXPECT_EQ(textToReal(c.text), c.expected) << c.text;
}

TEST(NumberConversionsTest, Numeric) {
  // The last row holds nothing but digits and fails for its length alone; textToReal would cut
  // such a text instead of refusing it.
  const struct {
    const char* text;
    bool numeric;
  } cases[] = {
      {"12", true}, {" 1.5 ", true}, {"12x", false}, {"", false}, {"   ", false},
      {"-1e3", true}, {"1111111111111111111111111111111111111111", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isNumericText(c.text), c.numeric) << c.text;
}

TEST(NumberConversionsTest, NumbersToText) {
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  EXPECT_EQ(longToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(longToText(0), "0");
  // 12345678901234567 has a decimal exponent of 16, beyond the 14 digits kept, so the general
  // format turns to scientific notation.
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.1 + 0.2, "0.3"}, {123.0, "123"}, {-0.5, "-0.5"}, {1.0 / 3.0, "0.33333333333333"},
      {12345678901234567.0, "1.2345678901235e+16"}, {0.0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(realToText(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qv
