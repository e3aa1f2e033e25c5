/*
 * Turns the columns of a table's current record and memos into UTF-8 text and back. tableColumns
 * works out which columns there are and where their bytes lie; columnText and setColumnText then
 * use a Column to reach them. A column with a null field is a memo, found by its index. Both
 * directions work on the buffers of the FileDeclaration, so the wanted row must be there before a
 * column is read. Columns point into the declaration, which has to outlive them.
 */
#include "tools/qvn/qvn_field_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/codepage.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/unaligned_bytes.h"
#include "runtime/values/value_factory.h"
#include "store/field_text.h"

namespace qv::qvn {
namespace {

std::string trimRight(std::string_view s, char pad) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == pad) --n;
  return std::string(s.substr(0, n));
}

template <typename T>
std::string realText(T value) {
  // Without a precision, to_chars writes the shortest text that reads back to the same T, so a
  // float 0.1 gives 0.1 and not the longer digits of its double.
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

// Empty text counts as 0, whatever the range. Otherwise the whole text must be one decimal integer
// from low to high: 12x, a space or a number beyond int64_t fails, and *out is then left as it
// was.
bool integerOf(std::string_view text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty()) {
    *out = 0;
    return true;
  }
  // from_chars takes a leading minus but no plus.
  if (text[0] == '+') text.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

// A decimal number with at most `whole` digits before and `places` after the point.
bool decimalOk(std::string_view text, uint32_t whole, uint32_t places) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  uint32_t before = 0, after = 0;
  bool point = false, digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (point) {
        ++after;
      } else if (before > 0 || c != '0') {
        // Leading zeros take no room: 007.50 counts one digit before the point and two after it,
        // where the trailing zero does count.
        ++before;
      }
    } else {
      return false;
    }
  }
  return digit && before <= whole && after <= places;
}

// Returns how many numbers the text holds, or 0 when a piece is empty, malformed or above 99999,
// or when there are more than count. With room for three, 10:30 gives 2, while "10:" and 1:2:3:4
// give 0.
uint32_t parts(std::string_view text, char separator, int32_t* values, int count) {
  uint32_t n = 0;
  size_t start = 0;
  while (start <= text.size() && int(n) < count) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    int64_t v = 0;
    if (end == start || !integerOf(text.substr(start, end - start), 0, 99999, &v)) return 0;
    values[n++] = int32_t(v);
    start = end + 1;
    if (end == text.size()) return n;
  }
  return 0;
}

}  // namespace

std::vector<Column> tableColumns(const TableDeclaration& declaration) {
  std::vector<Column> columns;
  quorvane::TableLayout layout;
  if (quorvane::layoutOfDeclaration(declaration.file, &layout) != 0) return columns;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    // layout.fields leaves out the record entry that stands first in file.fields, hence i + 1.
    const store::FieldDeclaration& f = declaration.file.fields[i + 1];
    // A group's bytes are covered by its members' own columns, and an overlay shares its bytes
    // with another field, so a column for either would give the same bytes twice.
    if (f.typeCode == store::TypeGroup || layout.fields[i].overlay != 0) continue;
    const uint32_t elements = layout.fields[i].elements == 0 ? 1 : layout.fields[i].elements;
    for (uint32_t e = 0; e < elements; ++e) {
      Column c;
      c.label = f.label;
      // Subscripts count from 1 and appear only when there is more than one element. Three
      // elements of a 4-byte field at offset 10 become [1], [2] and [3] at offsets 10, 14 and 18.
      if (elements > 1) c.label += "[" + std::to_string(e + 1) + "]";
      c.field = &f;
      c.offset = f.offset + e * f.size;
      columns.push_back(std::move(c));
    }
  }
  for (int m = 0; m < declaration.file.memoCount; ++m) {
    const store::MemoDeclaration& memo = declaration.file.memos[m];
    if (memo.flags & (store::MemoBinary | store::MemoBlob)) continue;
    Column c;
    c.label = store::textOrEmpty(memo.label);
    // The index into file.memos, not a count of the columns made: if memo 0 is binary and memo 1
    // is text, the first memo column holds 1.
    c.memo = m;
    columns.push_back(std::move(c));
  }
  return columns;
}

