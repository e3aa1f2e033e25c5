/*
 * Checks the value families behind ValueRef against literal expectations: stored byte images,
 * conversions, comparisons, hashes, stream forms and error numbers. A test typically builds
 * references over small buffers with the factory functions, drives them through the virtual
 * operations, then reads back raw bytes or the converted value. Byte images are written in memory
 * order, so the integer and real expectations assume a little-endian host. The last typing error
 * and the error handler are state shared between tests, so the error is cleared before its number
 * is checked and an installed handler is removed afterwards.
 */
#include "runtime/values/value_ref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/values/field_binder.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

std::string hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char buffer[4];
  for (size_t i = 0; i < n; ++i) {
    // The zero-padded width keeps every byte at two digits, so offsets in the expected strings
    // stay fixed: byte n starts at character 2n. Two digits and the terminator fit in the
    // four-character buffer.
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    out += buffer;
  }
  return out;
}

// A value of a type over its own bytes.
struct Scratch {
  // A size of 0 leaves the width of a fixed-size type to the factory. The AA fill makes a byte
  // that an operation fails to write visible in stored(). Because ref points into bytes of this
  // same object, a Scratch must stay where it was constructed; moving it would leave ref on the
  // old buffer.
  Scratch(uint8_t type, uint32_t size = 0, uint8_t places = 0) {
    std::memset(bytes, 0xAA, sizeof bytes);
    ref = makeValueRef(bytes, type, size, places);
  }
  std::string stored() const { return hex(bytes, ref->size()); }
  // The upper limit for a value under test; nothing here checks a requested size against it.
  uint8_t bytes[64];
  std::unique_ptr<ValueRef> ref;
};

// The table pins exact images because clear must keep each type's own form. A CSTRING of 5 goes to
// four FF bytes and still ends in a terminator, and a PSTRING of 4 goes to length 3 and three FF
// characters. Unsigned numbers have the same lowest and blank image, and the raw area gives zeros
// whatever the argument.
TEST(ValueRefTest, ClearGivesEachTypesBlankHighestAndLowest) {
  const struct {
    uint8_t type;
    uint32_t size;
    uint8_t places;
    const char* blank;
    const char* highest;
    const char* lowest;
  } cases[] = {
      {TypeByte, 0, 0, "00", "FF", "00"},
      {TypeShort, 0, 0, "0000", "FF7F", "0080"},
      {TypeUShort, 0, 0, "0000", "FFFF", "0000"},
      {TypeLong, 0, 0, "00000000", "FFFFFF7F", "00000080"},
      {TypeULong, 0, 0, "00000000", "FFFFFFFF", "00000000"},
      {TypeDate, 0, 0, "00000000", "FFFFFFFF", "00000000"},
      {TypeTime, 0, 0, "00000000", "633B3B17", "00000000"},
      {TypeSReal, 0, 0, "00000000", "FFFF7F7F", "FFFF7FFF"},
      {TypeReal, 0, 0, "0000000000000000", "E3FFFFFFFFFFEF7F", "E3FFFFFFFFFFEFFF"},
      {TypeBFloat4, 0, 0, "00000000", "FFFF7FFF", "FFFFFFFF"},
      {TypeBFloat8, 0, 0, "0000000000000000", "FFFFFFFFFFFF7FFF", "FFFFFFFFFFFFFFFF"},
      {TypeDecimal, 3, 2, "000000", "099999", "899999"},
      {TypePDecimal, 3, 2, "00000F", "99999F", "99999D"},
      {TypeString, 3, 0, "202020", "FFFFFF", "000000"},
      {TypeCString, 5, 0, "0000000000", "FFFFFFFF00", "0000000000"},
      {TypePString, 4, 0, "00000000", "03FFFFFF", "03000000"},
      {TypeRawArea, 3, 0, "000000", "000000", "000000"},
  };
  for (const auto& c : cases) {
    Scratch s(c.type, c.size, c.places);
    // The three clears run on the same storage one after another, so each has to overwrite
    // everything the previous one left. The blank clear comes first and has to replace the AA
    // fill.
    s.ref->clear(kClearBlank);
    EXPECT_EQ(s.stored(), c.blank) << typeName(c.type);
    EXPECT_TRUE(s.ref->isCleared()) << typeName(c.type);
    s.ref->clear(kClearHighest);
    EXPECT_EQ(s.stored(), c.highest) << typeName(c.type);
    s.ref->clear(kClearLowest);
    EXPECT_EQ(s.stored(), c.lowest) << typeName(c.type);
  }
}

