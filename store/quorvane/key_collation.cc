/*
 * Fills the 1152-byte block that key encoding reads, either from fixed rules and the platform's
 * code pages or by copying bytes saved earlier. The copying factories take the block as it stands,
 * so keys encoded later from the same record still agree with those already in the file.
 */
#include "store/quorvane/key_collation.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/collation.h"
#include "runtime/values/locale_tables.h"

namespace qv::quorvane {

namespace {

constexpr uint8_t kUpper = 1;
constexpr uint8_t kLower = 2;
constexpr uint8_t kDigit = 4;

}  // namespace

KeyCollation KeyCollation::defaults() {
  KeyCollation c;
  for (int b = 0; b < 256; ++b) {
    c.block[kAnsiWeights + b] = static_cast<uint8_t>(b);
    c.block[kOemWeights + b] = static_cast<uint8_t>(b);
  }
  for (int b = 'A'; b <= 'Z'; ++b) {
    c.block[kCasePartners + b] = static_cast<uint8_t>(b + 32);
    c.block[kCasePartners + b + 32] = static_cast<uint8_t>(b);
    c.block[kClassFlags + b] = kUpper;
    c.block[kClassFlags + b + 32] = kLower;
  }
  for (int b = '0'; b <= '9'; ++b) c.block[kClassFlags + b] = kDigit;
  return c;
}

// Starts from defaults() so that the ASCII pairs, the digits and the empty digraph tables stay;
// only the weights and letters from 128 up are replaced.
KeyCollation KeyCollation::windows() {
  KeyCollation c = defaults();
  const platform::CodePage& ansi = platform::ansiCodePage();
  const platform::CodePage& oemPage = platform::oemCodePage();
  const platform::Collation& coll = platform::windowsCollation();
  const std::array<uint8_t, 256> ansiW = coll.byteWeights(ansi.number());
  const std::array<uint8_t, 256> oemW = coll.byteWeights(oemPage.number());
  std::memcpy(c.block.data() + kAnsiWeights, ansiW.data(), 256);
  std::memcpy(c.block.data() + kOemWeights, oemW.data(), 256);
  for (int b = 128; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    if (!ansi.isUpper(byte)) continue;
    const uint8_t lower = ansi.toLower(byte);
    if (lower == byte) continue;
    c.block[kCasePartners + byte] = lower;
    c.block[kCasePartners + lower] = byte;
    c.block[kClassFlags + byte] = kUpper;
    c.block[kClassFlags + lower] = kLower;
  }
  return c;
}

// data must hold 1 + 1152 = 1153 bytes; any non-zero flag byte means OEM.
KeyCollation KeyCollation::fromRecord(const uint8_t* data) {
  KeyCollation c;
  c.oem = data[0] != 0;
  std::memcpy(c.block.data(), data + 1, kCollationBlockSize);
  return c;
}

KeyCollation KeyCollation::current(bool oem) {
  // The state is saved into an array of the block's size, so a difference between the two
  // constants has to stop the build.
  static_assert(kCollationStateSize == kCollationBlockSize);
  uint8_t block[kCollationBlockSize];
  localeTables().saveCollationState(block);
  return fromBlock(block, oem);
}

KeyCollation KeyCollation::fromBlock(const uint8_t* block, bool oem) {
  KeyCollation c;
  c.oem = oem;
  std::memcpy(c.block.data(), block, kCollationBlockSize);
  return c;
}

void KeyCollation::setDigraph(size_t i, uint8_t ch, uint8_t first, uint8_t second) {
  // Entries from 16 on are ignored. Entry 2 fills bytes 1032 to 1035, its OEM copy 1096 to 1099.
  if (i >= kDigraphEntries) return;
  uint8_t* e = block.data() + kDigraphs + 4 * i;
  e[0] = ch;
  e[1] = first;
  e[2] = second;
  e[3] = 0;
  const std::array<uint8_t, 256>& toOem = platform::ansiToOemTable();
  uint8_t* o = block.data() + kOemDigraphs + 4 * i;
  // The ending 0 bypasses the translation, so the OEM list ends where the ANSI one does.
  o[0] = ch ? toOem[ch] : 0;
  o[1] = toOem[first];
  o[2] = toOem[second];
  o[3] = 0;
}

}  // namespace qv::quorvane
