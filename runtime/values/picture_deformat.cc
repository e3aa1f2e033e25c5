// Reading text typed or shown under a picture back into a bare value.

#include <string>

#include "runtime/values/picture_format.h"
#include "runtime/values/picture_support.h"

namespace qv {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "-0012.50" -> "-12.50"; no digits -> "0"; a zero never has a sign.
std::string normaliseNumber(bool negative, const std::string& integer, const std::string& fraction) {
  // npos here means the integer part is empty or all zeros, and one "0" then stands for it, so an
  // empty integer with fraction "5" gives "0.5".
  size_t lead = integer.find_first_not_of('0');
  std::string_view digits = lead == std::string::npos ? std::string_view("0") : std::string_view(integer).substr(lead);
  // The sign is dropped only when both parts hold nothing but zeros: "-0.00" becomes "0.00" while
  // "-0.05" keeps its minus.
  bool zero = lead == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
  std::string text;
  text.reserve(digits.size() + fraction.size() + 2);
  if (negative && !zero) text.push_back('-');
  text.append(digits);
  if (!fraction.empty()) {
    text.push_back('.');
    text.append(fraction);
  }
  return text;
}

// Drops a trailing currency text; a leading one is skipped where the scan meets it.
std::string_view stripTrailingCurrency(std::string_view text, const PictureDescriptor& p) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The currency text is stored one character per cell in the last trailCurrency cells. Trailing
  // blanks had to go first, or the comparison with the end of the text would miss it.
  if (p.trailCurrency > 0) {
    std::string currency;
    for (int i = p.width - p.trailCurrency; i < p.width; ++i) currency += p.cells[static_cast<size_t>(i)].fill;
    // The length test comes first because a shorter text would make the subtraction wrap and
    // substr throw.
    if (text.size() >= currency.size() && text.substr(text.size() - currency.size()) == currency) {
      text.remove_suffix(currency.size());
    }
  }
  return text;
}

// Sorts the characters into integer, fraction and exponent digits in one pass, then lets
// normaliseNumber join them. With a one-cell lead currency "$" and decimal character ".",
// "$1,234.50-" collects "1234" and "50", sets the sign and gives "-1234.50".
std::string deformatNumber(std::string_view text, const PictureDescriptor& p) {
  std::string_view body = stripTrailingCurrency(text, p);
  bool negative = false;
  std::string integer, fraction, exponent;
  bool inFraction = false, inExponent = false, exponentNegative = false;
  bool seenDigit = false;
  std::string leadCurrency;
  for (int i = 0; i < p.leadCurrency; ++i) leadCurrency += p.cells[static_cast<size_t>(i)].fill;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // Tested at every position because formatNumeric moves the currency right up to the number
    // under space fill. It precedes the digit test, so digits within the currency text are not
    // counted. The loop's own ++i steps over its last character.
    if (!leadCurrency.empty() && body.compare(i, leadCurrency.size(), leadCurrency) == 0) {
      i += leadCurrency.size() - 1;
      continue;
    }
    if (isDigit(c)) {
      seenDigit = true;
      if (inExponent) exponent += c;
      else if (inFraction) fraction += c;
      else integer += c;
      continue;
    }
    if (p.type == PictureType::Scientific && (c == 'e' || c == 'E') && !inExponent) {
      inExponent = true;
      // The exponent's sign is consumed here; left to the sign test below, it would change the
      // sign of the whole number.
      if (i + 1 < body.size() && (body[i + 1] == '+' || body[i + 1] == '-')) exponentNegative = body[++i] == '-';
      continue;
    }
    // Only the first decimal character splits the number. When that character is a space, it
    // counts only after a digit, since blanks may also pad the front.
    if (!p.impliedDecimal && p.decimalChar != 0 && c == p.decimalChar && !inFraction && !inExponent &&
        (c != ' ' || seenDigit)) {
      inFraction = true;
      continue;
    }
    // The last sign met wins, so a trailing "-" or an opening "(" makes the number negative.
    if (c == '(' || c == '-') negative = true;
    else if (c == '+') negative = false;
    // Grouping separators, currency, spaces and ")" carry no value.
  }
  // No separator is read for these pictures, so the last places digits become the fraction. With
  // places 2, "1234" gives 12.34, and "5" is first padded to "05" and gives 0.05.
  if (p.impliedDecimal) {
    std::string all = integer + fraction;
    if (all.size() < p.places) all.insert(0, p.places - all.size(), '0');
    integer = all.substr(0, all.size() - p.places);
    fraction = all.substr(all.size() - p.places);
  }
  std::string result = normaliseNumber(negative, integer, fraction);
  if (inExponent) {
    result += exponentNegative ? "e-" : "e+";
    // An "E" without digits after it still yields a complete exponent, "e+0".
    result += exponent.empty() ? "0" : exponent;
  }
  return result;
}

