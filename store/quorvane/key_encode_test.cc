/*
 * Checks key encodings in two ways: exact bytes for chosen values, and byte-wise order across
 * lists of values. The helpers at the top build stored field bytes, wrap them in a one-component
 * descriptor, encode them and print hex, so a table row needs little more than the stored form and
 * the expectation. Further tests cover the steps of the string transform, the OEM path, several
 * components, blank OPT keys and the KeyEntry layouts with their mark order.
 */
#include "store/quorvane/key_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace qv::quorvane {
namespace {

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // unsigned char keeps c >> 4 within 0..15; a signed byte of 80h or above would give a negative
  // index.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Copies the value's memory as the host holds it, so the expected bytes below presume a
// little-endian machine, where int16_t 1 is 01 00.
template <typename T>
std::string raw(T value) {
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &value, sizeof(T));
  return s;
}

// The field keeps its default offset 0, so the stored bytes serve as the whole record.
KeyDescriptor oneComponent(uint8_t type, uint32_t size, bool descending, uint8_t flags = 0) {
  KeyDescriptor key;
  key.flags = flags;
  KeyComponent c;
  c.field.type = type;
  c.field.size = size;
  c.descending = descending;
  key.components.push_back(c);
  return key;
}

// The field size is taken from stored, so padding and leftovers count towards the encoding's
// length. The default collation weighs each byte as itself, which keeps text readable in the
// results.
std::string encodeOne(uint8_t type, const std::string& stored, bool descending, uint8_t flags = 0,
                      const KeyCollation& coll = KeyCollation::defaults()) {
  const KeyDescriptor key = oneComponent(type, static_cast<uint32_t>(stored.size()), descending, flags);
  return encodeKey(key, coll, reinterpret_cast<const uint8_t*>(stored.data()));
}

struct ExactCase {
  const char* name;
  uint8_t type;
  std::string stored;
  bool descending;
  uint8_t flags;
  std::string expected;  // hex
};

TEST(KeyEncode, ExactBytesPerType) {
  using namespace key_type;
  // LONG 5 shows the steps: 05 00 00 00 in memory, 00 00 00 05 reversed, 80 00 00 05 with the sign
  // bit flipped, 7F FF FF FA complemented. Values with zero bytes inside are given an explicit
  // length, since a plain literal would end at the first one. The PSTRING length bytes are
  // separate literals because the hex escape would otherwise take in the 'a' that follows.
  const std::vector<ExactCase> cases = {
      {"short 1", kShort, raw<int16_t>(1), false, 0, "80 01"},
      {"short -1", kShort, raw<int16_t>(-1), false, 0, "7F FF"},
      {"long 5 descending", kLong, raw<int32_t>(5), true, 0, "7F FF FF FA"},
      {"ushort", kUShort, raw<uint16_t>(0x1234), false, 0, "12 34"},
      {"ulong top bit kept", kULong, raw<uint32_t>(0x80000001u), false, 0, "80 00 00 01"},
      {"date", kDate, std::string("\x0F\x03\xE8\x07", 4), false, 0, "07 E8 03 0F"},
      {"real 1.0", kReal, raw<double>(1.0), false, 0, "BF F0 00 00 00 00 00 00"},
      {"real -1.0", kReal, raw<double>(-1.0), false, 0, "40 0F FF FF FF FF FF FF"},
      {"real +0", kReal, raw<double>(0.0), false, 0, "80 00 00 00 00 00 00 00"},
      {"real -0", kReal, raw<double>(-0.0), false, 0, "7F FF FF FF FF FF FF FF"},
      {"real -1.0 descending", kReal, raw<double>(-1.0), true, 0, "BF F0 00 00 00 00 00 00"},
      {"sreal 2.0", kSReal, raw<float>(2.0f), false, 0, "C0 00 00 00"},
      {"decimal -123.45", kDecimal, std::string("\xF1\x23\x45", 3), false, 0, "7E DC BA"},
      {"decimal +123.45", kDecimal, std::string("\x01\x23\x45", 3), false, 0, "81 23 45"},
      {"decimal +123.45 descending", kDecimal, std::string("\x01\x23\x45", 3), true, 0, "7E DC BA"},
      {"decimal -0", kDecimal, std::string("\xF0\x00", 2), false, 0, "7F FF"},
      {"decimal sign 8", kDecimal, std::string("\x80\x15", 2), false, 0, "7F EA"},
      {"byte descending", kByte, std::string("\x05", 1), true, 0, "FA"},
      {"pdecimal as stored", kPDecimal, std::string("\x12\x3D", 2), false, 0, "12 3D"},
      {"string", kString, "Ab ", false, 0, "41 62 20"},
      {"string nocase", kString, "Ab ", false, kKeyNoCase, "61 62 20"},
      {"string descending", kString, "a", true, 0, "9E"},
      {"cstring padded with zeros", kCString, std::string("ab\0xyz", 6), false, 0,
       "61 62 00 00 00 00"},
      {"cstring without terminator", kCString, "abc", false, 0, "61 62 63"},
      {"pstring", kPString, std::string("\x02" "abzz", 5), false, 0, "61 62 00 00 00"},
      {"pstring length past the field", kPString, std::string("\x09" "abcd", 5), false, 0,
       "61 62 63 64 00"},
      {"group as a string", kGroup, "aB", false, kKeyNoCase, "61 62"},
  };
  for (const ExactCase& c : cases) {
    EXPECT_EQ(hex(encodeOne(c.type, c.stored, c.descending, c.flags)), c.expected) << c.name;
  }
}

