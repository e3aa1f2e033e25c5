#include "runtime/values/value_ref.h"

#include <cstring>

#include "runtime/values/number_conversions.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/value_families.h"
#include "runtime/values/typing_error.h"

namespace qv {

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareAsText(const ValueRef& a, const ValueRef& b) {
  std::string textA = a.toText();
  std::string textB = b.toText();
  // sign cuts the result down to -1, 0 or 1, the same values compareLongs gives.
  return sign(compareText(textA, textB));
}

int compareAsReal(const ValueRef& a, const ValueRef& b) { return compareReals(a.asReal(), b.asReal()); }

int compareAsDecimal(const ValueRef& a, const ValueRef& b) {
  DecimalAccumulator x;
  DecimalAccumulator y;
  a.toDecimal(x);
  b.toDecimal(y);
  return x.compare(y);
}

// Compares instead of subtracting, because a difference such as -2147483648 - 1 overflows.
int compareLongs(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Takes the pairs that compareValues has no rule for, such as a PICTURE on the left. Text is tried
// first, then two LONGs, then REAL if either side has it; decimal is the fallback.
int compareGeneric(const ValueRef& a, const ValueRef& b, uint8_t classA, uint8_t classB) {
  if ((isStringLike(a.typeCode()) && classB == ClassString) ||
      (isStringLike(b.typeCode()) && classA == ClassString)) {
    return compareAsText(a, b);
  }
  if (classA == ClassLong && classB == ClassLong) return compareLongs(a.asLong(), b.asLong());
  if (classA == ClassReal || classB == ClassReal) return compareAsReal(a, b);
  return compareAsDecimal(a, b);
}

}  // namespace

// The left side's class is looked at first, and the rules are not symmetric: text against a LONG
// is compared as REAL, but a LONG against text as LONG. Swapping the arguments can therefore
// change more than the sign of the result.
int compareValues(const ValueRef& a, const ValueRef& b) {
  uint8_t classA = a.valueClass();
  uint8_t classB = b.valueClass();
  switch (classA) {
    case ClassReal:
      return compareAsReal(a, b);
    case ClassLong:
      switch (classB) {
        case ClassLong:
          return compareLongs(a.asLong(), b.asLong());
        case ClassReal:
          return compareAsReal(a, b);
        case ClassDecimal:
        case ClassPicture:
          return compareAsDecimal(a, b);
        case ClassString:
          return compareLongs(a.asLong(), b.asLong());  // the text through text -> LONG
        default:
          break;
      }
      break;
    case ClassDecimal:
      switch (classB) {
        case ClassLong:
        case ClassDecimal:
        case ClassPicture:
          return compareAsDecimal(a, b);
        case ClassReal:
          return compareAsReal(a, b);
        case ClassString:
          return compareAsText(a, b);
        default:
          break;
      }
      break;
    case ClassString:
      if (classB == ClassString || classB == ClassPicture) return compareAsText(a, b);
      // Any number on the right of a text, even a LONG or a decimal, is compared in double
      // precision.
      return compareAsReal(a, b);
    default:
      break;
  }
  return compareGeneric(a, b, classA, classB);
}

uint32_t hashBytes(const uint8_t* bytes, size_t n) {
  // This start value is also the hash of zero bytes.
  uint32_t h = 0x5AA5A55Au;
  for (size_t i = 0; i < n; ++i) {
    uint32_t previous = h;
    uint32_t remaining = static_cast<uint32_t>(n - i - 1);
    // The byte is added to the low 8 bits only and the carry is dropped: a first byte 0x61 turns
    // 0x5A into 0xBB and leaves the upper bits alone.
    h = (h & 0xFFFFFF00u) | ((bytes[i] + h) & 0xFFu);
    h = (h << 3) | (h >> 29);
    // Adding the number of bytes still to come makes the result depend on length and position; bit
    // 29 of the hash from before this byte is added too.
    h += remaining + ((previous >> 29) & 1u);
  }
  return h;
}

ValueRef::ValueRef(uint8_t type, uint8_t* address, uint32_t size, uint8_t places, bool ownsStorage)
    : type_(type), address_(address), size_(size), places_(places), owns_(false) {
  if (ownsStorage) {
    uint8_t* initial = address;
    // At least one byte is allocated, so an owned address is non-null even for size 0. The
    // parentheses zero the block, which is what a value without initial bytes starts from.
    address_ = new uint8_t[size_ == 0 ? 1 : size_]();
    if (initial != nullptr && size_ != 0) std::memcpy(address_, initial, size_);
    owns_ = true;
  }
}

ValueRef::~ValueRef() {
  if (owns_) delete[] address_;
}

void ValueRef::makePrivateCopy() {
  uint8_t* copy = new uint8_t[size_ == 0 ? 1 : size_]();
  // Copies before freeing, because address_ may be the very block this value owns.
  if (address_ != nullptr && size_ != 0) std::memcpy(copy, address_, size_);
  if (owns_) delete[] address_;
  address_ = copy;
  owns_ = true;
}

void ValueRef::saveFixedBytes(ValueWriter& out) const {
  // Only the type and the raw bytes go out, 5 bytes for a LONG. The size is not written, so the
  // loading value must already have the same size.
  out.putByte(type_);
  out.putBytes(address_, size_);
}

int ValueRef::loadFixedBytes(ValueReader& in) {
  size_t start = in.position();
  uint8_t type = 0;
  // Everything is checked before the copy, so on failure the value is unchanged and the reader
  // stands where it began, ready for another attempt.
  if (!in.getByte(&type) || type != type_ || in.remaining() < size_) {
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  in.getBytes(address_, size_);
  return 0;
}

void ValueRef::setLong(int32_t) { raiseTypingError(TypingNotSupported); }
void ValueRef::setReal(double) { raiseTypingError(TypingNotSupported); }

void ValueRef::assign(const ValueRef& other) {
  uint8_t otherClass = other.valueClass();
  if (otherClass == ClassPicture) otherClass = valueClass();  // the picture deformats
  switch (otherClass) {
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
      // A text's characters are read where they stand: copying a row's fields to and
      // from a list's queue would otherwise make a string of each.
      if (const auto* text = dynamic_cast<const TextValue*>(&other)) {
        fromText(text->content());
        return;
      }
      fromText(other.toText());
      return;
  }
}

int ValueRef::compare(const ValueRef& other) const { return compareValues(*this, other); }

int ValueRef::compareLong(int32_t value) const {
  // LongView needs an address to point at, so the argument gets a local copy that outlives the
  // view. The view overrides the conversions compareValues may call.
  int32_t stored = value;
  // A LONG over the caller's integer, compared by the classes' rule.
  class LongView final : public ValueRef {
   public:
    explicit LongView(int32_t* v) : ValueRef(TypeLong, reinterpret_cast<uint8_t*>(v), 4, 0, false) {}
    int32_t asLong() const override {
      int32_t v;
      std::memcpy(&v, address_, 4);
      return v;
    }
    double asReal() const override { return asLong(); }
    void toDecimal(DecimalAccumulator& out) const override { out.setLong(asLong()); }
    std::string toText() const override { return longToText(asLong()); }
    uint8_t valueClass() const override { return ClassLong; }
  };
  LongView view(&stored);
  return compareValues(*this, view);
}

uint8_t ValueRef::typeCode() const { return type_; }

void ValueRef::save(ValueWriter&) const { raiseTypingError(TypingNotSupported); }

int ValueRef::load(ValueReader&) {
  raiseTypingError(TypingNotSupported);
  return TypingNotSupported;
}

// The flags word holds the type in its low 5 bits, 0x80 for a pure text value and 0x800 for text
// after the number. Types 0 to 6 carry a 32-bit integer, 7 to 9 an 8-byte real. Flags 0x0807 thus
// mean a real followed by text.
int ValueRef::loadLegacy(ValueReader& in, bool asText) {
  size_t start = in.position();
  uint16_t flags = 0;
  if (!in.getU16(&flags)) {
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  bool isText = (flags & 0x80) != 0;
  unsigned type = flags & 0x1F;
  bool hasNumber = false;
  int32_t integer = 0;
  double real = 0.0;
  if (!isText && type <= 6) {
    uint32_t raw = 0;
    if (!in.getU32(&raw)) {
      in.setPosition(start);
      noteTypingError(TypingStreamMismatch);
      return TypingStreamMismatch;
    }
    integer = static_cast<int32_t>(raw);
    hasNumber = true;
  } else if (!isText && type <= 9) {
    uint8_t raw[8];
    if (!in.getBytes(raw, 8)) {
      in.setPosition(start);
      noteTypingError(TypingStreamMismatch);
      return TypingStreamMismatch;
    }
    std::memcpy(&real, raw, 8);
    hasNumber = true;
  }
  // asText makes the text part expected even when the flags do not announce it.
  bool textFollows = isText || (flags & 0x800) != 0 || asText;
  std::string text;
  bool hasText = false;
  if (textFollows) {
    if (!in.getCounted16(&text)) {
      in.setPosition(start);
      noteTypingError(TypingStreamMismatch);
      return TypingStreamMismatch;
    }
    hasText = true;
  }
  // Text wins for a text value, on asText, or when there is no number. Otherwise it was read only
  // to move the reader past it, and the number is stored.
  if (hasText && (isText || asText || !hasNumber)) {
    fromText(text);
  } else if (hasNumber && type <= 6) {
    setLong(integer);
  } else if (hasNumber) {
    setReal(real);
  } else {
    // Reached for types 10 to 31 without text: nothing was stored, so the reader goes back to the
    // start.
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  return 0;
}

void ValueRef::fromText(std::string_view) { raiseTypingError(TypingNotSupported); }

std::string ValueRef::toText() const {
  raiseTypingError(TypingNotSupported);
  return std::string();
}

void ValueRef::fromDecimal(const DecimalAccumulator&) { raiseTypingError(TypingNotSupported); }

void ValueRef::toDecimal(DecimalAccumulator& out) const {
  raiseTypingError(TypingNotSupported);
  out.setZero();
}

double ValueRef::asReal() const {
  raiseTypingError(TypingNotSupported);
  return 0.0;
}

int32_t ValueRef::asLong() const {
  raiseTypingError(TypingNotSupported);
  return 0;
}

void ValueRef::release() {
  // Borrowed storage is left attached. After an owned block is freed size_ keeps its value, so the
  // value needs a new address before its bytes are read again.
  if (owns_) {
    delete[] address_;
    address_ = nullptr;
    owns_ = false;
  }
}

void ValueRef::clear(int) { raiseTypingError(TypingNotSupported); }

uint8_t* ValueRef::address() const { return address_; }

std::unique_ptr<ValueRef> ValueRef::cloneRef(bool) const {
  raiseTypingError(TypingCloneNotSupported);
  return nullptr;
}

// Goes through the virtual slice, so a family that overrides slice gets single characters too:
// character 3 is slice(3, 3).
std::unique_ptr<ValueRef> ValueRef::character(uint32_t index) const { return slice(index, index); }

std::unique_ptr<ValueRef> ValueRef::slice(uint32_t, uint32_t) const {
  noteTypingError(TypingSliceOutOfRange);
  return nullptr;
}

ValueRef* ValueRef::element(uint32_t) {
  noteTypingError(TypingIndexOutOfRange);
  return nullptr;
}

uint32_t ValueRef::elementCount() const { return 0; }
uint32_t ValueRef::size() const { return size_; }
uint8_t ValueRef::valueClass() const { return typeValueClass(type_); }

int ValueRef::compareNoCase(const ValueRef& other) const { return compare(other); }

bool ValueRef::isCleared() const { return isZero(); }

bool ValueRef::isZero() const {
  // A value of size 0 counts as zero, since no byte speaks against it.
  for (uint32_t i = 0; i < size_; ++i) {
    if (address_[i] != 0) return false;
  }
  return true;
}

void ValueRef::oemToAnsi() {}
void ValueRef::ansiToOem() {}

int ValueRef::bindFields(FieldBinder&) {
  raiseTypingError(TypingBindNotSupported);
  return TypingBindNotSupported;
}

void ValueRef::addFrom(const ValueRef& other) {
  uint8_t mine = valueClass();
  uint8_t theirs = other.valueClass();
  if (mine == ClassLong && theirs == ClassLong) {
    // Adds as unsigned so that overflow wraps instead of being undefined: 2147483647 plus 1 gives
    // -2147483648.
    setLong(static_cast<int32_t>(static_cast<uint32_t>(asLong()) + static_cast<uint32_t>(other.asLong())));
  } else if (mine == ClassReal || theirs == ClassReal) {
    setReal(asReal() + other.asReal());
  } else {
    // Takes the remaining pairs, including text with a LONG; fromDecimal then fits the sum to this
    // value's own type.
    DecimalAccumulator a;
    DecimalAccumulator b;
    toDecimal(a);
    other.toDecimal(b);
    a.add(b);
    fromDecimal(a);
  }
}

void ValueRef::divideBy(const ValueRef& other) {
  // There is no integer path: LONG 7 divided by LONG 2 goes through the accumulator, and
  // fromDecimal decides how the quotient fits a LONG.
  if (valueClass() == ClassReal || other.valueClass() == ClassReal) {
    setReal(asReal() / other.asReal());
    return;
  }
  DecimalAccumulator a;
  DecimalAccumulator b;
  toDecimal(a);
  other.toDecimal(b);
  a.divide(b);
  fromDecimal(a);
}

uint32_t ValueRef::hash() const { return hashBytes(address_, size_); }

void ValueRef::setAddress(uint8_t* address) {
  // The new address is only borrowed, and size_ stays, so it must have room for size_ bytes.
  if (owns_) {
    delete[] address_;
    owns_ = false;
  }
  address_ = address;
}

bool ValueRef::matchesField(const FieldLayout& field) const {
  if (field.type != type_) return false;
  // A field size of 0 means the type's own size, as in makeValueRef.
  uint32_t fieldSize = field.size != 0 ? field.size : typeSize(field.type);
  if (fieldSize != size_) return false;
  // The same decimal digits mean another number with other places, so equal type and size are not
  // enough here.
  if ((type_ == TypeDecimal || type_ == TypePDecimal) && field.places != places_) return false;
  return true;
}

int ValueRef::compareSameType(const ValueRef& other) const { return compare(other); }

uint32_t ValueRef::copyOut(uint8_t* buffer, uint32_t capacity) const {
  uint32_t n = size_ < capacity ? size_ : capacity;
  if (n != 0 && address_ != nullptr) std::memcpy(buffer, address_, n);
  // Returns the full size even when less was copied: size 10 with capacity 4 copies 4 bytes and
  // returns 10, which shows the caller that the buffer was too small.
  return size_;
}

}  // namespace qv