std::string columnText(const Column& column, const store::FileDeclaration& file) {
  const platform::CodePage& ansi = platform::ansiCodePage();
  if (column.field == nullptr) {
    const store::MemoDeclaration& memo = file.memos[column.memo];
    if (memo.buffer == nullptr) return {};
    return ansi.toUtf8(trimRight(std::string_view(memo.buffer, memo.size), ' '));
  }
  const store::FieldDeclaration& f = *column.field;
  const uint8_t* p = file.recordBuffer + column.offset;
  const auto* chars = reinterpret_cast<const char*>(p);
  switch (f.typeCode) {
    case store::TypeString:
      return ansi.toUtf8(trimRight(std::string_view(chars, f.size), ' '));
    case store::TypeCString:
      return ansi.toUtf8(std::string_view(chars, strnlen(chars, f.size)));
    case store::TypePString:
      // The first byte is the length, capped at the f.size - 1 bytes that follow it: in a 10-byte
      // field, a length byte of 200 still reads only 9 characters.
      return ansi.toUtf8(std::string_view(chars + 1, std::min<size_t>(p[0], f.size > 0 ? f.size - 1 : 0)));
    case store::TypeByte:
      return std::to_string(p[0]);
    case store::TypeShort:
      return std::to_string(loadUnaligned<int16_t>(p));
    case store::TypeUShort:
      return std::to_string(loadUnaligned<uint16_t>(p));
    case store::TypeLong:
      return std::to_string(loadUnaligned<int32_t>(p));
    case store::TypeULong:
      return std::to_string(loadUnaligned<uint32_t>(p));
    case store::TypeSReal:
      return realText(loadUnaligned<float>(p));
    case store::TypeReal:
      return realText(loadUnaligned<double>(p));
    case store::TypeDate: {
      DateParts d;
      if (standardToDate(loadDate(p), &d) != 0) return {};
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(d.year), int(d.month), int(d.day));
      return text;
    }
    case store::TypeTime: {
      TimeParts t;
      if (standardToTime(loadTime(p), &t) != 0) return {};
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", int(t.hours), int(t.minutes), int(t.seconds),
                    int(t.hundredths));
      return text;
    }
    case store::TypeDecimal:
    case store::TypePDecimal: {
      auto value = makeValueRef(const_cast<uint8_t*>(p), f.typeCode, f.size, f.places);
      return value ? value->toText() : std::string();
    }
    // Other types come out as two hex digits a byte, in storage order. setColumnText refuses them,
    // so this text can't be imported again.
    default: {
      std::string hex;
      char two[4];
      for (uint32_t i = 0; i < f.size; ++i) {
        std::snprintf(two, sizeof two, "%02X", p[i]);
        hex += two;
      }
      return hex;
    }
  }
}

