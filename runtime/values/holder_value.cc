// ANY and TEMPUFO: a holder that forwards to the value it is bound to, or keeps a
// temporary LONG, REAL or text of its own when nothing is bound.

#include "runtime/values/value_families.h"

namespace qv {

namespace {

// There is no outside buffer here, so the value needs storage of its own before setLong can write.
std::unique_ptr<ValueRef> temporaryLong(int32_t value) {
  auto t = std::make_unique<IntegerValue>(TypeLong, nullptr, 4, 0, true);
  t->setLong(value);
  return t;
}

}  // namespace

// Starts as LONG 0, and temporary_ is replaced only by another value, so target() can be used
// without a null check.
HolderValue::HolderValue(uint8_t type)
    : ValueRef(type, nullptr, 4, 0, false), temporary_(temporaryLong(0)) {}

// A bound value takes precedence over the temporary. The holder does not own bound_, which must
// outlive the binding.
const ValueRef* HolderValue::target() const { return bound_ ? bound_ : temporary_.get(); }
ValueRef* HolderValue::target() { return bound_ ? bound_ : temporary_.get(); }

// When nothing is bound, a write replaces the temporary instead of converting into it, so the
// holder takes the type of the last write. Pointers obtained earlier through address() or
// element() do not survive that.
void HolderValue::setLong(int32_t value) {
  if (bound_) {
    bound_->setLong(value);
  } else {
    temporary_ = temporaryLong(value);
  }
}

void HolderValue::setReal(double value) {
  if (bound_) {
    bound_->setReal(value);
    return;
  }
  auto t = std::make_unique<RealValue>(TypeReal, nullptr, 8, 0, true);
  t->setReal(value);
  temporary_ = std::move(t);
}

void HolderValue::fromText(std::string_view text) {
  if (bound_) {
    bound_->fromText(text);
  } else {
    // The new value copies the text before the old temporary is destroyed, so text may point into
    // that old temporary.
    temporary_ = std::make_unique<OwnTextValue>(TypeStackStr, nullptr, 0, std::string(text));
  }
}

void HolderValue::fromDecimal(const DecimalAccumulator& value) {
  if (bound_) {
    bound_->fromDecimal(value);
  } else {
    // Kept as text so that every digit survives.
    temporary_ = std::make_unique<OwnTextValue>(TypeStackStr, nullptr, 0, value.toText());
  }
}

// Unbound, the class of the source decides what is kept, not its exact type: a source of ClassLong
// becomes a LONG, whatever its size. The setters called below then take their unbound branch.
// Decimals pass through an accumulator and end as text, so 1000.5 is held as "1000.5".
void HolderValue::assign(const ValueRef& other) {
  if (bound_) {
    bound_->assign(other);
    return;
  }
  switch (other.valueClass()) {
    case ClassLong:
      setLong(other.asLong());
      return;
    case ClassReal:
      setReal(other.asReal());
      return;
    case ClassDecimal: {
      DecimalAccumulator value;
      other.toDecimal(value);
      fromDecimal(value);
      return;
    }
    default:
      fromText(other.toText());
      return;
  }
}

int HolderValue::compare(const ValueRef& other) const { return target()->compare(other); }
void HolderValue::save(ValueWriter& out) const { target()->save(out); }
// Unlike the setters, load does not change the kind of the temporary: the stream must suit the
// value that is the target now.
int HolderValue::load(ValueReader& in) { return target()->load(in); }
std::string HolderValue::toText() const { return target()->toText(); }
void HolderValue::toDecimal(DecimalAccumulator& out) const { target()->toDecimal(out); }
double HolderValue::asReal() const { return target()->asReal(); }
int32_t HolderValue::asLong() const { return target()->asLong(); }
void HolderValue::clear(int how) { target()->clear(how); }
uint8_t* HolderValue::address() const { return target()->address(); }

// An ordinary copy of a bound holder shares the binding. A private copy is unbound and keeps a
// snapshot of the bound value as its temporary. A temporary is cloned privately in both cases,
// because the original dies with this holder. If the clone fails, the copy keeps its LONG 0.
std::unique_ptr<ValueRef> HolderValue::cloneRef(bool privateCopy) const {
  auto copy = std::make_unique<HolderValue>(type_);
  if (bound_ && !privateCopy) {
    copy->bound_ = bound_;
  } else if (auto t = target()->cloneRef(true)) {
    copy->temporary_ = std::move(t);
  }
  return copy;
}

std::unique_ptr<ValueRef> HolderValue::slice(uint32_t first, uint32_t last) const {
  return target()->slice(first, last);
}
ValueRef* HolderValue::element(uint32_t index) { return target()->element(index); }
uint32_t HolderValue::elementCount() const { return target()->elementCount(); }
// Follows the target, not the 4 given to the base class; a REAL temporary is built with size 8.
uint32_t HolderValue::size() const { return target()->size(); }
uint8_t HolderValue::valueClass() const { return target()->valueClass(); }
int HolderValue::compareNoCase(const ValueRef& other) const { return target()->compareNoCase(other); }
bool HolderValue::isCleared() const { return target()->isCleared(); }
bool HolderValue::isZero() const { return target()->isZero(); }
uint32_t HolderValue::hash() const { return target()->hash(); }
int HolderValue::compareSameType(const ValueRef& other) const {
  return target()->compareSameType(other);
}
uint32_t HolderValue::copyOut(uint8_t* buffer, uint32_t capacity) const {
  return target()->copyOut(buffer, capacity);
}

}  // namespace qv
