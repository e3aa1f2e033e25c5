// Outside oracle: a sample of the Polish word list keyed through a NOCASE DUP key under
// the "WINDOWS" collation must come out in the order ICU's Polish collator gives the
// same words, as far as a collation of byte weights can express it.
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/env.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/key_test_table.h"

namespace qv::quorvane {
namespace {

constexpr const char* kWordList = "/usr/share/dict/polish";
constexpr size_t kSampleEvery = 151;
constexpr uint32_t kWordSize = 30;

bool readWholeFile(const std::string& path, std::string* out) {
  std::unique_ptr<platform::FileHandle> file;
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  if (platform::Env::current().open(path, mode, &file) != 0) return false;
  uint64_t size = 0;
  if (file->size(&size) != 0) return false;
  out->resize(size);
  size_t got = 0;
  return file->readAt(0, out->data(), out->size(), &got) == 0 && got == size;
}

// Only letters of the Polish alphabet (ANSI code page 1250), either case.
bool polishLettersOnly(const std::string& word) {
  static const std::string extra = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF";
  for (char c : word) {
    const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ascii && extra.find(c) == std::string::npos) return false;
  }
  return true;
}

TEST(KeyPolishOrder, MatchesIcuPolishCollation) {
  std::string text;
  if (!platform::Env::current().fileExists(kWordList) || !readWholeFile(kWordList, &text)) {
    GTEST_SKIP() << kWordList << " is not installed";
  }
  const platform::CodePage* cp1250 = platform::CodePage::get(1250);
  ASSERT_NE(cp1250, nullptr);
  ASSERT_EQ(platform::ansiCodePage().number(), 1250);

  // A deterministic sample, in the ANSI code page.
  std::vector<std::string> words;    // code page 1250
  std::vector<std::string> utf8;     // as listed
  size_t line = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const size_t begin = at;
    at = end + 1;
    if (line++ % kSampleEvery != 0 || end == begin) continue;
    const std::string word = text.substr(begin, end - begin);
    std::string ansi;
    if (!cp1250->fromUtf8(word, &ansi) || ansi.size() > kWordSize) continue;
    words.push_back(ansi);
    utf8.push_back(word);
  }
  ASSERT_GT(words.size(), 1000u);

  const KeyField wordField{"T:WORD", key_type::kString, 0, kWordSize};
  std::vector<KeyDescriptor> keys;
  keys.push_back(testing::makeKey(kKeyNoCase | kKeyDup, {{wordField, false}}));
  testing::TestTable t(std::move(keys));
  t.table.recordLength = kWordSize;
  t.table.collation = KeyCollation::windows();
  for (const std::string& w : words) {
    std::string row(kWordSize, ' ');
    row.replace(0, w.size(), w);
    ASSERT_TRUE(t.append(row).isOk());
  }
  ASSERT_TRUE(buildOneKey(t.table, 0).isOk());
  const std::vector<uint32_t> order = t.keyOrder(0);
  ASSERT_EQ(order.size(), words.size());

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> icu(icu::Collator::createInstance(icu::Locale("pl"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  icu->setStrength(icu::Collator::SECONDARY);  // NOCASE: letter case does not order
  auto icuCompare = [&](uint32_t a, uint32_t b) {
    UErrorCode s = U_ZERO_ERROR;
    return icu->compare(icu::UnicodeString::fromUTF8(utf8[a - 1]),
                        icu::UnicodeString::fromUTF8(utf8[b - 1]), s);
  };

  // Words of Polish letters only: exactly ICU's order (ties kept in record order).
  uint32_t previous = 0;
  size_t polishWords = 0;
  for (uint32_t n : order) {
    if (!polishLettersOnly(words[n - 1])) continue;
    ++polishWords;
    if (previous != 0) {
      EXPECT_NE(icuCompare(previous, n), UCOL_GREATER) << utf8[previous - 1] << " before " << utf8[n - 1];
      if (icuCompare(previous, n) == UCOL_EQUAL) {
        EXPECT_LT(previous, n);
      }
    }
    previous = n;
  }
  EXPECT_GT(polishWords, words.size() / 2);

  // Other words (hyphens, apostrophes, foreign letters) may differ: list them.
  size_t differences = 0;
  for (size_t i = 1; i < order.size(); ++i) {
    if (icuCompare(order[i - 1], order[i]) == UCOL_GREATER) {
      if (differences++ < 12) {
        std::cout << "  key order differs from ICU: \"" << utf8[order[i - 1] - 1] << "\" before \""
                  << utf8[order[i] - 1] << "\"\n";
      }
    }
  }
  std::cout << "  " << words.size() << " words, " << polishWords << " of Polish letters only, "
            << differences << " adjacent pairs ordered otherwise by ICU\n";
}

}  // namespace
}  // namespace qv::quorvane
