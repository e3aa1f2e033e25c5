#pragma once
// Numbers as decimal digit strings for the pictures: an exact split into sign, integer
// digits and fraction digits, with rounding half away from zero.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::picture_digits {

struct Digits {
  bool negative = false;
  bool overflow = false;   // not a finite number, or beyond any picture's width
  std::string integer;     // no leading zeros; empty for a zero integer part
  std::string fraction;

  bool isZero() const;
};

Digits fromLong(int64_t value);
// The real's 14 significant digits (the runtime's general conversion of reals).
Digits fromReal(double value);
// Text -> number: leading spaces, optional "-", digits, "." or "," and fraction digits,
// optional "E"/"e" exponent; parsing stops at the first other character.
Digits fromText(std::string_view text);

// Rounds half away from zero to places fraction digits, padding with zeros.
void roundToPlaces(Digits& d, int places);

// Significant digits and exponent: value = 0.d1d2d3... x 10^exponent, rounded half away
// from zero to count digits (count >= 1). A zero gives all zeros and exponent 0.
void toSignificant(const Digits& d, int count, std::string& significant, int& exponent);

// The plain text of a number: "-12.5", "0".
std::string toText(const Digits& d);
// The integer value, truncated toward zero and clamped to the 64-bit range.
int64_t toInt64(const Digits& d);

}  // namespace qv::picture_digits
