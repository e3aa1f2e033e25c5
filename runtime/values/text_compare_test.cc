/*
 * Checks text comparison under small hand-made locale tables, then under Polish ordering with ICU
 * as the reference. Tables are built from environment-file text, so the tests also depend on that
 * parser. Words are written in UTF-8 and converted to code page 1250 before they reach the
 * comparison, while ICU gets the UTF-8 form directly.
 */
#include "runtime/values/text_compare.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/locale_test_support.h"

namespace qv {
namespace {

using testing::cp1250;

// Results are weight differences whose size depends on the table, so most checks compare just the
// sign.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

LocaleTables withEnvironment(const std::string& text) {
  LocaleTables t;
  applyEnvironmentText(t, text);
  return t;
}

TEST(TextCompareTest, SpacePaddingAndByteOrder) {
  const LocaleTables identity;
  // Under identity weights the padding space is 32: "ab" sorts after "ab\t" because the tab is 9,
  // and "a b" sorts before "ab" because the space is below 'b'.
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"xyz", "xyz   ", 0}, {"", "    ", 0},  {"ab", "abc", -1}, {"abc", "ab", 1},
      {"ab", "ab\t", 1},    {"B", "a", -1},   {"a b", "ab", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareText(identity, c.a, c.b)), c.expected) << c.a << " vs " << c.b;
  }
  // The result is the weight difference at the first difference.
  EXPECT_EQ(compareText(identity, "ac", "aa"), 2);
}

TEST(TextCompareTest, CollationSequenceDecides) {
  // Listing B before A reverses their order. "BZ" sorts before "AA" because the first difference
  // decides and the Z is never reached.
  const LocaleTables t = withEnvironment("VELCOLSEQ=BA\n");
  EXPECT_GT(compareText(t, "A", "B"), 0);
  EXPECT_LT(compareText(t, "BZ", "AA"), 0);
  EXPECT_EQ(compareText(t, "A", "A "), 0);
}

TEST(TextCompareTest, DigraphsExpandFromTheFirstDifference) {
  const LocaleTables t = withEnvironment("VELDIGRAPH=" + cp1250("ßss") + "\n");
  // "Maß" against "Masse" differs at index 2, where the streams give "ss" and "sse"; the padding
  // space then meets 'e' and sorts lower. Against "Masa" the second 's' meets 'a' and sorts
  // higher.
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"Maß", "Mast", -1},
      {"Maß", "Masa", 1},
      {"Maß", "Masse", -1},
      {"Maße", "Massf", -1},
      {"Maß", "Mass", 1},  // equal streams: the first differing pair decides
      {"Maß", "Maß", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareText(t, cp1250(c.a), cp1250(c.b))), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(TextCompareTest, NoCase) {
  const LocaleTables t =
      withEnvironment("VELCASE=" + cp1250("ĄŁ") + "," + cp1250("ął") + "\n");
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"Zebra", "zEBRA", 0}, {"łąka", "ŁĄKA", 0}, {"abc", "ABD", -1}, {"ab", "AB  ", 0},
      {"ab", "ABC", -1},     {"b", "A", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareTextNoCase(t, cp1250(c.a), cp1250(c.b))), c.expected)
        << c.a << " vs " << c.b;
  }
  const LocaleTables digraphs = withEnvironment("VELDIGRAPH=" + cp1250("ßss") + "\n");
  // Without regard to case the two spellings are fully equal, unlike in the case-sensitive test
  // above.
  EXPECT_EQ(compareTextNoCase(digraphs, cp1250("MAß"), "mass"), 0);
  EXPECT_LT(compareTextNoCase(digraphs, cp1250("maß"), "MAST"), 0);
}

TEST(TextCompareTest, ProcessTablesAreUsedByTheShortForms) {
  testing::LocaleGuard guard;
  // The reversed order has to be set in the process tables, since the calls below pass none. The
  // lower-case pair shows that weights are taken after the change to upper case: 'a' and 'b' are
  // weighed as A and B.
  setLocaleTables(withEnvironment("VELCOLSEQ=BA\n"));
  EXPECT_GT(compareText("A", 1, "B", 1), 0);
  EXPECT_GT(compareTextNoCase("a", "b", 1), 0);
}

// The same orderings under ICU's Polish collation, as an outside oracle. Each pair of
// neighbours differs first in letters of different rank, where a per-character
// collation and a multi-level one must agree.
const char* const kPolishWords[] = {
    "ala",   "alarm", "ąb",     "bal",   "cal",    "ćma",   "dom",   "ekran", "ęka",
    "fala",  "lato",  "lody",   "łąka",  "Łódź",   "mama",  "noga",  "nóż",   "nora",
    "osa",   "ósemka", "pies",  "sok",   "środa",  "tok",   "zebra", "Zenon", "źle",
    "żaba",  "Żuraw", "Maß",    "Masa",  "Mast",   "kot",   "kota",  "kotka",
};

class PolishOracleTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so collator_ is not used when ICU has
  // no collator to give. The caller owns the collator that createInstance returns, hence the
  // unique_ptr.
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale("pl"), status));
    ASSERT_TRUE(U_SUCCESS(status));
  }

  int icuOrder(const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator_->compareUTF8(a, b, status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }

  // Tries every ordered pair, including each word with itself, so antisymmetry and equality are
  // covered as well. The sorted lists are compared afterwards. ASSERT_EQ leaves the function at
  // the first mismatch, which is why it returns void.
  void expectSameOrder(const LocaleTables& tables) {
    std::vector<std::string> words(std::begin(kPolishWords), std::end(kPolishWords));
    for (const std::string& a : words) {
      for (const std::string& b : words) {
        ASSERT_EQ(sign(compareText(tables, cp1250(a), cp1250(b))), icuOrder(a, b))
            << a << " vs " << b;
      }
    }
    std::vector<std::string> ours = words;
    std::sort(ours.begin(), ours.end(), [&](const std::string& a, const std::string& b) {
      return compareText(tables, cp1250(a), cp1250(b)) < 0;
    });
    std::vector<std::string> theirs = words;
    std::sort(theirs.begin(), theirs.end(),
              [&](const std::string& a, const std::string& b) { return icuOrder(a, b) < 0; });
    EXPECT_EQ(ours, theirs);
  }

  std::unique_ptr<icu::Collator> collator_;
};

TEST_F(PolishOracleTest, SequenceFromTheEnvironmentFile) {
  // Each lower-case letter has its own rank just before its capital, so case counts as much as the
  // letter. "zebra" precedes "Zenon" here because z comes before Z, while ICU decides on b before
  // n; the word list is chosen so that both ways agree.
  const std::string sequence = cp1250(
      "aAąĄbBcCćĆdDeEęĘfFgGhHiIjJkKlLłŁmMnNńŃoOóÓpPqQrRsSśŚtTuUvVwWxXyYzZźŹżŻ");
  expectSameOrder(withEnvironment("VELCOLSEQ=" + sequence + "\nVELDIGRAPH=" + cp1250("ßss") + "\n"));
}

TEST_F(PolishOracleTest, WindowsCollation) {
  // The keyword replaces the explicit sequence, but the digraph is still set separately so that
  // "Maß" can sort among "Masa" and "Mast".
  expectSameOrder(withEnvironment("VELCOLSEQ=WINDOWS\nVELDIGRAPH=" + cp1250("ßss") + "\n"));
}

}  // namespace
}  // namespace qv
