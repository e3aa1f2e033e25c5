#pragma once
// Standard dates and times.
//
// A standard date counts days since 28 December 1800 (1 January 1801 is 4; valid values
// run from 4 to 2994626, 31 December 9999). A standard time is hundredths of a second
// since midnight plus 1 (1 is 00:00:00.00, 8640000 is 23:59:59.99; 0 is no time).
// Invalid dates and times never fail: they give -1 from the conversions, 0 when read
// from storage, and store as zero bytes.

#include <cstdint>
#include <string>

namespace qv {

inline constexpr int32_t kFirstStandardDate = 4;
inline constexpr int32_t kLastStandardDate = 2994626;
inline constexpr int32_t kLastStandardTime = 8640000;
inline constexpr int kDefaultCenturyWindow = 80;

struct DateParts {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
};

struct TimeParts {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t hundredths = 0;
};

bool isLeapYear(int32_t year);
int32_t daysInMonth(int32_t month, int32_t year);

// A year below 100 (and not negative) placed by the century window around
// currentYear: from `window` years before it to 99 - window years after it.
int32_t widenYear(int32_t year, int32_t currentYear, int window = kDefaultCenturyWindow);
// widenYear around the local date's year.
int32_t widenYear(int32_t year);

// A date -> standard value without normalising (-1 when invalid). Years below 100
// are widened by the default window.
int32_t dateToStandard(int32_t month, int32_t day, int32_t year);
// Standard value -> parts; -1 (parts all 0) unless 4 <= value <= 2994626, else 0.
int32_t standardToDate(int32_t value, DateParts* parts);

// DATE(month, day, year): normalises days beyond the month's end and months beyond
// 12; month 0 is January; -1 when the result is invalid.
int32_t DATE(int32_t month, int32_t day, int32_t year);
// Today's standard date (local date).
int32_t TODAY();
// The current standard time (local time).
int32_t CLOCK();
// Parts of a standard date; 0 for an invalid one.
int32_t YEAR(int32_t standardDate);
int32_t MONTH(int32_t standardDate);
int32_t DAY(int32_t standardDate);
// The age of birth at base ("45 DAYS", "13 MOS", "30 YRS"); base -1 means today;
// 255 "*" characters when birth lies after base even a century earlier, or either
// date is invalid.
std::string AGE(int32_t birth, int32_t base = -1);

// Time parts -> standard value: all zero gives 0, parts out of range give -1.
int32_t timeToStandard(int32_t hours, int32_t minutes, int32_t seconds, int32_t hundredths);
// Standard value -> parts; -1 (parts all 0) for a value <= 0 or > 8640000, else 0.
int32_t standardToTime(int32_t value, TimeParts* parts);

// The stored DATE form: day, month, year (u16 little-endian).
void storeDate(int32_t standardDate, uint8_t bytes[4]);
int32_t loadDate(const uint8_t bytes[4]);
// The stored TIME form: hundredths, seconds, minutes, hours.
void storeTime(int32_t standardTime, uint8_t bytes[4]);
int32_t loadTime(const uint8_t bytes[4]);

}  // namespace qv
