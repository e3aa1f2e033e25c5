#pragma once
// ValueRef: a typed reference to one value in memory, the generic handle through which
// records, queues, views, the evaluator and the framework assign, compare, convert,
// clear and hash values.
//
// A ValueRef points into a buffer it does not own (a record, queue entry or variable)
// unless it was made with its own copy, which it frees on release or destruction.
// The virtual operations are declared in their fixed slot order; each type family
// overrides what it needs and the rest fall back to the generic behaviour or to a
// typing error (typing_error.h), which returns a neutral result.
//
// Make ValueRefs with the functions of value_factory.h.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/values/decimal_accumulator.h"
#include "runtime/values/field_layout.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_stream.h"

namespace qv {

class FieldBinder;

// clear() arguments.
inline constexpr int kClearBlank = 0;
inline constexpr int kClearHighest = 1;
inline constexpr int kClearLowest = -1;

class ValueRef {
 public:
  ValueRef(uint8_t type, uint8_t* address, uint32_t size, uint8_t places, bool ownsStorage);
  virtual ~ValueRef();
  ValueRef(const ValueRef&) = delete;
  ValueRef& operator=(const ValueRef&) = delete;

  // 1. Store an integer.
  virtual void setLong(int32_t value);
  // 2. Store a real.
  virtual void setReal(double value);
  // 3. Store the value of another ValueRef, converting through the pair's classes.
  virtual void assign(const ValueRef& other);
  // 4. -1, 0, +1 as the sign of (this - other).
  virtual int compare(const ValueRef& other) const;
  // 5. Compare with an integer.
  virtual int compareLong(int32_t value) const;
  // 6. The storage type code.
  virtual uint8_t typeCode() const;
  // 7. Type code and bytes in the standard value form.
  virtual void save(ValueWriter& out) const;
  // 8. Reads the standard value form back. Returns 0, or TypingStreamMismatch (11)
  //    when the stored type differs (or the stream is cut short); the value is then
  //    unchanged and the reader stays where it was.
  virtual int load(ValueReader& in);
  // 9. Reads the older stream form; asText takes the value as text when present.
  //    Returns 0 or TypingStreamMismatch.
  virtual int loadLegacy(ValueReader& in, bool asText);
  // 10. Take the value from text.
  virtual void fromText(std::string_view text);
  // 11. The value as text.
  virtual std::string toText() const;
  // 12. Take the value from the decimal accumulator.
  virtual void fromDecimal(const DecimalAccumulator& value);
  // 13. Give the value to the decimal accumulator.
  virtual void toDecimal(DecimalAccumulator& out) const;
  // 14. The value as a double.
  virtual double asReal() const;
  // 15. The value as a 32-bit integer.
  virtual int32_t asLong() const;
  // 16. Frees owned storage (nothing when the data belongs to someone else).
  virtual void release();
  // 17. Zero/blank (kClearBlank), highest (> 0) or lowest (< 0) value.
  virtual void clear(int how);
  // 18. The data address.
  virtual uint8_t* address() const;
  // 19. A new ValueRef of the same type over the same data, or over a private copy.
  //     nullptr (typing error 5) when the type cannot be cloned.
  virtual std::unique_ptr<ValueRef> cloneRef(bool privateCopy) const;
  // 20. Character i (from 1) as a STRING reference; same as slice(i, i).
  virtual std::unique_ptr<ValueRef> character(uint32_t index) const;
  // 21. A STRING reference to characters first..last (1 <= first <= last <= size);
  //     nullptr (typing error 8) otherwise.
  virtual std::unique_ptr<ValueRef> slice(uint32_t first, uint32_t last) const;
  // 22. Element i (from 1) of an ARRAY or field i of a GROUP, owned by this ValueRef;
  //     nullptr (typing error 6) when out of range or not an ARRAY/GROUP.
  virtual ValueRef* element(uint32_t index);
  // 23. Number of elements (0 for scalars).
  virtual uint32_t elementCount() const;
  // 24. Storage size in bytes.
  virtual uint32_t size() const;
  // 25. The class number (ValueClass).
  virtual uint8_t valueClass() const;
  // 26. Compare ignoring case (text against text; other pairs as compare).
  virtual int compareNoCase(const ValueRef& other) const;
  // 27. True when the value (every field, every element) is zero or blank.
  virtual bool isCleared() const;
  // 28. True when a number is zero or a text is blank.
  virtual bool isZero() const;
  // 29. Translate the text in place from the OEM to the ANSI character set.
  virtual void oemToAnsi();
  // 30. The reverse translation.
  virtual void ansiToOem();
  // 31. GROUP: binds every field by its label and external name. Returns 0, or
  //     TypingBindNotSupported (7) for anything else.
  virtual int bindFields(FieldBinder& binder);
  // 32. this += other.
  virtual void addFrom(const ValueRef& other);
  // 33. this /= other.
  virtual void divideBy(const ValueRef& other);
  // 34. A 32-bit hash of the value.
  virtual uint32_t hash() const;
  // 35. Moves the reference to another address.
  virtual void setAddress(uint8_t* address);
  // 36. Same type, size (and places for decimals) as the field.
  virtual bool matchesField(const FieldLayout& field) const;
  // 37. Fast comparison for two values of the same storage type (else compare).
  virtual int compareSameType(const ValueRef& other) const;
  // 38. Copies the stored bytes into buffer (at most capacity) and returns the count
  //     the value has (CSTRING with its terminator, PSTRING with its length byte).
  virtual uint32_t copyOut(uint8_t* buffer, uint32_t capacity) const;

  bool ownsStorage() const { return owns_; }
  uint8_t places() const { return places_; }

 protected:
  // Takes a private copy of the current bytes (for cloneRef(true)).
  void makePrivateCopy();
  // The stream form of a fixed-width number: its type code, then its bytes as stored.
  // loadFixedBytes refuses another type or a short stream with TypingStreamMismatch and
  // leaves the reader where it was.
  void saveFixedBytes(ValueWriter& out) const;
  int loadFixedBytes(ValueReader& in);
  uint8_t type_;
  uint8_t* address_;
  uint32_t size_;
  uint8_t places_;
  bool owns_;
};

// Comparison of two values by their classes (the shared rule every family uses).
int compareValues(const ValueRef& a, const ValueRef& b);

// The hash of a byte sequence (starting value 5AA5A55A hexadecimal).
uint32_t hashBytes(const uint8_t* bytes, size_t n);

}  // namespace qv
