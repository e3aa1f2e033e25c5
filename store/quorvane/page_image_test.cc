/*
 * Builds images from small pages, then checks their bytes, parses them back or damages them.
 * Header fields are read at their fixed offsets: 4 for the stored size, 6 for the uncompressed
 * size, 10 for the record count, 12 for the level and 13 for the first child. Pages need a current
 * estimate before they are built, since buildPageImage refuses an image larger than it.
 */
#include "store/quorvane/page_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "store/byte_order.h"

namespace qv::quorvane {
namespace {

// The key bytes come first and the data follows; only the key length passed along marks where one
// ends.
Record textRecord(const std::string& key, const std::string& data) {
  Bytes b(key.begin(), key.end());
  b.insert(b.end(), data.begin(), data.end());
  return Record(std::move(b), key.size());
}

// The estimate is recomputed because a new Page starts at 13, the bare header, which any record
// would exceed.
Page leafOf(std::vector<Record> records) {
  Page p;
  p.records = std::move(records);
  p.recomputeEstimate();
  return p;
}

TEST(PageImageTest, RootLeafWithEmptyRecord) {
  // The record has no bytes but still costs a 5-byte header, so stored size, uncompressed size and
  // estimate are all 13 + 5 = 18.
  Page p = leafOf({Record{}});
  Bytes image;
  ASSERT_TRUE(buildPageImage(p, 512, image).isOk());
  ASSERT_EQ(image.size(), 256u);
  const Bytes head(image.begin(), image.begin() + 18);
  EXPECT_EQ(head, (Bytes{0x00, 0x02, 0, 0,  // own address 512
                         18, 0, 18, 0,      // stored, uncompressed
                         18, 0, 1, 0, 0,    // estimate, one record, leaf
                         0xC0, 0, 0, 0, 0}));
  EXPECT_EQ(image[18], kPadByte);
  EXPECT_EQ(image[255], kPadByte);
}

TEST(PageImageTest, BodyWithoutRunsIsStoredUnpacked) {
  std::vector<Record> records;
  // No byte of the data repeats its neighbour, so packing finds no run that could save a unit.
  for (int i = 0; i < 30; ++i) records.push_back(textRecord("k" + std::to_string(100 + i), "abcdefgh"));
  Page p = leafOf(records);
  Bytes image;
  ASSERT_TRUE(buildPageImage(p, 768, image).isOk());
  EXPECT_EQ(loadU16(image.data() + 4), loadU16(image.data() + 6));
}

TEST(PageImageTest, PacksOnlyWhenAUnitIsSaved) {
  struct Case {
    const char* name;
    size_t runLength;
    bool packed;
  };
  // By the estimate the pages take 13 + 5 + 3 + 40 = 61 and 13 + 5 + 3 + 2000 = 2021 bytes. The
  // first fills one unit packed or not; the second needs eight unless packed.
  const std::vector<Case> cases = {
      {"a short run does not save a unit", 40, false},
      {"a long run saves units", 2000, true},
  };
  for (const auto& c : cases) {
    Page p = leafOf({textRecord("key", std::string(c.runLength, ' '))});
    Bytes image;
    ASSERT_TRUE(buildPageImage(p, 512, image).isOk()) << c.name;
    const size_t stored = loadU16(image.data() + 4), uncompressed = loadU16(image.data() + 6);
    EXPECT_EQ(stored < uncompressed, c.packed) << c.name;
    Page back;
    ASSERT_TRUE(parsePageImage(image.data(), int(image.size() / 256), back).isOk()) << c.name;
    EXPECT_EQ(back.records, p.records) << c.name;
  }
}

TEST(PageImageTest, IndexPageCarriesChildList) {
  Page p;
  p.level = 1;
  p.records = {Record{}, textRecord("m", "")};
  p.children = {7, 12};
  p.recomputeEstimate();
  Bytes image;
  ASSERT_TRUE(buildPageImage(p, 512, image).isOk());
  // The two child words take bytes 13 to 20, so the records start at 21.
  EXPECT_EQ(loadU32(image.data() + 13), 7u);
  EXPECT_EQ(loadU32(image.data() + 17), 12u);
  Page back;
  ASSERT_TRUE(parsePageImage(image.data(), 1, back).isOk());
  EXPECT_EQ(back.level, 1);
  EXPECT_EQ(back.children, p.children);
  EXPECT_EQ(back.records, p.records);
  // Parsing reads the estimate from the header: 13 + (0 + 5 + 4) + (1 + 5 + 4) = 32.
  EXPECT_EQ(back.estimate, p.estimate);
}

TEST(PageImageTest, RestampedImageEqualsOneBuiltWithTheNewNumbers) {
  Page p;
  p.level = 1;
  p.records = {Record{}, textRecord("m", ""), textRecord("q", "")};
  // Two children still have temporary negative numbers and the third is already placed; the
  // restamp must replace the former and keep the latter.
  p.children = {-1, -2, 30};
  p.recomputeEstimate();
  Bytes restamped;
  ASSERT_TRUE(buildPageImage(p, 0, restamped).isOk());
  p.children = {4, 9, 30};
  restampPageImage(p, 512 + 256 * 21, restamped);
  Bytes built;
  ASSERT_TRUE(buildPageImage(p, 512 + 256 * 21, built).isOk());
  EXPECT_EQ(restamped, built);
}

TEST(PageImageTest, BuildRefusesImagesBeyondLimits) {
  Page tooSmallEstimate = leafOf({textRecord("abc", "def")});
  // Well below the 13 + 5 + 6 = 24 bytes this page needs.
  tooSmallEstimate.estimate = 14;
  Bytes image;
  EXPECT_EQ(buildPageImage(tooSmallEstimate, 512, image), StoreStatus::corruption(kImageLargerThanEstimate));

  std::vector<Record> big;
  for (int i = 0; i < 2; ++i) {
    std::string data(9000, ' ');
    // Neighbouring letters are 7 steps apart modulo 23 and so never equal, leaving no runs to
    // pack. Two such records exceed 15104 bytes where one would fit, and leafOf's estimate lets
    // the page past the earlier check.
    for (size_t j = 0; j < data.size(); ++j) data[j] = char('a' + (j * 7 + i) % 23);
    big.push_back(textRecord(std::string(1, char('a' + i)), data));
  }
  EXPECT_EQ(buildPageImage(leafOf(big), 512, image), StoreStatus::corruption(kImageTooLarge));
}

struct ParseErrorCase {
  const char* name;
  int sizeClass;
  std::function<void(Bytes&)> damage;
  int status;
};

TEST(PageImageTest, DamagedImagesAreRejected) {
  Page p = leafOf({textRecord("alpha", "one"), textRecord("beta", "two")});
  Bytes good;
  ASSERT_TRUE(buildPageImage(p, 512, good).isOk());
  // The good image stores 13 + 13 + 12 = 38 bytes: the page header, then each record's 5-byte
  // header with its 8 or 7 bytes. The key of the second record therefore starts at byte 13 + 13 +
  // 5 = 31.
  const std::vector<ParseErrorCase> cases = {
      {"stored size rounds to another class", 2, [](Bytes&) {}, kPageSizeClassMismatch},
      {"stored size below the page header", 1, [](Bytes& b) { storeU16(b.data() + 4, 5); }, kPageSizeClassMismatch},
      {"records stop short of the page", 1,
       [](Bytes& b) {
         // Both sizes grow alike, so the body still counts as unpacked and the three padding bytes
         // are left over after the last record.
         storeU16(b.data() + 4, uint16_t(loadU16(b.data() + 4) + 3));
         storeU16(b.data() + 6, uint16_t(loadU16(b.data() + 6) + 3));
       },
       kRecordsShortOfPage},
      {"more records counted than stored", 1, [](Bytes& b) { storeU16(b.data() + 10, 3); }, kRecordsShortOfPage},
      // "beta" made "Aeta", before "alpha": searches would go astray and scans could circle.
      {"records out of key order", 1, [](Bytes& b) { b[kPageHeaderSize + 13 + 5] = 'A'; }, kRecordsShortOfPage},
      {"child list longer than the page", 1,
       [](Bytes& b) {
         // As an index page with 60 records it would need a prefix of 13 + 240 = 253 bytes, more
         // than the 38 stored.
         b[12] = 1;
         storeU16(b.data() + 10, 60);
       },
       kRecordsShortOfPage},
  };
  for (const auto& c : cases) {
    Bytes image = good;
    // Padded to the claimed class before the damage, so the parser really has that many bytes to
    // read.
    image.resize(size_t(c.sizeClass) * 256, kPadByte);
    c.damage(image);
    Page out;
    EXPECT_EQ(parsePageImage(image.data(), c.sizeClass, out), StoreStatus::corruption(c.status)) << c.name;
  }
}

}  // namespace
}  // namespace qv::quorvane
