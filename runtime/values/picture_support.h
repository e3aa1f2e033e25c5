#pragma once
// What the pictures take from the rest of the runtime: the locale's month names,
// designators, letter case and Windows date/time settings, the calendar, and today's
// year for the century window. Kept in one place so the picture code reads the locale
// through a narrow door.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::picture_support {

// The "intl" date and time settings the Windows-style pictures are built from.
struct IntlDateTimeSettings {
  int iTime = 0;    // 0: 12-hour clock, 1: 24-hour
  int iTLzero = 1;  // 1: leading zero on hours
  std::string sTime = ":";
  std::string sShortDate = "MM/dd/yy";
  std::string sLongDate = "ddd', 'MMMM' 'dd', 'yyyy";
};
IntlDateTimeSettings intlDateTimeSettings();

// month 1..12; other months give an empty text.
std::string monthName(int month);
std::string shortMonthName(int month);
std::string amDesignator();
std::string pmDesignator();

char upperChar(char c);
char lowerChar(char c);
bool isLetter(char c);

// DATE(month, day, year) for a year already widened to four digits: normalises days and
// months that overflow; -1 when the result is invalid.
int32_t dateFromParts(int month, int day, int year);
// The parts of a standard date; false (and all parts 0) for an invalid one.
bool dateParts(int64_t standardDate, int& year, int& month, int& day);

// The local year, for widening two-digit years.
int currentYear();

}  // namespace qv::picture_support
