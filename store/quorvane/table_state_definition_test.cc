/*
 * Checks the definition stream from both ends: exact bytes and round trip, a stream cut short, and
 * layouts at the limits of what decoding accepts. The layouts are filled by position, so
 * reordering the members of LayoutField, LayoutMemo or LayoutKey changes what these tests mean.
 */
#include "store/quorvane/table_state_definition.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::quorvane {
namespace {

TEST(DefinitionStreamTest, EncodesTheLayoutByteForByte) {
  TableLayout d;
  d.recordLength = 30;
  d.fields.push_back({18, 0, "TEST:NAME", 1, 20, 0, 0, 0, 0, 20, "s20"});
  d.fields.push_back({10, 20, "TEST:SUM", 1, 5, 0, 1, 2, 5, 0, ""});
  // The memo has no name while the key below has an empty one. The stream tells them apart by the
  // byte after the name's terminator: 1 for absent, 0 for present.
  d.memos.push_back({std::nullopt, "TEST:NOTE", 100, 0});
  d.keys.push_back({std::string(), "TEST:KEYNAME", 0x14, {{0, true}}});
  const Bytes expected = {
      1, 0, 30, 0, 2, 0, 1, 0, 1, 0,                                  // version, length, counts
      18, 0, 0, 'T', 'E', 'S', 'T', ':', 'N', 'A', 'M', 'E', 0,       // STRING at 0
      1, 0, 20, 0, 0, 0, 0, 0, 20, 0, 's', '2', '0', 0,               // ... its length and picture
      10, 20, 0, 'T', 'E', 'S', 'T', ':', 'S', 'U', 'M', 0,           // DECIMAL at 20
      1, 0, 5, 0, 0, 0, 1, 0, 2, 5,                                   // ... places, element size
      0, 1, 'T', 'E', 'S', 'T', ':', 'N', 'O', 'T', 'E', 0, 100, 0, 0, 0,  // memo, no name
      0, 0, 'T', 'E', 'S', 'T', ':', 'K', 'E', 'Y', 'N', 'A', 'M', 'E', 0,  // key, empty name
      0x14, 1, 0, 0, 0, 1, 0,
  };
  const Bytes stream = encodeTableLayout(d);
  EXPECT_EQ(stream, expected);
  TableLayout back;
  ASSERT_TRUE(decodeTableLayout(ByteView(stream), &back));
  EXPECT_EQ(encodeTableLayout(back), stream);
  EXPECT_FALSE(back.memos[0].name.has_value());
  ASSERT_TRUE(back.keys[0].name.has_value());
  EXPECT_EQ(*back.keys[0].name, "");
}

TEST(DefinitionStreamTest, ReadsZeroesPastTheEnd) {
  TableLayout d;
  d.recordLength = 4000;
  for (uint16_t i = 0; i < 60; ++i) d.fields.push_back({1, i, "T:F" + std::to_string(i), 1, 1, 0, i, 0, 0, 0, ""});
  const Bytes stream = encodeTableLayout(d);
  ASSERT_GT(stream.size(), 512u);
  // A stream cut short reads as zeros: the missing fields come back empty.
  TableLayout cut;
  // Twelve bytes hold the 10-byte header and two bytes of the first field, so length 4000 and
  // count 60 survive while the rest of the fields reads as zeros.
  ASSERT_TRUE(decodeTableLayout(ByteView(stream).first(12), &cut));
  EXPECT_EQ(cut.recordLength, 4000);
  ASSERT_EQ(cut.fields.size(), 60u);
  EXPECT_EQ(cut.fields[59].size, 0);
}

TEST(DefinitionStreamTest, RefusesALayoutThatCannotBeUsed) {
  struct Case {
    const char* what;
    uint16_t fieldSize;
    uint16_t componentField;
    size_t components;
    bool usable;
  } cases[] = {
      {"fits", 4, 0, 1, true},
      {"field past the record's end", 5, 0, 1, false},
      {"key over a field that does not exist", 4, 1, 1, false},
      {"as many key components as a declaration holds", 4, 0, 255, true},
      {"more key components than a declaration holds", 4, 0, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableLayout d;
    d.recordLength = 8;
    // The field starts at 4 in a record of 8: size 4 ends exactly at 8, size 5 would end at 9. As
    // it is the only field, component index 1 names nothing.
    d.fields.push_back({6, 4, "T:N", 1, c.fieldSize, 0, 0, 0, 0, 0, ""});
    d.keys.push_back({std::nullopt, "T:K", 0, {}});
    // Repeats one component, so the count alone separates 255 from 256.
    d.keys[0].components.assign(c.components, {c.componentField, false});
    TableLayout back;
    EXPECT_EQ(decodeTableLayout(ByteView(encodeTableLayout(d)), &back), c.usable);
  }
}

}  // namespace
}  // namespace qv::quorvane
