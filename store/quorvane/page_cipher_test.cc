/*
 * Pins the cipher's output to known bytes and checks its properties: deciphering undoes
 * enciphering, each block stands alone, and the key follows the password. Ciphers come from
 * fromPassword, and the buffers given to them hold whole 64-byte blocks, as encipher and decipher
 * require. Both calls rewrite the buffer in place, so the round-trip tests keep an untouched plain
 * copy to compare with.
 */
#include "store/quorvane/page_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::quorvane {
namespace {

// Four blocks of test bytes. As 13 is odd, i * 13 + 5 modulo 256 gives every byte value once, so
// no two of the blocks are alike.
std::vector<uint8_t> sampleBlocks() {
  std::vector<uint8_t> b(256);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + 5);
  return b;
}

std::string hex(const uint8_t* bytes, size_t size) {
  std::string out;
  // Two digits and the terminating zero; a uint8_t never prints wider than ff.
  char two[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// The enciphered bytes of two fixed blocks under fixed passwords: files written
// with other bytes cannot be read, so none of the constants may change.
TEST(PageCipherTest, KnownAnswers) {
  struct Case {
    const char* password;
    const char* enciphered;  // the 128 bytes below, in hex
  } cases[] = {
      {"owner",
       "55abbfb92bc1ca2b7db79a835821739c3a7798cc3ebc60f8005138a8048f5df8"
       "53d5599beee380cf94d736ca951e5041d2a345573a0407265b717896b4e896b3"
       "d1e79b11177a0dd01f97b88677c62300600d591d217241f01987bd0b05421160"
       "b337e7e7106f139d68d01ed22782acd0e9200ba7d3b8973243bf236c046de965"},
      {"Zaq1!",
       "06c473a9a24a96bdaf5ad7dfb07d70d59384d86a9040516b500ed5aae2f13f38"
       "a8ba4e722728f28b500c181e31b65dfc65d2b59b22630b7a13f63effab094471"
       "df45b98f6fcdc955de45d21f3d7b5eb4ca931a1ec7d54b45688a8f65171888fc"
       "e0eef3be4a910f9f9adaf29ea7231a9a170383dbd270480317ed820696b9ac8f"},
  };
  // A block of varied bytes and a block of zeros.
  uint8_t plain[128] = {};
  for (size_t i = 0; i < 64; ++i) plain[i] = uint8_t(i * 13 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    const PageCipher cipher = PageCipher::fromPassword(c.password);
    uint8_t data[128];
    std::copy(plain, plain + 128, data);
    cipher.encipher(data, sizeof data);
    EXPECT_EQ(hex(data, sizeof data), c.enciphered);
    cipher.decipher(data, sizeof data);
    EXPECT_TRUE(std::equal(data, data + 128, plain));
  }
}

TEST(PageCipherTest, RoundTripsAndChangesEveryBlock) {
  // The last password has 65 characters, one more than a block has bytes, so lengths on both sides
  // of 64 are covered.
  for (const char* password : {"a", "owner", "a much longer password than sixty-four characters, repeated......"}) {
    PageCipher cipher = PageCipher::fromPassword(password);
    ASSERT_TRUE(cipher.active());
    auto plain = sampleBlocks();
    auto data = plain;
    cipher.encipher(data.data(), data.size());
    // Compared block by block, as a single changed block would be enough to make the whole buffers
    // differ.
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
  // Both halves hold 0 to 63 and go through one call, so equal halves afterwards show that neither
  // the offset nor the block before affects the result.
  for (size_t i = 0; i < 64; ++i) twice[i] = twice[i + 64] = uint8_t(i);
  cipher.encipher(twice.data(), twice.size());
  EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 64, twice.begin() + 64));
}

TEST(PageCipherTest, KeysDifferByPassword) {
  const PageCipher a = PageCipher::fromPassword("secret");
  EXPECT_TRUE(a.sameKey(PageCipher::fromPassword("secret")));
  // A change of case in one letter must give another key.
  EXPECT_FALSE(a.sameKey(PageCipher::fromPassword("Secret")));
  EXPECT_FALSE(a.sameKey(PageCipher::fromPassword("")));
  EXPECT_FALSE(PageCipher::fromPassword("").active());
}

}  // namespace
}  // namespace qv::quorvane
