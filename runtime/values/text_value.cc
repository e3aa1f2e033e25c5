// Fixed-size text values: STRING (space padded), CSTRING (zero terminated), PSTRING
// (length byte first), MEMO and BLOB buffers, and the raw area (zero filled).

#include <cstring>

#include "platform/codepage.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Cuts spaces only; tabs and zero bytes stay. The result still points into the caller's text.
std::string_view clipSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// PSTRING keeps at most 255 characters in its length byte and n - 1 in its area.
uint32_t pstringCapacity(uint32_t size) {
  // Without this check size - 1 would wrap around and give a capacity of 255 for an empty area. An
  // area of 21 holds 20 characters, one of 300 holds 255.
  if (size == 0) return 0;
  return size - 1 < 255 ? size - 1 : 255;
}

}  // namespace

// The view points into the value's own storage, so a later store changes what it shows. STRING and
// the other default types give the whole area, trailing spaces included.
std::string_view TextValue::content() const {
  if (size_ == 0) return std::string_view();
  const char* p = reinterpret_cast<const char*>(address_);
  switch (type_) {
    case TypeCString: {
      const void* end = std::memchr(p, 0, size_);
      // With no terminator in the area, the whole area is the text.
      return std::string_view(p, end ? static_cast<const char*>(end) - p : size_);
    }
    case TypePString: {
      if (size_ == 0) return std::string_view();
      uint32_t n = address_[0];
      // Keeps a length byte larger than the area from reading past it: in an area of 5, a length
      // of 200 is cut to 4.
      if (n > size_ - 1) n = size_ - 1;
      return std::string_view(p + 1, n);
    }
    default:
      return std::string_view(p, size_);
  }
}

// Text too long for the area is cut on the right, and the rest of the area is filled. The copies
// use memmove because text may be a view into this same storage, such as content() or a slice.
void TextValue::storeText(std::string_view text) {
  if (size_ == 0) return;
  char* p = reinterpret_cast<char*>(address_);
  switch (type_) {
    case TypeCString: {
      if (size_ == 0) return;
      // One byte is kept for the terminator: "abcdef" in an area of 5 becomes "abcd" and a zero.
      size_t n = text.size() < size_ - 1 ? text.size() : size_ - 1;
      std::memmove(p, text.data(), n);
      std::memset(p + n, 0, size_ - n);
      return;
    }
    case TypePString: {
      if (size_ == 0) return;
      size_t n = text.size() < pstringCapacity(size_) ? text.size() : pstringCapacity(size_);
      std::memmove(p + 1, text.data(), n);
      std::memset(p + 1 + n, 0, size_ - 1 - n);
      // Written after the move, so that a source overlapping this byte is read before it changes.
      address_[0] = static_cast<uint8_t>(n);
      return;
    }
    case TypeRawArea: {
      size_t n = text.size() < size_ ? text.size() : size_;
      std::memmove(p, text.data(), n);
      std::memset(p + n, 0, size_ - n);
      return;
    }
    default: {
      size_t n = text.size() < size_ ? text.size() : size_;
      std::memmove(p, text.data(), n);
      std::memset(p + n, ' ', size_ - n);
      return;
    }
  }
}

void TextValue::setLong(int32_t value) { storeText(longToText(value)); }
void TextValue::setReal(double value) { storeText(realToText(value)); }
void TextValue::fromText(std::string_view text) { storeText(text); }
std::string TextValue::toText() const { return std::string(content()); }
void TextValue::fromDecimal(const DecimalAccumulator& value) { storeText(value.toText()); }
void TextValue::toDecimal(DecimalAccumulator& out) const { out.setText(content()); }
double TextValue::asReal() const { return textToReal(content()); }
int32_t TextValue::asLong() const { return textToLong(content()); }

// how is 0 for blank, positive for the highest bytes and negative for zero bytes. A raw area is
// zeroed whatever how is.
void TextValue::clear(int how) {
  if (size_ == 0) return;
  switch (type_) {
    case TypeCString:
      std::memset(address_, how > 0 ? 0xFF : 0, size_);
      address_[size_ - 1] = 0;
      return;
    case TypePString:
      std::memset(address_, how > 0 ? 0xFF : 0, size_);
      // For high or low values the length is set to full capacity, so the filled bytes count as
      // content; blank gives length 0.
      address_[0] = static_cast<uint8_t>(how == 0 ? 0 : pstringCapacity(size_));
      return;
    case TypeRawArea:
      std::memset(address_, 0, size_);
      return;
    default:
      std::memset(address_, how == 0 ? ' ' : (how > 0 ? 0xFF : 0x00), size_);
      return;
  }
}