TEST(ValueRefTest, ClearedRealsAreTheLargestFinites) {
  Scratch real(TypeReal);
  real.ref->clear(kClearHighest);
  // The text form carries 14 significant digits. The stored low byte is E3 rather than FF, which
  // puts the value 28 units in the last place under the largest double, a difference too small to
  // show in this text.
  EXPECT_EQ(real.ref->toText(), "1.7976931348623e+308");
  Scratch single(TypeSReal);
  single.ref->clear(kClearLowest);
  EXPECT_EQ(single.ref->asReal(), -3.4028234663852886e+38);
  single.ref->setReal(-1e300);  // beyond the single range: an infinity
  EXPECT_EQ(single.ref->asReal(), -HUGE_VAL);
}

TEST(ValueRefTest, IntegerConversions) {
  Scratch real(TypeReal);
  Scratch target(TypeLong);
  // The fraction is dropped toward zero, so -2.7 gives -2 and not -3. 3e9 does not fit in 32
  // signed bits and yields INT32_MIN, neither clamped to the maximum nor reduced to its low 32
  // bits.
  const struct {
    double real;
    int32_t expected;
  } fromReal[] = {{2.7, 2}, {-2.7, -2}, {3e9, INT32_MIN}};
  for (const auto& c : fromReal) {
    real.ref->setReal(c.real);
    target.ref->assign(*real.ref);
    EXPECT_EQ(target.ref->asLong(), c.expected) << c.real;
  }
  // Text into an integer: text -> REAL -> roundLong. Text read as LONG: through the
  // decimal accumulator, fraction dropped.
  Scratch text(TypeString, 20);
  // The first row separates the two paths. 2.9999999999999999 is closer to 3.0 than to any other
  // double, so going through REAL gives 3, while the decimal accumulator keeps the digits and
  // drops the fraction, giving 2. In "12xyz" the number ends at the first character that cannot
  // belong to it.
  const struct {
    const char* text;
    int32_t intoLong;
    int32_t textAsLong;
  } fromText[] = {{"2.9999999999999999", 3, 2}, {"12xyz", 12, 12}, {"-7.5", -7, -7}, {"", 0, 0}};
  for (const auto& c : fromText) {
    text.ref->fromText(c.text);
    target.ref->assign(*text.ref);
    EXPECT_EQ(target.ref->asLong(), c.intoLong) << c.text;
    EXPECT_EQ(text.ref->asLong(), c.textAsLong) << c.text;
  }
  // Stores keep the low bytes.
  Scratch byte(TypeByte);
  // 300 is 12C hexadecimal, and its low byte 2C is 44. In the same way 40000 is 9C40, which read
  // as a signed 16-bit number is -25536.
  byte.ref->setLong(300);
  EXPECT_EQ(byte.ref->asLong(), 44);
  Scratch shortValue(TypeShort);
  shortValue.ref->setLong(40000);
  EXPECT_EQ(shortValue.ref->asLong(), 40000 - 65536);
}

TEST(ValueRefTest, DateAndTimeFieldsHoldStandardValues) {
  Scratch date(TypeDate);
  // Stored as day, month and a two-byte year, low byte first: 01, 01, then 0709 hexadecimal, which
  // is 1801. 4 is therefore 1 January 1801, and the next lower value, 3, is stored as the blank
  // date.
  date.ref->setLong(4);
  EXPECT_EQ(date.stored(), "01010907");
  EXPECT_EQ(date.ref->asLong(), 4);
  date.ref->setLong(3);
  EXPECT_EQ(date.stored(), "00000000");
  Scratch time(TypeTime);
  // A standard time is one more than the hundredths since midnight, so 1 is midnight and its bytes
  // are all zero. That is also the blank image, so midnight reads back as 0 and not as 1.
  time.ref->setLong(1);
  EXPECT_EQ(time.stored(), "00000000");
  EXPECT_EQ(time.ref->asLong(), 0);
  // 8640000 less one is 8639999 hundredths, or 23:59:59.99, held as hundredths, seconds, minutes
  // and hours: 63, 3B, 3B, 17 hexadecimal.
  time.ref->setLong(8640000);
  EXPECT_EQ(time.stored(), "633B3B17");
}

TEST(ValueRefTest, DecimalStores) {
  Scratch decimal(TypeDecimal, 3, 2);
  Scratch real(TypeReal);
  // Three bytes hold a leading sign digit and five decimal digits. 4321.5 with two places needs
  // six digits, 432150, so the highest is lost and 321.5 remains. The double nearest 1.005 lies
  // slightly below it, so the expected 1.01 requires rounding on the decimal digits and not on the
  // exact binary value.
  const struct {
    double value;
    const char* text;
    const char* bytes;
  } cases[] = {
      {1.005, "1.01", "000101"},
      {-1.005, "-1.01", "F00101"},
      {4321.5, "321.5", "032150"},
      {1.5, "1.5", "000150"},
  };
  for (const auto& c : cases) {
    real.ref->setReal(c.value);
    decimal.ref->assign(*real.ref);
    EXPECT_EQ(decimal.ref->toText(), c.text) << c.value;
    EXPECT_EQ(decimal.stored(), c.bytes) << c.value;
  }
  // PDECIMAL keeps its sign in the last half byte and DECIMAL in the first, so assigning -123.45
  // from one to the other moves the sign: 12345D becomes F12345.
  Scratch pdecimal(TypePDecimal, 3, 2);
  pdecimal.ref->fromText("-123.45");
  EXPECT_EQ(pdecimal.stored(), "12345D");
  decimal.ref->assign(*pdecimal.ref);
  EXPECT_EQ(decimal.stored(), "F12345");
}

