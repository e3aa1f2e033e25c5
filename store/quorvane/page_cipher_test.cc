/*
 * Checks the cipher through its public calls: a round trip restores the data, equal blocks
 * encipher equally wherever they lie, and keys follow the password.
 */
#include "store/quorvane/page_cipher.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::quorvane {
namespace {

std::vector<uint8_t> sampleBlocks() {
  std::vector<uint8_t> b(256);
  // 13 is odd, so the 256 values are all different and no two of the four blocks are alike.
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + 5);
  return b;
}

TEST(PageCipherTest, RoundTripsAndChangesEveryBlock) {
  for (const char* password : {"a", "owner", "a much longer password than sixty-four characters, repeated......"}) {
    PageCipher cipher = PageCipher::fromPassword(password);
    ASSERT_TRUE(cipher.active());
    auto plain = sampleBlocks();
    auto data = plain;
    cipher.encipher(data.data(), data.size());
    // The round trip alone would also pass if encipher did nothing, so each block must differ from
    // its plain form.
    for (size_t block = 0; block < data.size(); block += 64) {
      EXPECT_NE(std::vector<uint8_t>(data.begin() + block, data.begin() + block + 64),
                std::vector<uint8_t>(plain.begin() + block, plain.begin() + block + 64))
          << password;
    }
    cipher.decipher(data.data(), data.size());
    EXPECT_EQ(data, plain) << password;
  }
}

TEST(PageCipherTest, BlocksDoNotDependOnPosition) {
  PageCipher cipher = PageCipher::fromPassword("secret");
  std::vector<uint8_t> twice(128);
  // Both halves get the same bytes, so their enciphered forms can be compared directly.
  for (size_t i = 0; i < 64; ++i) twice[i] = twice[i + 64] = uint8_t(i);
  cipher.encipher(twice.data(), twice.size());
  EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 64, twice.begin() + 64));
}

TEST(PageCipherTest, KeysDifferByPassword) {
  const PageCipher a = PageCipher::fromPassword("secret");
  EXPECT_TRUE(a.sameKey(PageCipher::fromPassword("secret")));
  // The two passwords differ only in the case of one letter.
  EXPECT_FALSE(a.sameKey(PageCipher::fromPassword("Secret")));
  EXPECT_FALSE(a.sameKey(PageCipher::fromPassword("")));
  EXPECT_FALSE(PageCipher::fromPassword("").active());
}

}  // namespace
}  // namespace qv::quorvane
