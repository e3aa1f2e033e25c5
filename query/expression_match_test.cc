#include "query/expression_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// Texts in the default ANSI code page, 1250.
const std::string kLodzUpper = "\xA3\xD3\x44\x8F";  // ŁÓDŹ
const std::string kLodzLower = "\xB3\xF3\x64\x9F";  // łódź

TEST(MatchTest, Modes) {
  struct Case {
    std::string text;
    std::string pattern;
    int mode;
    bool expected;
  } cases[] = {
      {"abc", "abc", kMatchExact, true},
      {"abc  ", "abc", kMatchExact, true},
      {"abc", "ABC", kMatchExact, false},
      {"abc", "ABC", kMatchExact | kMatchNoCase, true},
      {"abcd", "abc", kMatchExact, false},
      {"Kowalski", "K*ski", kMatchWildcard, true},
      {"Kowalski", "K?walski", kMatchWildcard, true},
      {"Kowalski", "k*", kMatchWildcard, false},
      {"Kowalski", "k*", kMatchWildcard | kMatchNoCase, true},
      {"Kowalski", "*a*a*", kMatchWildcard, false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", kMatchWildcard, false},
      {"", "*", kMatchWildcard, true},
      {"x", "", kMatchWildcard, false},
      {"Kowalski", "^Ko.*i$", kMatchRegular, true},
      {"Kowalski", "wal", kMatchRegular, true},
      {"Kowalski", "^ko", kMatchRegular, false},
      {"Kowalski", "^ko", kMatchRegular | kMatchNoCase, true},
      {"Kowalski", "([", kMatchRegular, false},              // does not compile
      {"aa", "(a)\\1", kMatchRegular, false},                // back-references are not regular
      {"aaaa", "^(a{2}){2}$", kMatchRegular, true},
      {"a+b", "a\\+b", kMatchRegular, true},
      {"ab", "a+?b", kMatchRegular, true},                   // POSIX: (a+)? , not a lazy a+
      {"a\nb", "a.b", kMatchRegular, true},                  // "." takes a line feed
      {"a\nb", "^b", kMatchRegular, false},                  // "^" is the start of the text only
      {"x12", "[[:digit:]]\\d$", kMatchRegular, true},
      {"aaa", "^a{1,1000}$", kMatchRegular, true},
      {"a", "a{1001}", kMatchRegular, false},                // a count above the limit
      {"Robert", "Rupert", kMatchSoundex, true},
      {"Ashcraft", "Ashcroft", kMatchSoundex, true},
      {"Tymczak", "Tinczak", kMatchSoundex, true},
      {"Robert", "Rubin", kMatchSoundex, false},
      {"abc", "abc", 7, false},                              // no such matcher
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern + " / " + std::to_string(c.mode));
    EXPECT_EQ(matchText(c.text, c.pattern, c.mode), c.expected);
  }
}

// Ignoring case folds the national letters of the code page in every matcher, although the
// locale's own case table pairs only the ASCII letters by default; a regular expression sees
// one character per byte of the code page.
TEST(MatchTest, NationalLettersFoldAndCountAsOneCharacter) {
  struct Case {
    std::string text;
    std::string pattern;
    int mode;
    bool expected;
  } cases[] = {
      {kLodzUpper, kLodzLower, kMatchExact, false},
      {kLodzUpper, kLodzLower, kMatchExact | kMatchNoCase, true},
      {kLodzUpper, "\xB3*\x9F", kMatchWildcard, false},
      {kLodzUpper, "\xB3*\x9F", kMatchWildcard | kMatchNoCase, true},
      {kLodzUpper, "?\xF3??", kMatchWildcard | kMatchNoCase, true},
      {kLodzUpper, kLodzLower, kMatchRegular, false},
      {kLodzUpper, kLodzLower, kMatchRegular | kMatchNoCase, true},
      {kLodzUpper, "^" + kLodzLower + "$", kMatchRegular | kMatchNoCase, true},
      {kLodzLower, "^....$", kMatchRegular, true},
      {kLodzLower, "^.....$", kMatchRegular, false},
      {"\xB9", "^[\xA5\xCA]$", kMatchRegular, false},  // ą against [ĄĘ]
      {"\xB9", "^[\xA5\xCA]$", kMatchRegular | kMatchNoCase, true},
      {"x\xEAy", "x[^a]y", kMatchRegular, true},      // xęy: one character between
      {kLodzUpper, kLodzLower, kMatchSoundex, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + std::to_string(c.mode));
    EXPECT_EQ(matchText(c.text, c.pattern, c.mode), c.expected);
  }
}

