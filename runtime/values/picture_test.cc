/*
 * Checks picture compiling, formatting and reading back through tables of cases. The formatting
 * tests compile a picture, format a value and compare the shown text, then pass that same text to
 * deformatText to see whether the bare value returns. A fixture fixes the clock, because two-digit
 * years depend on the current year. One test replaces the locale tables for its duration and puts
 * them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/picture_descriptor.h"
#include "runtime/values/picture_format.h"

namespace qv {
namespace {

// Standard dates used below.
constexpr int64_t k5March2002 = 73481;
// Hundredths of a second since midnight plus one: 4680000 + 30000 + 1 = 4710001, the number the
// time rows expect back.
constexpr int64_t k1305 = 13 * 360000 + 5 * 6000 + 1;

struct FormatCase {
  const char* picture;
  PictureInput value;
  const char* shown;
  const char* deformatted;  // what deformatting the shown text gives; nullptr: not checked
};

// Runs its tests under a fixed date, so an expectation such as 22 being read as 1922 does not
// drift with the real year.
class PictureTest : public ::testing::Test {
 protected:
  // Two-digit years are read in 2002.
  platform::ManualClock clock_{platform::LocalDateTime{2002, 6, 1, 6, 12, 0, 0, 0}};
  // Declared after clock_ because it takes its address; members are destroyed in reverse, so the
  // scope ends while the clock still exists.
  platform::ScopedClock scoped_{&clock_};
};

TEST_F(PictureTest, FormatsAndReadsBack) {
  // Date values below the first standard date, such as 0 and 3, show zeros in their digit places,
  // and B turns zero into blanks. On the 12-hour clock noon is 12:00PM and half past midnight is
  // 12:30AM, which read back as 4320001 and 180001.
  const FormatCase cases[] = {
      // Numbers: grouping, sign forms, fills, rounding, overflow.
      {"@N10.2", PictureInput::ofReal(1234.5), "  1,234.50", "1234.50"},
      {"@N-10.2", PictureInput::ofReal(-1234.5), " -1,234.50", "-1234.50"},
      {"@N(10.2)", PictureInput::ofReal(-1234.5), "(1,234.50)", "-1234.50"},
      {"@N(10.2)", PictureInput::ofReal(1234.5), " 1,234.50 ", "1234.50"},
      {"@N10.2-", PictureInput::ofReal(-3.5), "     3.50-", "-3.50"},
      {"@N3", PictureInput::ofLong(1234), "###", nullptr},
      {"@N4", PictureInput::ofLong(1234), "1234", "1234"},
      {"@N4", PictureInput::ofLong(123), " 123", "123"},
      {"@N010", PictureInput::ofLong(42), "0000000042", "42"},
      {"@N-05", PictureInput::ofLong(-42), "-0042", "-42"},
      {"@N*8", PictureInput::ofLong(42), "******42", "42"},
      {"@N*10", PictureInput::ofLong(1234567), "*1,234,567", "1234567"},
      {"@N8.2B", PictureInput::ofLong(0), "        ", "0"},
      {"@N8.2B", PictureInput::ofReal(0.001), "        ", "0"},
      {"@N8.2", PictureInput::ofLong(0), "    0.00", "0.00"},
      {"@N6.2", PictureInput::ofReal(2.345), "  2.35", "2.35"},
      {"@N6.2", PictureInput::ofReal(-2.345), " -2.35", "-2.35"},
      {"@N6.2", PictureInput::ofReal(-0.001), "  0.00", "0.00"},
      {"@N6.2", PictureInput::ofReal(999.999), "###.##", nullptr},
      {"@N5.1", PictureInput::ofReal(99.96), "100.0", "100.0"},
      {"@N7", PictureInput::ofLong(-123456), "-123456", "-123456"},
      {"@N6", PictureInput::ofLong(-123456), "######", nullptr},
      {"@N12.2", PictureInput::ofDecimal("-12345678.905"), "-12345678.91", "-12345678.91"},
      {"@N21.2", PictureInput::ofDecimal("123456789012345678.5"), "123456789012345678.50", nullptr},
      {"@N10`2", PictureInput::ofReal(1234.5), "  1.234,50", "1234.50"},
      {"@N10_`2", PictureInput::ofReal(1234.5), "  1 234,50", "1234.50"},
      {"@N8v2", PictureInput::ofReal(123.45), "   12345", "123.45"},
      {"@N$10.2-", PictureInput::ofReal(-1234.56), "$1,234.56-", "-1234.56"},
      {"@N$10.2", PictureInput::ofReal(12.5), "    $12.50", "12.50"},
      {"@N10.2~ zl~", PictureInput::ofReal(12.5), "  12.50 zl", "12.50"},
      {"@N10.2", PictureInput::ofText(" -7,25xyz"), "     -7.25", "-7.25"},
      // Scientific.
      {"@E12.", PictureInput::ofReal(1234.5), " 1.2345e+003", "1.2345e+003"},
      {"@E12.", PictureInput::ofReal(-0.00012345), "-1.2345e-004", "-1.2345e-004"},
      {"@E10.2", PictureInput::ofReal(1234.5), " 12.3e+002", "12.3e+002"},
      {"@E12.B", PictureInput::ofLong(0), "            ", nullptr},
      // Dates.
      {"@D1", PictureInput::ofLong(k5March2002), " 3/05/02", "73481"},
      {"@D2", PictureInput::ofLong(k5March2002), " 3/05/2002", "73481"},
      {"@D02", PictureInput::ofLong(k5March2002), "03/05/2002", "73481"},
      {"@D3", PictureInput::ofLong(k5March2002), "Mar  5, 2002", "73481"},
      {"@D4", PictureInput::ofLong(k5March2002), "March      5, 2002", "73481"},
      {"@D6.", PictureInput::ofLong(k5March2002), " 5.03.2002", "73481"},
      {"@D8-", PictureInput::ofLong(k5March2002), " 5-Mar-2002", "73481"},
      {"@D10", PictureInput::ofLong(k5March2002), "2002/03/05", "73481"},
      {"@D12", PictureInput::ofLong(k5March2002), "20020305", "73481"},
      {"@D14", PictureInput::ofLong(k5March2002), " 3/2002", "73477"},  // no day: the 1st
      {"@D17", PictureInput::ofLong(k5March2002), "03/05/02", "73481"},
      {"@D18", PictureInput::ofLong(k5March2002), "March     05, 2002", "73481"},
      {"@D2B", PictureInput::ofLong(0), "          ", "0"},
      {"@D2", PictureInput::ofLong(0), " 0/00/0000", nullptr},
      {"@D2", PictureInput::ofLong(3), " 0/00/0000", nullptr},
      // Times.
      {"@T1", PictureInput::ofLong(k1305), "13:05", "4710001"},
      {"@T3", PictureInput::ofLong(k1305), " 1:05PM", "4710001"},
      {"@T3", PictureInput::ofLong(12 * 360000 + 1), "12:00PM", "4320001"},
      {"@T3", PictureInput::ofLong(30 * 6000 + 1), "12:30AM", "180001"},
      {"@T4", PictureInput::ofLong(k1305 + 4200), "13:05:42", "4714201"},
      {"@T5", PictureInput::ofLong(k1305), "130500", "4710001"},
      {"@T1.", PictureInput::ofLong(k1305), "13.05", "4710001"},
      {"@T7", PictureInput::ofLong(k1305), "01:05 PM", "4710001"},
      {"@T8", PictureInput::ofLong(k1305), "01:05:00 PM", "4710001"},
      {"@T1B", PictureInput::ofLong(0), "     ", "0"},
      // Strings, patterns, key-in.
      {"@S5", PictureInput::ofText("abcdefg"), "abcde", nullptr},
      {"@S5", PictureInput::ofText("ab"), "ab   ", nullptr},
      {"@S8", PictureInput::ofText("$-1,2.5e-3x"), "$-1,2.5e", "-12.5e"},
      {"@P###-####P", PictureInput::ofLong(5551234), "555-1234", "5551234"},
      {"@P(###) ###-####P", PictureInput::ofText("5551234567"), "(555) 123-4567", "5551234567"},
      {"@P<<#P", PictureInput::ofLong(7), "  7", "7"},
      {"@P##P", PictureInput::ofLong(123), "  ", nullptr},
      {"@P--P", PictureInput::ofLong(1), "  ", nullptr},
      {"@K###-^^K", PictureInput::ofText("12"), "120-  ", "120  "},
      {"@K###-^^K", PictureInput::ofText("123ab"), "123-AB", "123AB"},
      {"@K###-^^K", PictureInput::ofText("123-xy"), "123-XY", "123XY"},
      {"@K\\###K", PictureInput::ofText("5"), "#50", "50"},
      {"@K@@_K", PictureInput::ofText("abC"), "abc", "abc"},
      // A picture that does not compile shows the value's own text.
      {"@X5", PictureInput::ofText("as is"), "as is", "as is"},
      {"@N", PictureInput::ofLong(12), "12", "12"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.picture);
    PictureDescriptor p = compilePicture(c.picture);
    std::string shown = formatValue(c.value, p);
    EXPECT_EQ(shown, c.shown);
    // Skipped where the row gives nullptr, as for ### under @N3, which no longer holds the digits
    // of 1234.
    if (c.deformatted != nullptr) {
      // Reads the text actually produced, so a wrong format can fail here as well; EXPECT_EQ lets
      // the remaining rows run.
      EXPECT_EQ(deformatText(shown, p), c.deformatted);
    }
  }
}

// Typed text need not have the picture's exact layout. Under @T1, 9:5 gives 9 * 360000 + 5 * 6000
// + 1 = 3270001, while 25:00 is out of range and gives -1. Under @N8v2 a lone 5 counts as
// hundredths and gives 0.05, and parentheses around a number make it negative.
TEST_F(PictureTest, ReadsTypedText) {
  const struct {
    const char* picture;
    const char* typed;
    const char* value;
  } cases[] = {
      {"@D1", "3/5/02", "73481"},       // short parts are re-aligned
      {"@D1", "3/5/22", "44261"},       // 22 read in 2002 is 1922
      {"@D1>20", "3/5/22", "80786"},    // window 79: 1923 .. 2022
      {"@D1<10", "3/5/95", "70924"},     // window 10: 1992 .. 2091
      {"@D2", "2/30/2001", "73113"},    // normalised to 2 March 2001
      {"@D3", "mar 5, 2002", "73481"},
      {"@D8", "5 MARCH 2002", "73481"},
      {"@D2", "", "0"},
      {"@T3", " 1:05pm", "4710001"},
      {"@T3", "12:15AM", "90001"},
      {"@T1", "25:00", "-1"},
      {"@T1", "00:00", "0"},
      {"@T1", "9:5", "3270001"},
      {"@N10.2", "1234", "1234"},
      {"@N10.2", " (12.50)", "-12.50"},
      {"@N10.2", "-0", "0"},
      {"@N10.2", "", "0"},
      {"@N8v2", "5", "0.05"},
      {"@N10_2", "  12 50", "12.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " <- " + c.typed);
    EXPECT_EQ(deformatText(c.typed, compilePicture(c.picture)), c.value);
  }
}

// The Windows-style pictures follow the "intl" settings and the locale's names.
TEST_F(PictureTest, WindowsPicturesFollowTheSettings) {
  // A full copy, kept untouched so that the end of the test can restore it.
  LocaleTables saved = localeTables();
  LocaleTables polish = saved;
  polish.windows.sShortDate = "dd.MM.yyyy";
  polish.windows.sLongDate = "d MMMM yyyy";
  polish.windows.iTime = 1;
  polish.windows.iTLzero = 0;
  polish.windows.sTime = ".";
  polish.monthNames[2] = "marzec";
  polish.shortMonthNames[2] = "mar";
  polish.am = "rano";
  polish.pm = "po";
  setLocaleTables(polish);
  // Under @T7 an iTime of 1 gives 13.05 with no designator, under @T8 an iTLzero of 0 leaves a
  // blank before the 9, and @T3 keeps its 12-hour form. In @D18 the month name is padded to nine
  // characters, so marzec is followed by three fill blanks and the separating one.
  const struct {
    const char* picture;
    int64_t value;
    const char* shown;
    const char* deformatted;
  } cases[] = {
      {"@D17", k5March2002, "05.03.2002", "73481"},
      {"@D17-", k5March2002, "05-03-2002", "73481"},
      {"@D18", k5March2002, " 5 marzec    2002", "73481"},
      {"@D3", k5March2002, "mar  5, 2002", "73481"},
      {"@T7", k1305, "13.05", "4710001"},
      {"@T8", 9 * 360000 + 1, " 9.00.00", "3240001"},
      {"@T3", k1305, " 1:05pM", "4710001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    PictureDescriptor p = compilePicture(c.picture);
    std::string shown = formatValue(PictureInput::ofLong(c.value), p);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(deformatText(shown, p), c.deformatted);
  }
  // Reached even after a failed row, since EXPECT_EQ does not return from the test; an ASSERT_EQ
  // above could leave the Polish tables in place for later tests.
  setLocaleTables(saved);
}

// A rejected picture must both compile to an invalid descriptor and have size 0. The list probes
// limits, such as widths 0 and 255 for @N or 0 and 256 for @S, and delimiters: @P### is not
// closed, @P###K is closed by the wrong letter, and @PP has nothing between.
TEST(PictureCompileTest, RejectsMalformedPictures) {
  const char* invalid[] = {"",        "@",        "@X5",        "@N0",        "@N255",     "@N5.2.",
                           "@N-$5",   "@N(10.2",  "@N2.2",      "@N10.2~ab",  "@N10.2x",   "@E6",
                           "@E12.9",  "@D0",      "@D21",       "@D1>100",    "@D1/",      "@T9",
                           "@S0",     "@S256",    "@P###",      "@P###K",     "@PP",       "@K||K",
                           "@N1234567890"};
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    PictureDescriptor p = compilePicture(text);
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(pictureSize(text), 0);
  }
  EXPECT_FALSE(compilePicture(std::string(255, 'S')).valid());
}

// The leading @ may be left out and the type letter may be lower case. Apart from @S255, the rows
// expect a size of twice the width plus two: 10 gives 22, and 4 gives 10. The bar in @K##|##K
// takes no column, so its width is 4.
TEST(PictureCompileTest, SizesAndKinds) {
  const struct {
    const char* picture;
    PictureType type;
    PictureValueKind kind;
    int width;
    int size;
  } cases[] = {
      {"@N10.2", PictureType::Numeric, PictureValueKind::Decimal, 10, 22},
      {"N10", PictureType::Numeric, PictureValueKind::Real, 10, 22},
      {"@e12.", PictureType::Scientific, PictureValueKind::Real, 12, 26},
      {"@D6", PictureType::Date, PictureValueKind::Long, 10, 22},
      {"@T6", PictureType::Time, PictureValueKind::Long, 10, 22},
      {"@S255", PictureType::String, PictureValueKind::Text, 255, 2},
      {"@P##-##P", PictureType::Pattern, PictureValueKind::Text, 5, 12},
      {"@K##|##K", PictureType::KeyIn, PictureValueKind::Text, 4, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    PictureDescriptor p = compilePicture(c.picture);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.valueKind, c.kind);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(pictureSize(c.picture), c.size);
  }
  EXPECT_EQ(compilePicture("@K##|##K").requiredInput, 2);
  // With >20 the range reaches 20 years ahead, which leaves 99 - 20 = 79 years back.
  EXPECT_EQ(compilePicture("@D1>20").centuryWindow, 79);
  EXPECT_TRUE(compilePicture("@N5B").blankWhenZero);
}

}  // namespace
}  // namespace qv
