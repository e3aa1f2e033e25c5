// DECIMAL and PDECIMAL values: every operation through the decimal accumulator.

#include <cstring>

#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

// The packed bytes hold no scale, so places_ must supply it: 12 34 5F as PDECIMAL with two places
// is 123.45.
void DecimalValue::toDecimal(DecimalAccumulator& out) const {
  if (type_ == TypePDecimal) {
    out.loadPDecimal(address_, size_, places_);
  } else {
    out.loadDecimal(address_, size_, places_);
  }
}

void DecimalValue::fromDecimal(const DecimalAccumulator& value) {
  if (type_ == TypePDecimal) {
    value.storePDecimal(address_, size_, places_);
  } else {
    value.storeDecimal(address_, size_, places_);
  }
}

void DecimalValue::setLong(int32_t value) {
  DecimalAccumulator a;
  a.setLong(value);
  fromDecimal(a);
}

void DecimalValue::setReal(double value) {
  DecimalAccumulator a;
  a.setReal(value);
  fromDecimal(a);
}

void DecimalValue::fromText(std::string_view text) {
  DecimalAccumulator a;
  a.setText(text);
  fromDecimal(a);
}

std::string DecimalValue::toText() const {
  DecimalAccumulator a;
  toDecimal(a);
  return a.toText();
}

double DecimalValue::asReal() const {
  DecimalAccumulator a;
  toDecimal(a);
  return a.toReal();
}

int32_t DecimalValue::asLong() const {
  DecimalAccumulator a;
  toDecimal(a);
  return a.toLong();
}

bool DecimalValue::isZero() const {
  DecimalAccumulator a;
  toDecimal(a);
  return a.isZero();
}

void DecimalValue::clear(int how) {
  // With no bytes there is no last byte, and address_[size_ - 1] below would reach outside the
  // value.
  if (size_ == 0) return;
  if (type_ == TypePDecimal) {
    std::memset(address_, how == 0 ? 0x00 : 0x99, size_);
    // Only the low nibble of the last byte is the sign; the mask keeps the digit beside it. Three
    // bytes become 00 00 0F for how == 0, 99 99 9F above zero and 99 99 9D below.
    address_[size_ - 1] = static_cast<uint8_t>((address_[size_ - 1] & 0xF0) | (how < 0 ? 0x0D : 0x0F));
    return;
  }
  if (how == 0) {
    std::memset(address_, 0, size_);
    return;
  }
  std::memset(address_, 0x99, size_);
  address_[0] = how > 0 ? 0x09 : 0x89;
}

std::unique_ptr<ValueRef> DecimalValue::cloneRef(bool privateCopy) const {
  auto copy = std::make_unique<DecimalValue>(type_, address_, size_, places_, false);
  if (privateCopy) copy->makePrivateCopy();
  return copy;
}

int DecimalValue::compareSameType(const ValueRef& other) const {
  DecimalAccumulator a;
  DecimalAccumulator b;
  toDecimal(a);
  other.toDecimal(b);
  return a.compare(b);
}

// The header of type, size and places lets load recognise a record written under another
// declaration. The size takes one byte, so a record can describe at most 255 data bytes.
void DecimalValue::save(ValueWriter& out) const {
  out.putByte(type_);
  out.putByte(static_cast<uint8_t>(size_));
  out.putByte(places_);
  out.putBytes(address_, size_);
}

// Nothing is written to the value until the whole record is known to be present and of this type.
// On a mismatch the reader goes back to where it started and the old value stays.
int DecimalValue::load(ValueReader& in) {
  size_t start = in.position();
  uint8_t type = 0;
  uint8_t size = 0;
  uint8_t places = 0;
  if (!in.getByte(&type) || type != type_ || !in.getByte(&size) || !in.getByte(&places) ||
      in.remaining() < size) {
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  std::string bytes(size, '\0');
  in.getBytes(bytes.data(), size);
  // With an equal declaration the bytes are copied as they are, without a trip through the
  // accumulator.
  if (size == size_ && places == places_) {
    std::memcpy(address_, bytes.data(), size_);
  } else {
    // Another declaration of the same type: carry the value over.
    DecimalAccumulator a;
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    if (type_ == TypePDecimal) {
      a.loadPDecimal(raw, size, places);
    } else {
      a.loadDecimal(raw, size, places);
    }
    fromDecimal(a);
  }
  return 0;
}

}  // namespace qv
