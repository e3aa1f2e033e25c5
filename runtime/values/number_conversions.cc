/*
 * Moves values between doubles, 32-bit integers and text, keeping no state from one call to the
 * next. Text becomes a real through one prefix parser, parseReal; the lenient conversion takes
 * whatever prefix it used, while the numeric test demands that it used every character. Text bound
 * for an integer takes another path, through DecimalAccumulator. Comparing and rounding of reals
 * both rest on realsDiffer, which weighs binary exponents instead of a fixed tolerance.
 */
#include "runtime/values/number_conversions.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/values/decimal_accumulator.h"

namespace qv {

namespace {

// The biased binary exponent field of a double (0 for zero and denormals).
int biasedExponent(double x) {
  uint64_t bits;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules; the mask then
  // drops the sign bit.
  std::memcpy(&bits, &x, sizeof bits);
  return static_cast<int>((bits >> 52) & 0x7FF);
}

constexpr int kExponentOfOne = 1023;

std::string_view clipTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Parses a real from the start of text; returns the number of characters used (0 when
// nothing numeric).
size_t parseReal(std::string_view text, double* out) {
  size_t i = 0;
  while (i < text.size() && isWhite(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // from_chars takes no "+" and is independent of the process locale.
  if (i < text.size() && text[i] == '-') return 0;
  double value = 0.0;
  auto result = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) {
    *out = 0.0;
    return 0;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, as the standard conversion does.
    std::string copy(text.substr(i, static_cast<size_t>(result.ptr - (text.data() + i))));
    size_t ePos = copy.find_first_of("eE");
    // from_chars leaves value untouched when out of range, so the sign after the exponent letter
    // decides: "1e-999" gives zero, "1e999" infinity.
    bool tiny = ePos != std::string::npos && ePos + 1 < copy.size() && copy[ePos + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  *out = negative ? -value : value;
  // Counted from the start of text, so white space and sign are included; isNumericText compares
  // this with the whole length.
  return static_cast<size_t>(result.ptr - text.data());
}

}  // namespace

bool realsDiffer(double a, double b) {
  double d = b - a;
  int exponentD = biasedExponent(d);
  if (d == 0.0 || exponentD == 0) return false;  // zero or denormal difference
  int exponentA = a == 0.0 ? kExponentOfOne : biasedExponent(a);
  int exponentB = b == 0.0 ? kExponentOfOne : biasedExponent(b);
  // For a = 0 and b = 1e-16 the difference has exponent 969, and 1019 stays below 1023: no
  // difference. For b = 1e-14 it is 976, and 1026 passes.
  return exponentD + 50 >= exponentA && exponentD + 50 >= exponentB;
}

int compareReals(double a, double b) {
  if (!realsDiffer(a, b)) return 0;
  return a < b ? -1 : 1;
}

int32_t truncateToLong(double x) {
  // The negated form also catches NaN, which fails both comparisons; casting such a value would be
  // undefined. The lower bound lets -2147483648.5 through, since it truncates into range.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

int32_t roundLong(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  int32_t a = static_cast<int32_t>(x);
  // The neighbour away from zero, by the sign of x (so -0.99999999999999999 snaps to -1).
  int64_t b = x < 0 ? int64_t{a} - 1 : int64_t{a} + 1;
  // For 2.9999999999999996, b is 3 and the gap is 2^-51: 972 + 50 is below the exponent 1024, so b
  // is returned.
  if (realsDiffer(x, static_cast<double>(b))) return a;
  return (b > INT32_MAX || b < INT32_MIN) ? INT32_MIN : static_cast<int32_t>(b);
}

double textToReal(std::string_view text) {
  text = clipTrailingSpaces(text);
  if (text.size() > 39) text = text.substr(0, 39);
  double value = 0.0;
  if (parseReal(text, &value) == 0) return 0.0;
  return value;
}

int32_t textToLong(std::string_view text) {
  if (text.size() > 99) text = text.substr(0, 99);
  DecimalAccumulator accumulator;
  accumulator.setText(text);
  return accumulator.toLong();
}

bool isNumericText(std::string_view text) {
  text = clipTrailingSpaces(text);
  if (text.empty() || text.size() > 39) return false;
  double value = 0.0;
  return parseReal(text, &value) == text.size();
}

std::string longToText(int32_t value) {
  // The longest result, "-2147483648", takes 11 characters.
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string realToText(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 14);
  std::string text(buffer, result.ptr);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace qv
