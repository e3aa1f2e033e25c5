#include "store/field_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::store {
namespace {

constexpr const char* kTypeNames[] = {
    "END",     "BYTE",     "SHORT",    "USHORT",  "DATE",    "TIME",  "LONG",  "ULONG",
    "SREAL",   "REAL",     "DECIMAL",  "PDECIMAL", "DUM1",   "BFLOAT4", "BFLOAT8", "ANY",
    "TEMPUFO", "(17)",     "STRING",   "CSTRING", "PSTRING", "MEMO",  "GROUP", "CLASS",
    "ARRAY",   "FIELD",    "QUEUE",    "BLOB",    "STACKSTR", "PICTURE", "STDNUM",
};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Number to text in the general format with 14 significant digits, trailing "." removed.
std::string realText(double value) {
  if (std::isnan(value) || std::isinf(value)) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14G", value);
  std::string out(buffer);
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// Packed decimal digits (most significant first) with `places` fraction digits to text:
// leading and trailing zeros trimmed, "0" for zero.
std::string decimalText(const std::string& digits, unsigned places, bool negative) {
  size_t integerCount = digits.size() > places ? digits.size() - places : 0;
  std::string integer = digits.substr(0, integerCount);
  std::string fraction = digits.substr(integerCount);
  if (fraction.size() < places) fraction.insert(0, places - fraction.size(), '0');
  size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  size_t last = fraction.find_last_not_of('0');
  fraction = last == std::string::npos ? "" : fraction.substr(0, last + 1);
  if (integer == "0" && fraction.empty()) return "0";
  std::string out = negative ? "-" : "";
  out += integer;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::string decimalFieldText(const uint8_t* p, uint32_t size, unsigned places, bool packedSignLast) {
  std::string digits;
  bool negative = false;
  if (size == 0) return "0";
  if (!packedSignLast) {
    negative = (p[0] >> 4) != 0;
    digits.push_back(static_cast<char>('0' + (p[0] & 0x0F) % 10));
    for (uint32_t i = 1; i < size; ++i) {
      digits.push_back(static_cast<char>('0' + (p[i] >> 4) % 10));
      digits.push_back(static_cast<char>('0' + (p[i] & 0x0F) % 10));
    }
  } else {
    for (uint32_t i = 0; i < size; ++i) {
      digits.push_back(static_cast<char>('0' + (p[i] >> 4) % 10));
      if (i + 1 < size) digits.push_back(static_cast<char>('0' + (p[i] & 0x0F) % 10));
    }
    negative = (p[size - 1] & 0x0F) == 0x0D;
  }
  return decimalText(digits, places, negative);
}

double bfloat8Value(const uint8_t* p) {
  if (p[7] == 0) return 0.0;
  int exponent = p[7];
  bool negative = (p[6] & 0x80) != 0;
  // Mantissa 0.1xxx: implicit leading 1 then 55 stored bits.
  uint64_t mantissa = static_cast<uint64_t>(p[6] & 0x7F) << 48;
  for (int i = 5; i >= 0; --i) mantissa |= static_cast<uint64_t>(p[i]) << (8 * i);
  double value = (1.0 + static_cast<double>(mantissa) / static_cast<double>(1ull << 55)) *
                 std::ldexp(0.5, exponent - 128);
  return negative ? -value : value;
}

std::string quoted(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return "'" + std::string(text) + "'";
}

std::string elementText(const FieldDeclaration& field, const uint8_t* p) {
  char buffer[96];
  switch (field.typeCode) {
    case TypeByte:
      std::snprintf(buffer, sizeof buffer, "%02XH", p[0]);
      return buffer;
    case TypeShort:
      return std::to_string(static_cast<int16_t>(readU16(p)));
    case TypeUShort:
      return std::to_string(readU16(p));
    case TypeLong:
      return std::to_string(static_cast<int32_t>(readU32(p)));
    case TypeULong:
      return std::to_string(readU32(p));
    case TypeSReal: {
      float value;
      std::memcpy(&value, p, sizeof value);
      std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
      return buffer;
    }
    case TypeReal: {
      double value;
      std::memcpy(&value, p, sizeof value);
      return realText(value);
    }
    case TypeBFloat8:
      return realText(bfloat8Value(p));
    case TypeDecimal:
      return decimalFieldText(p, field.size, field.places, false);
    case TypePDecimal:
      return decimalFieldText(p, field.size, field.places, true);
    case TypeDate: {
      const long raw = static_cast<int32_t>(readU32(p));
      const int day = p[0], month = p[1], year = readU16(p + 2);
      if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        std::snprintf(buffer, sizeof buffer, "%02d %s %d (%ld)", day, kMonths[month - 1], year, raw);
      } else {
        std::snprintf(buffer, sizeof buffer, "Invalid date (%ld)", raw);
      }
      return buffer;
    }
    case TypeTime: {
      const long raw = static_cast<int32_t>(readU32(p));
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
      return quoted(std::string_view(reinterpret_cast<const char*>(p), field.size));
    case TypeCString: {
      size_t length = strnlen(reinterpret_cast<const char*>(p), field.size);
      return quoted(std::string_view(reinterpret_cast<const char*>(p), length));
    }
    case TypePString: {
      size_t length = field.size == 0 ? 0 : std::min<size_t>(p[0], field.size - 1);
      return quoted(std::string_view(reinterpret_cast<const char*>(p) + 1, length));
    }
    default:
      return {};
  }
}

}  // namespace

std::string typeName(uint8_t code) {
  if (code < sizeof kTypeNames / sizeof kTypeNames[0]) return kTypeNames[code];
  return "(" + std::to_string(code) + ")";
}

std::string fieldValueText(const FieldDeclaration& field, const uint8_t* record) {
  const uint8_t* p = record + field.offset;
  uint32_t count = 1;
  for (int d = 0; d < field.dimensionCount && d < kMaxDimensions; ++d) count *= field.extents[d];
  if (count <= 1) return elementText(field, p);
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += elementText(field, p + static_cast<size_t>(i) * field.size);
  }
  return out;
}

}  // namespace qv::store
