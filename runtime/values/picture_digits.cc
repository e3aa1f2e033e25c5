/*
 * Turns integers, reals and texts into decimal digit strings, and rounds and converts those
 * strings without binary arithmetic on the digits. Reals and texts are first reduced to a run of
 * digits and a power of ten, which place splits at the decimal point; integers fill the integer
 * part directly. Rounding to places alters the value it is given, while the other conversions only
 * read it. An overflowed value has no usable digits, so callers must test the flag before relying
 * on the strings.
 */
#include "runtime/values/picture_digits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv::picture_digits {
namespace {

// Numbers longer than this cannot fit any picture; texts are cut here so that a huge
// exponent or digit run never costs memory.
constexpr int kMaxDigits = 400;

// An all-zero string becomes empty, which is how a zero integer part is represented.
void trimLeadingZeros(std::string& s) {
  size_t n = 0;
  while (n < s.size() && s[n] == '0') ++n;
  s.erase(0, n);
}

// Increments the decimal string by one unit in its last digit; true on a carry out.
bool increment(std::string& s) {
  // On a carry out the digits are all zeros, and the caller puts the "1" in front. An empty string
  // also reports a carry, which is how 0.7 rounded to no places becomes "1".
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == '9') {
      s[i] = '0';
    } else {
      ++s[i];
      return false;
    }
  }
  return true;
}

// Places a digit string with a decimal exponent (value = digits x 10^scale) into d.
void place(Digits& d, std::string digits, long scale) {
  // The scale moves the point: "125" with scale -1 gives "12" and "5", and "5" with scale -3 gives
  // the fraction "005".
  if (scale >= 0) {
    if (static_cast<long>(digits.size()) + scale > kMaxDigits) {
      // Zero times any power of ten is still zero, so only a non-zero digit makes this an
      // overflow.
      trimLeadingZeros(digits);
      if (!digits.empty()) d.overflow = true;
      return;
    }
    d.integer = digits + std::string(static_cast<size_t>(scale), '0');
  } else {
    long fractionLength = -scale;
    if (fractionLength > kMaxDigits) {
      // Far below any picture's places: keep only the leading fraction digits.
      long drop = fractionLength - kMaxDigits;
      if (static_cast<long>(digits.size()) <= drop) return;
      digits.resize(digits.size() - static_cast<size_t>(drop));
      fractionLength = kMaxDigits;
    }
    if (static_cast<long>(digits.size()) <= fractionLength) {
      d.fraction = std::string(static_cast<size_t>(fractionLength) - digits.size(), '0') + digits;
    } else {
      d.integer = digits.substr(0, digits.size() - static_cast<size_t>(fractionLength));
      d.fraction = digits.substr(digits.size() - static_cast<size_t>(fractionLength));
    }
  }
  trimLeadingZeros(d.integer);
}

}  // namespace

bool Digits::isZero() const {
  // Must come first: an overflowed value has empty strings and would otherwise pass for zero.
  if (overflow) return false;
  for (char c : integer) if (c != '0') return false;
  for (char c : fraction) if (c != '0') return false;
  return true;
}

Digits fromLong(int64_t value) {
  Digits d;
  d.negative = value < 0;
  // Negating as unsigned keeps INT64_MIN exact, where negating the signed value would overflow.
  uint64_t magnitude = d.negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  d.integer = magnitude == 0 ? std::string() : std::to_string(magnitude);
  return d;
}

Digits fromReal(double value) {
  Digits d;
  // NaN and both infinities end here, before the sign is read, so negative stays false even for
  // minus infinity.
  if (!std::isfinite(value)) {
    d.overflow = true;
    return d;
  }
  d.negative = std::signbit(value) && value != 0.0;
  if (value == 0.0) return d;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.13e", std::fabs(value));
  // buffer: d.ddddddddddddde[+-]x
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  long exponent = *p == 'e' ? std::strtol(p + 1, nullptr, 10) : 0;
  // The 14 digits are taken as an integer, hence the 13. For 12.5 the digits are "12500000000000"
  // with exponent 1, so scale -12 gives "12" and "500000000000".
  place(d, digits, exponent - 13);
  return d;
}

