// Text kept inside the ValueRef: expression-stack text (STACKSTR) and the interop
// reference kinds, which go through text for every operation.

#include <cstring>

#include "platform/codepage.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

namespace {
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

std::string_view clipSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}
}  // namespace

// The value lives in text_; of the methods below, only clear writes to the area.
OwnTextValue::OwnTextValue(uint8_t type, uint8_t* area, uint32_t areaSize, std::string text)
    : ValueRef(type, area, areaSize, 0, false), text_(std::move(text)) {}

void OwnTextValue::setLong(int32_t value) { text_ = longToText(value); }
void OwnTextValue::setReal(double value) { text_ = realToText(value); }
void OwnTextValue::fromText(std::string_view text) { text_.assign(text); }
void OwnTextValue::fromDecimal(const DecimalAccumulator& value) { text_ = value.toText(); }
void OwnTextValue::toDecimal(DecimalAccumulator& out) const { out.setText(text_); }
double OwnTextValue::asReal() const { return textToReal(text_); }
int32_t OwnTextValue::asLong() const { return textToLong(text_); }

void OwnTextValue::clear(int how) {
  if (type_ == TypeStackStr) {
    // Stack text keeps its length and is overwritten with spaces, 0xFF bytes or zero bytes, by the
    // sign of how.
    text_.assign(text_.size(), how == 0 ? ' ' : (how > 0 ? '\xFF' : '\0'));
    return;
  }
  // The other types ignore how: the text becomes empty and the area, if there is one, is zeroed.
  text_.clear();
  if (address_ != nullptr) std::memset(address_, 0, size_);
}

std::unique_ptr<ValueRef> OwnTextValue::cloneRef(bool) const {
  // The clone has its own copy of the text but points to the same area.
  return std::make_unique<OwnTextValue>(type_, address_, size_, text_);
}

std::unique_ptr<ValueRef> OwnTextValue::slice(uint32_t first, uint32_t last) const {
  // Positions count from 1 and last is included: 2 to 4 of "ABCDE" is "BCD". An empty text has no
  // valid slice. The result is a copy, so changing it leaves this value alone.
  if (first < 1 || first > last || last > text_.size()) {
    noteTypingError(TypingSliceOutOfRange);
    return nullptr;
  }
  return std::make_unique<OwnTextValue>(TypeStackStr, nullptr, 0,
                                        text_.substr(first - 1, last - first + 1));
}

uint32_t OwnTextValue::size() const {
  return type_ == TypeStackStr ? static_cast<uint32_t>(text_.size()) : size_;
}

int OwnTextValue::compareNoCase(const ValueRef& other) const {
  if (other.valueClass() != ClassString) return compare(other);
  return sign(compareTextNoCase(text_, other.toText()));
}

// Only blank or empty text counts as zero; the text "0" does not.
bool OwnTextValue::isZero() const { return clipSpaces(text_).empty(); }

void OwnTextValue::oemToAnsi() { platform::oemToAnsi(text_.data(), text_.size()); }
void OwnTextValue::ansiToOem() { platform::ansiToOem(text_.data(), text_.size()); }

uint32_t OwnTextValue::hash() const {
  // Trailing spaces are left out so that texts differing only in padding get the same hash.
  std::string_view used = clipSpaces(text_);
  return hashBytes(reinterpret_cast<const uint8_t*>(used.data()), used.size());
}

int OwnTextValue::compareSameType(const ValueRef& other) const {
  if (other.typeCode() != type_) return compare(other);
  return sign(compareText(text_, other.toText()));
}

uint32_t OwnTextValue::copyOut(uint8_t* buffer, uint32_t capacity) const {
  uint32_t n = static_cast<uint32_t>(text_.size());
  uint32_t copied = n < capacity ? n : capacity;
  if (copied != 0) std::memcpy(buffer, text_.data(), copied);
  // The full length is returned even when less was copied, so a result above capacity tells the
  // caller of a cut. No terminator is written.
  return n;
}

void OwnTextValue::save(ValueWriter& out) const {
  out.putByte(type_);
  // Trailing spaces are not stored, so "AB  " loads back as "AB".
  out.putCounted(clipSpaces(text_));
}

int OwnTextValue::load(ValueReader& in) {
  size_t start = in.position();
  uint8_t type = 0;
  std::string text;
  // Everything is read into locals first; on a mismatch the reader goes back to its start and
  // text_ keeps its old value.
  if (!in.getByte(&type) || type != type_ || !in.getCounted(&text)) {
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  text_ = std::move(text);
  return 0;
}

}  // namespace qv
