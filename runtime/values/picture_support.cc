/*
 * Gives the picture code its access to the locale tables, the calendar and the clock. Nothing is
 * kept here between calls, and locale values are copied out each time, so a change made through
 * setLocaleTables shows at the next call.
 */
#include "runtime/values/picture_support.h"

#include "platform/clock.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/standard_date_time.h"

namespace qv::picture_support {

IntlDateTimeSettings intlDateTimeSettings() {
  const WindowsDateTimeSettings& w = localeTables().windows;
  IntlDateTimeSettings s;
  s.iTime = w.iTime;
  s.iTLzero = w.iTLzero;
  s.sTime = w.sTime;
  s.sShortDate = w.sShortDate;
  s.sLongDate = w.sLongDate;
  return s;
}

// The table is 0-based, so March (3) reads index 2; the range test keeps months such as 0 off the
// array.
std::string monthName(int month) {
  return month >= 1 && month <= 12 ? localeTables().monthNames[static_cast<size_t>(month - 1)] : std::string();
}

std::string shortMonthName(int month) {
  return month >= 1 && month <= 12 ? localeTables().shortMonthNames[static_cast<size_t>(month - 1)] : std::string();
}

std::string amDesignator() { return localeTables().am; }
std::string pmDesignator() { return localeTables().pm; }

char upperChar(char c) { return static_cast<char>(upperCase(static_cast<uint8_t>(c))); }
char lowerChar(char c) { return static_cast<char>(lowerCase(static_cast<uint8_t>(c))); }
// Bytes above 127 count as letters whatever the case tables say, so that month names
// in any code page are read whole.
bool isLetter(char c) { return qv::isLetter(static_cast<uint8_t>(c)) || static_cast<uint8_t>(c) >= 128; }

// DATE widens years 0 to 99 by its own window, so a picture's century window must be applied
// before this call.
int32_t dateFromParts(int month, int day, int year) { return DATE(month, day, year); }

bool dateParts(int64_t standardDate, int& year, int& month, int& day) {
  DateParts parts;
  // The range is tested in 64 bits before the cast, since 4294967296 + 73481 would otherwise
  // narrow to a valid date.
  bool valid = standardDate >= kFirstStandardDate && standardDate <= kLastStandardDate &&
               standardToDate(static_cast<int32_t>(standardDate), &parts) == 0;
  year = valid ? parts.year : 0;
  month = valid ? parts.month : 0;
  day = valid ? parts.day : 0;
  return valid;
}

int currentYear() { return platform::Clock::current().localNow().year; }

}  // namespace qv::picture_support
