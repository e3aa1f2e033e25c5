#pragma once
// The working form of decimal arithmetic: 64 digit positions held one digit per byte,
// position 32 the units digit, 33..63 the integer digits above it, 31..0 the fraction
// digits below it (tenths at 31), a sign flag and the lowest and highest position in
// use. Addition, subtraction and comparison are plain loops over the positions.
//
// Every result stays inside the 64 positions: integer digits carried above position
// 63 and fraction digits below position 0 are lost without error.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class DecimalAccumulator {
 public:
  static constexpr int kPositions = 64;
  static constexpr int kUnits = 32;
  static constexpr int kTop = kPositions - 1;

  DecimalAccumulator() { setZero(); }

  void setZero();
  void setLong(int32_t value);
  void setULong(uint32_t value);
  void setInt64(int64_t value);
  // The real's 15 most significant decimal digits, rounded half up at the 15th.
  // Infinities and not-a-number give 0.
  void setReal(double value);
  // Text -> decimal: leading spaces, optional "-", digits, "." or "," and fraction
  // digits, optional "E"/"e" with optional sign and exponent digits. Parsing stops at
  // the first character that cannot continue the number; an empty number is 0.
  void setText(std::string_view text);

  // Packed forms of size bytes (1..16 in declarations; other sizes are handled
  // without overrun) with places fraction digits.
  void loadDecimal(const uint8_t* bytes, uint32_t size, uint32_t places);
  void loadPDecimal(const uint8_t* bytes, uint32_t size, uint32_t places);
  // Rounds half away from zero to places digits, then drops digits above the field's
  // integer positions.
  void storeDecimal(uint8_t* bytes, uint32_t size, uint32_t places) const;
  void storePDecimal(uint8_t* bytes, uint32_t size, uint32_t places) const;

  // At most the 16 most significant digits, scaled by exact powers of ten.
  double toReal() const;
  // The fraction dropped (toward zero), the integer digits accumulated in 32 bits.
  int32_t toLong() const;
  uint32_t toULong() const { return static_cast<uint32_t>(toLong()); }
  // Trimmed: "-0.05", "1.5", "0" (a zero never has a sign).
  std::string toText() const;

  void add(const DecimalAccumulator& other);
  void subtract(const DecimalAccumulator& other);
  // Exact within the positions; fraction digits below position 0 are dropped.
  void multiply(const DecimalAccumulator& other);
  // Quotient rounded half up to 31 fraction digits; division by zero gives 0.
  void divide(const DecimalAccumulator& other);
  // Integer powers by repeated squaring; a negative exponent divides 1 by the power.
  void power(int32_t exponent);
  // Rounds half away from zero to places fraction digits (0..32).
  void roundToPlaces(int places);

  // -1, 0, +1; zero equals zero whatever its sign.
  int compare(const DecimalAccumulator& other) const;

  bool isZero() const;
  bool isNegative() const { return negative_; }
  void setNegative(bool negative) { negative_ = negative; }
  void negate() { negative_ = !negative_; }
  uint8_t digit(int position) const { return digits_[position]; }
  int lowest() const { return low_; }
  int highest() const { return high_; }

 private:
  void trim();
  void placeMagnitude(uint64_t magnitude);
  int compareMagnitude(const DecimalAccumulator& other) const;
  void addMagnitude(const DecimalAccumulator& other);
  void subtractSmallerMagnitude(const DecimalAccumulator& smaller);
  void addOrSubtract(const DecimalAccumulator& other, bool subtracting);

  // Digits outside low_..high_ are always 0; the range always contains kUnits.
  uint8_t digits_[kPositions];
  bool negative_;
  int8_t low_;
  int8_t high_;
};

// The calling thread's stack of accumulators for expression code: each decimal
// operation takes its operands from the top and leaves its result there.
class DecimalStack {
 public:
  DecimalAccumulator& push();
  void pop();
  DecimalAccumulator& top(size_t depth = 0);
  size_t depth() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  std::vector<DecimalAccumulator> entries_;
};
DecimalStack& decimalStack();

}  // namespace qv