TEST(ValueRefTest, ULongStaysExactAndComparesUnsigned) {
  Scratch a(TypeULong);
  Scratch b(TypeULong);
  // The largest value has all 32 bits set, so a detour through a signed integer would turn it into
  // -1 and put it below 1 in both comparisons. 3e9 further down likewise has to survive although
  // it exceeds INT32_MAX.
  a.ref->fromText("4294967295");
  b.ref->setLong(1);
  EXPECT_EQ(a.ref->toText(), "4294967295");
  EXPECT_EQ(a.ref->asReal(), 4294967295.0);
  EXPECT_EQ(a.ref->compareSameType(*b.ref), 1);
  EXPECT_EQ(a.ref->compare(*b.ref), 1);
  a.ref->setReal(3e9);
  EXPECT_EQ(a.ref->toText(), "3000000000");
}

TEST(ValueRefTest, RealsCompareUnderTheEqualityTest) {
  Scratch sum(TypeReal);
  Scratch tenth(TypeReal);
  Scratch expected(TypeReal);
  sum.ref->setReal(0.1);
  tenth.ref->setReal(0.2);
  // In doubles 0.1 + 0.2 gives 0.30000000000000004, which is not the double nearest 0.3. Both
  // comparison routes must apply the same tolerance and return 0, while the sum still compares
  // greater than zero.
  sum.ref->addFrom(*tenth.ref);
  expected.ref->setReal(0.3);
  EXPECT_EQ(sum.ref->compare(*expected.ref), 0);
  EXPECT_EQ(sum.ref->compareSameType(*expected.ref), 0);
  EXPECT_EQ(sum.ref->compareLong(0), 1);
}

TEST(ValueRefTest, BFloatRoundTrips) {
  // The last byte is the exponent and the top bit of the byte before it is the sign. 10.0 is 1.25
  // times 2 to the third: the exponent rises from 81 for 1.0 to 84, and the fraction .25 appears
  // as 20 in the third byte.
  const struct {
    double value;
    const char* bytes4;
  } cases[] = {
      {1.0, "00000081"}, {-1.0, "00008081"}, {0.5, "00000080"}, {10.0, "00002084"},
      {0.0, "00000000"},
  };
  for (const auto& c : cases) {
    Scratch four(TypeBFloat4);
    four.ref->setReal(c.value);
    EXPECT_EQ(four.stored(), c.bytes4) << c.value;
    EXPECT_EQ(four.ref->asReal(), c.value) << c.value;
    Scratch eight(TypeBFloat8);
    eight.ref->setReal(c.value);
    EXPECT_EQ(eight.ref->asReal(), c.value) << c.value;
  }
  Scratch eight(TypeBFloat8);
  // One exponent byte and a sign bit leave 55 fraction bits, more than the 52 of a double, so even
  // a repeating fraction comes back exactly.
  eight.ref->setReal(1.0 / 3.0);
  EXPECT_EQ(eight.ref->asReal(), 1.0 / 3.0);
  eight.ref->setReal(1.0);
  EXPECT_EQ(eight.stored(), "0000000000000081");
  eight.ref->setReal(1e300);  // exponent beyond 255
  // Only the exponent byte is checked: an overflowing value must end with the highest exponent.
  EXPECT_EQ(eight.bytes[7], 0xFF);
  eight.ref->setReal(1e-300);  // too small for the format
  EXPECT_EQ(eight.ref->asReal(), 0.0);
  eight.ref->setReal(-0.0);
  EXPECT_EQ(eight.ref->asReal(), 0.0);
}

