// BYTE, SHORT, USHORT, DATE, TIME and LONG values.

#include <cstring>

#include "runtime/values/number_conversions.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

// Puts the bytes together low byte first, so the address needs no alignment and the host byte
// order does not matter. The same bytes FF FF read as -1 for SHORT and 65535 for USHORT.
int32_t IntegerValue::asLong() const {
  const uint8_t* p = address_;
  switch (type_) {
    case TypeByte:
      return p[0];
    case TypeShort:
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    case TypeUShort:
      return static_cast<uint16_t>(p[0] | (p[1] << 8));
    case TypeDate:
      return loadDate(p);
    case TypeTime:
      return loadTime(p);
    default: {
      // Unsigned arithmetic keeps the shift of the top byte out of the sign bit.
      uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                   (uint32_t{p[3]} << 24);
      return static_cast<int32_t>(v);
    }
  }
}

// Narrow types keep only the low bits, without an error: 300 stored in a BYTE becomes 44.
void IntegerValue::setLong(int32_t value) {
  uint8_t* p = address_;
  uint32_t v = static_cast<uint32_t>(value);
  switch (type_) {
    case TypeByte:
      p[0] = static_cast<uint8_t>(v);
      return;
    case TypeShort:
    case TypeUShort:
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      return;
    case TypeDate:
      storeDate(value, p);
      return;
    case TypeTime:
      storeTime(value, p);
      return;
    default:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
      return;
  }
}

// Cuts the fraction while fromText rounds it: the real 2.7 gives 2, the text "2.7" gives 3.
void IntegerValue::setReal(double value) { setLong(truncateToLong(value)); }

void IntegerValue::fromText(std::string_view text) { setLong(roundLong(textToReal(text))); }

std::string IntegerValue::toText() const { return longToText(asLong()); }

void IntegerValue::fromDecimal(const DecimalAccumulator& value) { setLong(value.toLong()); }

void IntegerValue::toDecimal(DecimalAccumulator& out) const { out.setLong(asLong()); }

double IntegerValue::asReal() const { return asLong(); }

// Zero clears to zero bytes, a positive value sets the highest value of the type and a negative
// one the lowest. For the types without negative values, lowest and zero are the same bytes.
void IntegerValue::clear(int how) {
  if (how == 0) {
    std::memset(address_, 0, size_);
    return;
  }
  switch (type_) {
    case TypeLong:
      setLong(how > 0 ? INT32_MAX : INT32_MIN);
      return;
    case TypeShort:
      setLong(how > 0 ? 32767 : -32768);
      return;
    case TypeTime:
      if (how > 0) {
        // The highest TIME is the last standard time, since all bits set would not be a time of
        // day.
        setLong(kLastStandardTime);
      } else {
        std::memset(address_, 0, size_);
      }
      return;
    default:  // BYTE, USHORT, DATE: all bits set / zero
      std::memset(address_, how > 0 ? 0xFF : 0, size_);
      return;
  }
}

// Without privateCopy the clone works on the same bytes, so a write through either one shows in
// both.
std::unique_ptr<ValueRef> IntegerValue::cloneRef(bool privateCopy) const {
  auto copy = std::make_unique<IntegerValue>(type_, address_, size_, places_, false);
  if (privateCopy) copy->makePrivateCopy();
  return copy;
}

int IntegerValue::compareSameType(const ValueRef& other) const {
  if (other.typeCode() != type_) return compare(other);
  int32_t a = asLong();
  int32_t b = other.asLong();
  // Compared rather than subtracted, because the difference of two LONGs can overflow, as with
  // INT32_MIN and 1.
  return a < b ? -1 : (a > b ? 1 : 0);
}

void IntegerValue::save(ValueWriter& out) const { saveFixedBytes(out); }

int IntegerValue::load(ValueReader& in) { return loadFixedBytes(in); }

}  // namespace qv