// String pictures: digits, the first ".", the first "E"/"e", and a sign only at the
// start or right after the "E".
std::string deformatStringNumber(std::string_view text) {
  // The sign test looks at what has been kept, not at the raw text, so "$-1,234.5" still yields
  // "-1234.5".
  std::string out;
  bool seenPoint = false, seenExponent = false;
  for (char c : text) {
    if (isDigit(c)) {
      out += c;
    } else if (c == '.' && !seenPoint && !seenExponent) {
      seenPoint = true;
      out += c;
    } else if ((c == 'e' || c == 'E') && !seenExponent) {
      seenExponent = true;
      out += c;
    } else if ((c == '+' || c == '-') && (out.empty() || out.back() == 'e' || out.back() == 'E')) {
      out += c;
    }
  }
  return out;
}

// The cells read as plain digits. Their codes also index the arrays in deformatDateTime, so a new
// code above kCellSecond needs larger arrays there.
bool isPartCell(uint8_t code) {
  return code == kCellMonth || code == kCellDay || code == kCellYear || code == kCellHour ||
         code == kCellMinute || code == kCellSecond;
}

bool isLetter(char c) { return picture_support::isLetter(c); }

// Widens a two-digit year: it lands between window years before and 99 - window years
// after the current year.
int widenYear(int year, int window) {
  if (year >= 100) return year;
  int current = picture_support::currentYear();
  int century = current - current % 100;
  int candidate = century + year;
  // The window spans exactly 100 years, so one candidate fits. With current year 2024 and window
  // 80 it runs from 1944 to 2043: 43 gives 2043, and 44 first gives 2044 and then drops to 1944.
  if (candidate > current + (99 - window)) candidate -= 100;
  else if (candidate < current - window) candidate += 100;
  return candidate;
}