// The classes of both operands decide whether a pair is compared as text or as numbers. DECIMAL
// against text goes by text, while LONG or REAL against text goes by number, so the same 10 falls
// on different sides of "9".
TEST(ValueRefTest, ComparisonMatrix) {
  Scratch decimal(TypeDecimal, 3, 0);
  Scratch longValue(TypeLong);
  Scratch text(TypeString, 5);
  decimal.ref->setLong(10);
  longValue.ref->setLong(10);
  text.ref->fromText("9");
  EXPECT_EQ(decimal.ref->compare(*text.ref), -1);  // as text: "10" before "9"
  EXPECT_EQ(longValue.ref->compare(*text.ref), 1);  // as numbers
  EXPECT_EQ(text.ref->compare(*longValue.ref), -1);  // text as REAL 9 against 10
  EXPECT_EQ(longValue.ref->compare(*decimal.ref), 0);

  Scratch spaced(TypeString, 6);
  Scratch plain(TypeString, 3);
  Scratch cstring(TypeCString, 8);
  spaced.ref->fromText("xyz");
  plain.ref->fromText("xyz");
  cstring.ref->fromText("xyz");
  // Lengths 6 and 3 differ only by trailing spaces, which do not count in a text comparison. The
  // CSTRING has no padding at all and still compares equal.
  EXPECT_EQ(spaced.ref->compare(*plain.ref), 0);
  EXPECT_EQ(plain.ref->compare(*cstring.ref), 0);
  EXPECT_EQ(cstring.ref->compareSameType(*cstring.ref), 0);
  cstring.ref->fromText("XYZ");
  EXPECT_NE(plain.ref->compare(*cstring.ref), 0);
  EXPECT_EQ(plain.ref->compareNoCase(*cstring.ref), 0);

  Scratch real(TypeReal);
  real.ref->setReal(9.5);
  EXPECT_EQ(longValue.ref->compare(*real.ref), 1);
  EXPECT_EQ(real.ref->compare(*text.ref), 1);
  EXPECT_EQ(decimal.ref->compareLong(11), -1);
  EXPECT_EQ(text.ref->compareLong(9), 0);
}

TEST(ValueRefTest, TextTypesStoreWithinTheirSize) {
  Scratch cstring(TypeCString, 4);
  // A size of 4 leaves three characters in a CSTRING because the terminator takes a byte, and
  // three in a PSTRING because the length byte does. The excess text is cut without touching
  // either.
  cstring.ref->fromText("abcdef");
  EXPECT_EQ(cstring.stored(), "61626300");
  EXPECT_EQ(cstring.ref->toText(), "abc");
  Scratch pstring(TypePString, 4);
  pstring.ref->fromText("abcdef");
  EXPECT_EQ(pstring.stored(), "03616263");
  Scratch string(TypeString, 4);
  string.ref->fromText("ab");
  EXPECT_EQ(string.stored(), "61622020");
  uint8_t out[8] = {};
  EXPECT_EQ(cstring.ref->copyOut(out, sizeof out), 4u);
  EXPECT_EQ(pstring.ref->copyOut(out, sizeof out), 4u);
  // The count follows the current text and not the storage size: one length byte and one character
  // give 2, although the PSTRING occupies 4 bytes.
  pstring.ref->fromText("a");
  EXPECT_EQ(pstring.ref->copyOut(out, sizeof out), 2u);
  EXPECT_EQ(string.ref->copyOut(out, 2), 4u);  // count of the value, copy cut at capacity
  string.ref->setLong(-12);
  EXPECT_EQ(string.ref->toText(), "-12 ");
  // The text form rounds away the binary error of the sum, so 0.3 is stored and padded with a
  // space. Written with full precision it would begin 0.30 and fill all four characters.
  string.ref->setReal(0.1 + 0.2);
  EXPECT_EQ(string.ref->toText(), "0.3 ");
}

TEST(ValueRefTest, Hash) {
  // The expected values are exact results, so a change to the starting value, the mixing step or
  // the choice of bytes counted fails here.
  const struct {
    uint8_t type;
    uint32_t size;
    const char* text;
    uint32_t expected;
  } cases[] = {
      {TypeString, 4, "", 0x5AA5A55Au},
      {TypeString, 4, "A", 0xD52D2CDAu},
      {TypeString, 6, "AB", 0xA96960EEu},
      {TypeCString, 6, "ab", 0x4B4B4FBEu},  // the terminator counts
  };
  for (const auto& c : cases) {
    Scratch s(c.type, c.size);
    s.ref->fromText(c.text);
    EXPECT_EQ(s.ref->hash(), c.expected) << c.text;
  }
  Scratch number(TypeLong);
  number.ref->setLong(1);
  EXPECT_EQ(number.ref->hash(), 0x5A55BC3Au);
}

