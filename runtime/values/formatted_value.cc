// PICTURE values: a text area holding the formatted form of a number, date, time or
// text under a display picture. Writing formats, reading as a number deformats.

#include <cstring>

#include "platform/codepage.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Only trailing spaces go; leading ones belong to the formatted text.
std::string_view clipSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// The format may be null; the value then acts as plain text of a fixed size.
FormattedValue::FormattedValue(uint8_t* address, uint32_t size,
                               std::shared_ptr<const DisplayFormat> format, std::string picture,
                               bool ownCopy)
    : ValueRef(TypePicture, address, size, 0, ownCopy),
      format_(std::move(format)),
      picture_(std::move(picture)) {}

uint8_t FormattedValue::numberClass() const {
  return format_ ? format_->numberClass() : static_cast<uint8_t>(ClassString);
}

// Keeps the area exactly filled: longer text is cut on the right, shorter text is padded with
// spaces.
void FormattedValue::writeFormatted(std::string_view text) {
  if (size_ == 0) return;
  size_t n = text.size() < size_ ? text.size() : size_;
  std::memmove(address_, text.data(), n);
  std::memset(address_ + n, ' ', size_ - n);
}

// The deformatter receives the whole area, padding included.
std::string FormattedValue::plainText() const {
  std::string_view area(reinterpret_cast<const char*>(address_), size_);
  return format_ ? format_->deformat(area) : std::string(area);
}

// All the setters end here, so the area is written in the picture's form whatever type the source
// had.
void FormattedValue::assign(const ValueRef& other) {
  if (format_) {
    writeFormatted(format_->format(other));
  } else {
    writeFormatted(other.toText());
  }
}

void FormattedValue::setLong(int32_t value) {
  // Wraps the parameter's own bytes, which live long enough because assign finishes before the
  // return.
  IntegerValue view(TypeLong, reinterpret_cast<uint8_t*>(&value), 4, 0, false);
  assign(view);
}

void FormattedValue::setReal(double value) {
  RealValue view(TypeReal, reinterpret_cast<uint8_t*>(&value), 8, 0, false);
  assign(view);
}

void FormattedValue::fromDecimal(const DecimalAccumulator& value) {
  // Passed on as text, so the digits don't go through a double.
  OwnTextValue view(TypeStackStr, nullptr, 0, value.toText());
  assign(view);
}

void FormattedValue::fromText(std::string_view text) {
  // Text for a number, date or time picture may come formatted ("1,234.50"): take its
  // value first. Text pictures take the text itself.
  bool number = format_ && numberClass() != ClassString;
  // Since assign formats again, the stored form follows the picture and not the punctuation of the
  // incoming text.
  OwnTextValue view(TypeStackStr, nullptr, 0, number ? format_->deformat(text) : std::string(text));
  assign(view);
}

// Gives the formatted form at full width, trailing spaces included; plainText is the one that
// removes the picture.
std::string FormattedValue::toText() const {
  return std::string(reinterpret_cast<const char*>(address_), size_);
}

void FormattedValue::toDecimal(DecimalAccumulator& out) const {
  std::string plain = plainText();
  // Only real pictures go through a double here. Others hand their digits straight to the
  // accumulator.
  if (numberClass() == ClassReal) {
    out.setReal(textToReal(plain));
  } else {
    out.setText(plain);
  }
}

double FormattedValue::asReal() const {
  std::string plain = plainText();
  // The mirror case of toDecimal: decimal text is parsed as decimal first and becomes a double
  // only at the end.
  if (numberClass() == ClassDecimal) {
    DecimalAccumulator a;
    a.setText(plain);
    return a.toReal();
  }
  return textToReal(plain);
}

int32_t FormattedValue::asLong() const {
  std::string plain = plainText();
  // Text of a real picture may hold a fraction or exponent, so it is read as a double and then
  // brought to a long.
  if (numberClass() == ClassReal) return roundLong(textToReal(plain));
  return textToLong(plain);
}

// Zero clears to the picture's form of 0 for numbers and to spaces for text. A positive or
// negative argument fills the raw bytes with 0xFF or 0x00, past the picture, even for numbers.
void FormattedValue::clear(int how) {
  if (how == 0 && numberClass() != ClassString) {
    setLong(0);
    return;
  }
  if (size_ != 0) std::memset(address_, how == 0 ? ' ' : (how > 0 ? 0xFF : 0x00), size_);
}

std::unique_ptr<ValueRef> FormattedValue::cloneRef(bool privateCopy) const {
  // The clone starts on the same bytes, so writes through it show here unless a private copy is
  // asked for. The format object is shared either way.
  auto copy = std::make_unique<FormattedValue>(address_, size_, format_, picture_, false);
  if (privateCopy) copy->makePrivateCopy();
  return copy;
}

std::unique_ptr<ValueRef> FormattedValue::slice(uint32_t first, uint32_t last) const {
  // Positions count from 1 and include both ends: 3 to 5 starts at address_ + 2 and is 3 bytes
  // long. An area of size 0 has no valid slice, and callers must expect null.
  if (first < 1 || first > last || last > size_) {
    noteTypingError(TypingSliceOutOfRange);
    return nullptr;
  }
  // The slice is plain text over this value's area, so it bypasses the picture.
  return std::make_unique<TextValue>(TypeString, address_ + first - 1, last - first + 1, 0, false);
}

int FormattedValue::compareNoCase(const ValueRef& other) const {
  // Case matters only between texts; a number on the other side takes the ordinary comparison.
  if (other.valueClass() != ClassString) return compare(other);
  return sign(compareTextNoCase(toText(), other.toText()));
}

bool FormattedValue::isZero() const {
  // A text picture counts as zero when it is blank; the others are judged by their deformatted
  // number.
  if (numberClass() == ClassString) {
    return clipSpaces(std::string_view(reinterpret_cast<const char*>(address_), size_)).empty();
  }
  DecimalAccumulator a;
  toDecimal(a);
  return a.isZero();
}

void FormattedValue::oemToAnsi() { platform::oemToAnsi(reinterpret_cast<char*>(address_), size_); }
void FormattedValue::ansiToOem() { platform::ansiToOem(reinterpret_cast<char*>(address_), size_); }

uint32_t FormattedValue::hash() const {
  // Padding is left out so that the same text hashes alike in areas of different sizes.
  std::string_view used = clipSpaces(std::string_view(reinterpret_cast<const char*>(address_), size_));
  return hashBytes(reinterpret_cast<const uint8_t*>(used.data()), used.size());
}

bool FormattedValue::matchesField(const FieldLayout& field) const {
  return field.picture == picture_ && field.size == size_;
}

// load reads these parts in the same order, so the two must change together.
void FormattedValue::save(ValueWriter& out) const {
  out.putByte(TypePicture);
  out.putCounted(picture_);
  out.putCounted(std::string_view(reinterpret_cast<const char*>(address_), size_));
}

int FormattedValue::load(ValueReader& in) {
  size_t start = in.position();
  uint8_t type = 0;
  std::string picture;
  std::string formatted;
  if (!in.getByte(&type) || type != TypePicture || !in.getCounted(&picture) ||
      !in.getCounted(&formatted) || picture.size() != picture_.size()) {
    // Going back to the start leaves the stream as it was found, and the area has not been touched
    // yet.
    in.setPosition(start);
    noteTypingError(TypingStreamMismatch);
    return TypingStreamMismatch;
  }
  // A saved text of another length is cut or padded to this area.
  writeFormatted(formatted);
  return 0;
}

}  // namespace qv
