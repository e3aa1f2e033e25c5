/*
 * Implements fixed-point decimal arithmetic on an array of single digits, together with
 * conversions to and from integers, reals, text and packed fields. Loaders clear the accumulator,
 * place digits relative to the units position and trim the range in use; the arithmetic then works
 * on that range and trims again. Addition and subtraction share one signed routine built on
 * magnitude helpers, while power relies on multiply and divide, and text exponents rely on power.
 * Each thread has its own stack of accumulators for operands and results.
 */
#include "runtime/values/decimal_accumulator.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// These powers of ten are exact as doubles, so each scaling step in toReal rounds only once.
constexpr double kExactPowers[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                     1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// Magnitudes as plain digit vectors, least significant first, for long division.
using BigDigits = std::vector<uint8_t>;

// Both numbers must be free of leading zeros, because the longer one is taken as the larger
// without looking at its digits.
int compareBig(const BigDigits& a, const BigDigits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void normaliseBig(BigDigits& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// Requiring a >= b means the final borrow is 0. Leading zeros are removed so that the result can
// go straight back into compareBig.
void subtractBig(BigDigits& a, const BigDigits& b) {  // a >= b
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = a[i] - borrow - (i < b.size() ? b[i] : 0);
    borrow = d < 0 ? 1 : 0;
    a[i] = static_cast<uint8_t>(d < 0 ? d + 10 : d);
  }
  normaliseBig(a);
}

}  // namespace

void DecimalAccumulator::setZero() {
  std::memset(digits_, 0, sizeof digits_);
  negative_ = false;
  low_ = kUnits;
  high_ = kUnits;
}

// Expects cleared digits, since it writes only as many as the magnitude has. A 64-bit value has at
// most 20 digits, so it always fits in the 32 integer positions.
void DecimalAccumulator::placeMagnitude(uint64_t magnitude) {
  int position = kUnits;
  while (magnitude != 0 && position <= kTop) {
    digits_[position++] = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
  }
  high_ = static_cast<int8_t>(position - 1 > kUnits ? position - 1 : kUnits);
  trim();
}

void DecimalAccumulator::setLong(int32_t value) {
  setZero();
  uint32_t magnitude = static_cast<uint32_t>(value);
  // Negating in unsigned arithmetic also works for the smallest value: -2147483648 gives the
  // magnitude 2147483648, which int32_t cannot hold.
  if (value < 0) magnitude = 0u - magnitude;
  negative_ = value < 0;
  placeMagnitude(magnitude);
}

void DecimalAccumulator::setULong(uint32_t value) {
  setZero();
  placeMagnitude(value);
}

void DecimalAccumulator::setInt64(int64_t value) {
  setZero();
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) magnitude = 0u - magnitude;
  negative_ = value < 0;
  placeMagnitude(magnitude);
}

void DecimalAccumulator::setReal(double value) {
  setZero();
  if (!std::isfinite(value) || value == 0.0) return;
  // The exact decimal expansion, far enough to see the 16th digit without the printer's
  // own rounding reaching it.
  char buffer[96];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific, 48);
  if (result.ec != std::errc()) return;
  // buffer: d.ddd...e[+-]xx
  int digits[49];
  int count = 0;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits[count++] = *p - '0';
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over first.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
  // Round half up at the 15th significant digit.
  int kept[15];
  for (int i = 0; i < 15; ++i) kept[i] = digits[i];
  if (count > 15 && digits[15] >= 5) {
    int i = 14;
    while (i >= 0 && kept[i] == 9) kept[i--] = 0;
    if (i >= 0) {
      ++kept[i];
    } else {
      kept[0] = 1;  // 9.99..9 became 10.0..0
      ++exponent;
    }
  }
  negative_ = value < 0;
  for (int i = 0; i < 15; ++i) {
    // The first digit has the weight 10^exponent. For 1234.5 the exponent is 3, so the 1 goes to
    // position 35 and the 5 to position 31.
    int position = kUnits + exponent - i;
    if (position >= 0 && position <= kTop) digits_[position] = static_cast<uint8_t>(kept[i]);
  }
  // The range is opened fully and left to trim(), which is simpler than tracking the digits
  // written and works because setZero cleared the rest.
  low_ = 0;
  high_ = kTop;
  trim();
}