TEST(ValueRefTest, SaveAndLoadRoundTrip) {
  const struct {
    uint8_t type;
    uint32_t size;
    uint8_t places;
    const char* text;
  } cases[] = {
      {TypeByte, 0, 0, "200"},     {TypeShort, 0, 0, "-5"},    {TypeLong, 0, 0, "123456"},
      {TypeULong, 0, 0, "4000000000"}, {TypeReal, 0, 0, "2.5"}, {TypeSReal, 0, 0, "0.25"},
      {TypeBFloat8, 0, 0, "-3.5"}, {TypeDecimal, 4, 3, "-12.345"}, {TypePDecimal, 4, 3, "1.5"},
      {TypeString, 10, 0, "hello"}, {TypeCString, 10, 0, "hi"}, {TypePString, 10, 0, "yo"},
      {TypeDate, 0, 0, "4"},       {TypeTime, 0, 0, "360001"},
  };
  for (const auto& c : cases) {
    Scratch source(c.type, c.size, c.places);
    source.ref->fromText(c.text);
    ValueWriter out;
    source.ref->save(out);
    Scratch target(c.type, c.size, c.places);
    // The target starts blank, so a load that returned 0 without storing anything would be noticed
    // in the text comparison.
    target.ref->clear(kClearBlank);
    ValueReader in(out.bytes());
    EXPECT_EQ(target.ref->load(in), 0) << typeName(c.type);
    // The load must use up exactly what save wrote; leftover bytes would shift the next value read
    // from the same stream.
    EXPECT_EQ(in.remaining(), 0u) << typeName(c.type);
    // Compared with the text of the source and not with the table entry, because storing can
    // change the form: "hello" in a STRING of 10 comes back padded with five spaces.
    EXPECT_EQ(target.ref->toText(), source.ref->toText()) << typeName(c.type);
  }
}

TEST(ValueRefTest, LoadOfAnotherTypeOrACutStreamChangesNothing) {
  Scratch source(TypeLong);
  source.ref->setLong(7);
  ValueWriter out;
  source.ref->save(out);
  const std::string& bytes = out.bytes();
  Scratch target(TypeShort);
  target.ref->setLong(3);
  // Against a SHORT target these are a complete value of another type, the same value cut after
  // three bytes, and a stream without even a type code. All three must leave the reader at the
  // start and the target at 3.
  const std::string streams[] = {bytes, bytes.substr(0, 3), std::string()};
  for (const std::string& stream : streams) {
    clearTypingError();
    ValueReader in(stream);
    EXPECT_EQ(target.ref->load(in), TypingStreamMismatch);
    EXPECT_EQ(in.position(), 0u);
    EXPECT_EQ(target.ref->asLong(), 3);
    EXPECT_EQ(lastTypingError(), TypingStreamMismatch);
  }
  Scratch longTarget(TypeLong);
  longTarget.ref->setLong(3);
  // A saved LONG is its type code and four bytes. Here the type matches, so the missing two bytes
  // alone cause the refusal, and the two bytes that are present must not reach the target.
  const std::string cutBytes = bytes.substr(0, 3);
  ValueReader cut(cutBytes);
  EXPECT_EQ(longTarget.ref->load(cut), TypingStreamMismatch);
  EXPECT_EQ(longTarget.ref->asLong(), 3);
}

TEST(ValueRefTest, LoadLegacy) {
  // The older form starts with a 16-bit flag word, low byte first, followed by the payload.
  auto legacy = [](uint16_t flags, const std::string& payload) {
    std::string s;
    s.push_back(static_cast<char>(flags & 0xFF));
    s.push_back(static_cast<char>(flags >> 8));
    return s + payload;
  };
  // A 16-bit length, low byte first, and then the characters. The high byte is fixed at zero, so
  // this helper only suits texts shorter than 256 bytes.
  auto counted = [](const std::string& text) {
    std::string s;
    s.push_back(static_cast<char>(text.size()));
    s.push_back('\0');
    return s + text;
  };
  double real = 2.5;
  std::string realBytes(reinterpret_cast<const char*>(&real), 8);
  // Payloads with zero bytes are built with an explicit length, since a plain literal would end at
  // the first zero. In the two rows with 800 hexadecimal set, a counted text follows the binary
  // number: asText picks 99 from the text, otherwise the number 1 is taken.
  const struct {
    std::string stream;
    bool asText;
    int status;
    const char* text;
  } cases[] = {
      {legacy(6, std::string("\x2A\0\0\0", 4)), false, 0, "42"},
      {legacy(9, realBytes), false, 0, "2"},  // a REAL stored into a LONG truncates
      {legacy(0x80, counted("17")), false, 0, "17"},
      {legacy(0x800 | 6, std::string("\x01\0\0\0", 4) + counted("99")), false, 0, "1"},
      {legacy(0x800 | 6, std::string("\x01\0\0\0", 4) + counted("99")), true, 0, "99"},
      {legacy(6, "\x01"), false, TypingStreamMismatch, "5"},
      {legacy(20, ""), false, TypingStreamMismatch, "5"},
      {"\x06", false, TypingStreamMismatch, "5"},
  };
  for (const auto& c : cases) {
    Scratch target(TypeLong);
    // The preset 5 is what the failing rows expect back, which proves that a refused stream leaves
    // the value alone.
    target.ref->setLong(5);
    ValueReader in(c.stream);
    EXPECT_EQ(target.ref->loadLegacy(in, c.asText), c.status);
    EXPECT_EQ(target.ref->toText(), c.text);
  }
}