// Values in the order their encodings must sort.
struct OrderCase {
  const char* name;
  uint8_t type;
  bool descending;
  // In the order the key should give, so a descending case starts with its largest value.
  std::vector<std::string> values;
};

// The explicit length keeps zero bytes, such as the leading 00 of DECIMAL 1.5, from ending the
// string.
std::string dec(const char* bytes, size_t n) { return std::string(bytes, n); }

TEST(KeyEncode, OrdersByteWise) {
  using namespace key_type;
  // ULONG 1 and 100h are stored as 01 00 00 00 and 00 01 00 00, which would sort the wrong way
  // round without the byte reversal. The two REAL zeros encode as 7F FF .. and 80 00 .., direct
  // neighbours.
  const std::vector<OrderCase> cases = {
      {"long descending", kLong, true, {raw<int32_t>(5), raw<int32_t>(0), raw<int32_t>(-5)}},
      {"long ascending", kLong, false,
       {raw<int32_t>(INT32_MIN), raw<int32_t>(-1), raw<int32_t>(0), raw<int32_t>(256),
        raw<int32_t>(INT32_MAX)}},
      {"short ascending", kShort, false, {raw<int16_t>(-300), raw<int16_t>(-2), raw<int16_t>(7)}},
      {"real ascending, -0 before +0", kReal, false,
       {raw<double>(-1e300), raw<double>(-2.5), raw<double>(-1.0), raw<double>(-0.0),
        raw<double>(0.0), raw<double>(1e-300), raw<double>(1.0), raw<double>(2.5)}},
      {"real descending", kReal, true,
       {raw<double>(2.5), raw<double>(1.0), raw<double>(0.0), raw<double>(-0.0),
        raw<double>(-1.0), raw<double>(-2.5)}},
      {"sreal ascending", kSReal, false,
       {raw<float>(-3.5f), raw<float>(-0.25f), raw<float>(0.0f), raw<float>(0.25f)}},
      // DECIMAL(3,1) in two bytes: 1.5 = 00 15, -1.5 = F0 15, -0 = F0 00.
      {"decimal descending", kDecimal, true,
       {dec("\x00\x15", 2), dec("\x00\x00", 2), dec("\xF0\x00", 2), dec("\xF0\x15", 2)}},
      {"decimal ascending", kDecimal, false,
       {dec("\xF9\x99", 2), dec("\xF0\x15", 2), dec("\xF0\x00", 2), dec("\x00\x00", 2),
        dec("\x00\x15", 2), dec("\x09\x99", 2)}},
      {"ulong", kULong, false, {raw<uint32_t>(1), raw<uint32_t>(0x100), raw<uint32_t>(0xFFFFFFFFu)}},
      {"time", kTime, false, {raw<uint32_t>(1), raw<uint32_t>(360001)}},
  };
  for (const OrderCase& c : cases) {
    // Comparing neighbours is enough, as the order is transitive.
    for (size_t i = 1; i < c.values.size(); ++i) {
      // std::string compares its characters as unsigned bytes, so 80h ranks above 7Fh as the
      // encoding needs.
      EXPECT_LT(encodeOne(c.type, c.values[i - 1], c.descending),
                encodeOne(c.type, c.values[i], c.descending))
          << c.name << " at " << i;
    }
  }
}

