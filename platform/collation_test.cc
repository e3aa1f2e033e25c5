/*
 * Checks that the Polish collation puts accented letters directly after their base letters, once
 * by comparing strings and once by the 256-entry weight table. One list of ordered pairs,
 * converted from UTF-8 to code page bytes, drives both checks, and a few code page 852 bytes are
 * then compared by weight.
 */
#include "platform/collation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codepage.h"

namespace qv::platform {
namespace {

// The "WINDOWS" collation of the Polish locale.
TEST(CollationTest, PolishLettersSortAfterTheirBaseLetters) {
  const Collation& c = windowsCollation();
  ASSERT_EQ(c.locale(), "pl");
  auto ansi = [](const char* utf8) {
    std::string bytes;
    ansiCodePage().fromUtf8(utf8, &bytes);
    return bytes;
  };
  struct {
    const char* before;
    const char* after;
  } ordered[] = {
      {"a", "ą"}, {"ą", "b"}, {"l", "ł"}, {"ł", "m"}, {"z", "ź"}, {"ź", "ż"},
      {"Lasek", "Łasek"}, {"łąka", "łza"}, {"abc", "abd"},
  };
  for (const auto& o : ordered) {
    EXPECT_LT(c.compare(ansi(o.before), ansi(o.after), 1250), 0) << o.before << " < " << o.after;
    EXPECT_GT(c.compare(ansi(o.after), ansi(o.before), 1250), 0) << o.after << " > " << o.before;
    EXPECT_LT(c.compareUtf8(o.before, o.after), 0);
  }
  EXPECT_EQ(c.compare("same", "same", 1250), 0);

  auto weights = c.byteWeights(1250);
  for (const auto& o : ordered) {
    std::string b = ansi(o.before), a = ansi(o.after);
    // A weight ranks one byte, so word pairs such as Lasek and Łasek are skipped here.
    if (b.size() == 1) {
      EXPECT_LT(weights[uint8_t(b[0])], weights[uint8_t(a[0])]) << o.before;
    }
  }
  // 256 weights can fill all 256 slots only if no two are equal; one duplicate would leave a slot
  // false.
  std::array<bool, 256> seen{};
  for (uint8_t w : weights) seen[w] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "a permutation";
  EXPECT_EQ(weights[0], 0);
  EXPECT_EQ(weights[1], 1);
  EXPECT_EQ(weights[255], 255);

  // The same order in code page 852.
  auto oemWeights = c.byteWeights(852);
  EXPECT_LT(oemWeights['a'], oemWeights[0xA5]);
  EXPECT_LT(oemWeights[0xA5], oemWeights['b']);
  EXPECT_LT(oemWeights['l'], oemWeights[0x88]);
  EXPECT_LT(oemWeights[0x88], oemWeights['m']);
}

}  // namespace
}  // namespace qv::platform