TEST(ValueRefTest, SlicesNeedOneToSize) {
  Scratch text(TypeString, 5);
  text.ref->fromText("abcde");
  auto middle = text.ref->slice(2, 4);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->toText(), "bcd");
  // The slice shares the bytes of the text. Two characters stored in a three-character slice are
  // padded with a space, so positions 2 to 4 become "XY " and the characters around them stay.
  middle->fromText("XY");
  EXPECT_EQ(text.ref->toText(), "aXY e");
  EXPECT_EQ(text.ref->character(5)->toText(), "e");
  // In order: a start before the first character, a reversed range, an end beyond the size, and a
  // range wholly beyond it.
  const uint32_t bad[][2] = {{0, 1}, {3, 2}, {4, 6}, {6, 6}};
  for (const auto& range : bad) {
    clearTypingError();
    EXPECT_EQ(text.ref->slice(range[0], range[1]), nullptr);
    EXPECT_EQ(lastTypingError(), TypingSliceOutOfRange);
  }
  Scratch pstring(TypePString, 4);
  pstring.ref->fromText("abc");
  // Positions in a PSTRING count characters and leave out the length byte. The storage has 4 bytes
  // but only 3 characters, so a slice ending at 4 is refused.
  EXPECT_EQ(pstring.ref->slice(1, 2)->toText(), "ab");
  EXPECT_EQ(pstring.ref->slice(1, 4), nullptr);
}

TEST(ValueRefTest, UnknownTypeCodeIsAStringStackError) {
  // The handler is a lambda without captures, so it can reach this variable only because it is
  // static. It is set again on each run since a static keeps its value between runs.
  static int reported = 0;
  reported = 0;
  setTypingErrorHandler([](int number, const char*) { reported = number; });
  uint8_t bytes[8] = {};
  for (uint8_t code : {uint8_t{32}, uint8_t{44}, uint8_t{99}, uint8_t{255}}) {
    clearTypingError();
    EXPECT_EQ(makeValueRef(bytes, code), nullptr) << int{code};
    EXPECT_EQ(lastTypingError(), kStringStackError);
  }
  EXPECT_EQ(reported, 0);  // answered by the result, not the fatal report
  auto queue = makeValueRef(bytes, TypeQueue, 8);
  ASSERT_NE(queue, nullptr);
  queue->setLong(1);
  EXPECT_EQ(reported, TypingNotSupported);  // misuse goes to the handler
  // Removes the handler so that errors in later tests do not go to this one.
  setTypingErrorHandler(nullptr);
  EXPECT_NE(makeValueRef(bytes, TypeWideStringRef), nullptr);
}

TEST(ValueRefTest, UnsupportedOperationsReportTheirNumbers) {
  uint8_t bytes[8] = {};
  auto queue = makeValueRef(bytes, TypeQueue, 8);
  ASSERT_NE(queue, nullptr);
  // One clear is enough here: each later step expects a number different from the one before it,
  // so a stale error cannot satisfy the check.
  clearTypingError();
  queue->setLong(1);
  EXPECT_EQ(lastTypingError(), TypingNotSupported);
  EXPECT_EQ(queue->cloneRef(false), nullptr);
  EXPECT_EQ(lastTypingError(), TypingCloneNotSupported);
  EXPECT_EQ(queue->element(1), nullptr);
  EXPECT_EQ(lastTypingError(), TypingIndexOutOfRange);
  struct NullBinder : FieldBinder {
    void bind(std::string_view, ValueRef&) override {}
  } binder;
  EXPECT_EQ(queue->bindFields(binder), TypingBindNotSupported);
}

// A record: GROUP of 20 bytes with NAME STRING(10), AMOUNT DECIMAL(5,2), an inner GROUP
// with DAY LONG, and CODES BYTE[3].
std::vector<FieldLayout> recordLayout() {
  // The layout is a flat list in depth-first order: a GROUP entry is followed directly by its
  // fields, and level gives the nesting depth. The sizes 10, 3, 4 and 3 add up to the 20 bytes of
  // the record.
  std::vector<FieldLayout> entries(6);
  entries[0].type = TypeGroup;
  entries[0].size = 20;
  // Counts all entries below the group, nested ones included, so it is 5 although the group has
  // four direct fields.
  entries[0].groupEntries = 5;
  entries[1].type = TypeString;
  entries[1].size = 10;
  entries[1].label = "REC:NAME";
  entries[1].externalName = "Name";
  entries[1].level = 1;
  entries[2].type = TypeDecimal;
  entries[2].size = 3;
  entries[2].places = 2;
  entries[2].offset = 10;
  entries[2].label = "REC:AMOUNT";
  entries[2].level = 1;
  entries[3].type = TypeGroup;
  entries[3].size = 4;
  entries[3].offset = 13;
  entries[3].label = "REC:INNER";
  entries[3].level = 1;
  entries[3].groupEntries = 1;
  entries[4].type = TypeLong;
  entries[4].size = 4;
  // Offsets are measured from the start of the record and not from the enclosing group, so the
  // first field of the inner group has the same offset as the group itself.
  entries[4].offset = 13;
  entries[4].label = "REC:DAY";
  entries[4].level = 2;
  entries[5].type = TypeByte;
  // The size of one element; with the dimension of 3 the field occupies bytes 17 to 19.
  entries[5].size = 1;
  entries[5].offset = 17;
  entries[5].label = "REC:CODES";
  entries[5].level = 1;
  entries[5].dimensions = {3};
  return entries;
}

