/*
 * Checks the packed form of a page's records and the ordering of their keys. Most cases encode a
 * pair of records, look at the flag byte or the shared count of the second, and decode the bytes
 * again to get the same records back. Malformed bodies are written out by hand, since the encoder
 * would not produce them.
 */
#include "store/quorvane/record_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::quorvane {
namespace {

// The bytes from differFrom on are fill + 1: a total of 150 with 'a' and 100 gives 100 times 'a'
// and then 50 times 'b'. The default lies past every size, so all bytes stay equal.
Record makeRecord(size_t total, size_t key, uint8_t fill, size_t differFrom = SIZE_MAX) {
  Bytes b(total, fill);
  for (size_t i = differFrom; i < total; ++i) b[i] = uint8_t(fill + 1);
  return Record(std::move(b), key);
}

TEST(RecordCodecTest, EmptyRecordIsFiveBytes) {
  Bytes out;
  encodeRecords({Record{}}, out);
  EXPECT_EQ(out, (Bytes{0xC0, 0, 0, 0, 0}));
}

struct FlagCase {
  const char* name;
  Record previous;
  Record next;
  uint8_t flag;  // flag byte of the second record
};

// The low six bits hold the shared count, bit 6 says that a key length follows and bit 7 a total
// length. In the first case the records part at byte 100, the count stops at 63 and both lengths
// repeat, so the flag is plain 63.
TEST(RecordCodecTest, FlagByteOfSecondRecord) {
  const std::vector<FlagCase> cases = {
      {"100 shared bytes cap at 63", makeRecord(150, 10, 'a', 100), makeRecord(150, 10, 'a', 120), 63},
      {"same total, other key length: only bit 6", makeRecord(20, 9, 'x'), makeRecord(20, 4, 'y'), 0x40},
      {"other total, same key length: only bit 7", makeRecord(20, 4, 'x'), makeRecord(22, 4, 'y'), 0x80},
      {"a prefix of the previous record shares its own length", makeRecord(10, 10, 'k'),
       makeRecord(6, 6, 'k'), 0x80 | 0x40 | 6},
  };
  for (const auto& c : cases) {
    Bytes out;
    encodeRecords({c.previous, c.next}, out);
    Bytes firstOnly;
    encodeRecords({c.previous}, firstOnly);
    ASSERT_GT(out.size(), firstOnly.size()) << c.name;
    // Records are encoded one after the other, so the second one's flag stands where the first
    // one's encoding ends.
    EXPECT_EQ(out[firstOnly.size()], c.flag) << c.name;
    std::vector<Record> decoded;
    ASSERT_TRUE(decodeRecords(out.data(), out.size(), 2, decoded).isOk()) << c.name;
    EXPECT_EQ(decoded[0], c.previous) << c.name;
    EXPECT_EQ(decoded[1], c.next) << c.name;
  }
}

// The shared count is the first differing byte wherever it falls among the bytes the
// encoder compares several at a time, and is capped by the shorter record and at 63.
TEST(RecordCodecTest, SharedCountAtEveryLength) {
  for (size_t differ = 0; differ <= 70; ++differ) {
    // The next record is in turn a pure prefix, a prefix with one differing last byte, and as long
    // as the previous one. At differ 0 the first of these is the empty record.
    for (size_t nextSize : {differ, differ + 1, size_t(80)}) {
      const Record previous = makeRecord(80, 80, 'p');
      const Record next = makeRecord(nextSize, nextSize, 'p', differ);
      const size_t expected = std::min({differ, nextSize, size_t(63)});
      EXPECT_EQ(sharedPrefixLength(previous, next), expected) << differ << " of " << nextSize;
      Bytes out;
      encodeRecords({previous, next}, out);
      std::vector<Record> decoded;
      ASSERT_TRUE(decodeRecords(out.data(), out.size(), 2, decoded).isOk()) << differ << " of " << nextSize;
      EXPECT_EQ(decoded[1], next) << differ << " of " << nextSize;
    }
  }
}

// Key parts order as unsigned bytes wherever the first difference falls, then the
// shorter first.
TEST(RecordCodecTest, KeysOrderByUnsignedBytesThenLength) {
  // Lengths up to 20 cover keys below one word, exactly one word, and two words with a four-byte
  // rest.
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      // 0x7f and 0x80 would change places if the bytes were compared as signed.
      Bytes low(length, 0x41), high(length, 0x41);
      low[at] = 0x7f;
      high[at] = 0x80;
      EXPECT_LT(compareKeys(low, high), 0) << at << " of " << length;
      EXPECT_GT(compareKeys(high, low), 0) << at << " of " << length;
      EXPECT_EQ(compareKeys(low, low), 0) << length;
      const Bytes shorter(low.begin(), low.end() - 1);
      EXPECT_LT(compareKeys(shorter, low), 0) << length;
      EXPECT_GT(compareKeys(low, shorter), 0) << length;
    }
  }
  EXPECT_EQ(compareKeys(Bytes{}, Bytes{}), 0);
}

struct DecodeErrorCase {
  const char* name;
  Bytes body;
  size_t count;
};

TEST(RecordCodecTest, RecordsThatDoNotFillThePageAre1602) {
  // In the first case the record ends at byte 8 of 9, and only the check after the last record
  // finds the byte left over. In the last one the second record claims 2 shared bytes from a
  // record of 1.
  const std::vector<DecodeErrorCase> cases = {
      {"records stop short", {0xC0, 3, 0, 1, 0, 'a', 'b', 'c', 0xEE}, 1},
      {"record runs past the body", {0xC0, 5, 0, 1, 0, 'a', 'b'}, 1},
      {"fewer records than counted", {0xC0, 1, 0, 1, 0, 'a'}, 2},
      {"first record without lengths", {0x00, 'a'}, 1},
      {"key longer than the record", {0xC0, 1, 0, 2, 0, 'a'}, 1},
      {"shares more than the previous record holds", {0xC0, 1, 0, 1, 0, 'a', 0x80 | 2, 3, 0, 'z'}, 2},
  };
  for (const auto& c : cases) {
    std::vector<Record> out;
    StoreStatus s = decodeRecords(c.body.data(), c.body.size(), c.count, out);
    EXPECT_EQ(s, StoreStatus::corruption(kRecordsShortOfPage)) << c.name;
  }
}

}  // namespace
}  // namespace qv::quorvane