// The padding decides: the third byte is 00 for the CSTRING and 20 for the STRING, whose trailing
// spaces are kept.
TEST(KeyEncode, CStringSortsBeforeTheSameTextInAString) {
  std::string cstring(10, '\0');
  std::memcpy(cstring.data(), "ab", 2);
  const std::string cs = encodeOne(key_type::kCString, cstring, false);
  const std::string st = encodeOne(key_type::kString, "ab        ", false);
  EXPECT_EQ(hex(cs), "61 62 00 00 00 00 00 00 00 00");
  EXPECT_LT(cs, st);
}

TEST(KeyEncode, StringTransformCaseThenDigraphsThenWeights) {
  KeyCollation coll = KeyCollation::defaults();
  coll.setDigraph(0, 'a', 'x', 'y');  // 'a' sorts as "xy"
  // Reverse weights for the letters x and y, to see that weights come last.
  coll.block[KeyCollation::kAnsiWeights + 'x'] = 'y';
  coll.block[KeyCollation::kAnsiWeights + 'y'] = 'x';
  // "aab" expands to "xyxy", is cut to "xyx" and weighed to 79 78 79. With NOCASE "Ab " turns into
  // "ab " and then "xyb", full before the space is reached, giving 79 78 62.
  struct Case {
    const char* name;
    std::string stored;
    uint8_t flags;
    std::string expected;
  } cases[] = {
      {"expanded and cut at the field size", "aab", 0, "79 78 79"},
      {"upper case A is no digraph", "Ab ", 0, "41 62 20"},
      {"nocase maps A to a before expanding", "Ab ", kKeyNoCase, "79 78 62"},
      {"digraph at the end is cut", "bba", 0, "62 62 79"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encodeOne(key_type::kString, c.stored, false, c.flags, coll)), c.expected)
        << c.name;
  }
}

TEST(KeyEncode, OemTableWeighsTheOemCodes) {
  KeyCollation coll = KeyCollation::defaults();  // identity weights in both tables
  coll.oem = true;
  coll.block[KeyCollation::kOemWeights + 0x20] = 0x01;  // the OEM space weighs 1
  const uint8_t ansiCh = 0xB9;  // a letter with ogonek in the ANSI code page
  const uint8_t oemCh = platform::ansiToOemTable()[ansiCh];
  // If both code pages gave the letter the same code, the result could not show whether the
  // conversion took place.
  ASSERT_NE(ansiCh, oemCh);
  const std::string stored = std::string(1, static_cast<char>(ansiCh)) + " ";
  // The second byte tells the weight tables apart: the ANSI one would leave the space at 20.
  const std::string expected = std::string(1, static_cast<char>(oemCh)) + "\x01";
  EXPECT_EQ(hex(encodeOne(key_type::kString, stored, false, 0, coll)), hex(expected));
}

