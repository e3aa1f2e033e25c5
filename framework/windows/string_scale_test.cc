/*
 * Checks the string scale against worked positions and step texts, first for the two fixed tables
 * and then for steps computed from limits. Each case builds its own scale and follows the order
 * the class needs: setUp, then setLimits in computed mode, then the lookups. The expected numbers
 * are tied to the table entries and, in computed mode, to the set of ranked letters, so a change
 * to either moves them.
 */
#include "framework/windows/string_scale.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/values/value_factory.h"

namespace qv::framework {
namespace {

// A string value of the given text.
std::unique_ptr<ValueRef> text(const std::string& s) { return makeTextValue(s); }

TEST(FixedScaleTables, ThreeLettersThenTwoLettersAsOneBlock) {
  const std::string_view block = fixedScaleTables();
  ASSERT_EQ(block.size(), 500u);
  StringScale three;
  three.setUp(ScaleLetters, ScaleThreeLetters);
  EXPECT_EQ(three.entry(0), "   ");
  EXPECT_EQ(three.entry(1), "ALB");
  EXPECT_EQ(three.entry(48), "KOR");
  EXPECT_EQ(three.entry(99), "YOR");
  // Strictly ascending, because percentileOf bisects the table; a repeated entry would also leave
  // a position that no value reaches.
  for (size_t k = 1; k < 100; ++k) EXPECT_LT(three.entry(k - 1), three.entry(k)) << k;
  // The two-letter table follows its rule.
  std::string rule;
  // Twenty-four letters give four entries and Q and Z two, which makes the 100 entries of the
  // table.
  for (char l = 'A'; l <= 'Z'; ++l) {
    if (l == 'Q' || l == 'Z') {
      rule += std::string{l, ' '} + std::string{l, 'N'};
      continue;
    }
    rule += l == 'A' ? std::string("  ") : std::string{l, ' '};
    for (char s : {'F', 'N', 'T'}) rule += std::string{l, s};
  }
  EXPECT_EQ(block.substr(300), rule);
  EXPECT_EQ(scalePunctuation().size(), 31u);
  EXPECT_EQ(scalePunctuation().substr(0, 7), "`!\"\xA3$%%");
}

struct PercentCase {
  const char* what;
  uint8_t classes;
  uint8_t mode;
  const char* value;
  int want;
};

// The expected position is the number of entries at or below the value. KOWALSKI comes after KOR,
// entry 48, and before LAT, so 49 entries count. In the two-letter table ten letters of four
// entries precede K, and K blank, KF and KN bring the count to 43.
TEST(StringScale, PercentileOfFixedTables) {
  const PercentCase cases[] = {
      {"below every entry", ScaleLetters, ScaleThreeLetters, "", 1},
      {"the first band", ScaleLetters, ScaleThreeLetters, "Adams", 1},
      {"an entry itself starts its band", ScaleLetters, ScaleThreeLetters, "ALB", 2},
      {"lower case is ranked as upper", ScaleLetters, ScaleThreeLetters, "kowalski", 49},
      {"past the last entry", ScaleLetters, ScaleThreeLetters, "Zielinski", 100},
      {"descending turns the bands round", ScaleLetters | ScaleDescending, ScaleThreeLetters, "Zielinski", 1},
      {"descending, the first band", ScaleLetters | ScaleDescending, ScaleThreeLetters, "Adams", 99},
      {"two letters", ScaleLetters, ScaleTwoLetters, "KOWALSKI", 43},
      {"two letters, Q has two entries", ScaleLetters, ScaleTwoLetters, "QX", 66},
  };
  for (const PercentCase& c : cases) {
    StringScale scale;
    scale.setUp(c.classes, c.mode);
    EXPECT_EQ(scale.percentileOf(*text(c.value)), c.want) << c.what;
  }
}

struct ValueAtCase {
  uint8_t classes;
  int percent;
  const char* want;
};

// Position p reads entry p - 1, so 37 gives entry 36, GRE. Position 0 is raised to 1, and
// descending 1 turns into 99, which is entry 98, WOL.
TEST(StringScale, ValueAtFixedTables) {
  const ValueAtCase cases[] = {
      {ScaleLetters, 0, "   "},   {ScaleLetters, 1, "   "},  {ScaleLetters, 2, "ALB"},
      {ScaleLetters, 33, "GAR"}, {ScaleLetters, 37, "GRE"}, {ScaleLetters, 100, "YOR"}, {ScaleLetters | ScaleDescending, 100, "   "},
      {ScaleLetters | ScaleDescending, 1, "WOL"},
  };
  for (const ValueAtCase& c : cases) {
    StringScale scale;
    scale.setUp(c.classes, ScaleThreeLetters);
    EXPECT_EQ(scale.valueAt(c.percent), c.want) << c.percent << " " << int(c.classes);
  }
}

TEST(StringScale, ComputedModeRanksTheCharactersOfItsClasses) {
  StringScale letters;
  letters.setUp(ScaleLetters, ScaleComputed);
  EXPECT_TRUE(letters.limitsWanted());
  EXPECT_EQ(letters.TESTLEN, 4);
  // Just the first 26 are compared, since the locale may add letters with higher codes.
  EXPECT_EQ(letters.SORTCHARS.substr(0, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(letters.SORTCHARS.find('a'), std::string::npos);
  StringScale digits;
  digits.setUp(ScaleDigits | ScalePunctuation, ScaleComputed);
  // The order is that of the character codes, not of the punctuation list, and the percent sign
  // appears once although the list has it twice.
  EXPECT_EQ(digits.SORTCHARS, " !\"#$%&'()*+,-./0123456789:;=?@[\\]^_`|~\xA3");
  StringScale cased;
  cased.setUp(ScaleLetters | ScaleCaseMatters, ScaleComputed);
  EXPECT_NE(cased.SORTCHARS.find('a'), std::string::npos);
  StringScale fixed;
  fixed.setUp(ScaleLetters, ScaleThreeLetters);
  EXPECT_FALSE(fixed.limitsWanted());
}

struct LimitCase {
  const char* what;
  const char* low;
  const char* high;
  const char* root;
  const char* first;  // entry 0
  const char* last;   // entry 99
};

TEST(StringScale, SetLimitsFindsTheRootAndTheSteps) {
  const LimitCase cases[] = {
      {"no shared prefix", "ADAMS", "ZIELINSKI", "", "ADAM", nullptr},
      {"a shared prefix becomes the root", "KOWALCZYK", "KOWALSKI", "KOWAL", "CZYK", nullptr},
      {"short values are filled", "AB", "AC", "A", "BAAA", nullptr},
  };
  for (const LimitCase& c : cases) {
    StringScale scale;
    scale.setUp(ScaleLetters, ScaleComputed);
    scale.setLimits(*text(c.low), *text(c.high));
    EXPECT_EQ(scale.ROOT, c.root) << c.what;
    EXPECT_EQ(scale.entry(0), c.first) << c.what;
    EXPECT_EQ(scale.valueAt(1), std::string(c.root) + c.first) << c.what;
    // Equal neighbours are allowed here, unlike in the fixed tables, because a narrow range rounds
    // the step down to 0.
    for (size_t k = 1; k < 100; ++k) EXPECT_LE(scale.entry(k - 1), scale.entry(k)) << c.what << k;
  }
  // The high key of KOWALCZYK..KOWALSKI is SKI and the last character; the steps stop
  // short of it by less than one step.
  StringScale scale;
  scale.setUp(ScaleLetters, ScaleComputed);
  scale.setLimits(*text("KOWALCZYK"), *text("KOWALSKI"));
  // With 26 letters CZYK is 52686 and SKIZ 323361. The difference of 270675 gives a step of 2706,
  // and 99 steps above CZYK lie at 320580, which is SGGA.
  EXPECT_EQ(scale.entry(99), "SGGA");  // 99 steps short of SKI and the last character
  EXPECT_EQ(scale.percentileOf(*text("KOWALCZYK")), 1);
  EXPECT_EQ(scale.percentileOf(*text("KOWALSKI")), 100);
  // EWSK is 85654, which lies 32968 above CZYK, or a little over 12 steps; entries 0 to 12 are at
  // or below it, so 13.
  EXPECT_EQ(scale.percentileOf(*text("KOWALEWSKI")), 13);
  EXPECT_EQ(scale.percentileOf(*text("KOWALNIK")), 68);
  // Values outside the limits give the ends, also when they do not share the root.
  EXPECT_EQ(scale.percentileOf(*text("KOWALA")), 1);
  EXPECT_EQ(scale.percentileOf(*text("KOWALZ")), 100);
  EXPECT_EQ(scale.percentileOf(*text("ADAMS")), 1);
  EXPECT_EQ(scale.percentileOf(*text("ZORRO")), 100);
  EXPECT_EQ(scale.percentileOf(*text("kowalski")), 100);
}

// With equal limits the root takes the whole value and nothing is left to compare. The empty rest
// sorts before the first step, so the count is 0, which becomes 1 in ascending order and 100 in
// descending order.
TEST(StringScale, EqualLimitsMapEveryValueToOneEnd) {
  for (uint8_t classes : {uint8_t(ScaleLetters), uint8_t(ScaleLetters | ScaleDescending)}) {
    StringScale scale;
    scale.setUp(classes, ScaleComputed);
    scale.setLimits(*text("NOWAK"), *text("NOWAK"));
    EXPECT_EQ(scale.ROOT, "NOWAK");
    const int want = classes & ScaleDescending ? 100 : 1;
    EXPECT_EQ(scale.percentileOf(*text("NOWAK")), want);
  }
}

TEST(StringScale, DescendingComputedStepsRunFromTheHighEnd) {
  StringScale scale;
  scale.setUp(ScaleLetters | ScaleDescending, ScaleComputed);
  scale.setLimits(*text("ADAMS"), *text("ZIELINSKI"));
  // The thumb runs from the high end at the top to ADAM at the bottom, and percentileOf
  // and valueAt agree about it.
  EXPECT_EQ(scale.entry(0), "ADAM");
  EXPECT_EQ(scale.valueAt(100), "ADAM");
  // Position 1 mirrors to 99 and reads entry 98, which is one step short of the table's last
  // entry.
  EXPECT_EQ(scale.valueAt(1), "YUYQ");
  EXPECT_EQ(scale.percentileOf(*text("ADAMS")), 99);
  EXPECT_EQ(scale.percentileOf(*text("ZIELINSKI")), 1);
  // Position 40 mirrors to 60 and reads entry 59. Looking that text up counts entries 0 to 59,
  // which is 60, and mirrors back to 40.
  EXPECT_EQ(scale.percentileOf(*text(scale.valueAt(40))), 40);
}

}  // namespace
}  // namespace qv::framework
