/*
 * Converts between calendar dates or times of day and their standard numbers: days counted so that
 * 1 January 1801 is 4, and hundredths of a second after midnight plus one. strictStandard is the
 * base of the date side; dateToStandard widens the year and calls it, DATE also carries
 * overflowing months and days, and standardToDate goes back. The 4-byte storage forms are built on
 * these conversions.
 */
#include "runtime/values/standard_date_time.h"

#include "platform/clock.h"

namespace qv {

namespace {

constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int64_t leapDaysUpTo(int64_t year) { return year / 4 + year / 400 - year / 100; }

// The standard value of 1 January of a year, for any year (no range check).
int64_t firstDayOfYear(int64_t year) {
  // Only the leap days of finished years count, hence year - 1.
  return (year - 1801) * 365 + 4 + (leapDaysUpTo(year - 1) - leapDaysUpTo(1800));
}

// The strict conversion for a year already widened.
int32_t strictStandard(int64_t month, int64_t day, int64_t year) {
  if (year <= 1800 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(static_cast<int32_t>(month), static_cast<int32_t>(year))) {
    return -1;
  }
  // For 5 March 2002 this is 73365 + 59 + 5 + 3 + 49 = 73481.
  int64_t value = (year - 1801) * 365 + kDaysBeforeMonth[month - 1] + day + 3 +
                  (leapDaysUpTo(year) - leapDaysUpTo(1800));
  // The sum above includes this year's own leap day, which dates in January and February have not
  // passed.
  if (isLeapYear(static_cast<int32_t>(year)) && month <= 2) --value;
  return static_cast<int32_t>(value);
}

std::string withSuffix(int64_t number, const char* suffix) {
  return std::to_string(number) + suffix;
}

}  // namespace

bool isLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t daysInMonth(int32_t month, int32_t year) {
  static constexpr int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kLengths[month - 1];
}

// Picks the one year with these two digits between currentYear - window and currentYear + 99 -
// window. In 2002 with a window of 10 that is 1992 to 2091: 95 starts as 2095, lies beyond it and
// becomes 1995. Negative years and years from 100 up pass unchanged.
int32_t widenYear(int32_t year, int32_t currentYear, int window) {
  if (year < 0 || year >= 100) return year;
  int32_t candidate = currentYear - currentYear % 100 + year;
  if (candidate > currentYear + (99 - window)) return candidate - 100;
  if (candidate < currentYear - window) return candidate + 100;
  return candidate;
}

int32_t widenYear(int32_t year) {
  if (year < 0 || year >= 100) return year;
  return widenYear(year, platform::Clock::current().localNow().year);
}

// Unlike DATE, this rejects a day past the month's end: 30 February 2001 gives -1.
int32_t dateToStandard(int32_t month, int32_t day, int32_t year) {
  return strictStandard(month, day, widenYear(year));
}

int32_t standardToDate(int32_t value, DateParts* parts) {
  *parts = DateParts{};
  if (value < kFirstStandardDate || value > kLastStandardDate) return -1;
  // Dividing by 365 ignores leap days and can land a year late: 73782, 31 December 2002, first
  // gives 2003, whose first day is 73783, so the loop steps back.
  int32_t year = 1801 + (value - kFirstStandardDate) / 365;
  while (firstDayOfYear(year) > value) --year;
  auto dayOfYear = static_cast<int32_t>(value - firstDayOfYear(year));  // 0-based
  int32_t month = 1;
  while (month < 12 && dayOfYear >= daysInMonth(month, year)) {
    dayOfYear -= daysInMonth(month, year);
    ++month;
  }
  parts->year = year;
  parts->month = month;
  parts->day = dayOfYear + 1;
  return 0;
}

// Month 0 counts as January and months over 12 carry into the year, so month 14 of 2001 is
// February 2002. Negative months and days below 1 give -1.
int32_t DATE(int32_t month, int32_t day, int32_t year) {
  int64_t y = widenYear(year);
  int64_t m = month == 0 ? 1 : month;
  if (m < 0 || day < 1) return -1;
  y += (m - 1) / 12;
  m = (m - 1) % 12 + 1;
  // Days beyond the month's end run on into the following months: the same day as
  // the first of the month plus day - 1.
  int32_t first = strictStandard(m, 1, y);
  if (first < 0) return -1;
  // Added in 64 bits so that a huge day cannot wrap past the limit test.
  int64_t value = int64_t{first} + day - 1;
  return value > kLastStandardDate ? -1 : static_cast<int32_t>(value);
}

int32_t TODAY() {
  platform::LocalDateTime now = platform::Clock::current().localNow();
  return strictStandard(now.month, now.day, now.year);
}

int32_t CLOCK() {
  platform::LocalDateTime now = platform::Clock::current().localNow();
  return now.hour * 360000 + now.minute * 6000 + now.second * 100 + now.hundredths + 1;
}

int32_t YEAR(int32_t standardDate) {
  DateParts parts;
  standardToDate(standardDate, &parts);
  return parts.year;
}

int32_t MONTH(int32_t standardDate) {
  DateParts parts;
  standardToDate(standardDate, &parts);
  return parts.month;
}

int32_t DAY(int32_t standardDate) {
  DateParts parts;
  standardToDate(standardDate, &parts);
  return parts.day;
}

// A base of -1 means today. A month or year not yet complete is not counted. From 15 January 2000
// to 14 March 2002, 26 months less one is 25, which is over 24, so the result is 2 YRS.
std::string AGE(int32_t birth, int32_t base) {
  const std::string stars(255, '*');
  if (base == -1) base = TODAY();
  DateParts baseDate;
  DateParts birthDate;
  if (standardToDate(base, &baseDate) < 0 || standardToDate(birth, &birthDate) < 0) return stars;
  // A birth after the base is taken as 100 years earlier; if that is no valid date or still too
  // late, the result is stars.
  if (birth > base) {
    birthDate.year -= 100;
    birth = strictStandard(birthDate.month, birthDate.day, birthDate.year);
    if (birth < 0 || birth > base) return stars;
  }
  int32_t days = base - birth;
  if (days <= 60) return withSuffix(days, " DAYS");
  int32_t months = 12 * (baseDate.year - birthDate.year) + (baseDate.month - birthDate.month);
  if (baseDate.day < birthDate.day) --months;
  if (static_cast<uint32_t>(months) <= 24u) return withSuffix(months, " MOS");
  int32_t years = baseDate.year - birthDate.year;
  if (baseDate.month < birthDate.month ||
      (baseDate.month == birthDate.month && baseDate.day < birthDate.day)) {
    --years;
  }
  return withSuffix(years, " YRS");
}

int32_t timeToStandard(int32_t hours, int32_t minutes, int32_t seconds, int32_t hundredths) {
  // Four zeros give 0 rather than 1, so loadTime turns four zero bytes into 0.
  if (hours == 0 && minutes == 0 && seconds == 0 && hundredths == 0) return 0;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0 || hundredths > 99) {
    return -1;
  }
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths + 1;
}

