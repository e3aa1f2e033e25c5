/*
 * Pins the packed format byte for byte and checks that unpacking reverses it. Packing results are
 * compared with encodings written by hand or built by a plain rule in the test, so a change in the
 * run search shows up as differing bytes. Unpacking is checked by a round trip, by broken inputs
 * that must give a particular corruption code, and by input with surplus bytes.
 */
#include "store/quorvane/run_length.h"

#include <gtest/gtest.h>

namespace qv::quorvane {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(uint8_t(v));
  return b;
}

struct PackCase {
  const char* name;
  Bytes body;
  Bytes packed;
};

TEST(RunLengthTest, PacksExactly) {
  const std::vector<PackCase> cases = {
      {"no run of four is one literal", bytesOf({1, 2, 2, 2, 3}), bytesOf({5, 1, 2, 2, 2, 3, 0})},
      {"run inside keeps its first byte in the literal", bytesOf({7, 9, 9, 9, 9, 9, 8}),
       bytesOf({2, 7, 9, 4, 1, 8, 0})},
      {"body ending in a run gets a final zero literal", bytesOf({5, 5, 5, 5}), bytesOf({1, 5, 3, 0})},
      {"empty body", Bytes{}, Bytes{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packRuns(c.body.data(), c.body.size()), c.packed) << c.name;
  }
}

TEST(RunLengthTest, LongRunUsesBase128Count) {
  // The repeat is 299 because the literal already holds one of the 300 bytes; 299 is 2 * 128 + 43,
  // so the low seven bits go out first as 43 with the high bit set, then 2.
  Bytes body(300, 0xAA);
  Bytes packed = packRuns(body.data(), body.size());
  // literal 1 (AAh), repeat 299 = 0xAB 0x02, final literal 0
  EXPECT_EQ(packed, bytesOf({1, 0xAA, 0xAB, 0x02, 0}));
}

// Runs found at every offset of a longer body, where the packer looks at several bytes at a
// time: three equal bytes stay literal, four or more are packed from their first byte on.
TEST(RunLengthTest, FindsRunsAtEveryOffsetOfLongBodies) {
  for (size_t before = 0; before < 40; ++before) {
    for (size_t run : {2, 3, 4, 5, 9}) {
      Bytes literal, tail;
      // Literal bytes stay within 1 to 39, tail bytes within 100 to 119, and the run is 0xEE, so
      // no neighbour can lengthen the run or form another. Bodies reach at most 68 bytes, which
      // keeps each count in one byte.
      for (size_t i = 0; i < before; ++i) literal.push_back(uint8_t(1 + i));
      for (size_t i = 0; i < 20; ++i) tail.push_back(uint8_t(100 + i));
      Bytes body = literal;
      body.insert(body.end(), run, 0xEE);
      body.insert(body.end(), tail.begin(), tail.end());
      Bytes expected;
      expected.reserve(body.size() + 8);  // (also spares GCC 12 a false array-bounds warning at -O3)
      if (run >= 4) {
        expected.push_back(uint8_t(before + 1));
        expected.insert(expected.end(), literal.begin(), literal.end());
        expected.push_back(0xEE);
        expected.push_back(uint8_t(run - 1));
        expected.push_back(uint8_t(tail.size()));
        expected.insert(expected.end(), tail.begin(), tail.end());
      } else {
        expected.push_back(uint8_t(body.size()));
        expected.insert(expected.end(), body.begin(), body.end());
      }
      // The body ends in a literal, which the packer closes with a repeat count of 0.
      expected.push_back(0);
      EXPECT_EQ(packRuns(body.data(), body.size()), expected) << before << " bytes before a run of " << run;
    }
  }
}

TEST(RunLengthTest, RoundTripsMixedBodies) {
  Bytes body;
  // Seven zeros open each stretch of 21 bytes, and the last five bytes (1995 to 1999) are zeros
  // too, so the body ends in a run.
  for (int i = 0; i < 2000; ++i) body.push_back(uint8_t((i / 7) % 3 == 0 ? 0 : i * 31));
  Bytes packed = packRuns(body.data(), body.size());
  Bytes out;
  ASSERT_TRUE(unpackRuns(packed.data(), packed.size(), body.size(), out).isOk());
  EXPECT_EQ(out, body);
}

// A buffer kept from a larger body packs a smaller one to the same bytes.
TEST(RunLengthTest, PacksIntoAReusedBuffer) {
  Bytes large(500, 0x11), small = bytesOf({1, 2, 3, 3, 3, 3, 3, 4});
  Bytes buffer;
  packRunsInto(large.data(), large.size(), buffer);
  // The buffer keeps its larger size, so only the first n bytes belong to this result.
  const size_t n = packRunsInto(small.data(), small.size(), buffer);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + ptrdiff_t(n)), packRuns(small.data(), small.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + ptrdiff_t(n)), bytesOf({3, 1, 2, 3, 4, 1, 4, 0}));
}

struct UnpackErrorCase {
  const char* name;
  Bytes packed;
  size_t outputSize;
  int status;
};

TEST(RunLengthTest, RejectsBrokenPackedBodies) {
  // In the fourth case literal and repeat make two of five bytes, and the missing next literal
  // length gives the literal code.
  const std::vector<UnpackErrorCase> cases = {
      {"literal longer than the output", bytesOf({5, 1, 2, 3, 4, 5, 0}), 4, kUnpackLiteralOverrun},
      {"literal past the input", bytesOf({5, 1, 2}), 5, kUnpackLiteralOverrun},
      {"repeat past the output", bytesOf({1, 9, 10}), 5, kUnpackRepeatOverrun},
      {"input ends before the output is full", bytesOf({1, 9, 1}), 5, kUnpackLiteralOverrun},
      {"unterminated count", bytesOf({0x81}), 5, kUnpackLiteralOverrun},
  };
  for (const auto& c : cases) {
    Bytes out;
    StoreStatus s = unpackRuns(c.packed.data(), c.packed.size(), c.outputSize, out);
    EXPECT_TRUE(s.isCorruption()) << c.name;
    EXPECT_EQ(s.code(), c.status) << c.name;
  }
}

TEST(RunLengthTest, StopsAtOutputSizeIgnoringTrailingBytes) {
  // The literal fills both output bytes, so unpacking stops before it reads the repeat count.
  Bytes packed = bytesOf({2, 4, 5, 0, 0xFF, 0xFF});
  Bytes out;
  ASSERT_TRUE(unpackRuns(packed.data(), packed.size(), 2, out).isOk());
  EXPECT_EQ(out, bytesOf({4, 5}));
}

}  // namespace
}  // namespace qv::quorvane
