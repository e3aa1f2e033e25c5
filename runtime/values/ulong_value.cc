// ULONG values: unsigned 32-bit, exact over the whole range through the decimal
// accumulator.

#include <cstring>

#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

uint32_t ULongValue::raw() const {
  const uint8_t* p = address_;
  // Builds the number low byte first, so the result depends on neither the host's byte order nor
  // the alignment of address_: bytes 01 02 00 00 give 513.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void ULongValue::store(uint32_t value) {
  for (int i = 0; i < 4; ++i) address_[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A negative LONG wraps modulo 2^32: -1 is stored as 4294967295.
void ULongValue::setLong(int32_t value) { store(static_cast<uint32_t>(value)); }

void ULongValue::setReal(double value) {
  DecimalAccumulator a;
  a.setReal(value);
  store(a.toULong());
}

void ULongValue::fromText(std::string_view text) {
  DecimalAccumulator a;
  // Text past the first 99 characters is ignored.
  a.setText(text.substr(0, text.size() < 99 ? text.size() : 99));
  store(a.toULong());
}

std::string ULongValue::toText() const { return std::to_string(raw()); }

void ULongValue::fromDecimal(const DecimalAccumulator& value) { store(value.toULong()); }

void ULongValue::toDecimal(DecimalAccumulator& out) const { out.setULong(raw()); }

double ULongValue::asReal() const { return raw(); }

// Values above 2147483647 come out negative: 4294967295 gives -1.
int32_t ULongValue::asLong() const { return static_cast<int32_t>(raw()); }

// A positive how gives the highest value, 4294967295; zero or a negative how gives 0.
void ULongValue::clear(int how) { std::memset(address_, how > 0 ? 0xFF : 0, 4); }

std::unique_ptr<ValueRef> ULongValue::cloneRef(bool privateCopy) const {
  // The clone borrows the same bytes until makePrivateCopy, so a plain clone must not outlive
  // them.
  auto copy = std::make_unique<ULongValue>(type_, address_, size_, places_, false);
  if (privateCopy) copy->makePrivateCopy();
  return copy;
}

int ULongValue::compareSameType(const ValueRef& other) const {
  if (other.typeCode() != type_) return compare(other);
  uint32_t a = raw();
  // Casting back to unsigned undoes the wrap in asLong, so 3000000000 sorts above 1.
  uint32_t b = static_cast<uint32_t>(other.asLong());
  return a < b ? -1 : (a > b ? 1 : 0);
}

void ULongValue::save(ValueWriter& out) const { saveFixedBytes(out); }

int ULongValue::load(ValueReader& in) { return loadFixedBytes(in); }

}  // namespace qv
