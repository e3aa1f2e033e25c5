/*
 * Turns typed text into a plain decimal literal, or into nothing when the text is not one number.
 * A single pass collects the digits without their point and remembers how many stood before it;
 * the exponent then only shifts that count, so no floating-point rounding takes place. Zeros fill
 * the gap if the point falls outside the digits, and the result is split at the point and stripped
 * of needless zeros.
 */
#include "framework/windows/query_number.h"

namespace qv::framework {
namespace {

// Bounds the exponent too, and so the zeros it can add; the check after each exponent digit keeps
// `exponent` from overflowing.
constexpr size_t kMaxDigits = 400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> queryNumberLiteral(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of(' ') + 1;
  std::string_view s = text.substr(begin, end - begin);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;  // integer and fraction digits together
  long point = -1;     // digits before the decimal point; -1 until a point is seen
  for (; i < s.size() && (isDigit(s[i]) || s[i] == '.'); ++i) {
    if (s[i] == '.') {
      if (point >= 0) return std::nullopt;
      point = static_cast<long>(digits.size());
    } else {
      digits += s[i];
    }
    if (digits.size() > kMaxDigits) return std::nullopt;
  }
  // "5." and ".5" have a digit and give "5" and "0.5"; "." alone is refused here.
  if (digits.empty()) return std::nullopt;
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    size_t expStart = i;
    long exponent = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      exponent = exponent * 10 + (s[i] - '0');
      if (exponent > static_cast<long>(kMaxDigits)) return std::nullopt;
    }
    if (i == expStart) return std::nullopt;
    // "1.5e+003" has digits "15" and point 1, which becomes 4 and gives "1500"; "-12.5e-3" takes
    // "125" from point 2 to -1 and gives "-0.0125".
    point += expNegative ? -exponent : exponent;
  }
  if (i != s.size()) return std::nullopt;
  // Place the point: pad with zeros on either side as the exponent asks.
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  if (point > static_cast<long>(digits.size())) digits.append(static_cast<size_t>(point) - digits.size(), '0');
  if (digits.size() > kMaxDigits) return std::nullopt;
  std::string integer = digits.substr(0, static_cast<size_t>(point));
  std::string fraction = digits.substr(static_cast<size_t>(point));
  size_t lead = integer.find_first_not_of('0');
  integer = lead == std::string::npos ? "0" : integer.substr(lead);
  size_t trail = fraction.find_last_not_of('0');
  fraction = trail == std::string::npos ? "" : fraction.substr(0, trail + 1);
  std::string out;
  // A zero carries no sign: "-0.0" gives "0".
  if (negative && (integer != "0" || !fraction.empty())) out += '-';
  out += integer;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace qv::framework
