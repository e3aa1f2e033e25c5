#include "query/expression_match.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(MatchTest, Modes) {
  struct Case {
    const char* text;
    const char* pattern;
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
      {"Kowalski", "([", kMatchRegular, false},           // does not compile
      {"aa", "(a)\\1", kMatchRegular, false},             // back-references refused
      {"aaaa", "^(a{2}){2}$", kMatchRegular, true},       // small nested counts compile
      {"aaa", "^a{1,255}$", kMatchRegular, true},
      {"a", "a{256}", kMatchRegular, false},              // a count above the limit
      {"Robert", "Rupert", kMatchSoundex, true},
      {"Ashcraft", "Ashcroft", kMatchSoundex, true},
      {"Tymczak", "Tinczak", kMatchSoundex, true},
      {"Robert", "Rubin", kMatchSoundex, false},
      {"abc", "abc", 7, false},                           // no such matcher
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " / " + std::to_string(c.mode));
    EXPECT_EQ(matchText(c.text, c.pattern, c.mode), c.expected);
  }
}

// The regex compiler copies a repeated group once per count, nested counts multiplying: such a
// pattern would take gigabytes, so it is refused before it is compiled, and quickly.
TEST(MatchTest, RegularExpressionCountsThatWouldExhaustMemoryAreRefused) {
  const std::string group = "(" + std::string(120, 'x') + "|y)";
  EXPECT_FALSE(matchText("y", "^" + group + "{255}{255}$", kMatchRegular));
  EXPECT_FALSE(matchText("aaaa", "((((a{40}){40}){40}){40})", kMatchRegular));
  EXPECT_TRUE(matchText(std::string(8, 'y'), "^" + group + "{8}$", kMatchRegular));
}

// Where pattern positions multiply, the matcher makes a new state for nearly every character
// searched, and keeps it: search time grows with the square of the text, and the states
// gathered over many searches with one compiled pattern without end. Long texts are refused
// by the pattern's size, and the pattern is compiled afresh when its states would pile up.
TEST(MatchTest, RegularExpressionTextsAreBoundedByThePatternsSize) {
  const std::string dots = ".*a" + std::string(16, '.') + "c";  // 20 bytes: 316 searched at most
  const std::string hit = "a" + std::string(16, 'b') + "c";
  struct Case {
    std::size_t before;
    std::string pattern;
    bool expected;
  } cases[] = {
      {250, dots, true},
      {350, dots, false},  // would take long on a text of random letters
      {60, "[ab]*a[ab]{16}c", true},
      {4000, "[ab]*a[ab]{16}c", false},
      {600, "ab*c", true},
      {2000, "ab*c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " after " + std::to_string(c.before));
    EXPECT_EQ(matchText(std::string(c.before, 'x') + hit, c.pattern, kMatchRegular), c.expected);
  }
  // Many searches with one compiled pattern, many searches' worth of text in all, keep
  // matching (the pattern is compiled again on the way).
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(matchText(std::string(i % 50, 'x') + hit, dots, kMatchRegular));
    ASSERT_FALSE(matchText(std::string(i % 50, 'x') + "a", dots, kMatchRegular));
  }
}

TEST(MatchTest, SoundCodes) {
  const char* cases[][2] = {
      {"Robert", "R163"}, {"Tymczak", "T522"}, {"Pfister", "P236"}, {"Honeyman", "H555"},
      {"Lee", "L000"},    {"", ""},            {"12", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(soundCode(c[0]), c[1]);
  }
}

TEST(MatchTest, RegularExpressionCacheFollowsPatternAndCase) {
  EXPECT_TRUE(matchText("ABC", "^abc$", kMatchRegular | kMatchNoCase));
  EXPECT_FALSE(matchText("ABC", "^abc$", kMatchRegular));
  EXPECT_TRUE(matchText("ABC", "^ABC$", kMatchRegular));
  EXPECT_FALSE(matchText("ABD", "^ABC$", kMatchRegular));
}

}  // namespace
}  // namespace qv