TEST(ValueRefTest, GroupFieldsAndArrays) {
  uint8_t record[20];
  std::memset(record, 0xAA, sizeof record);
  auto group = makeGroupRef(record, recordLayout());
  ASSERT_NE(group, nullptr);
  // The LONG belongs to the inner group and is reached through element(3), so it is not counted
  // here.
  EXPECT_EQ(group->elementCount(), 4u);
  EXPECT_EQ(group->size(), 20u);
  EXPECT_EQ(group->valueClass(), ClassString);
  group->clear(kClearBlank);
  EXPECT_TRUE(group->isCleared());
  // Each field is cleared by its own type: ten spaces for the STRING, then zeros for the DECIMAL,
  // the LONG and the three BYTEs.
  EXPECT_EQ(hex(record, 20), "2020202020202020202000000000000000000000");
  group->clear(kClearHighest);
  EXPECT_EQ(hex(record, 20), "FFFFFFFFFFFFFFFFFFFF099999FFFFFF7FFFFFFF");
  EXPECT_FALSE(group->isCleared());
  group->clear(kClearBlank);

  group->element(1)->fromText("Ann");
  group->element(2)->fromText("12.5");
  group->element(3)->element(1)->setLong(-1);
  ValueRef* codes = group->element(4);
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes->elementCount(), 3u);
  codes->element(3)->setLong(7);
  // Element 3 of the array lies at 17 + 2 = 19, the last byte of the record.
  EXPECT_EQ(record[19], 7);
  EXPECT_EQ(codes->element(4), nullptr);
  EXPECT_EQ(group->element(5), nullptr);
  EXPECT_EQ(group->element(0), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 3), "Ann");
  EXPECT_EQ(hex(record + 10, 3), "001250");

  uint32_t expectedHash = 0;
  // A group's hash is the exclusive or of the hashes of its direct elements; the nested group
  // contributes its own combined hash.
  for (uint32_t i = 1; i <= 4; ++i) expectedHash ^= group->element(i)->hash();
  EXPECT_EQ(group->hash(), expectedHash);

  struct Recorder : FieldBinder {
    // Records names and sizes in step, so equal indexes describe the same call. A field with an
    // external name is bound twice, label first, and a nested group is bound before its own
    // fields.
    void bind(std::string_view name, ValueRef& value) override {
      names.emplace_back(name);
      sizes.push_back(value.size());
    }
    std::vector<std::string> names;
    std::vector<uint32_t> sizes;
  } binder;
  EXPECT_EQ(group->bindFields(binder), 0);
  const std::vector<std::string> expectedNames = {"REC:NAME", "Name", "REC:AMOUNT", "REC:INNER",
                                                  "REC:DAY", "REC:CODES"};
  EXPECT_EQ(binder.names, expectedNames);
  // Index 5 is the array, bound once as a whole with its 3 bytes and not once per element.
  EXPECT_EQ(binder.sizes[5], 3u);

  // Moving the group moves its fields.
  uint8_t other[20];
  std::memcpy(other, record, sizeof other);
  group->setAddress(other);
  group->element(1)->fromText("Bob");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other), 3), "Bob");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 3), "Ann");

  // A private copy is independent of the buffer.
  auto copy = group->cloneRef(true);
  copy->element(1)->fromText("Cy");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other), 3), "Bob");
  EXPECT_EQ(copy->element(1)->toText(), "Cy        ");
}

TEST(ValueRefTest, FieldsWithDimensionsNestLastDimensionInnermost) {
  FieldLayout field;
  field.type = TypeShort;
  field.size = 2;
  field.offset = 4;
  // Two rows of three SHORTs: a row takes 6 bytes and the whole field 12, so with the offset of 4
  // it exactly fills the 16-byte buffer.
  field.dimensions = {2, 3};
  uint8_t buffer[16] = {};
  auto array = makeFieldRef(buffer, field);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->elementCount(), 2u);
  EXPECT_EQ(array->size(), 12u);
  ValueRef* row = array->element(2);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->elementCount(), 3u);
  row->element(3)->setLong(0x0102);
  // Element 3 of row 2 starts at 4 + 6 + 2 * 2 = 14, the last two bytes of the field, and its low
  // byte is stored first.
  EXPECT_EQ(buffer[4 + 2 * 6 - 2], 0x02);
  EXPECT_EQ(buffer[4 + 2 * 6 - 1], 0x01);
  EXPECT_TRUE(array->matchesField(field));
}