// Walks the picture in runs of equal cell codes while t advances through the text on its own.
// Typed parts may therefore be shorter than their cells, as in "1/5/24". The parts are turned into
// one number only after the walk.
std::string deformatDateTime(std::string_view text, const PictureDescriptor& p) {
  int parts[14] = {};
  bool present[14] = {};
  bool am = false, pm = false;
  size_t t = 0;
  int width = p.width;
  for (int i = 0; i < width;) {
    const PictureCell& cell = p.cells[static_cast<size_t>(i)];
    int run = 1;
    while (i + run < width && p.cells[static_cast<size_t>(i + run)].code == cell.code) ++run;
    if (isPartCell(cell.code)) {
      while (t < text.size() && text[t] == ' ') ++t;
      int value = 0, taken = 0;
      // The run length limits the digits taken, which lets a text without separators split
      // correctly: "12312024" under two month, two day and four year cells reads as 12, 31 and
      // 2024.
      while (taken < run && t < text.size() && isDigit(text[t])) {
        value = value * 10 + (text[t++] - '0');
        ++taken;
      }
      if (taken > 0) {
        parts[cell.code] = value;
        present[cell.code] = true;
      }
    } else if (cell.code == kCellMonthName) {
      while (t < text.size() && text[t] == ' ') ++t;
      std::string letters;
      while (letters.size() < 3 && t < text.size() && isLetter(text[t])) letters += text[t++];
      while (t < text.size() && isLetter(text[t])) ++t;
      if (!letters.empty()) {
        for (int month = 1; month <= 12; ++month) {
          std::string name = picture_support::shortMonthName(month);
          bool same = name.size() == letters.size();
          for (size_t k = 0; same && k < name.size(); ++k) {
            same = picture_support::upperChar(name[k]) == picture_support::upperChar(letters[k]);
          }
          if (same) {
            parts[kCellMonth] = month;
            present[kCellMonth] = true;
            break;
          }
        }
      }
    } else if (cell.code == kCellAmPm) {
      while (t < text.size() && text[t] == ' ') ++t;
      if (t < text.size()) {
        char c = picture_support::upperChar(text[t]);
        std::string amText = picture_support::amDesignator(), pmText = picture_support::pmDesignator();
        // Only the first letter counts, in either case, and one character is consumed. PM is tried
        // first, so it wins if both designators start alike.
        if (!pmText.empty() && c == picture_support::upperChar(pmText[0])) pm = true;
        else if (!amText.empty() && c == picture_support::upperChar(amText[0])) am = true;
        if (am || pm) ++t;
      }
    } else {
      // A literal or separator takes one character unless that character starts a
      // number or a name: the text is then re-aligned to the picture.
      for (int k = 0; k < run && t < text.size(); ++k) {
        char c = text[t];
        // With "/" cells, "1-5-2024" works because "-" is neither digit nor letter. In "12052024"
        // the "0" stops the loop unconsumed and is left for the day.
        if (c == p.cells[static_cast<size_t>(i + k)].fill || (!isDigit(c) && !isLetter(c))) ++t;
        else break;
      }
    }
    i += run;
  }

  if (p.type == PictureType::Date) {
    if (!present[kCellMonth] && !present[kCellDay] && !present[kCellYear]) return "0";
    // A picture without day cells means the first of the month; one with day cells but no typed
    // day passes 0 on to dateFromParts.
    bool hasDay = false;
    for (int i = 0; i < width; ++i) hasDay |= p.cells[static_cast<size_t>(i)].code == kCellDay;
    int day = hasDay ? parts[kCellDay] : 1;
    int year = widenYear(parts[kCellYear], p.centuryWindow);
    return std::to_string(picture_support::dateFromParts(parts[kCellMonth], day, year));
  }
  int hour = parts[kCellHour], minute = parts[kCellMinute], second = parts[kCellSecond];
  // 12 PM stays 12 and 12 AM becomes 0. An hour such as 13 PM becomes 25 and falls to the range
  // check below.
  if (pm && hour != 12) hour += 12;
  if (am && hour == 12) hour -= 12;
  if (hour == 0 && minute == 0 && second == 0) return "0";
  if (hour > 23 || minute > 59 || second > 59) return "-1";
  // Hundredths of a second since midnight plus one, the inverse of formatDateTime: 01:00:00 gives
  // 360001.
  return std::to_string(hour * 360000 + minute * 6000 + second * 100 + 1);
}

}  // namespace

std::string deformatText(std::string_view text, const PictureDescriptor& p) {
  if (!p.valid()) return std::string(text);
  switch (p.type) {
    case PictureType::Numeric:
    case PictureType::Scientific: return deformatNumber(text, p);
    case PictureType::Date:
    case PictureType::Time: return deformatDateTime(text, p);
    case PictureType::String: return deformatStringNumber(text);
    case PictureType::Pattern:
    case PictureType::KeyIn: {
      std::string out;
      // Text and cells are matched by position, so characters over literals are dropped:
      // "555-1234" gives "5551234". Text beyond the picture's width is ignored.
      for (size_t i = 0; i < text.size() && i < p.width; ++i) {
        uint8_t code = p.cells[i].code;
        bool input = code == kCellDigit || code == kCellDigitFill ||
                     (code >= kCellKeyLetter && code <= kCellKeyAny);
        if (!input) continue;
        // formatPattern shows suppressed leading zeros as blanks, so a blank carries no digit
        // here. In key-in pictures a blank is input and is kept.
        if (p.type == PictureType::Pattern && text[i] == ' ') continue;
        out += text[i];
      }
      return out;
    }
  }
  return std::string(text);
}

}  // namespace qv