std::unique_ptr<ValueRef> TextValue::cloneRef(bool privateCopy) const {
  auto copy = std::make_unique<TextValue>(type_, address_, size_, places_, false);
  if (privateCopy) copy->makePrivateCopy();
  return copy;
}

// Positions are 1-based and inclusive, and are checked against the area, not the current length.
// In a PSTRING of size 21 the limit is 20, and slice 3 to 5 starts 3 bytes into the area, past the
// length byte, and is 3 long.
std::unique_ptr<ValueRef> TextValue::slice(uint32_t first, uint32_t last) const {
  uint32_t offset = type_ == TypePString ? 1 : 0;
  uint32_t limit = size_ - (size_ >= offset ? offset : size_);
  if (first < 1 || first > last || last > limit) {
    noteTypingError(TypingSliceOutOfRange);
    return nullptr;
  }
  return std::make_unique<TextValue>(TypeString, address_ + offset + first - 1, last - first + 1,
                                     0, false);
}

int TextValue::compareNoCase(const ValueRef& other) const {
  if (other.valueClass() != ClassString) return compare(other);
  std::string theirs = other.toText();
  return sign(compareTextNoCase(content(), theirs));
}

// Empty content counts as zero. Zero bytes count just for a raw area, since that is how clear
// leaves it.
bool TextValue::isZero() const {
  for (char c : content()) {
    if (c != ' ' && !(type_ == TypeRawArea && c == 0)) return false;
  }
  return true;
}

void TextValue::oemToAnsi() {
  std::string_view used = content();
  // Converts in place and touches the content alone, so a PSTRING's length byte and the bytes
  // after a CSTRING's terminator stay as they are.
  platform::oemToAnsi(const_cast<char*>(used.data()), used.size());
}

void TextValue::ansiToOem() {
  std::string_view used = content();
  platform::ansiToOem(const_cast<char*>(used.data()), used.size());
}

uint32_t TextValue::hash() const {
  std::string_view used = content();
  if (type_ == TypeCString) {
    // The characters and the terminator (when the area holds one).
    size_t n = used.size() < size_ ? used.size() + 1 : used.size();
    return hashBytes(address_, n);
  }
  // Trailing spaces are dropped so that the same text hashes alike in areas of different size.
  used = clipSpaces(used);
  return hashBytes(reinterpret_cast<const uint8_t*>(used.data()), used.size());
}

int TextValue::compareSameType(const ValueRef& other) const {
  if (other.typeCode() != type_) return compare(other);
  std::string_view mine = content();
  // The cast relies on the equal type codes checked above.
  std::string_view theirs = static_cast<const TextValue&>(other).content();
  return sign(compareText(mine, theirs));
}

// Returns the full length needed, even when capacity cuts the copy short. A CSTRING holding "abc"
// in an area of 10 returns 4; with capacity 2 just two bytes are copied.
uint32_t TextValue::copyOut(uint8_t* buffer, uint32_t capacity) const {
  uint32_t n = size_;
  if (type_ == TypeCString) {
    n = static_cast<uint32_t>(content().size());
    if (n < size_) ++n;
  } else if (type_ == TypePString) {
    n = size_ == 0 ? 0 : static_cast<uint32_t>(content().size()) + 1;
  }
  uint32_t copied = n < capacity ? n : capacity;
  if (copied != 0) std::memcpy(buffer, address_, copied);
  return n;
}

void TextValue::save(ValueWriter& out) const {
  out.putByte(type_);
  // Trailing spaces of a raw area are data, since load would fill their place with zeros; a STRING
  // gets its spaces back from storeText.
  std::string_view used = type_ == TypeRawArea ? content() : clipSpaces(content());
  out.putCounted(used);
}

int TextValue::load(ValueReader& in) {
  size_t start = in.position();
  uint8_t type = 0;
  std::string text;
  if (!in.getByte(&type) || type != type_ || !in.getCounted(&text)) {
    // The text was read into a local string, so on a mismatch both the value and the reader's
    // position are as before the call.
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  storeText(text);
  return 0;
}

}  // namespace qv
