#include "toolkit/picture_binding.h"

#include "runtime/values/picture_format.h"
#include "runtime/values/value_ref.h"

namespace qv::tk {
namespace {

// Empty text counts as blank too.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string_view withoutTrailingBlanks(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// "-12", "3.5", "1.5e+003": what the numeric pictures read back.
bool isNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  // Digits are counted on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  // Anything left over after the number makes it invalid.
  return i == s.size();
}

// Letters have no place in a number unless the picture shows currency text, or an
// exponent for a scientific picture.
bool hasStrayLetter(std::string_view text, const PictureDescriptor& p) {
  // Currency text may contain letters, so such pictures skip the check altogether.
  if (p.leadCurrency || p.trailCurrency) return false;
  for (char c : text) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter && !(p.type == PictureType::Scientific && (c == 'e' || c == 'E'))) return true;
  }
  return false;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

PictureBinding::PictureBinding(ValueRef* value, std::string_view picture)
    : value_(value), picture_(compilePicture(picture)) {}

std::string PictureBinding::format() {
  if (!picture_.valid()) return value_->toText();
  return formatValue(*value_, picture_);
}

bool PictureBinding::deformat(std::string_view text) {
  if (!picture_.valid()) {
    value_->fromText(text);
    return true;
  }
  if (picture_.type == PictureType::String) {
    // A string picture shows the text as it stands. Text longer than the variable holds
    // is cut there and the accept refused: the entry is shown again with what the record
    // would hold, so a save never stores a silently shortened text.
    value_->fromText(text);
    return withoutTrailingBlanks(value_->toText()) == withoutTrailingBlanks(text);
  }
  std::string bare = deformatText(text, picture_);
  switch (picture_.type) {
    case PictureType::Numeric:
    case PictureType::Scientific: {
      if (blank(text)) bare = "0";
      if (hasStrayLetter(text, picture_)) return false;
      if (!isNumber(bare)) return false;
      std::string before = value_->toText();
      value_->fromText(bare);
      std::string shown = formatValue(*value_, picture_);
      if (shown.find('#') != std::string::npos && picture_.fillChar != '#') {
        value_->fromText(before);  // too large for the picture
        return false;
      }
      return true;
    }
    case PictureType::Date:
    case PictureType::Time:
      if (blank(text)) bare = "0";
      if (!allDigits(bare)) return false;
      value_->fromText(bare);
      return true;
    default:
      value_->fromText(bare);
      return true;
  }
}

}  // namespace qv::tk