TEST(ValueRefTest, HolderForwardsOrKeepsATemporary) {
  auto holder = makeHolder();
  // The holder reports its own type code, while its class follows the value it currently holds:
  // text after fromText, real after setReal.
  EXPECT_EQ(holder->typeCode(), TypeAny);
  holder->fromText("abc");
  EXPECT_EQ(holder->toText(), "abc");
  EXPECT_EQ(holder->valueClass(), ClassString);
  holder->setReal(2.5);
  EXPECT_EQ(holder->valueClass(), ClassReal);
  Scratch target(TypeLong);
  target.ref->setLong(1);
  // While bound, the holder passes operations on to the target and keeps its own temporary
  // untouched. That is why 2.5 reappears after unbinding, although 99 was stored in between.
  ASSERT_TRUE(bindHolder(*holder, target.ref.get()));
  holder->setLong(99);
  EXPECT_EQ(target.ref->asLong(), 99);
  EXPECT_EQ(holder->compareLong(99), 0);
  EXPECT_EQ(holder->address(), target.bytes);
  ASSERT_TRUE(bindHolder(*holder, nullptr));
  EXPECT_EQ(holder->asReal(), 2.5);
  EXPECT_FALSE(bindHolder(*target.ref, nullptr));
}

TEST(ValueRefTest, ClonesShareOrCopyTheData) {
  Scratch source(TypeLong);
  source.ref->setLong(5);
  // The shared clone reads the source's bytes, so it sees the later 6 and depends on that buffer
  // staying alive. The private copy keeps the 5 it was made with.
  auto shared = source.ref->cloneRef(false);
  auto copy = source.ref->cloneRef(true);
  source.ref->setLong(6);
  EXPECT_EQ(shared->asLong(), 6);
  EXPECT_EQ(copy->asLong(), 5);
  EXPECT_TRUE(copy->ownsStorage());
  EXPECT_FALSE(shared->ownsStorage());
  copy->release();
  EXPECT_FALSE(copy->ownsStorage());
}

TEST(ValueRefTest, OwnedValuesStartBlank) {
  // With no address and ownership requested, the factory supplies the storage and blanks it
  // according to type, so the value can be read before anything is stored.
  auto text = makeValueRef(nullptr, TypeString, 4, 0, true);
  EXPECT_EQ(text->toText(), "    ");
  auto number = makeValueRef(nullptr, TypeDecimal, 4, 2, true);
  EXPECT_TRUE(number->isZero());
  auto stacked = makeTextValue("stack");
  EXPECT_EQ(stacked->size(), 5u);
  EXPECT_EQ(stacked->typeCode(), TypeStackStr);
}

TEST(ValueRefTest, Arithmetic) {
  Scratch total(TypeDecimal, 4, 2);
  Scratch part(TypeDecimal, 4, 2);
  total.ref->fromText("10");
  part.ref->fromText("0.05");
  total.ref->addFrom(*part.ref);
  EXPECT_EQ(total.ref->toText(), "10.05");
  Scratch three(TypeLong);
  three.ref->setLong(3);
  total.ref->divideBy(*three.ref);
  EXPECT_EQ(total.ref->toText(), "3.35");
  Scratch counter(TypeLong);
  counter.ref->setLong(INT32_MAX);
  Scratch one(TypeLong);
  one.ref->setLong(1);
  counter.ref->addFrom(*one.ref);  // wraps
  EXPECT_EQ(counter.ref->asLong(), INT32_MIN);
  Scratch zero(TypeLong);
  zero.ref->setLong(0);
  // Division by zero stores 0 and does not trap; the counter held INT32_MIN just before, so the
  // zero really comes from the division.
  counter.ref->divideBy(*zero.ref);
  EXPECT_EQ(counter.ref->asLong(), 0);
}

TEST(ValueRefTest, MatchesField) {
  FieldLayout field;
  field.type = TypeDecimal;
  field.size = 4;
  field.places = 2;
  // The other two references each differ from the field in one property only, places or type, so
  // each mismatch is tested on its own.
  Scratch same(TypeDecimal, 4, 2);
  Scratch otherPlaces(TypeDecimal, 4, 1);
  Scratch otherType(TypePDecimal, 4, 2);
  EXPECT_TRUE(same.ref->matchesField(field));
  EXPECT_FALSE(otherPlaces.ref->matchesField(field));
  EXPECT_FALSE(otherType.ref->matchesField(field));
}

}  // namespace
}  // namespace qv
