/*
 * Gives each group of type codes a class that reads and writes its own byte form and converts to
 * and from LONG, REAL, decimal and text. The class reported by valueClass links them: assignment,
 * addition, division and comparison in ValueRef look at it to choose the conversion both sides go
 * through. Groups, arrays and holders work through other ValueRefs, some owned and some only
 * pointed to. A new family therefore needs a valueClass that agrees with the conversions it
 * overrides.
 */
#pragma once
// The ValueRef type families. Internal to the value layer: other layers make values
// through value_factory.h and use them through ValueRef.

#include <memory>
#include <string>
#include <vector>

#include "runtime/values/display_format.h"
#include "runtime/values/value_ref.h"

namespace qv {

// BYTE, SHORT, USHORT, DATE, TIME, LONG.
class IntegerValue final : public ValueRef {
 public:
  using ValueRef::ValueRef;
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  // ClassLong makes addFrom work on 32-bit integers when both sides have it, whatever their stored
  // width: BYTE 200 plus BYTE 100 reaches setLong as 300.
  uint8_t valueClass() const override { return ClassLong; }
  // Asking through asLong keeps the test independent of how many bytes the type stores.
  bool isZero() const override { return asLong() == 0; }
  int compareSameType(const ValueRef& other) const override;
};

// ULONG: unsigned, arithmetic through the decimal accumulator.
class ULongValue final : public ValueRef {
 public:
  using ValueRef::ValueRef;
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  // Not ClassLong, because asLong cannot show the upper half of the range: 3000000000 would take
  // part in sums and comparisons as -1294967296.
  uint8_t valueClass() const override { return ClassDecimal; }
  bool isZero() const override { return raw() == 0; }
  int compareSameType(const ValueRef& other) const override;

 private:
  // raw and store are a pair that fixes the byte order, low byte first. The conversions go through
  // them, so a change to one needs the same change in the other.
  uint32_t raw() const;
  void store(uint32_t value);
};

// SREAL, REAL, BFLOAT4, BFLOAT8: arithmetic in double precision.
class RealValue final : public ValueRef {
 public:
  using ValueRef::ValueRef;
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  // A REAL on either side makes addFrom, divideBy and compareValues work in double precision.
  uint8_t valueClass() const override { return ClassReal; }
  // The base test looks for zero bytes, which -0.0 fails because its sign bit is set, although it
  // equals 0.
  bool isZero() const override;
  int compareSameType(const ValueRef& other) const override;
};

// DECIMAL, PDECIMAL: arithmetic through the decimal accumulator.
class DecimalValue final : public ValueRef {
 public:
  using ValueRef::ValueRef;
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  // With this class on the left, compareValues uses the accumulator against a LONG, a PICTURE or
  // another decimal, doubles against a REAL, and plain text comparison against text.
  uint8_t valueClass() const override { return ClassDecimal; }
  bool isZero() const override;
  int compareSameType(const ValueRef& other) const override;
};

// Fixed-size text: STRING, CSTRING, PSTRING, MEMO, BLOB, the raw area (31), and the
// base of GROUP.
class TextValue : public ValueRef {
 public:
  using ValueRef::ValueRef;
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  std::unique_ptr<ValueRef> slice(uint32_t first, uint32_t last) const override;
  // GROUP inherits this class, so a whole group is assigned and compared as text.
  uint8_t valueClass() const override { return ClassString; }
  // The base version simply calls compare, which is enough for numbers but takes no notice of
  // letter case.
  int compareNoCase(const ValueRef& other) const override;
  bool isZero() const override;
  // The base versions of this and ansiToOem do nothing, so the number families, which do not
  // override them, pass through a character set change untouched.
  void oemToAnsi() override;
  void ansiToOem() override;
  uint32_t hash() const override;
  int compareSameType(const ValueRef& other) const override;
  uint32_t copyOut(uint8_t* buffer, uint32_t capacity) const override;

  // The used characters (STRING and raw area: all of them).
  std::string_view content() const;

