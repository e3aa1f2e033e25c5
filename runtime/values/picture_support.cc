#include "runtime/values/picture_support.h"

#include "platform/clock.h"

namespace qv::picture_support {
namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthLength(int month, int year) {
  static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kLengths[month - 1];
}
int64_t leapDays(int64_t y) { return y / 4 + y / 400 - y / 100; }

int32_t standardOf(int year, int month, int day) {
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (year <= 1800 || year > 9999 || month < 1 || month > 12 || day < 1 || day > monthLength(month, year)) return -1;
  int64_t v = static_cast<int64_t>(year - 1801) * 365 + kBefore[month - 1] + day + 3 + (leapDays(year) - leapDays(1800));
  if (isLeap(year) && month <= 2) --v;
  return static_cast<int32_t>(v);
}

}  // namespace

IntlDateTimeSettings intlDateTimeSettings() { return IntlDateTimeSettings{}; }

std::string monthName(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }
std::string shortMonthName(int month) { return monthName(month).substr(0, 3); }
std::string amDesignator() { return "AM"; }
std::string pmDesignator() { return "PM"; }

char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 128;
}

int32_t dateFromParts(int month, int day, int year) {
  if (year <= 1800 || year > 9999 || month < 0 || day < 0 || month > 100000 || day > 10000000) return -1;
  if (month == 0) month = 1;
  while (month > 12) {
    ++year;
    month -= 12;
  }
  if (day == 0) return -1;
  while (year <= 9999 && day > monthLength(month, year)) {
    day -= monthLength(month, year);
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return standardOf(year, month, day);
}

bool dateParts(int64_t v, int& year, int& month, int& day) {
  year = month = day = 0;
  if (v < 4 || v > 2994626) return false;
  int y = static_cast<int>(1801 + (v - 4) / 366);
  while (standardOf(y + 1, 1, 1) <= v && y < 9999) ++y;
  int m = 1;
  while (m < 12 && standardOf(y, m + 1, 1) <= v) ++m;
  year = y;
  month = m;
  day = static_cast<int>(v - standardOf(y, m, 1)) + 1;
  return true;
}

int currentYear() { return platform::Clock::current().localNow().year; }

}  // namespace qv::picture_support
