#include "runtime/values/field_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

TEST(CompactIntegerTest, Forms) {
  const struct {
    int64_t value;
    std::string bytes;
  } cases[] = {
      {0, std::string("\x00", 1)},
      {31, "\x1F"},
      {-5, "\x85"},
      {32, std::string("\x20\x20", 2)},
      {300, std::string("\x21\x2C", 2)},
      {0x1FFFF, std::string("\x41\xFF\xFF", 3)},
      {0x1FFFFFFF, std::string("\x7F\xFF\xFF\xFF", 4)},
      {-70000, std::string("\xC1\x11\x70", 3)},
  };
  for (const auto& c : cases) {
    std::string out;
    writeCompactInteger(&out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    size_t pos = 0;
    int64_t back = 0;
    ASSERT_TRUE(readCompactInteger(c.bytes, &pos, &back)) << c.value;
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(pos, c.bytes.size());
  }
  size_t pos = 0;
  int64_t v = 0;
  EXPECT_FALSE(readCompactInteger(std::string("\x61\x01", 2), &pos, &v));  // 3 bytes promised
  EXPECT_EQ(pos, 0u);
}

// The TEST record: GROUP of 60 with NAME STRING(30) "@s30" and PHONE STRING(30) at 30,
// plus an inner group with a DECIMAL and a LONG array.
std::string testRecordStream() {
  std::string s;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  s += std::string("\x16\x02", 2);  // GROUP, label
  u32(80);
  u32(3);
  u32(7);
  s += std::string("TEST\0", 5);
  s += std::string("\x12\x07", 2);  // STRING, external name + label + picture
  s += std::string("\x1E", 1);      // size 30
  s += std::string("@s30\0", 5);
  s += std::string("TEST:NAME\0", 10);
  s += std::string("Name\0", 5);
  s += std::string("\x12\x0A\x1E", 3);  // STRING, label + offset
  s += std::string("TEST:PHONE\0", 11);
  s += std::string("\x1E", 1);  // offset 30
  s += std::string("\x16\x0A", 2);  // GROUP, label + offset
  u32(20);
  u32(2);
  u32(0);
  s += std::string("TEST:INNER\0", 11);
  s += std::string("\x20\x3C", 2);  // offset 60
  s += std::string("\x0A\x0A\x04\x02", 4);  // DECIMAL(7,2) in 4 bytes, label + offset
  s += std::string("TEST:AMOUNT\0", 12);
  s += std::string("\x20\x3C", 2);
  s += std::string("\x06\x1A", 2);  // LONG, label + offset + dimensions
  s += std::string("TEST:CODES\0", 11);
  s += std::string("\x20\x40", 2);  // offset 64
  s += std::string("\x02\x02\x02", 3);  // two dimensions, 2 x 2
  return s;
}

TEST(StructureDescriptorTest, DecodesEntriesWithLevels) {
  std::vector<FieldLayout> entries;
  ASSERT_TRUE(decodeStructureDescriptor(testRecordStream(), &entries));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].type, TypeGroup);
  EXPECT_EQ(entries[0].size, 80u);
  EXPECT_EQ(entries[0].groupEntries, 5u);
  EXPECT_EQ(entries[0].groupThird, 7u);
  EXPECT_EQ(entries[1].picture, "@s30");
  EXPECT_EQ(entries[1].label, "TEST:NAME");
  EXPECT_EQ(entries[1].externalName, "Name");
  EXPECT_EQ(entries[1].level, 1u);
  EXPECT_EQ(entries[2].offset, 30u);
  EXPECT_EQ(entries[3].groupEntries, 2u);
  EXPECT_EQ(entries[4].level, 2u);
  EXPECT_EQ(entries[4].size, 4u);
  EXPECT_EQ(entries[4].places, 2u);
  EXPECT_EQ(entries[5].size, 4u);
  EXPECT_EQ(entries[5].dimensions, (std::vector<uint32_t>{2, 2}));
  EXPECT_EQ(entries[5].totalSize(), 16u);

  // Writing the entries back gives the same stream.
  EXPECT_EQ(encodeStructureDescriptor(entries), testRecordStream());
  StructureDescriptor descriptor;
  ASSERT_TRUE(descriptor.decode(testRecordStream()));
  EXPECT_EQ(descriptor.encode(), testRecordStream());

  // The record's values sit where the entries say.
  uint8_t record[80] = {};
  auto group = makeGroupRef(record, entries);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->elementCount(), 3u);
  group->element(3)->element(1)->fromText("-12.5");
  EXPECT_EQ(record[60], 0xF0);
  group->element(3)->element(2)->element(2)->element(1)->setLong(9);
  EXPECT_EQ(record[64 + 8], 9);
}

TEST(StructureDescriptorTest, RejectsCutOrOverlongStreams) {
  const std::string whole = testRecordStream();
  std::vector<FieldLayout> entries;
  for (size_t n = 0; n < whole.size(); ++n) {
    EXPECT_FALSE(decodeStructureDescriptor(whole.substr(0, n), &entries) && n != 0) << n;
  }
  // A group that claims more fields than follow.
  std::string claims = whole;
  claims[6] = 9;
  EXPECT_FALSE(decodeStructureDescriptor(claims, &entries));
  // Dimensions whose product is too large.
  std::string huge;
  huge += std::string("\x06\x10\x02", 3);
  huge += std::string("\x7F\xFF\xFF\xFF", 4);
  huge += std::string("\x7F\xFF\xFF\xFF", 4);
  EXPECT_FALSE(decodeStructureDescriptor(huge, &entries));
  // A field beyond the structure's size (PHONE at offset 70 of 80 bytes).
  std::string outside = whole;
  outside[outside.find("TEST:PHONE") + 11] = 70;
  EXPECT_FALSE(decodeStructureDescriptor(outside, &entries));
  // Raw areas declared without a size, inside a structure of no size: made as values
  // they would take their type's fixed size beyond the structure.
  std::string unsized("\x16\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"
                      "\x1F\x00\x00", 17);
  EXPECT_FALSE(decodeStructureDescriptor(unsized, &entries));
  // A negative size.
  EXPECT_FALSE(decodeStructureDescriptor(std::string("\x12\x00\x85", 3), &entries));
}

}  // namespace
}  // namespace qv