 protected:
  void storeText(std::string_view text);
};

// GROUP: a STRING over its bytes that can also be taken apart field by field.
class GroupValue final : public TextValue {
 public:
  // entries[first] is the group; the entries inside it follow.
  GroupValue(uint8_t* structureAddress, std::shared_ptr<const std::vector<FieldLayout>> entries,
             size_t first);
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  // The returned pointer belongs to the group; callers must not delete it or keep it longer than
  // the group.
  ValueRef* element(uint32_t index) override;
  // Counts direct fields only; the fields of a group inside are counted by that group.
  uint32_t elementCount() const override { return static_cast<uint32_t>(children_.size()); }
  bool isCleared() const override;
  void oemToAnsi() override;
  void ansiToOem() override;
  int bindFields(FieldBinder& binder) override;
  uint32_t hash() const override;
  // Refs already built for entries carry addresses of their own, so moving the group concerns them
  // as well as address_.
  void setAddress(uint8_t* address) override;
  bool matchesField(const FieldLayout& field) const override;

 private:
  // The ValueRef of entry index (lazily built).
  ValueRef* entryRef(size_t index);
  // Entry offsets count from the start of the structure, not of the group. A group at offset 8
  // whose address_ is 1008 gives base 1000.
  uint8_t* structureBase() const { return address_ - ownOffset_; }

  // The entries are const and shared, so several groups can use one table, and it lives as long as
  // the last of them.
  std::shared_ptr<const std::vector<FieldLayout>> entries_;
  size_t first_;
  uint32_t ownOffset_;             // the group's offset in the structure (0 for entry 0)
  size_t last_;                    // one past the group's last entry
  // Indexes are needed because the entries of an inner group lie between its neighbours. With
  // first_ 0 and entries 1 to 4 being A, group G, its field X, and B, the direct fields are 1, 2
  // and 4.
  std::vector<size_t> children_;   // entry indexes of the direct fields
  // With first_ 2, entry 5 is found in slot 2. A slot is empty until its entry is first asked for.
  std::vector<std::unique_ptr<ValueRef>> refs_;  // by entry index - first_ - 1
};

// ARRAY: element size x element count contiguous elements.
class ArrayValue final : public ValueRef {
 public:
  // Takes ownership of firstElement, which may itself be an ARRAY; that is how several dimensions
  // nest.
  ArrayValue(std::unique_ptr<ValueRef> firstElement, uint32_t count);
  void assign(const ValueRef& other) override;
  int compare(const ValueRef& other) const override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  ValueRef* element(uint32_t index) override;
  uint32_t elementCount() const override { return count_; }
  // An ARRAY reports the class of its elements, down through nested arrays to the innermost.
  // prototype_ is used unchecked, so it must not be null; makeArrayRef returns early for a null
  // first element.
  uint8_t valueClass() const override { return prototype_->valueClass(); }
  bool isCleared() const override;
  void oemToAnsi() override;
  void ansiToOem() override;
  uint32_t hash() const override;
  void setAddress(uint8_t* address) override;
  bool matchesField(const FieldLayout& field) const override;
  int compareSameType(const ValueRef& other) const override { return compare(other); }

 private:
  std::unique_ptr<ValueRef> prototype_;
  uint32_t count_;
  // The distance between neighbouring elements. For LONGs with dimensions 3 and 4 the inner array
  // steps by 4 bytes and the outer by 16, 48 bytes in all.
  uint32_t elementSize_;
  // element gives out plain pointers, so the refs behind them need an owner here.
  std::vector<std::unique_ptr<ValueRef>> elements_;
};

// Text that lives in the ValueRef itself: STACKSTR (expression results) and the
// interop kinds 42, 43 and 45, which convert through text for every operation.
class OwnTextValue final : public ValueRef {
 public:
  OwnTextValue(uint8_t type, uint8_t* area, uint32_t areaSize, std::string text);
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override { return text_; }
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  std::unique_ptr<ValueRef> slice(uint32_t first, uint32_t last) const override;
  // makeTextValue passes an area size of 0, so the base answer, size_, would not tell the length
  // of the text.
  uint32_t size() const override;
  uint8_t valueClass() const override { return ClassString; }
  int compareNoCase(const ValueRef& other) const override;
  // With size_ 0 the base test has no bytes to look at and would call any text zero.
  bool isZero() const override;
  void oemToAnsi() override;
  void ansiToOem() override;
  // The base hash reads size_ bytes at address_; for a STACKSTR that is nothing, so every text
  // would get the same hash.
  uint32_t hash() const override;
  int compareSameType(const ValueRef& other) const override;
  // The base version copies from address_, which is null for a STACKSTR.
  uint32_t copyOut(uint8_t* buffer, uint32_t capacity) const override;

