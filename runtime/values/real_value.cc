// SREAL, REAL, BFLOAT4 and BFLOAT8 values: arithmetic in double precision.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/values/bfloat.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

namespace {
// Slightly below the largest double: the highest REAL a clear gives.
constexpr uint64_t kHighestRealBits = 0x7FEFFFFFFFFFFFE3ull;
}  // namespace

// The stored type decides how the bytes are read; the default case is the 8-byte REAL.
// Conversions, the zero test and comparisons all start from this double. memcpy puts no alignment
// demand on the address, which a direct float or double access would.
double RealValue::asReal() const {
  switch (type_) {
    case TypeSReal: {
      float f;
      std::memcpy(&f, address_, 4);
      return f;
    }
    case TypeBFloat4:
      return loadBFloat4(address_);
    case TypeBFloat8:
      return loadBFloat8(address_);
    default: {
      double d;
      std::memcpy(&d, address_, 8);
      return d;
    }
  }
}

// The counterpart of asReal, through which setLong, fromText and fromDecimal store. The double is
// rounded to what the stored type can hold: 16777217 becomes 16777216 in an SREAL.
void RealValue::setReal(double value) {
  switch (type_) {
    case TypeSReal: {
      // Beyond the single range the store gives an infinity, as the processor does;
      // the conversion itself would be undefined there.
      float f = std::fabs(value) > FLT_MAX && std::isfinite(value)
                    ? (value < 0 ? -HUGE_VALF : HUGE_VALF)
                    : static_cast<float>(value);
      std::memcpy(address_, &f, 4);
      return;
    }
    case TypeBFloat4:
      storeBFloat4(value, address_);
      return;
    case TypeBFloat8:
      storeBFloat8(value, address_);
      return;
    default:
      std::memcpy(address_, &value, 8);
      return;
  }
}

void RealValue::setLong(int32_t value) { setReal(value); }

void RealValue::fromText(std::string_view text) { setReal(textToReal(text)); }

std::string RealValue::toText() const { return realToText(asReal()); }

void RealValue::fromDecimal(const DecimalAccumulator& value) { setReal(value.toReal()); }

void RealValue::toDecimal(DecimalAccumulator& out) const { out.setReal(asReal()); }

int32_t RealValue::asLong() const { return roundLong(asReal()); }

bool RealValue::isZero() const { return !realsDiffer(asReal(), 0.0); }

// The sign of how selects the value: 0 for zero, above 0 for the highest, below 0 for the lowest.
void RealValue::clear(int how) {
  if (how == 0) {
    std::memset(address_, 0, size_);
    return;
  }
  switch (type_) {
    case TypeSReal:
      setReal(how > 0 ? FLT_MAX : -FLT_MAX);
      return;
    case TypeReal: {
      double highest;
      // Copying the bits gives exactly the chosen pattern, 28 steps below the largest double.
      std::memcpy(&highest, &kHighestRealBits, 8);
      setReal(how > 0 ? highest : -highest);
      return;
    }
    default:  // BFLOAT4, BFLOAT8
      std::memset(address_, 0xFF, size_);
      // With every byte at 0xFF the value is the lowest; clearing the top bit of the next-to-last
      // byte removes the sign and makes it the highest.
      if (how > 0) address_[size_ - 2] = 0x7F;
      return;
  }
}

// The clone starts out on the same bytes, so a store through it changes this value too, unless
// privateCopy gives it storage of its own.
std::unique_ptr<ValueRef> RealValue::cloneRef(bool privateCopy) const {
  auto copy = std::make_unique<RealValue>(type_, address_, size_, places_, false);
  if (privateCopy) copy->makePrivateCopy();
  return copy;
}

int RealValue::compareSameType(const ValueRef& other) const {
  return compareReals(asReal(), other.asReal());
}

void RealValue::save(ValueWriter& out) const { saveFixedBytes(out); }

int RealValue::load(ValueReader& in) { return loadFixedBytes(in); }

}  // namespace qv
