/*
 * Checks the date and time conversions against tables of known values, with today and the current
 * time pinned by a fixed clock. Many expected dates are themselves dateToStandard calls, so the
 * literal values 4 and 2994626 and the round trips over whole years are what tie that function to
 * the calendar. The century window, the stored four-byte forms and AGE are then checked on top of
 * it. Each test builds its own fixture and clock, so no test depends on another having run.
 */
#include "runtime/values/standard_date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"

namespace qv {
namespace {

// Every test runs on a clock fixed at 15 June 2002, 13:45:30.25.
class StandardDateTimeTest : public ::testing::Test {
 protected:
  StandardDateTimeTest()
      : clock_(platform::LocalDateTime{2002, 6, 15, 6, 13, 45, 30, 25}), scoped_(&clock_) {}
  // scoped_ is given the address of clock_, so clock_ has to be declared first: members are built
  // in declaration order and destroyed in reverse, which keeps the clock alive as long as scoped_.
  platform::ManualClock clock_;
  platform::ScopedClock scoped_;
};

TEST_F(StandardDateTimeTest, DateFunction) {
  // Excess carries forward: month 14 of 2001 is February 2002, month 25 of 2000 is January 2002,
  // and day 366 of the 365-day year 2001 is 1 January 2002. Day 0 and month -1 do not carry
  // backward but give -1. Day 32 of December 9999 would carry into the year 10000, so it is
  // invalid too.
  const struct {
    int32_t month, day, year;
    int32_t expected;
  } cases[] = {
      {1, 1, 1801, 4},
      {12, 31, 9999, 2994626},
      {12, 31, 1800, -1},
      {1, 1, 10000, -1},
      {2, 29, 2000, dateToStandard(2, 29, 2000)},
      {2, 29, 1900, dateToStandard(3, 1, 1900)},
      {2, 29, 2001, dateToStandard(3, 1, 2001)},
      {14, 1, 2001, dateToStandard(2, 1, 2002)},
      {0, 5, 2001, dateToStandard(1, 5, 2001)},
      {1, 0, 2001, -1},
      {-1, 1, 2001, -1},
      {1, 366, 2001, dateToStandard(1, 1, 2002)},
      {12, 32, 9999, -1},
      {25, 1, 2000, dateToStandard(1, 1, 2002)},
      {3, 1, 2, dateToStandard(3, 1, 2002)},  // two-digit year widened
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DATE(c.month, c.day, c.year), c.expected) << c.month << '/' << c.day << '/' << c.year;
  }
  EXPECT_NE(dateToStandard(2, 29, 2000), -1);
  // 1900 divides by 100 but not by 400, so it has no 29 February. dateToStandard rejects the parts
  // that DATE above turns into 1 March.
  EXPECT_EQ(dateToStandard(2, 29, 1900), -1);
  EXPECT_EQ(dateToStandard(2, 29, 2000) + 1, dateToStandard(3, 1, 2000));
}

TEST_F(StandardDateTimeTest, StandardValueToParts) {
  const struct {
    int32_t value;
    int32_t year, month, day;
  } cases[] = {
      {4, 1801, 1, 1},   {2994626, 9999, 12, 31}, {3, 0, 0, 0}, {0, 0, 0, 0},
      {2994627, 0, 0, 0}, {-5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(YEAR(c.value), c.year) << c.value;
    EXPECT_EQ(MONTH(c.value), c.month) << c.value;
    EXPECT_EQ(DAY(c.value), c.day) << c.value;
  }
  // Every day of a span covering leap and century years converts back and forth.
  for (int32_t v = dateToStandard(1, 1, 1896); v <= dateToStandard(12, 31, 1904); ++v) {
    DateParts parts;
    ASSERT_EQ(standardToDate(v, &parts), 0);
    ASSERT_EQ(dateToStandard(parts.month, parts.day, parts.year), v);
  }
  // The first span holds 1900, a century year without a leap day; this one holds 2000, a century
  // year with one.
  for (int32_t v = dateToStandard(1, 1, 1999); v <= dateToStandard(12, 31, 2001); ++v) {
    DateParts parts;
    ASSERT_EQ(standardToDate(v, &parts), 0);
    ASSERT_EQ(dateToStandard(parts.month, parts.day, parts.year), v);
  }
}

TEST_F(StandardDateTimeTest, CenturyWindow) {
  // With window 80 in 2002 the range is 1922 to 2021, so 21 and 22 fall on either side of its
  // edge. In 1995 it is 1915 to 2014, and with window 50 in 2002 it is 1952 to 2051.
  const struct {
    int32_t year, current;
    int window;
    int32_t expected;
  } cases[] = {
      {0, 2002, 80, 2000},  {21, 2002, 80, 2021}, {22, 2002, 80, 1922}, {99, 2002, 80, 1999},
      {14, 1995, 80, 2014}, {15, 1995, 80, 1915}, {1999, 2002, 80, 1999},
      {30, 2002, 50, 2030}, {53, 2002, 50, 1953},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widenYear(c.year, c.current, c.window), c.expected) << c.year << " in " << c.current;
  }
  EXPECT_EQ(widenYear(22), 1922);  // the clock's year 2002
}

TEST_F(StandardDateTimeTest, StoredDate) {
  const struct {
    int32_t value;
    uint8_t bytes[4];
  } stores[] = {
      {0, {0, 0, 0, 0}},
      {3, {0, 0, 0, 0}},
      {4, {1, 1, 0x09, 0x07}},
      {2994626, {31, 12, 0x0F, 0x27}},
  };
  for (const auto& c : stores) {
    // The nonzero fill proves that all four bytes are written, even for a date that stores as
    // zeros.
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    storeDate(c.value, out);
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 4)) << c.value;
  }
  // The year is in the last two bytes, low byte first: 0xD2, 0x07 is 0x07D2, or 2002. The year
  // 10000 loads as the last valid date, not as 0.
  const struct {
    uint8_t bytes[4];
    int32_t expected;
  } loads[] = {
      {{0, 0, 0, 0}, 0},
      {{1, 1, 0x09, 0x07}, 4},
      {{31, 2, 0xD2, 0x07}, dateToStandard(3, 3, 2002)},       // normalised like DATE
      {{1, 1, 0x10, 0x27}, 2994626},                            // year 10000: 31.12.9999
      {{1, 13, 0xD2, 0x07}, dateToStandard(1, 1, 2003)},
      {{0, 5, 0xD2, 0x07}, 0},                                  // day 0 is invalid
      {{5, 5, 0x00, 0x00}, dateToStandard(5, 5, 2000)},         // year 0 widened
  };
  for (const auto& c : loads) {
    EXPECT_EQ(loadDate(c.bytes), c.expected);
  }
}