Digits fromText(std::string_view text) {
  Digits d;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  std::string digits;
  long scale = 0;
  bool significant = false;
  auto take = [&](char c, bool fractionDigit) {
    if (c != '0') significant = true;
    // Leading zeros are not stored, yet those in the fraction still lower the scale: "0.05"
    // becomes "5" with scale -2.
    if (fractionDigit) --scale;
    if (!significant) return;
    if (static_cast<int>(digits.size()) < kMaxDigits) {
      digits += c;
    } else if (!fractionDigit) {
      ++scale;  // integer digits beyond the kept ones still count
    } else {
      ++scale;  // fraction digits beyond the kept ones are dropped
    }
  };
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') take(text[i++], false);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') take(text[i++], true);
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    long exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Capping the growth avoids overflowing long; the remaining digits are still consumed.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    scale += negativeExponent ? -exponent : exponent;
  }
  // Without a non-zero digit, "-0" and unreadable text alike become an unsigned zero.
  if (digits.empty()) {
    d.negative = false;
    return d;
  }
  place(d, digits, scale);
  return d;
}

void roundToPlaces(Digits& d, int places) {
  if (d.overflow) return;
  if (static_cast<int>(d.fraction.size()) <= places) {
    d.fraction.append(static_cast<size_t>(places) - d.fraction.size(), '0');
    return;
  }
  bool up = d.fraction[static_cast<size_t>(places)] >= '5';
  d.fraction.resize(static_cast<size_t>(places));
  if (!up) return;
  // Joining both parts lets a carry cross the point: 9.96 to one place goes from "99" to "100" and
  // splits into "10" and "0".
  std::string all = d.integer + d.fraction;
  if (increment(all)) all.insert(all.begin(), '1');
  d.integer = all.substr(0, all.size() - d.fraction.size());
  d.fraction = all.substr(all.size() - d.fraction.size());
  trimLeadingZeros(d.integer);
}

void toSignificant(const Digits& d, int count, std::string& significant, int& exponent) {
  std::string all = d.integer + d.fraction;
  exponent = static_cast<int>(d.integer.size());
  size_t lead = 0;
  while (lead < all.size() && all[lead] == '0') ++lead;
  if (lead == all.size()) {
    significant.assign(static_cast<size_t>(count), '0');
    exponent = 0;
    return;
  }
  all.erase(0, lead);
  // Zeros skipped after the point make the exponent negative: 0.05 gives "5" with exponent -1.
  exponent -= static_cast<int>(lead);
  if (static_cast<int>(all.size()) > count) {
    bool up = all[static_cast<size_t>(count)] >= '5';
    all.resize(static_cast<size_t>(count));
    if (up && increment(all)) {
      // After a carry the digit count must stay the same, so the last zero goes and the exponent
      // rises: 99.9 to two digits is "10" with exponent 3.
      all.insert(all.begin(), '1');
      all.pop_back();
      ++exponent;
    }
  }
  all.append(static_cast<size_t>(count) - all.size(), '0');
  significant = all;
}

std::string toText(const Digits& d) {
  std::string text;
  if (d.negative && !d.isZero()) text += '-';
  text += d.integer.empty() ? "0" : d.integer;
  // Trailing fraction zeros are dropped, and with them the point if nothing remains: "12.500"
  // gives "12.5".
  size_t used = d.fraction.find_last_not_of('0');
  if (used != std::string::npos) {
    text += '.';
    text.append(d.fraction, 0, used + 1);
  }
  return text;
}

int64_t toInt64(const Digits& d) {
  // Any 18-digit number fits in 64 bits, so strtoll below cannot overflow; longer ones go straight
  // to the limit for their sign.
  if (d.overflow || d.integer.size() > 18) return d.negative ? INT64_MIN : INT64_MAX;
  int64_t value = d.integer.empty() ? 0 : std::strtoll(d.integer.c_str(), nullptr, 10);
  return d.negative ? -value : value;
}

}  // namespace qv::picture_digits