 private:
  // Owned by the value, so an expression result does not depend on storage elsewhere.
  std::string text_;
};

// PICTURE: a text area holding the formatted form of a value.
class FormattedValue final : public ValueRef {
 public:
  // format may be null: makeValueRef passes none for a bare PICTURE code, and makePictureRef may
  // pass none when it was given a size.
  FormattedValue(uint8_t* address, uint32_t size, std::shared_ptr<const DisplayFormat> format,
                 std::string picture, bool ownCopy);
  void setLong(int32_t value) override;
  void setReal(double value) override;
  void assign(const ValueRef& other) override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  std::unique_ptr<ValueRef> slice(uint32_t first, uint32_t last) const override;
  // In ValueRef::assign a source of this class takes the class of the target instead, so a LONG
  // target reads asLong and a REAL target asReal.
  uint8_t valueClass() const override { return ClassPicture; }
  int compareNoCase(const ValueRef& other) const override;
  bool isZero() const override;
  void oemToAnsi() override;
  void ansiToOem() override;
  uint32_t hash() const override;
  bool matchesField(const FieldLayout& field) const override;

  // The class of the number the picture shows (ClassLong, ClassReal, ClassDecimal or
  // ClassString).
  uint8_t numberClass() const;

 private:
  void writeFormatted(std::string_view text);
  std::string plainText() const;  // deformatted
  // Const and shared, so several values can use one compiled format. Check for null before use.
  std::shared_ptr<const DisplayFormat> format_;
  // The picture's source text, handed in next to its compiled form; the two must describe the same
  // picture.
  std::string picture_;
};

// ANY and TEMPUFO: forward to the bound value, or keep a temporary LONG, REAL or text.
class HolderValue final : public ValueRef {
 public:
  explicit HolderValue(uint8_t type);
  // Only the pointer is stored: the value must outlive the binding or be unbound first with
  // nullptr. temporary_ is left as it is.
  void bind(ValueRef* value) { bound_ = value; }
  ValueRef* bound() const { return bound_; }

  void setLong(int32_t value) override;
  void setReal(double value) override;
  void assign(const ValueRef& other) override;
  int compare(const ValueRef& other) const override;
  void save(ValueWriter& out) const override;
  int load(ValueReader& in) override;
  void fromText(std::string_view text) override;
  std::string toText() const override;
  void fromDecimal(const DecimalAccumulator& value) override;
  void toDecimal(DecimalAccumulator& out) const override;
  double asReal() const override;
  int32_t asLong() const override;
  void clear(int how) override;
  uint8_t* address() const override;
  std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const override;
  std::unique_ptr<ValueRef> slice(uint32_t first, uint32_t last) const override;
  ValueRef* element(uint32_t index) override;
  uint32_t elementCount() const override;
  uint32_t size() const override;
  // What a holder stands for can change with each binding, so its class must be asked for anew and
  // not remembered by callers.
  uint8_t valueClass() const override;
  int compareNoCase(const ValueRef& other) const override;
  bool isCleared() const override;
  bool isZero() const override;
  uint32_t hash() const override;
  int compareSameType(const ValueRef& other) const override;
  uint32_t copyOut(uint8_t* buffer, uint32_t capacity) const override;

 private:
  const ValueRef* target() const;
  ValueRef* target();
  // Not owned, so it is never deleted here; null means nothing is bound.
  ValueRef* bound_ = nullptr;
  // Owned, unlike bound_, and so freed with the holder.
  std::unique_ptr<ValueRef> temporary_;
};

}  // namespace qv
