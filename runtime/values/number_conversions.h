#pragma once
// Conversions between integers, reals and text shared by every layer, with the
// runtime's rounding rules.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The real equality test: true when b - a, rounded to double, is neither zero nor
// denormal and its binary exponent plus 50 reaches the exponents of both a and b (a
// zero operand counts with the exponent of 1.0). Two reals agreeing to about 50
// significant bits do not differ.
bool realsDiffer(double a, double b);

// -1, 0, +1 under realsDiffer: 0 when the values do not differ.
int compareReals(double a, double b);

// Truncation toward zero, as the processor's chop; a real outside the 32-bit range
// (or not a number) gives -2147483648.
int32_t truncateToLong(double x);

// x truncated toward zero, snapped to the next integer away from zero when x lies
// within rounding noise of it: 2.7 -> 2, 2.9999999999999996 -> 3.
int32_t roundLong(double x);

// Text -> REAL: trailing spaces removed, at most the first 39 characters, leading
// white space skipped, parsing up to the first character that cannot continue a
// number; nothing numeric gives 0.0.
double textToReal(std::string_view text);

// Text -> LONG through the decimal accumulator: at most 99 characters, the fraction
// dropped toward zero, the integer digits accumulated in 32 bits (wrapping).
int32_t textToLong(std::string_view text);

// True when the clipped text is not empty and the whole of it (at most 39
// characters) converts to a real.
bool isNumericText(std::string_view text);
inline bool NUMERIC(std::string_view text) { return isNumericText(text); }

// LONG -> text: decimal digits, "-" when negative.
std::string longToText(int32_t value);

// REAL -> text: the general format with 14 significant digits, no trailing ".".
std::string realToText(double value);

}  // namespace qv