TEST(KeyEncode, ComponentsConcatenateAtTheirOffsets) {
  KeyDescriptor key;
  KeyComponent name;
  // Component order differs from record order here: the text at offset 4 is encoded before the
  // number at offset 0. The number 1 becomes 80 00 00 01 and, descending, 7F FF FF FE.
  name.field = {"T:NAME", key_type::kString, 4, 3};
  KeyComponent number;
  number.field = {"T:NUM", key_type::kLong, 0, 4};
  number.descending = true;
  key.components = {name, number};
  std::string row = raw<int32_t>(1) + "abc";
  EXPECT_EQ(key.valueLength(), 7u);
  EXPECT_EQ(hex(encodeKey(key, KeyCollation::defaults(), reinterpret_cast<const uint8_t*>(row.data()))),
            "61 62 63 7F FF FF FE");
}

TEST(KeyEncode, BlankForOptKeys) {
  using namespace key_type;
  // The leftover "zz" does not matter, since CSTRING and PSTRING are judged by their first byte. 1
  // << 24 is stored as 00 00 00 01 and shows that a number is examined to its last byte.
  struct Case {
    const char* name;
    uint8_t type;
    std::string stored;
    uint8_t flags;
    bool blank;
  } cases[] = {
      {"string of spaces", kString, "   ", kKeyOpt, true},
      {"string with text", kString, "  x", kKeyOpt, false},
      {"string of zeros is not blank", kString, std::string(3, '\0'), kKeyOpt, false},
      {"cstring empty", kCString, std::string("\0zz", 3), kKeyOpt, true},
      {"pstring empty", kPString, std::string("\0zz", 3), kKeyOpt, true},
      {"pstring with text", kPString, std::string("\1zz", 3), kKeyOpt, false},
      {"long zero", kLong, raw<int32_t>(0), kKeyOpt, true},
      {"long non-zero", kLong, raw<int32_t>(1 << 24), kKeyOpt, false},
      {"real -0 is not all zero bytes", kReal, raw<double>(-0.0), kKeyOpt, false},
      {"group of spaces", kGroup, "  ", kKeyOpt, true},
      {"not OPT", kString, "   ", 0, false},
  };
  for (const Case& c : cases) {
    const KeyDescriptor key = oneComponent(c.type, static_cast<uint32_t>(c.stored.size()), false, c.flags);
    EXPECT_EQ(isBlankForKey(key, reinterpret_cast<const uint8_t*>(c.stored.data())), c.blank) << c.name;
  }
}

TEST(KeyEncode, EntryLayoutsAndMarkOrder) {
  const TableNumber table = {0, 0, 0, 7};
  size_t keyLength = 0;
  const std::string unique = keyEntryRecord(table, 2, false, "ab", 0x01020304, &keyLength);
  EXPECT_EQ(hex(unique), "00 00 00 07 02 61 62 01 02 03 04");
  EXPECT_EQ(keyLength, 7u);
  const std::string dup = keyEntryRecord(table, 2, true, "ab", 0x01020304, &keyLength);
  EXPECT_EQ(hex(dup), "00 00 00 07 02 61 62 01 02 03 04");
  EXPECT_EQ(keyLength, 11u);
  // The number is read from the end, so the caller need not know which layout the record has.
  EXPECT_EQ(keyEntryRecordNumber(unique), 0x01020304u);
  EXPECT_EQ(keyEntryRecordNumber(dup), 0x01020304u);

  // 0 lies beyond every record number.
  EXPECT_TRUE(markBefore(5, 0));
  // 0 - 1 wraps to FFFFFFFFh, so 0 compares as the highest 32-bit number, where a plain comparison
  // would put it first.
  EXPECT_FALSE(markBefore(0, 5));
  EXPECT_TRUE(atOrBeyondMark(5, 5));
  EXPECT_FALSE(atOrBeyondMark(4, 5));
  EXPECT_FALSE(atOrBeyondMark(4, 0));
  // 0 is compared as FFFFFFFFh and 9 as 8, so 9 is the lower mark.
  EXPECT_EQ(lowerMark(0, 9), 9u);
  EXPECT_EQ(lowerMark(3, 9), 3u);
}

}  // namespace
}  // namespace qv::quorvane
