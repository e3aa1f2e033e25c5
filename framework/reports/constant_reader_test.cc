/*
 * Runs small tables built in memory through the constant reader and compares the decoded records
 * as one text, along with the damage flag. A list of cases covers the item types and end kinds
 * with their edge cases; separate tests cover what a damaged record leaves behind and the contents
 * of the zoom choices table.
 */
#include "framework/reports/constant_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reports/zoom_choices.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"

namespace qv::framework {
namespace {

// Takes ints so that values such as 0xFF can be listed without a cast for each; the cast to char
// keeps the low eight bits.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Reads every record of a table with the items given, each into a text or a LONG, and
// lists them as "a|b;" per record.
std::string readAll(const std::string& table, uint8_t end, const std::vector<uint8_t>& items,
                    const std::string& terminator = "", bool* damaged = nullptr) {
  // Owns the destinations. The reader holds plain pointers to them, which stay good while the
  // vector grows because only the unique_ptrs move.
  std::vector<std::unique_ptr<ValueRef>> values;
  ConstantReader reader;
  reader.init(table, end, terminator);
  for (uint8_t type : items) {
    // An unknown type such as 9 gets a LONG that is never written.
    values.push_back(type <= ItemPString ? makeValueRef(nullptr, TypeCString, 40, 0, true)
                                         : makeValueRef(nullptr, TypeLong, 0, 0, true));
    reader.addItem(type, values.back().get());
  }
  std::string out;
  while (reader.next()) {
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + values[i]->toText();
    out += ";";
  }
  // Asked after the loop, since damage is found only when the reading reaches it.
  if (damaged) *damaged = reader.damaged();
  return out;
}

TEST(ConstantReaderTest, EveryItemTypeAndEndKind) {
  // Texts with zero bytes are built with an explicit length, as the constructor would otherwise
  // stop at the first zero. The literals are split so that a digit after \0 is not taken into the
  // escape. In the bytes 1, 2, 3, 4 the first record is 1 and 2 + 3 * 256 = 770; the second has
  // its byte 4 but no 16-bit number.
  struct Case {
    const char* what;
    std::string table;
    uint8_t end;
    std::vector<uint8_t> items;
    std::string terminator;
    std::string expected;
    // A count larger than the records is not damage: the end of the bytes is tested before a
    // record is begun.
    bool damaged;
  } cases[] = {
      {"zero-terminated texts to the end of the bytes", std::string("ab\0cde\0", 7), EndOfBytes, {ItemCString}, "",
       "ab;cde;", false},
      {"length-prefixed text and a byte", bytes({2, 'h', 'i', 200, 0, 255}), EndOfBytes, {ItemPString, ItemByte}, "",
       "hi|200;|255;", false},
      {"signed and unsigned 16-bit, little-endian", bytes({0xFE, 0xFF, 0xFE, 0xFF}), EndOfBytes,
       {ItemShort, ItemUShort}, "", "-2|65534;", false},
      {"signed 32-bit", bytes({0x00, 0x00, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04}), EndOfBytes, {ItemLong}, "",
       "-2147483648;67305985;", false},
      {"count in a leading unsigned 16-bit stops before the rest", bytes({2, 0, 1, 2, 3, 4}), EndAfterCount16,
       {ItemByte}, "", "1;2;", false},
      {"count in a leading byte", bytes({1, 3, 'a', 'b', 'c', 3, 'x', 'y', 'z'}), EndAfterCount8, {ItemPString}, "",
       "abc;", false},
      {"a count of zero holds nothing", bytes({0, 5}), EndAfterCount8, {ItemByte}, "", "", false},
      {"terminator record ends the table", std::string("one\0" "1\0" "END\0" "9\0" "two\0" "2\0", 18),
       EndAtTerminator, {ItemCString, ItemCString}, "END", "one|1;", false},
      {"numeric first item compared as its text", bytes({5, 6, 0, 7}), EndAtTerminator, {ItemByte, ItemByte}, "0",
       "5|6;", false},
      {"no terminator: the bytes' end", std::string("a\0b\0", 4), EndAtTerminator, {ItemCString}, "END", "a;b;",
       false},
      {"a record cut short ends the table as damaged", bytes({1, 2, 3, 4}), EndOfBytes, {ItemByte, ItemShort}, "",
       "1|770;", true},
      {"a text running past the end", bytes({9, 'a'}), EndOfBytes, {ItemPString}, "", "", true},
      {"a count larger than the records", bytes({3, 0, 1, 2}), EndAfterCount16, {ItemByte}, "", "1;2;", false},
      {"a counted table without its count", "", EndAfterCount16, {ItemByte}, "", "", true},
      {"an unknown item type", bytes({1, 2}), EndOfBytes, {9}, "", "", true},
      {"an unknown end kind", bytes({1, 2}), 7, {ItemByte}, "", "", true},
  };
  for (const Case& c : cases) {
    bool damaged = false;
    EXPECT_EQ(readAll(c.table, c.end, c.items, c.terminator, &damaged), c.expected) << c.what;
    EXPECT_EQ(damaged, c.damaged) << c.what;
  }
}

TEST(ConstantReaderTest, ADamagedRecordLeavesTheValuesOfTheOneBefore) {
  // Two bytes make a record, so the second record has its first item, 2, and no second. The string
  // is a named variable because the reader only views it.
  std::string table = bytes({1, 0, 2});
  auto a = makeValueRef(nullptr, TypeLong, 0, 0, true);
  auto b = makeValueRef(nullptr, TypeLong, 0, 0, true);
  ConstantReader reader;
  reader.init(table, EndOfBytes);
  reader.addItem(ItemByte, a.get());
  reader.addItem(ItemByte, b.get());
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  // Still 1, not 2: the first item was decoded, but values are stored only once the record is
  // complete.
  EXPECT_EQ(a->asLong(), 1);
  EXPECT_EQ(b->asLong(), 0);
}

TEST(ZoomChoicesTest, TheTableHoldsTheSevenChoices) {
  std::vector<ZoomChoice> c = readZoomChoices();
  // Stops the test on a wrong size, since the loop below indexes seven entries.
  ASSERT_EQ(c.size(), 7u);
  // The texts are compared byte for byte. A hex escape runs on through following hex digits; here
  // a backslash, a space or a "k" ends each one.
  struct Want { int percent; const char* menu; const char* status; } want[] = {
      {-2, "Rozmie\x9C\xE6 strony", "Powi\xEAkszenie: Rozmie\x9C\xE6 strony"},
      {-1, "Szeroko\x9C\xE6 strony", "Szeroko\x9C\xE6 strony"},
      {50, "50%", "50%"}, {75, "75%", "75%"}, {100, "100%", "100%"}, {200, "200%", "200%"}, {300, "300%", "300%"},
  };
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(c[i].PERCENTILE, want[i].percent) << i;
    EXPECT_EQ(c[i].MENUTEXT, want[i].menu) << i;
    EXPECT_EQ(c[i].STATUSTEXT, want[i].status) << i;
  }
}

}  // namespace
}  // namespace qv::framework
