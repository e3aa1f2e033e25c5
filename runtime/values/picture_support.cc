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

int32_t dateFromParts(int month, int day, int year) { return DATE(month, day, year); }

bool dateParts(int64_t standardDate, int& year, int& month, int& day) {
  year = month = day = 0;
  if (standardDate < kFirstStandardDate || standardDate > kLastStandardDate) return false;
  int32_t v = static_cast<int32_t>(standardDate);
  // The last year and month starting on or before v, by bisection over DATE: bounded
  // whatever the value.
  int lo = 1801, hi = 9999;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (DATE(1, 1, mid) <= v) lo = mid;
    else hi = mid - 1;
  }
  int m = 1;
  while (m < 12 && DATE(m + 1, 1, lo) <= v) ++m;
  year = lo;
  month = m;
  day = v - DATE(m, 1, lo) + 1;
  return true;
}

int currentYear() { return platform::Clock::current().localNow().year; }

}  // namespace qv::picture_support
