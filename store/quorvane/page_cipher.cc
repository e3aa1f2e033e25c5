/*
 * Enciphers and deciphers byte ranges in place, in 64-byte blocks taken as sixteen 32-bit words.
 * fromPassword spreads the password over one block and mixes it into the key words that both
 * directions use. decipherWords undoes encipherWords step by step, so a change to one needs the
 * matching change in the other.
 */
#include "store/quorvane/page_cipher.h"

#include "store/byte_order.h"

namespace qv::quorvane {
namespace {

// The format's constants. Files enciphered with other constants cannot be read.
constexpr uint32_t kSpreadStride = 37;  // odd, so i*37+11 mod 64 permutes the positions
constexpr uint32_t kSpreadStart = 11;
constexpr uint32_t kOffsetStride = 0x9D;
constexpr uint32_t kOffsetStart = 0x47;
constexpr int kMixingPasses = 5;

using Words = std::array<uint32_t, 16>;

uint32_t rotl(uint32_t v, unsigned r) { return (v << r) | (v >> (32 - r)); }
uint32_t rotr(uint32_t v, unsigned r) { return (v >> r) | (v << (32 - r)); }
// Takes bits 4 to 8 of the key word and forces the result odd, so it lies in 1 to 31 and neither
// shift in rotl or rotr reaches 32. For k = 0x120 it is 18 | 1 = 19.
unsigned rotation(uint32_t k) { return ((k >> 4) & 31) | 1; }

// Each step swaps the bits of the word and its partner that the key word
// selects, then adds the key word to the rotated word and that to the partner.
void encipherWords(Words& w, const Words& key) {
  for (unsigned i = 0; i < 16; ++i) {
    const uint32_t k = key[i];
    const unsigned j = k & 15;
    // A word that is its own partner is only rotated and added to; the paired path would store b
    // over a.
    if (j == i) {
      w[i] = rotl(w[i], rotation(k)) + k;
      continue;
    }
    uint32_t a = w[i], b = w[j];
    const uint32_t t = (a ^ b) & k;
    a ^= t;
    b ^= t;
    a = rotl(a, rotation(k)) + k;
    b += a;
    w[i] = a;
    w[j] = b;
  }
}

void decipherWords(Words& w, const Words& key) {
  // Runs backwards because later steps may have changed the words an earlier step used.
  for (int i = 15; i >= 0; --i) {
    const uint32_t k = key[unsigned(i)];
    const unsigned j = k & 15;
    if (j == unsigned(i)) {
      w[unsigned(i)] = rotr(w[unsigned(i)] - k, rotation(k));
      continue;
    }
    uint32_t a = w[unsigned(i)], b = w[j];
    // b comes first, while a still holds the value that was added to it. The masked swap comes
    // last and is its own inverse.
    b -= a;
    a = rotr(a - k, rotation(k));
    const uint32_t t = (a ^ b) & k;
    a ^= t;
    b ^= t;
    w[unsigned(i)] = a;
    w[j] = b;
  }
}

Words loadWords(const uint8_t* p) {
  Words w;
  for (unsigned i = 0; i < 16; ++i) w[i] = loadU32(p + 4 * i);
  return w;
}

void storeWords(uint8_t* p, const Words& w) {
  for (unsigned i = 0; i < 16; ++i) storeU32(p + 4 * i, w[i]);
}

}  // namespace

PageCipher PageCipher::fromPassword(std::string_view password) {
  PageCipher cipher;
  if (password.empty()) return cipher;
  uint8_t block[kCipherBlock];
  for (uint32_t i = 0; i < kCipherBlock; ++i) {
    const uint32_t position = (i * kSpreadStride + kSpreadStart) % kCipherBlock;
    const uint32_t offset = (i * kOffsetStride + kOffsetStart) & 0xff;
    // A short password repeats, and the sum wraps at 256. For password "A", i = 1 goes to position
    // 48 with offset 0xE4: 65 + 1 + 228 = 294, stored as 38.
    block[position] = uint8_t(uint8_t(password[i % password.size()]) + i + offset);
  }
  Words key = loadWords(block);
  for (int pass = 0; pass < kMixingPasses; ++pass) {
    // The copy keeps the key words fixed while the pass changes the mixed ones.
    Words mixed = key;
    encipherWords(mixed, key);
    key = mixed;
  }
  cipher.active_ = true;
  cipher.key_ = key;
  return cipher;
}

void PageCipher::encipher(uint8_t* bytes, size_t size) const {
  if (!active_) return;
  // Bytes after the last whole block stay as they are: of 100 bytes, the final 36 are untouched,
  // here and in decipher.
  for (size_t at = 0; at + kCipherBlock <= size; at += kCipherBlock) {
    Words w = loadWords(bytes + at);
    encipherWords(w, key_);
    storeWords(bytes + at, w);
  }
}

void PageCipher::decipher(uint8_t* bytes, size_t size) const {
  if (!active_) return;
  for (size_t at = 0; at + kCipherBlock <= size; at += kCipherBlock) {
    Words w = loadWords(bytes + at);
    decipherWords(w, key_);
    storeWords(bytes + at, w);
  }
}

}  // namespace qv::quorvane
