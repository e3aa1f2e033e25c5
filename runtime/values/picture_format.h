#pragma once
// Formatting values under a compiled picture and reading typed text back.
//
// formatValue gives exactly the picture's width of characters (a string picture: its
// width). Numbers too large for a numeric picture show "#" in every digit position.
// deformatText gives the bare value as text: a number ("-1234.56", "1.5e+003"), a
// standard date or time as decimal digits, or the text with pattern literals removed.
//
// Thread rule: no shared state; the locale is read, never written.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/values/picture_descriptor.h"

namespace qv {

class ValueRef;

// A value as the pictures consume it, without tying the caller to a storage type.
struct PictureInput {
  enum class Kind : uint8_t { Long, Real, Decimal, Text };
  Kind kind = Kind::Long;
  int64_t longValue = 0;
  double realValue = 0.0;
  // Decimal: an exact decimal number as text ("-123.45"); Text: any text.
  std::string_view text;

  static PictureInput ofLong(int64_t v) { return PictureInput{Kind::Long, v, 0.0, {}}; }
  static PictureInput ofReal(double v) { return PictureInput{Kind::Real, 0, v, {}}; }
  static PictureInput ofDecimal(std::string_view v) { return PictureInput{Kind::Decimal, 0, 0.0, v}; }
  static PictureInput ofText(std::string_view v) { return PictureInput{Kind::Text, 0, 0.0, v}; }
};

// Formats value into out (replacing its content).
void formatValue(const PictureInput& value, const PictureDescriptor& picture, std::string& out);
std::string formatValue(const PictureInput& value, const PictureDescriptor& picture);

// The same for a typed value: LONG-class values format exactly, REAL-class values
// through their 14-significant-digit form, DECIMAL-class values exactly from their
// digits, everything else as its text.
void formatValue(const ValueRef& value, const PictureDescriptor& picture, std::string& out);
std::string formatValue(const ValueRef& value, const PictureDescriptor& picture);

// The bare value of text typed or shown under picture.
std::string deformatText(std::string_view text, const PictureDescriptor& picture);

}  // namespace qv
