// GROUP values: the bytes of their fields, usable as one STRING or field by field.

#include <cstring>

#include "runtime/values/field_binder.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_factory.h"
#include "runtime/values/value_families.h"

namespace qv {

namespace {

// One past the last entry inside the group at index first.
size_t groupEnd(const std::vector<FieldLayout>& entries, size_t first) {
  const FieldLayout& group = entries[first];
  // Only for entry 0 does a count of 0 mean the whole layout. For a nested group, first 2 with 3
  // entries ends at 6 and covers entries 3 to 5, and a count of 0 leaves it without fields.
  if (group.groupEntries == 0 && first == 0) return entries.size();
  size_t end = first + 1 + group.groupEntries;
  return end < entries.size() ? end : entries.size();
}

uint32_t groupSize(const std::vector<FieldLayout>& entries, size_t first) {
  return entries[first].size;
}

}  // namespace

// Entry offsets count from the start of the whole structure, so a nested group adds its own offset
// to find its bytes, while entry 0 starts at the structure address. The base class reads the
// entries parameter before it is moved; later initializers must use entries_ instead.
GroupValue::GroupValue(uint8_t* structureAddress,
                       std::shared_ptr<const std::vector<FieldLayout>> entries, size_t first)
    : TextValue(TypeGroup, structureAddress + (first == 0 ? 0 : (*entries)[first].offset),
                groupSize(*entries, first), 0, false),
      entries_(std::move(entries)),
      first_(first),
      ownOffset_(first == 0 ? 0 : (*entries_)[first].offset) {
  last_ = groupEnd(*entries_, first_);
  // One slot for each entry after the group's own, at any depth.
  refs_.resize(last_ - first_ - 1);
  // Direct fields: the entries one level below the group's own.
  uint32_t childLevel = (*entries_)[first_].level + 1;
  // Deeper entries are left out here; they are reached through the nested group that holds them.
  for (size_t i = first_ + 1; i < last_; ++i) {
    if ((*entries_)[i].level == childLevel) children_.push_back(i);
  }
}

// Builds the value for an entry on first use and keeps it in refs_, which owns it. With first_ 2,
// entry 3 uses slot 0. The result is null when the factory makes no value for the field, so
// callers must check it.
ValueRef* GroupValue::entryRef(size_t index) {
  std::unique_ptr<ValueRef>& slot = refs_[index - first_ - 1];
  if (!slot) {
    const FieldLayout& field = (*entries_)[index];
    if (field.type == TypeGroup && field.dimensions.empty()) {
      slot = std::make_unique<GroupValue>(structureBase(), entries_, index);
    } else if (field.type == TypeGroup) {
      // An array of groups: the first group, repeated at its size.
      auto group = std::make_unique<GroupValue>(structureBase(), entries_, index);
      std::unique_ptr<ValueRef> wrapped = std::move(group);
      // Wraps from the last dimension to the first: for dimensions 3 and 4 the group becomes an
      // array of 4, and that an array of 3, so the first index chooses among the 3.
      for (size_t d = field.dimensions.size(); d-- > 0;) {
        wrapped = makeArrayRef(std::move(wrapped), field.dimensions[d]);
      }
      slot = std::move(wrapped);
    } else {
      slot = makeFieldRef(structureBase(), field);
    }
  }
  return slot.get();
}

// Each field clears in the way of its own type; a group without fields is cleared as plain text.
void GroupValue::clear(int how) {
  if (children_.empty()) {
    TextValue::clear(how);
    return;
  }
  for (size_t index : children_) {
    if (ValueRef* ref = entryRef(index)) ref->clear(how);
  }
}

std::unique_ptr<ValueRef> GroupValue::cloneRef(bool privateCopy) const {
  if (!privateCopy) return std::make_unique<GroupValue>(structureBase(), entries_, first_);
  // A private copy: the group's bytes in new storage; field offsets stay relative.
  auto copy = std::make_unique<GroupValue>(structureBase(), entries_, first_);
  copy->makePrivateCopy();
  return copy;
}

// Counts from 1 and over direct fields only. A null result without a range error means that the
// field has no value.
ValueRef* GroupValue::element(uint32_t index) {
  if (index < 1 || index > children_.size()) {
    noteTypingError(TypingIndexOutOfRange);
    return nullptr;
  }
  return entryRef(children_[index - 1]);
}

bool GroupValue::isCleared() const {
  if (children_.empty()) return TextValue::isZero();
  // entryRef fills refs_ on demand, so even this const method may change the object. A field
  // without a value counts as cleared.
  auto* self = const_cast<GroupValue*>(this);
  for (size_t index : children_) {
    ValueRef* ref = self->entryRef(index);
    if (ref != nullptr && !ref->isCleared()) return false;
  }
  return true;
}

void GroupValue::oemToAnsi() {
  if (children_.empty()) {
    TextValue::oemToAnsi();
    return;
  }
  for (size_t index : children_) {
    if (ValueRef* ref = entryRef(index)) ref->oemToAnsi();
  }
}

void GroupValue::ansiToOem() {
  if (children_.empty()) {
    TextValue::ansiToOem();
    return;
  }
  for (size_t index : children_) {
    if (ValueRef* ref = entryRef(index)) ref->ansiToOem();
  }
}

// Walks entries of all depths, not only children_, so fields of nested groups are bound under
// their own names too. A field with both a label and an external name is bound twice, label first.
int GroupValue::bindFields(FieldBinder& binder) {
  for (size_t index = first_ + 1; index < last_; ++index) {
    const FieldLayout& field = (*entries_)[index];
    ValueRef* ref = entryRef(index);
    if (ref == nullptr) continue;
    if (!field.label.empty()) binder.bind(field.label, *ref);
    if (!field.externalName.empty()) binder.bind(field.externalName, *ref);
  }
  return 0;
}

uint32_t GroupValue::hash() const {
  if (children_.empty()) return TextValue::hash();
  auto* self = const_cast<GroupValue*>(this);
  uint32_t h = 0;
  for (size_t index : children_) {
    // XOR makes the result independent of field order.
    if (ValueRef* ref = self->entryRef(index)) h ^= ref->hash();
  }
  return h;
}

// Takes the address of this group's own bytes, not of the structure. The base must move first,
// since the loop places the fields from the new structureBase(). Slots not yet built need nothing:
// entryRef uses the new base when it fills them.
void GroupValue::setAddress(uint8_t* address) {
  ValueRef::setAddress(address);
  for (size_t i = 0; i < refs_.size(); ++i) {
    if (refs_[i]) refs_[i]->setAddress(structureBase() + (*entries_)[first_ + 1 + i].offset);
  }
}

bool GroupValue::matchesField(const FieldLayout& field) const {
  return field.type == TypeGroup && field.size == size_;
}

}  // namespace qv