void DecimalAccumulator::setText(std::string_view text) {
  setZero();
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  size_t integerStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  size_t integerEnd = i;
  // Only the lowest 32 integer digits fit; the ones above are lost as any carry is.
  int position = kUnits;
  // Integer digits are placed from the last one upwards, so the units digit lands on kUnits
  // however long the number is.
  for (size_t k = integerEnd; k > integerStart && position <= kTop;) {
    --k;
    digits_[position++] = static_cast<uint8_t>(text[k] - '0');
  }
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    position = kUnits - 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (position >= 0) digits_[position--] = static_cast<uint8_t>(text[i] - '0');
      ++i;
    }
  }
  low_ = 0;
  high_ = kTop;
  trim();
  // The sign has to be set before the exponent is applied, because multiply derives the sign of
  // its result from it.
  negative_ = negative;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    int32_t exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Any exponent beyond the accumulator's range has the same effect; keep it small.
      if (exponent < 1000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent != 0) {
      // The exponent is applied as a multiplication by a power of ten. From 10^32 upwards the
      // power's only nonzero digit falls above kTop, so the scale, and with it the value, becomes
      // 0; a negative exponent of that size also ends at 0.
      DecimalAccumulator scale;
      scale.setLong(10);
      scale.power(negativeExponent ? -exponent : exponent);
      multiply(scale);
    }
  }
}

// The sign is the high nibble of byte 0, where any nonzero value means negative, and the digits
// follow from the low nibble. Bytes F1 23 with 2 places give -1.23: the 3 goes to position 30 and
// the 1 to position 32.
void DecimalAccumulator::loadDecimal(const uint8_t* bytes, uint32_t size, uint32_t places) {
  setZero();
  if (size == 0) return;
  negative_ = (bytes[0] >> 4) != 0;
  uint32_t digitCount = 2 * size - 1;
  // Field digit j (0 = least significant) sits at position kUnits - places + j.
  for (uint32_t j = 0; j < digitCount; ++j) {
    uint32_t index = digitCount - 1 - j;  // 0 = most significant (low nibble of byte 0)
    uint32_t byte = (index + 1) / 2;
    uint8_t nibble = (index % 2 == 0) ? (bytes[byte] & 0x0F) : (bytes[byte] >> 4);
    // Nibbles A to F are read as 9, which keeps every position a single decimal digit, as the
    // arithmetic loops assume.
    if (nibble > 9) nibble = 9;
    int64_t position = int64_t{kUnits} - places + j;
    if (position >= 0 && position <= kTop) digits_[position] = nibble;
  }
  low_ = 0;
  high_ = kTop;
  trim();
}

// Unlike loadDecimal, the sign sits in the last low nibble, and only D means negative. Bytes 12 3D
// with 2 places give -1.23.
void DecimalAccumulator::loadPDecimal(const uint8_t* bytes, uint32_t size, uint32_t places) {
  setZero();
  if (size == 0) return;
  negative_ = (bytes[size - 1] & 0x0F) == 0x0D;
  uint32_t digitCount = 2 * size - 1;
  for (uint32_t j = 0; j < digitCount; ++j) {
    uint32_t index = digitCount - 1 - j;  // 0 = high nibble of byte 0
    uint32_t byte = index / 2;
    uint8_t nibble = (index % 2 == 0) ? (bytes[byte] >> 4) : (bytes[byte] & 0x0F);
    if (nibble > 9) nibble = 9;
    int64_t position = int64_t{kUnits} - places + j;
    if (position >= 0 && position <= kTop) digits_[position] = nibble;
  }
  low_ = 0;
  high_ = kTop;
  trim();
}

void DecimalAccumulator::storeDecimal(uint8_t* bytes, uint32_t size, uint32_t places) const {
  if (size == 0) return;
  // Rounding is done on a copy, so storing leaves the accumulator at full precision.
  DecimalAccumulator rounded = *this;
  rounded.roundToPlaces(places > 32 ? 32 : static_cast<int>(places));
  // The nibbles are combined with OR below, so the field must start out as zeros. Digits above the
  // field are never visited and are dropped silently: 1234 in a 2-byte field without places leaves
  // 234.
  std::memset(bytes, 0, size);
  uint32_t digitCount = 2 * size - 1;
  for (uint32_t j = 0; j < digitCount; ++j) {
    int64_t position = int64_t{kUnits} - places + j;
    uint8_t d = (position >= 0 && position <= kTop) ? rounded.digits_[position] : 0;
    uint32_t index = digitCount - 1 - j;
    uint32_t byte = (index + 1) / 2;
    bytes[byte] |= (index % 2 == 0) ? d : static_cast<uint8_t>(d << 4);
  }
  if (rounded.negative_) bytes[0] |= 0xF0;
}