// Returns false with error set when the text doesn't suit the column. The checks come before the
// first write, so a refused text leaves the column's old bytes in the buffer. Empty text is
// accepted for numbers, dates and times and stores 0.
bool setColumnText(const Column& column, store::FileDeclaration& file, std::string_view text, std::string* error) {
  const platform::CodePage& ansi = platform::ansiCodePage();
  auto convert = [&](std::string* bytes) {
    if (!ansi.fromUtf8(text, bytes)) {
      *error = "the text has characters the code page " + std::to_string(ansi.number()) + " lacks";
      return false;
    }
    return true;
  };
  auto tooLong = [&](size_t limit) {
    *error = "the text is longer than " + std::to_string(limit) + " characters";
    return false;
  };
  if (column.field == nullptr) {
    store::MemoDeclaration& memo = file.memos[column.memo];
    std::string bytes;
    if (!convert(&bytes)) return false;
    // The limit applies to the converted bytes, not to the UTF-8 ones: a letter of two bytes in
    // text may take one here.
    if (bytes.size() > memo.size) return tooLong(memo.size);
    if (memo.buffer == nullptr) return true;
    // The whole buffer is blanked first, so a shorter text leaves no tail of the previous value;
    // columnText trims the blanks again.
    std::memset(memo.buffer, ' ', memo.size);
    std::memcpy(memo.buffer, bytes.data(), bytes.size());
    return true;
  }
  const store::FieldDeclaration& f = *column.field;
  uint8_t* p = file.recordBuffer + column.offset;
  int64_t v = 0;
  auto badNumber = [&]() {
    *error = "\"" + std::string(text) + "\" is no " + store::typeName(f.typeCode) + " value";
    return false;
  };
  switch (f.typeCode) {
    case store::TypeString:
    case store::TypeCString:
    case store::TypePString: {
      std::string bytes;
      if (!convert(&bytes)) return false;
      // A CSTRING needs one byte for its terminator and a PSTRING one for its length, so a size of
      // 10 holds 9 characters there but 10 in a STRING.
      const size_t room = f.typeCode == store::TypeString ? f.size : (f.size > 0 ? f.size - 1 : 0);
      if (bytes.size() > room) return tooLong(room);
      if (f.typeCode == store::TypeString) {
        std::memset(p, ' ', f.size);
        std::memcpy(p, bytes.data(), bytes.size());
      } else if (f.typeCode == store::TypeCString) {
        std::memset(p, 0, f.size);
        std::memcpy(p, bytes.data(), bytes.size());
      } else {
        std::memset(p, 0, f.size);
        p[0] = uint8_t(bytes.size());
        std::memcpy(p + 1, bytes.data(), bytes.size());
      }
      return true;
    }
    case store::TypeByte:
      if (!integerOf(text, 0, 255, &v)) return badNumber();
      p[0] = uint8_t(v);
      return true;
    case store::TypeShort:
      if (!integerOf(text, INT16_MIN, INT16_MAX, &v)) return badNumber();
      storeUnaligned(p, int16_t(v));
      return true;
    case store::TypeUShort:
      if (!integerOf(text, 0, UINT16_MAX, &v)) return badNumber();
      storeUnaligned(p, uint16_t(v));
      return true;
    case store::TypeLong:
      if (!integerOf(text, INT32_MIN, INT32_MAX, &v)) return badNumber();
      storeUnaligned(p, int32_t(v));
      return true;
    case store::TypeULong:
      if (!integerOf(text, 0, UINT32_MAX, &v)) return badNumber();
      storeUnaligned(p, uint32_t(v));
      return true;
    case store::TypeSReal:
    case store::TypeReal: {
      double d = 0;
      if (!text.empty()) {
        std::string_view t = text[0] == '+' ? text.substr(1) : text;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return badNumber();
      }
      if (f.typeCode == store::TypeSReal) storeUnaligned(p, float(d));
      else storeUnaligned(p, d);
      return true;
    }
    case store::TypeDate: {
      int32_t standard = 0;
      if (!text.empty()) {
        int32_t ymd[3];
        // All three parts are needed, year first. Years under 100 are refused, so 24-01-05 is an
        // error and not the year 24.
        if (parts(text, '-', ymd, 3) != 3 || ymd[0] < 100) return badNumber();
        standard = dateToStandard(ymd[1], ymd[2], ymd[0]);
        // Empty text stores 0, so a date that converts to 0 or less is an error and can't pass for
        // a missing one.
        if (standard <= 0) return badNumber();
      }
      storeDate(standard, p);
      return true;
    }
    case store::TypeTime: {
      int32_t standard = 0;
      if (!text.empty()) {
        std::string t(text);
        int32_t hundredths = 0;
        const size_t dot = t.find('.');
        if (dot != std::string::npos) {
          int64_t h = 0;
          // Exactly two characters must follow the point: 10:30:15.50 is read, 10:30:15.5 is
          // refused.
          if (dot + 3 != t.size() || !integerOf(std::string_view(t).substr(dot + 1), 0, 99, &h)) return badNumber();
          hundredths = int32_t(h);
          t.resize(dot);
        }
        int32_t hms[3] = {0, 0, 0};
        const uint32_t n = parts(t, ':', hms, 3);
        // Seconds may be left out: 10:30 fills two of the three parts and the last stays 0.
        if (n < 2) return badNumber();
        standard = timeToStandard(hms[0], hms[1], hms[2], hundredths);
        if (standard <= 0) return badNumber();
      }
      storeTime(standard, p);
      return true;
    }
    case store::TypeDecimal:
    case store::TypePDecimal: {
      const uint32_t digits = 2 * f.size - 1;
      // A size of 4 bytes gives 7 digits; with 2 places, 5 of them may stand before the point, so
      // 12345.67 fits and 123456 doesn't. With no digits left over for the whole part, the limit
      // is 0 instead of wrapping below it.
      const uint32_t whole = digits > f.places ? digits - f.places : 0;
      if (!text.empty() && !decimalOk(text, whole, f.places)) return badNumber();
      auto value = makeValueRef(p, f.typeCode, f.size, f.places);
      if (!value) return badNumber();
      value->fromText(text.empty() ? std::string_view("0") : text);
      return true;
    }
    default:
      *error = "columns of type " + store::typeName(f.typeCode) + " cannot be imported";
      return false;
  }
}

}  // namespace qv::qvn
