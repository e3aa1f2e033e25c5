// ARRAY values: element size x element count contiguous elements.

#include <cstring>

#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

// The base is built before the members, so firstElement is still set when its address is read.
// After the move it is empty, which is why the element size comes from prototype_.
ArrayValue::ArrayValue(std::unique_ptr<ValueRef> firstElement, uint32_t count)
    : ValueRef(TypeArray, firstElement->address(), 0, 0, false),
      prototype_(std::move(firstElement)),
      count_(count),
      elementSize_(prototype_->size()) {
  // The product is formed in 64 bits and capped, so a large count cannot wrap round to a small
  // size_.
  uint64_t total = uint64_t{elementSize_} * count_;
  size_ = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

// Indexes start at 1. Element references are made on first use by cloning prototype_ and then
// kept, so later calls return the same object. With 4-byte elements, index 3 lies at address_ + 8.
// The result is also null when the clone fails, so callers check it.
ValueRef* ArrayValue::element(uint32_t index) {
  if (index < 1 || index > count_) {
    noteTypingError(TypingIndexOutOfRange);
    return nullptr;
  }
  if (elements_.empty()) elements_.resize(count_);
  std::unique_ptr<ValueRef>& slot = elements_[index - 1];
  if (!slot) {
    slot = prototype_->cloneRef(false);
    if (slot) slot->setAddress(address_ + uint64_t{elementSize_} * (index - 1));
  }
  return slot.get();
}

void ArrayValue::assign(const ValueRef& other) {
  if (other.elementCount() != count_ || other.typeCode() != TypeArray) {
    raiseTypingError(TypingNotSupported);
    return;
  }
  // The const is cast away because element() may have to create references in the source; its data
  // is only read.
  auto& source = const_cast<ValueRef&>(other);
  for (uint32_t i = 1; i <= count_; ++i) {
    ValueRef* mine = element(i);
    ValueRef* theirs = source.element(i);
    if (mine != nullptr && theirs != nullptr) mine->assign(*theirs);
  }
}

// The first unequal pair of elements decides the order, as in comparing words letter by letter.
int ArrayValue::compare(const ValueRef& other) const {
  if (other.elementCount() != count_ || other.typeCode() != TypeArray) {
    raiseTypingError(TypingNotSupported);
    return 0;
  }
  auto* self = const_cast<ArrayValue*>(this);
  auto& source = const_cast<ValueRef&>(other);
  for (uint32_t i = 1; i <= count_; ++i) {
    ValueRef* mine = self->element(i);
    ValueRef* theirs = source.element(i);
    if (mine == nullptr || theirs == nullptr) return 0;
    int order = mine->compare(*theirs);
    if (order != 0) return order;
  }
  return 0;
}

void ArrayValue::save(ValueWriter& out) const {
  out.putByte(TypeArray);
  out.putU32(count_);
  auto* self = const_cast<ArrayValue*>(this);
  for (uint32_t i = 1; i <= count_; ++i) {
    if (ValueRef* e = self->element(i)) e->save(out);
  }
}

int ArrayValue::load(ValueReader& in) {
  size_t start = in.position();
  uint8_t type = 0;
  uint32_t count = 0;
  if (!in.getByte(&type) || type != TypeArray || !in.getU32(&count) || count != count_) {
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  // Read into a copy first so that a bad element leaves the array unchanged.
  std::string saved(reinterpret_cast<const char*>(address_), size_);
  // Elements load straight into the array's memory. On the first failure the saved bytes are put
  // back, undoing the elements already read, and the reader returns to the type byte.
  for (uint32_t i = 1; i <= count_; ++i) {
    ValueRef* e = element(i);
    if (e == nullptr || e->load(in) != 0) {
      std::memcpy(address_, saved.data(), size_);
      in.setPosition(start);
      noteTypingError(TypingStreamMismatch);
      return TypingStreamMismatch;
    }
  }
  return 0;
}

void ArrayValue::clear(int how) {
  for (uint32_t i = 1; i <= count_; ++i) {
    if (ValueRef* e = element(i)) e->clear(how);
  }
}

std::unique_ptr<ValueRef> ArrayValue::cloneRef(bool privateCopy) const {
  std::unique_ptr<ValueRef> prototype = prototype_->cloneRef(false);
  if (!prototype) return nullptr;
  // The constructor takes the array's address from its first element, so the prototype must point
  // at the start of the array.
  prototype->setAddress(address_);
  auto copy = std::make_unique<ArrayValue>(std::move(prototype), count_);
  if (privateCopy) {
    copy->makePrivateCopy();
    copy->prototype_->setAddress(copy->address_);
  }
  return copy;
}

bool ArrayValue::isCleared() const {
  auto* self = const_cast<ArrayValue*>(this);
  for (uint32_t i = 1; i <= count_; ++i) {
    ValueRef* e = self->element(i);
    if (e != nullptr && !e->isCleared()) return false;
  }
  return true;
}

void ArrayValue::oemToAnsi() {
  for (uint32_t i = 1; i <= count_; ++i) {
    if (ValueRef* e = element(i)) e->oemToAnsi();
  }
}

void ArrayValue::ansiToOem() {
  for (uint32_t i = 1; i <= count_; ++i) {
    if (ValueRef* e = element(i)) e->ansiToOem();
  }
}

// XOR makes the result independent of element order, and two equal elements cancel out.
uint32_t ArrayValue::hash() const {
  auto* self = const_cast<ArrayValue*>(this);
  uint32_t h = 0;
  for (uint32_t i = 1; i <= count_; ++i) {
    if (ValueRef* e = self->element(i)) h ^= e->hash();
  }
  return h;
}

// References already handed out by element() are moved too; those not yet created take the new
// address_ when they are made. Here i counts from 0.
void ArrayValue::setAddress(uint8_t* address) {
  ValueRef::setAddress(address);
  prototype_->setAddress(address);
  for (uint32_t i = 0; i < elements_.size(); ++i) {
    if (elements_[i]) elements_[i]->setAddress(address + uint64_t{elementSize_} * i);
  }
}

bool ArrayValue::matchesField(const FieldLayout& field) const {
  if (field.dimensions.empty() || field.totalSize() != size_) return false;
  // Nested arrays are unwrapped to the innermost element, which is then matched against the field
  // without its dimensions. Only the total size is compared, not the individual extents.
  const ValueRef* inner = prototype_.get();
  while (inner->typeCode() == TypeArray) inner = static_cast<const ArrayValue*>(inner)->prototype_.get();
  FieldLayout scalar = field;
  scalar.dimensions.clear();
  return inner->matchesField(scalar);
}

}  // namespace qv