int32_t standardToTime(int32_t value, TimeParts* parts) {
  *parts = TimeParts{};
  if (value <= 0 || value > kLastStandardTime) return -1;
  // Undoes the added one: 4714201 leaves 4714200, which splits into 13:05:42.
  int32_t t = value - 1;
  parts->hours = t / 360000;
  parts->minutes = (t % 360000) / 6000;
  parts->seconds = (t % 6000) / 100;
  parts->hundredths = t % 100;
  return 0;
}

// The order is day, month, then the year with its low byte first: 2002 is 0x07D2, stored as 0xD2,
// 0x07.
void storeDate(int32_t standardDate, uint8_t bytes[4]) {
  DateParts parts;
  standardToDate(standardDate, &parts);
  bytes[0] = static_cast<uint8_t>(parts.day);
  bytes[1] = static_cast<uint8_t>(parts.month);
  bytes[2] = static_cast<uint8_t>(parts.year & 0xFF);
  bytes[3] = static_cast<uint8_t>(parts.year >> 8);
}

// A year above 9999 is held to 31 December 9999. Four zero bytes end as 0: DATE takes month 0 as
// January but refuses day 0.
int32_t loadDate(const uint8_t bytes[4]) {
  int32_t day = bytes[0];
  int32_t month = bytes[1];
  int32_t year = bytes[2] | (bytes[3] << 8);
  if (year > 9999) {
    day = 31;
    month = 12;
    year = 9999;
  }
  int32_t value = DATE(month, day, year);
  return value < 0 ? 0 : value;
}

void storeTime(int32_t standardTime, uint8_t bytes[4]) {
  TimeParts parts;
  standardToTime(standardTime, &parts);
  bytes[0] = static_cast<uint8_t>(parts.hundredths);
  bytes[1] = static_cast<uint8_t>(parts.seconds);
  bytes[2] = static_cast<uint8_t>(parts.minutes);
  bytes[3] = static_cast<uint8_t>(parts.hours);
}

int32_t loadTime(const uint8_t bytes[4]) {
  return timeToStandard(bytes[3], bytes[2], bytes[1], bytes[0]);
}

}  // namespace qv
