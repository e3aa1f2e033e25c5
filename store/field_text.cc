#include "store/field_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/values/bfloat.h"
#include "runtime/values/decimal_accumulator.h"
#include "runtime/values/display_format.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/type_codes.h"
#include "store/byte_order.h"
#include "runtime/values/value_factory.h"

namespace qv::store {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The flag picks the loader and nothing else; both loaders get the same size and places, and the
// accumulator produces the text.
std::string decimalFieldText(const uint8_t* p, uint32_t size, unsigned places, bool packedSignLast) {
  DecimalAccumulator accumulator;
  if (packedSignLast) {
    accumulator.loadPDecimal(p, size, places);
  } else {
    accumulator.loadDecimal(p, size, places);
  }
  return accumulator.toText();
}

// Text formatted by the field's display picture when one is at hand, else as stored.
std::string pictured(const FieldDeclaration& field, std::string_view text) {
  if (field.picture == nullptr || field.picture[0] == 0) return std::string(text);
  std::shared_ptr<const DisplayFormat> format = compileDisplayFormat(field.picture);
  if (format == nullptr || format->width() == 0) return std::string(text);
  // makeValueRef is given a mutable pointer while text is a read-only view, so the value is built
  // over a local copy, which must live until format has returned.
  std::string copy(text);
  std::unique_ptr<ValueRef> value =
      makeValueRef(reinterpret_cast<uint8_t*>(copy.data()), TypeString, static_cast<uint32_t>(copy.size()));
  if (value == nullptr) return std::string(text);
  return format->format(*value);
}

std::string quoted(const FieldDeclaration& field, std::string_view stored) {
  // Trimming follows the picture, so blanks that the picture leaves at the end go too. A field of
  // nothing but blanks gives ''.
  std::string text = pictured(field, stored);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "'" + text + "'";
}

std::string elementText(const FieldDeclaration& field, const uint8_t* p) {
  // A declaration whose size is too small for its type shows nothing rather than read past it.
  const uint32_t width = typeSize(field.typeCode);
  if (width != 0 && field.size < width) return {};
  char buffer[96];
  switch (field.typeCode) {
    case TypeByte:
      std::snprintf(buffer, sizeof buffer, "%02XH", p[0]);
      return buffer;
    case TypeShort:
      return std::to_string(static_cast<int16_t>(loadU16(p)));
    case TypeUShort:
      return std::to_string(loadU16(p));
    case TypeLong:
      return std::to_string(static_cast<int32_t>(loadU32(p)));
    case TypeULong:
      return std::to_string(loadU32(p));
    case TypeSReal: {
      float value;
      std::memcpy(&value, p, sizeof value);
      std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
      return buffer;
    }
    case TypeReal: {
      double value;
      std::memcpy(&value, p, sizeof value);
      return realToText(value);
    }
    case TypeBFloat8:
      return realToText(loadBFloat8(p));
    case TypeDecimal:
      return decimalFieldText(p, field.size, field.places, false);
    case TypePDecimal:
      return decimalFieldText(p, field.size, field.places, true);
    case TypeDate: {
      const long raw = static_cast<int32_t>(loadU32(p));
      const int day = p[0], month = p[1], year = loadU16(p + 2);
      if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        std::snprintf(buffer, sizeof buffer, "%02d %s %d (%ld)", day, kMonths[month - 1], year, raw);
      } else {
        std::snprintf(buffer, sizeof buffer, "Invalid date (%ld)", raw);
      }
      return buffer;
    }
    case TypeTime: {
      const long raw = static_cast<int32_t>(loadU32(p));
      const int hundredths = p[0], seconds = p[1], minutes = p[2], hours = p[3];
      if (hours <= 23 && minutes <= 59 && seconds <= 59) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d (%ld)", hours, minutes, seconds,
                      hundredths, raw);
      } else {
        std::snprintf(buffer, sizeof buffer, "Invalid time (%ld)", raw);
      }
      return buffer;
    }
    case TypeString:
      return quoted(field, std::string_view(reinterpret_cast<const char*>(p), field.size));
    case TypeCString: {
      size_t length = strnlen(reinterpret_cast<const char*>(p), field.size);
      return quoted(field, std::string_view(reinterpret_cast<const char*>(p), length));
    }
    case TypePString: {
      size_t length = field.size == 0 ? 0 : std::min<size_t>(p[0], field.size - 1);
      return quoted(field, std::string_view(reinterpret_cast<const char*>(p) + 1, length));
    }
    default:
      return {};
  }
}

}  // namespace

std::string typeName(uint8_t code) {
  // The qualification is needed, since a plain typeName here would call this function again.
  const char* name = qv::typeName(code);
  if (name != nullptr) return name;
  char text[16];
  std::snprintf(text, sizeof text, "(%u)", static_cast<unsigned>(code));
  return text;
}

std::string fieldValueText(const FieldDeclaration& field, const uint8_t* record) {
  const uint8_t* p = record + field.offset;
  uint32_t count = 1;
  // Extents multiply, so 3 by 4 gives 12 elements. The second condition keeps d inside the extents
  // that a declaration can hold.
  for (int d = 0; d < field.dimensionCount && d < kMaxDimensions; ++d) count *= field.extents[d];
  if (count <= 1) return elementText(field, p);
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    // field.size is the size of one element and so also the step between elements. The index is
    // widened before the multiplication.
    out += elementText(field, p + static_cast<size_t>(i) * field.size);
  }
  return out;
}

}  // namespace qv::store