void DecimalAccumulator::storePDecimal(uint8_t* bytes, uint32_t size, uint32_t places) const {
  if (size == 0) return;
  DecimalAccumulator rounded = *this;
  rounded.roundToPlaces(places > 32 ? 32 : static_cast<int>(places));
  std::memset(bytes, 0, size);
  uint32_t digitCount = 2 * size - 1;
  for (uint32_t j = 0; j < digitCount; ++j) {
    int64_t position = int64_t{kUnits} - places + j;
    uint8_t d = (position >= 0 && position <= kTop) ? rounded.digits_[position] : 0;
    uint32_t index = digitCount - 1 - j;
    uint32_t byte = index / 2;
    bytes[byte] |= (index % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
  // The sign nibble is always written, D for negative and F otherwise, so even a zero field ends
  // in a nonzero nibble.
  bytes[size - 1] |= rounded.negative_ ? 0x0D : 0x0F;
}

double DecimalAccumulator::toReal() const {
  int last = low_;
  // Sixteen digits stay below 10^16, so the mantissa cannot overflow 64 bits.
  if (high_ - last + 1 > 16) last = high_ - 15;
  int64_t mantissa = 0;
  for (int p = high_; p >= last; --p) mantissa = mantissa * 10 + digits_[p];
  double value = static_cast<double>(mantissa);
  int scale = last - kUnits;
  while (scale > 0) {
    int step = scale > 16 ? 16 : scale;
    value *= kExactPowers[step];
    scale -= step;
  }
  while (scale < 0) {
    int step = -scale > 16 ? 16 : -scale;
    // Dividing by an exact power avoids the inexact doubles for 0.1, 0.01 and so on. For 1.25 the
    // mantissa is 125 and the scale -2, giving 125 / 100.
    value /= kExactPowers[step];
    scale += step;
  }
  return negative_ ? -value : value;
}

// Positions below kUnits are not read, which truncates toward zero. Unsigned arithmetic makes
// large values wrap modulo 2^32, and this lets toULong recover 3000000000 from the same bits.
int32_t DecimalAccumulator::toLong() const {
  uint32_t value = 0;
  for (int p = high_; p >= kUnits; --p) value = value * 10u + digits_[p];
  if (negative_) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::string DecimalAccumulator::toText() const {
  if (isZero()) return "0";
  std::string text;
  if (negative_) text.push_back('-');
  // high_ is never below kUnits, so at least one digit precedes the point and 0.05 keeps its
  // leading 0.
  for (int p = high_; p >= kUnits; --p) text.push_back(static_cast<char>('0' + digits_[p]));
  if (low_ < kUnits) {
    text.push_back('.');
    for (int p = kUnits - 1; p >= low_; --p) text.push_back(static_cast<char>('0' + digits_[p]));
  }
  return text;
}

// Relies on the range having been trimmed, so code that changes digits must call trim() before
// this is asked.
bool DecimalAccumulator::isZero() const {
  return low_ == kUnits && high_ == kUnits && digits_[kUnits] == 0;
}

// Stops at kUnits from both sides, so the units digit stays in the range even when it is 0.
void DecimalAccumulator::trim() {
  while (high_ > kUnits && digits_[high_] == 0) --high_;
  while (low_ < kUnits && digits_[low_] == 0) ++low_;
}

// Reads the union of both ranges, which is valid because digits outside a number's own range are
// 0.
int DecimalAccumulator::compareMagnitude(const DecimalAccumulator& other) const {
  int top = high_ > other.high_ ? high_ : other.high_;
  int bottom = low_ < other.low_ ? low_ : other.low_;
  for (int p = top; p >= bottom; --p) {
    if (digits_[p] != other.digits_[p]) return digits_[p] < other.digits_[p] ? -1 : 1;
  }
  return 0;
}

void DecimalAccumulator::addMagnitude(const DecimalAccumulator& other) {
  int bottom = low_ < other.low_ ? low_ : other.low_;
  int top = high_ > other.high_ ? high_ : other.high_;
  int carry = 0;
  int p = bottom;
  // The loop runs past the top digit only while a carry remains. For 99 + 1 the carry goes to
  // position 34, and high_ follows it. A carry out of kTop is lost.
  for (; p <= top || (carry != 0 && p <= kTop); ++p) {
    int d = digits_[p] + other.digits_[p] + carry;
    carry = d >= 10 ? 1 : 0;
    digits_[p] = static_cast<uint8_t>(d - carry * 10);
  }
  low_ = static_cast<int8_t>(bottom);
  high_ = static_cast<int8_t>(p - 1 > top ? p - 1 : top);
  trim();
}

// The magnitude of this number must be at least that of smaller; otherwise a borrow would be left
// over at high_ and the digits would be wrong.
void DecimalAccumulator::subtractSmallerMagnitude(const DecimalAccumulator& smaller) {
  int bottom = low_ < smaller.low_ ? low_ : smaller.low_;
  int borrow = 0;
  for (int p = bottom; p <= high_; ++p) {
    int d = digits_[p] - smaller.digits_[p] - borrow;
    borrow = d < 0 ? 1 : 0;
    digits_[p] = static_cast<uint8_t>(d + borrow * 10);
  }
  low_ = static_cast<int8_t>(bottom);
  trim();
}

void DecimalAccumulator::addOrSubtract(const DecimalAccumulator& other, bool subtracting) {
  // Subtraction becomes addition with the other sign flipped: 5 - (-3) has otherNegative false and
  // adds the magnitudes.
  bool otherNegative = other.negative_ != subtracting;
  if (other.isZero()) return;
  if (isZero()) {
    *this = other;
    negative_ = otherNegative;
    return;
  }
  if (negative_ == otherNegative) {
    addMagnitude(other);
    return;
  }
  int order = compareMagnitude(other);
  if (order == 0) {
    setZero();
  } else if (order > 0) {
    subtractSmallerMagnitude(other);
  } else {
    // The magnitudes can only be subtracted from the larger, so the roles are swapped and the
    // other operand's sign wins. For 3 - 5 this computes 5 - 3 and yields -2.
    DecimalAccumulator larger = other;
    larger.negative_ = otherNegative;
    larger.subtractSmallerMagnitude(*this);
    *this = larger;
  }
}

void DecimalAccumulator::add(const DecimalAccumulator& other) { addOrSubtract(other, false); }
void DecimalAccumulator::subtract(const DecimalAccumulator& other) {
  addOrSubtract(other, true);
}

// The sums and the sign are complete before setZero, so a number may be multiplied by itself, as
// power does. In 0.5 * 0.5 both digits sit at 31, the 25 collects at index 62, and after the shift
// by kUnits the 5 lands at position 30 and the 2 at 31.
void DecimalAccumulator::multiply(const DecimalAccumulator& other) {
  // Product of positions i and j lands at i + j - kUnits.
  int sums[2 * kPositions] = {};
  for (int i = low_; i <= high_; ++i) {
    if (digits_[i] == 0) continue;
    for (int j = other.low_; j <= other.high_; ++j) {
      sums[i + j] += digits_[i] * other.digits_[j];
    }
  }
  bool negative = negative_ != other.negative_;
  setZero();
  int carry = 0;
  // Carries start at index 0, below the lowest kept position, so the dropped digits still pass
  // their carries on to the kept ones.
  for (int k = 0; k < 2 * kPositions; ++k) {
    int value = sums[k] + carry;
    carry = value / 10;
    int position = k - kUnits;
    if (position >= 0 && position <= kTop) digits_[position] = static_cast<uint8_t>(value % 10);
  }
  low_ = 0;
  high_ = kTop;
  trim();
  negative_ = isZero() ? false : negative;
}

// Schoolbook long division, one quotient digit at a time. Both operands are copied before setZero,
// so dividing a number by itself works.
void DecimalAccumulator::divide(const DecimalAccumulator& other) {
  if (other.isZero()) {
    setZero();
    return;
  }
  bool negative = negative_ != other.negative_;
  // Both as integers of their 64 positions; quotient * 10^32 = a * 10^32 / b, then
  // rounded half up to 31 fraction digits.
  BigDigits divisor(other.digits_, other.digits_ + kPositions);
  normaliseBig(divisor);
  // The 32 zeros put below the dividend multiply it by 10^32, so quotient index 32 is the units
  // digit and index k matches position k directly.
  BigDigits dividend(kUnits, 0);
  dividend.insert(dividend.end(), digits_, digits_ + kPositions);
  normaliseBig(dividend);
  BigDigits quotient(dividend.size(), 0);
  BigDigits remainder;
  for (size_t i = dividend.size(); i-- > 0;) {
    remainder.insert(remainder.begin(), dividend[i]);
    normaliseBig(remainder);
    uint8_t q = 0;
    // The remainder was below the divisor before the next digit joined it, so at most 9
    // subtractions are needed. A zero divisor would never end this loop; the check at the top
    // rules it out.
    while (compareBig(remainder, divisor) >= 0) {
      subtractBig(remainder, divisor);
      ++q;
    }
    quotient[i] = q;
  }
  // quotient holds the value at 32 fraction digits; round at the 32nd.
  int carry = (!quotient.empty() && quotient[0] >= 5) ? 1 : 0;
  setZero();
  for (size_t k = 1; k < quotient.size() || carry != 0; ++k) {
    int d = (k < quotient.size() ? quotient[k] : 0) + carry;
    carry = d >= 10 ? 1 : 0;
    int64_t position = static_cast<int64_t>(k);  // digit k of the 32-place quotient
    if (position > kTop) break;
    digits_[position] = static_cast<uint8_t>(d - carry * 10);
  }
  low_ = 0;
  high_ = kTop;
  trim();
  negative_ = isZero() ? false : negative;
}

// Example: 3^5 has n = 101 in binary, so the result takes 3, skips 9 and takes 81, giving 243.
// Exponent 0 gives 1 for any base, including 0.
void DecimalAccumulator::power(int32_t exponent) {
  uint32_t n = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
  DecimalAccumulator base = *this;
  DecimalAccumulator result;
  result.setLong(1);
  while (n != 0) {
    if (n & 1u) result.multiply(base);
    n >>= 1;
    if (n != 0) base.multiply(base);
  }
  if (exponent < 0) {
    DecimalAccumulator one;
    one.setLong(1);
    one.divide(result);
    result = one;
  }
  *this = result;
}

void DecimalAccumulator::roundToPlaces(int places) {
  if (places < 0) places = 0;
  if (places >= kUnits) return;
  // With 2 places keep is 30, so 1.235 has its 5 at position 29 and becomes 1.24.
  int keep = kUnits - places;  // lowest kept position
  bool up = digits_[keep - 1] >= 5;
  for (int p = 0; p < keep; ++p) digits_[p] = 0;
  if (low_ < keep) low_ = static_cast<int8_t>(keep < kUnits ? keep : kUnits);
  // One unit is added to the magnitude at the lowest kept position, so -1.235 becomes -1.24.
  // addMagnitude also carries through nines, turning 9.99 at 1 place into 10.
  if (up) {
    DecimalAccumulator unit;
    unit.digits_[keep] = 1;
    unit.low_ = static_cast<int8_t>(keep < kUnits ? keep : kUnits);
    unit.high_ = kUnits;
    unit.negative_ = negative_;
    bool negative = negative_;
    addMagnitude(unit);
    negative_ = negative;
  }
  trim();
}

int DecimalAccumulator::compare(const DecimalAccumulator& other) const {
  bool zeroA = isZero();
  bool zeroB = other.isZero();
  if (zeroA && zeroB) return 0;
  bool negA = !zeroA && negative_;
  bool negB = !zeroB && other.negative_;
  if (negA != negB) return negA ? -1 : 1;
  int order = compareMagnitude(other);
  // For two negative numbers the larger magnitude is the smaller value, so the order is reversed.
  return negA ? -order : order;
}

// The new entry starts as zero. Growing the vector may move the entries, so references obtained
// earlier must not be used after a push.
DecimalAccumulator& DecimalStack::push() {
  entries_.emplace_back();
  return entries_.back();
}

void DecimalStack::pop() {
  if (!entries_.empty()) entries_.pop_back();
}

DecimalAccumulator& DecimalStack::top(size_t depth) {
  if (depth >= entries_.size()) {
    // An empty stack answers with a zero entry rather than reading outside it.
    entries_.insert(entries_.begin(), depth + 1 - entries_.size(), DecimalAccumulator());
  }
  return entries_[entries_.size() - 1 - depth];
}

// The stack is created on a thread's first call and lives until that thread ends, so entries left
// behind are still there for the next expression.
DecimalStack& decimalStack() {
  thread_local DecimalStack stack;
  return stack;
}

}  // namespace qv