// Texts of any length are searched: a memo matches wherever the pattern occurs in it. The
// patterns are ones whose positions multiply (a set of them for nearly every character read),
// which a backtracking or state-keeping matcher takes quadratic time and memory on.
TEST(MatchTest, RegularExpressionsSearchLongTexts) {
  std::mt19937 random(7);
  std::string letters(70000, 'a');
  for (char& c : letters) c = "ab"[random() % 2];
  const std::string hit = "a" + std::string(16, 'x') + "c";
  struct Case {
    std::string text;
    std::string pattern;
    bool expected;
  } cases[] = {
      {letters + hit, ".*a.{16}c", true},
      {letters + hit + letters, "a.{16}c", true},
      {letters, "a.{16}c", false},
      {letters + "a" + std::string(16, 'b') + "c", "[ab]*a[ab]{16}c$", true},
      {letters + "xc", "[ab]*a[ab]{16}c", false},
      {letters + hit, "^[ab]*a x{16}c$", false},
      {std::string(1000000, ' ') + "end", "end$", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(matchText(c.text, c.pattern, kMatchRegular), c.expected);
    EXPECT_EQ(matchText(c.text, c.pattern, kMatchRegular | kMatchNoCase), c.expected);
  }
}

// Patterns that would take gigabytes to compile are refused, and quickly.
TEST(MatchTest, RegularExpressionsBeyondTheMemoryBoundDoNotCompile) {
  const std::string group = "(" + std::string(120, 'x') + "|y)";
  EXPECT_FALSE(matchText("y", "^" + group + "{255}{255}$", kMatchRegular));
  EXPECT_FALSE(matchText("aaaa", "((((a{40}){40}){40}){40})", kMatchRegular));
  EXPECT_FALSE(matchText("y", "(" + std::string(1000, 'x') + "|y){1000}", kMatchRegular));
  EXPECT_TRUE(matchText(std::string(8, 'y'), "^" + group + "{8}$", kMatchRegular));
}

// A search steps through the compiled pattern for each byte at worst: a huge pattern is
// searched for in short texts only.
TEST(MatchTest, RegularExpressionsOfThousandsOfInstructionsSearchShortTexts) {
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += "(a|b)";
  EXPECT_TRUE(matchText(std::string(3000, 'a'), pattern, kMatchRegular));
  EXPECT_FALSE(matchText(std::string(30000, 'a'), pattern, kMatchRegular));
}

TEST(MatchTest, RegularExpressionCacheFollowsPatternAndCase) {
  EXPECT_TRUE(matchText("ABC", "^abc$", kMatchRegular | kMatchNoCase));
  EXPECT_FALSE(matchText("ABC", "^abc$", kMatchRegular));
  EXPECT_TRUE(matchText("ABC", "^ABC$", kMatchRegular));
  EXPECT_FALSE(matchText("ABD", "^ABC$", kMatchRegular));
}

// The definition of a wildcard match, in time n x m.
bool referenceWildcard(const std::string& text, const std::string& pattern) {
  std::vector<std::vector<bool>> ok(pattern.size() + 1, std::vector<bool>(text.size() + 1, false));
  ok[0][0] = true;
  for (std::size_t p = 1; p <= pattern.size(); ++p) {
    for (std::size_t t = 0; t <= text.size(); ++t) {
      const char c = pattern[p - 1];
      if (c == '*') ok[p][t] = ok[p - 1][t] || (t > 0 && ok[p][t - 1]);
      else ok[p][t] = t > 0 && ok[p - 1][t - 1] && (c == '?' || c == text[t - 1]);
    }
  }
  return ok[pattern.size()][text.size()];
}

TEST(MatchTest, WildcardsAgreeWithTheDefinition) {
  std::mt19937 random(11);
  auto make = [&](const char* alphabet, std::size_t alphabetSize, std::size_t maxLength) {
    std::string s(random() % (maxLength + 1), ' ');
    for (char& c : s) c = alphabet[random() % alphabetSize];
    return s;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::string text = make("ab", 2, 12);
    const std::string pattern = make("ab?*", 4, 8);
    ASSERT_EQ(wildcardMatch(text, pattern, false), referenceWildcard(text, pattern)) << text << " / " << pattern;
  }
  // Runs of "?" and letters longer than a word of the scan's state.
  for (int i = 0; i < 150; ++i) {
    const std::string text = make("ab", 2, 400);
    const std::string pattern = "*" + make("aab?", 4, 150) + "*" + make("ab?", 3, 80) + "*";
    ASSERT_EQ(wildcardMatch(text, pattern, false), referenceWildcard(text, pattern)) << text << " / " << pattern;
  }
}

// Runs between stars are found without backtracking: the work is linear in the text and the
// pattern. The first case took a matcher that retried the run at every place N x M steps
// (minutes at this size); the last, many short runs, took one that retried from each star
// a step per star per character.
TEST(MatchTest, WildcardWorkIsLinearInTextAndPattern) {
  const std::size_t n = 1000000;
  const std::string as(n, 'a');
  struct Case {
    std::string pattern;
    bool expected;
  } cases[] = {
      {"*" + std::string(100000, 'a') + "b*", false},
      {"*" + std::string(100000, 'a') + "*", true},
      {"*" + std::string(30, 'a') + "?" + std::string(30, 'a') + "b*", false},
      {"a*" + std::string(60, 'a') + "?b*a", false},
      {[] { std::string p; for (int i = 0; i < 5000; ++i) p += "*a?"; return p + "*b*"; }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 40));
    const std::uint64_t before = wildcardMatchSteps();
    EXPECT_EQ(wildcardMatch(as, c.pattern, false), c.expected);
    EXPECT_EQ(wildcardMatch(as, c.pattern, true), c.expected);
    EXPECT_LE(wildcardMatchSteps() - before, 2 * 4 * (n + c.pattern.size()));
  }
}

TEST(MatchTest, SoundCodes) {
  const std::string cases[][2] = {
      {"Robert", "R163"}, {"Tymczak", "T522"}, {"Pfister", "P236"}, {"Honeyman", "H555"},
      {"Lee", "L000"},    {"", ""},            {"12", ""},          {kLodzLower, "\xA3" "300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(soundCode(c[0]), c[1]);
  }
}

}  // namespace
}  // namespace qv