TEST_F(StandardDateTimeTest, Age) {
  const int32_t base = dateToStandard(6, 15, 2020);
  // Ages up to 60 days are given in days, then in whole months up to 24, then in whole years. A
  // month counts once its day is reached, so 16 June 2018 is 23 months before the base. Birth on 1
  // June 2030 is taken as 1930, which gives 90 years.
  const struct {
    int32_t birth;
    const char* expected;
  } cases[] = {
      {base - 30, "30 DAYS"},
      {base, "0 DAYS"},
      {base - 60, "60 DAYS"},
      {base - 61, "2 MOS"},
      {dateToStandard(6, 15, 2018), "24 MOS"},
      {dateToStandard(6, 16, 2018), "23 MOS"},
      {dateToStandard(5, 15, 2018), "2 YRS"},  // 25 months
      {dateToStandard(6, 16, 1990), "29 YRS"},
      {dateToStandard(6, 15, 1990), "30 YRS"},
      {dateToStandard(6, 1, 2030), "90 YRS"},  // after the base: taken a century earlier
  };
  for (const auto& c : cases) EXPECT_EQ(AGE(c.birth, base), c.expected) << c.birth;
  const std::string stars(255, '*');
  EXPECT_EQ(AGE(dateToStandard(1, 1, 2200), base), stars);  // still after the base
  EXPECT_EQ(AGE(dateToStandard(2, 29, 2400), base), stars);  // 29 February 2300 does not exist
  EXPECT_EQ(AGE(0, base), stars);
  EXPECT_EQ(AGE(TODAY() - 45), "45 DAYS");  // base -1 means today
}

TEST_F(StandardDateTimeTest, Time) {
  // An hour is 360000 hundredths, so noon is 12 * 360000 + 1 = 4320001.
  const struct {
    int32_t h, m, s, hs;
    int32_t expected;
  } parts[] = {
      {0, 0, 0, 0, 0},          {0, 0, 0, 1, 2},        {23, 59, 59, 99, 8640000},
      {24, 0, 0, 0, -1},        {0, 60, 0, 0, -1},      {0, 0, 60, 0, -1},
      {0, 0, 0, 100, -1},       {12, 0, 0, 0, 4320001},
  };
  for (const auto& c : parts) {
    EXPECT_EQ(timeToStandard(c.h, c.m, c.s, c.hs), c.expected) << c.h << ':' << c.m;
  }
  const struct {
    int32_t value;
    uint8_t bytes[4];
    int32_t readBack;
  } stored[] = {
      {1, {0, 0, 0, 0}, 0},  // midnight stores as no time
      {8640000, {0x63, 0x3B, 0x3B, 0x17}, 8640000},
      {8640001, {0, 0, 0, 0}, 0},
      {0, {0, 0, 0, 0}, 0},
      {-7, {0, 0, 0, 0}, 0},
      {4320001, {0, 0, 0, 12}, 4320001},
  };
  for (const auto& c : stored) {
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    storeTime(c.value, out);
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 4)) << c.value;
    EXPECT_EQ(loadTime(out), c.readBack) << c.value;
  }
  const uint8_t outOfRange[4] = {0, 0, 0, 24};
  EXPECT_EQ(loadTime(outOfRange), -1);
}

TEST_F(StandardDateTimeTest, TodayAndClockFollowTheLocalClock) {
  EXPECT_EQ(TODAY(), dateToStandard(6, 15, 2002));
  EXPECT_EQ(CLOCK(), timeToStandard(13, 45, 30, 25));
}

}  // namespace
}  // namespace qv
