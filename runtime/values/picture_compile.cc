// Compiling picture texts into cell programs. Every parse is strict: a picture whose
// parts are out of order, out of range or followed by anything gives the empty
// descriptor, never a partial one.

#include <string>

#include "runtime/values/picture_descriptor.h"
#include "runtime/values/picture_support.h"

namespace qv {
namespace {

// The cells being laid out for one picture; a per-call work area.
class CellWriter {
 public:
  // Cells go straight into the descriptor, so a parse that fails midway leaves some behind;
  // compilePicture throws that descriptor away.
  explicit CellWriter(PictureDescriptor& d) : d_(d) {}
  bool add(uint8_t code, char fill) {
    if (count_ >= kMaxPictureWidth) {
      // The flag stays set, so a caller may ignore the result of each add and ask overflowed()
      // once at the end.
      overflow_ = true;
      return false;
    }
    d_.cells[count_++] = PictureCell{code, fill};
    return true;
  }
  int count() const { return count_; }
  bool overflowed() const { return overflow_; }

 private:
  PictureDescriptor& d_;
  int count_ = 0;
  bool overflow_ = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal number of at most 4 digits at text[i]; -1 when there is none.
int readNumber(std::string_view text, size_t& i) {
  size_t start = i;
  int value = 0;
  while (i < text.size() && isDigit(text[i])) {
    // A fifth digit fails the whole number instead of ending it, which also keeps value at 9999 or
    // less. Callers see the same -1 as for a missing number.
    if (i - start >= 4) return -1;
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  return i == start ? -1 : value;
}

// "$" or "~text~" at text[i]; false when a "~" is not closed.
bool readCurrency(std::string_view text, size_t& i, std::string& currency) {
  // A currency part is optional: finding none is success and leaves currency empty.
  if (i >= text.size()) return true;
  if (text[i] == '$') {
    currency.assign(1, '$');
    ++i;
    return true;
  }
  if (text[i] == '~') {
    size_t close = text.find('~', i + 1);
    if (close == std::string_view::npos) return false;
    currency.assign(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return true;
}

// The display character of a separator code of number, date and time pictures.
char separatorChar(char c) {
  switch (c) {
    case '_': return ' ';
    case '`': return ',';
    default: return c;
  }
}

// "N" [currency] [sign] [fill] width [separators] [places] ["-" or ")"] [currency]. The text is
// parsed in full before the descriptor is touched; the cells are then laid out from left to right,
// with the integer part taking whatever width the fixed parts leave.
bool compileNumeric(std::string_view s, PictureDescriptor& d) {
  size_t i = 1;
  std::string leadCurrency, trailCurrency;
  if (!readCurrency(s, i, leadCurrency)) return false;
  char sign = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '(')) sign = s[i++];
  char fill = 0;
  // A zero here is the fill and not part of the width: "N06" is width 6 filled with zeros, while
  // "N10" has no fill.
  if (i < s.size() && (s[i] == '0' || s[i] == '_' || s[i] == '*')) fill = s[i++];
  int width = readNumber(s, i);
  if (width < 1 || width > 254) return false;
  char separators[2];
  int separatorCount = 0;
  // With two separators the first is for grouping and the second for the decimal point; a single
  // one is the decimal point.
  while (separatorCount < 2 && i < s.size() &&
         (s[i] == '.' || s[i] == '`' || s[i] == '_' || s[i] == 'v' || s[i] == 'V')) {
    separators[separatorCount++] = s[i++];
  }
  int places = 0;
  if (i < s.size() && isDigit(s[i])) {
    places = readNumber(s, i);
    if (places < 0 || places > 254) return false;
  }
  bool trailMinus = false;
  // An opening parenthesis must be closed. A trailing minus is accepted with or without a leading
  // one.
  if (sign == '(') {
    if (i >= s.size() || s[i] != ')') return false;
    ++i;
  } else if (i < s.size() && s[i] == '-') {
    trailMinus = true;
    ++i;
  }
  if (!readCurrency(s, i, trailCurrency)) return false;
  if (i != s.size()) return false;

  char decimalCode = separatorCount > 0 ? separators[separatorCount - 1] : '.';
  bool implied = decimalCode == 'v' || decimalCode == 'V';
  char groupChar = ',';
  if (separatorCount == 2) {
    char g = separators[0];
    groupChar = (g == 'v' || g == 'V') ? 0 : separatorChar(g);
  } else if (decimalCode == '`') {
    // A decimal comma would clash with the default grouping comma, so grouping changes to a point:
    // "N10`2" groups with "." and has "," before the decimals.
    groupChar = '.';
  }
  // A zero or space fill turns grouping off, even when the picture names a grouping separator.
  if (fill == '0' || fill == '_') groupChar = 0;

  d.type = PictureType::Numeric;
  d.valueKind = places > 0 ? PictureValueKind::Decimal : PictureValueKind::Real;
  d.places = static_cast<uint8_t>(places);
  d.impliedDecimal = implied && places > 0;
  d.decimalChar = implied ? 0 : separatorChar(decimalCode);
  d.groupChar = groupChar;
  d.fillChar = fill == '0' ? '0' : fill == '*' ? '*' : ' ';
  d.leadSign = sign != 0;
  d.trailSign = sign == '(' || trailMinus;

  int rightFixed = static_cast<int>(trailCurrency.size()) + (d.trailSign ? 1 : 0) + places +
                   (places > 0 && !d.impliedDecimal ? 1 : 0);
  int leftFixed = static_cast<int>(leadCurrency.size()) + (d.leadSign ? 1 : 0);
  // For "N-10.2" the right side takes 3 cells (point and two places) and the left 1 (sign),
  // leaving 6 of the 10: "-##,##0.00".
  int integerCells = width - rightFixed - leftFixed;
  if (integerCells < 1) return false;

  CellWriter w(d);
  for (char c : leadCurrency) w.add(kCellCurrency, c);
  if (d.leadSign) w.add(kCellSign, sign == '(' ? '(' : '-');
  // Integer positions from the right: three digits, a grouping position, and so on.
  int start = w.count();
  // The integer cells are reserved as blanks first because grouping is counted from the units, so
  // the loop below fills them from right to left.
  for (int k = 0; k < integerCells; ++k) w.add(kCellLiteral, ' ');
  int digitIndex = 0;
  for (int k = 0; k < integerCells; ++k) {
    PictureCell& cell = d.cells[start + integerCells - 1 - k];
    // Offsets 3, 7, 11 and so on from the units are grouping cells. Nine integer cells thus hold
    // seven digits, as in "1,234,567". digitIndex counts digits only, while k counts cells.
    if (groupChar != 0 && k % 4 == 3) {
      cell = PictureCell{kCellGroupSeparator, groupChar};
      continue;
    }
    // The units cell takes the fill '0' whatever the picture's fill. With an implied decimal it
    // has its own code, since no separator cell is laid out.
    if (digitIndex == 0) {
      cell = PictureCell{static_cast<uint8_t>(d.impliedDecimal ? kCellImpliedDecimal : kCellDigit), '0'};
    } else if (d.fillChar == '0') {
      cell = PictureCell{kCellDigit, '0'};
    } else {
      cell = PictureCell{kCellDigitFill, d.fillChar};
    }
    ++digitIndex;
  }
  if (places > 0 && !d.impliedDecimal) w.add(kCellDecimalSeparator, d.decimalChar);
  for (int k = 0; k < places; ++k) w.add(kCellDigit, '0');
  if (d.trailSign) w.add(kCellSign, sign == '(' ? ')' : '-');
  for (char c : trailCurrency) w.add(kCellCurrency, c);
  // The parts add up to width by construction, so this catches a layout that has fallen out of
  // step with the sums above.
  if (w.overflowed() || w.count() != width) return false;

  d.leadCurrency = static_cast<uint8_t>(leadCurrency.size());
  d.trailCurrency = static_cast<uint8_t>(trailCurrency.size());
  d.integerCells = static_cast<uint8_t>(integerCells);
  d.width = static_cast<uint16_t>(width);
  return true;
}

// "@E" width [separator] [digits before the separator].
bool compileScientific(std::string_view s, PictureDescriptor& d) {
  size_t i = 1;
  int width = readNumber(s, i);
  // The sign and exponent take 6 positions, so 7 is the least width that leaves room for a
  // mantissa cell.
  if (width < 7 || width > 254) return false;
  char separator = '.';
  if (i < s.size() && (s[i] == '.' || s[i] == '_' || s[i] == '`')) separator = s[i++];
  int before = 1;
  if (i < s.size()) {
    before = readNumber(s, i);
    if (before < 0 || before > 254) return false;
  }
  if (i != s.size()) return false;

  d.type = PictureType::Scientific;
  d.valueKind = PictureValueKind::Real;
  d.decimalChar = separatorChar(separator);
  d.groupChar = before >= 4 ? (separator == '`' ? '.' : ',') : 0;
  // From four digits on, one grouping cell is added per three digits beyond the first: 7 digits
  // take 7 + 2 = 9 cells.
  int integerCells = before + (before >= 4 ? (before - 1) / 3 : 0);
  int mantissa = width - 6;  // a sign position and the 5-position exponent part
  if (integerCells > mantissa) return false;
  // For "E12.1" the mantissa has 6 cells: one digit, the separator and 4 decimals. With the sign
  // and "e+000" that makes 12.
  int fraction = mantissa - integerCells - 1;
  // A single spare cell would hold a separator with no digit after it, so the fraction is dropped
  // and the cell becomes padding on the left.
  if (fraction < 1) fraction = 0;
  // Zero digits before the separator are allowed only if some follow it.
  if (before + fraction == 0) return false;

  CellWriter w(d);
  int pad = mantissa - integerCells - (fraction > 0 ? fraction + 1 : 0);
  for (int k = 0; k < pad; ++k) w.add(kCellLiteral, ' ');
  w.add(kCellSign, '-');
  int start = w.count();
  for (int k = 0; k < integerCells; ++k) w.add(kCellDigit, '0');
  for (int k = 0; k < integerCells; ++k) {
    if (d.groupChar != 0 && k % 4 == 3) {
      d.cells[start + integerCells - 1 - k] = PictureCell{kCellGroupSeparator, d.groupChar};
    }
  }
  if (fraction > 0) {
    w.add(kCellDecimalSeparator, d.decimalChar);
    for (int k = 0; k < fraction; ++k) w.add(kCellDigit, '0');
  }
  // The string_view matters: looping over the bare literal would add a cell for its terminating
  // zero.
  for (char c : std::string_view("e+000")) w.add(kCellExponent, c);
  if (w.overflowed() || w.count() != width) return false;

  d.places = static_cast<uint8_t>(fraction);
  d.mantissaDigits = static_cast<uint8_t>(before);
  d.integerCells = static_cast<uint8_t>(integerCells);
  d.width = static_cast<uint16_t>(width);
  return true;
}

// Lays out a date or time format. Letters: M/m month, D/d day, y year, N month name,
// H/h hour, m minute (in time formats), s second, P designator; "/" and ":" are
// separator cells, "|" a separator shown as a space; anything else is a literal. An
// upper-case digit letter shows a leading zero as the fill.
bool layoutDateTime(std::string_view format, bool time, char separator, char fill,
                    char defaultSeparator, PictureDescriptor& d) {
  CellWriter w(d);
  char previous = 0;
  for (char c : format) {
    uint8_t code = kCellLiteral;
    char cellFill = c;
    bool leadingLetter = c == 'M' || c == 'D' || c == 'H';
    char lower = c == 'M' ? 'm' : c == 'D' ? 'd' : c == 'H' ? 'h' : c;
    switch (lower) {
      case 'm': code = time ? kCellMinute : kCellMonth; break;
      case 'd': code = kCellDay; break;
      case 'y': code = kCellYear; break;
      case 'h': code = kCellHour; break;
      case 's': code = kCellSecond; break;
      case 'N': code = kCellMonthName; cellFill = ' '; break;
      // "PP" becomes one designator cell followed by a literal "M".
      case 'P': code = previous == 'P' ? kCellLiteral : kCellAmPm; cellFill = previous == 'P' ? 'M' : ' '; break;
      case '/':
      // A separator given in the picture wins over the default, including one taken from Windows.
      case ':': code = kCellDateTimeSeparator; cellFill = separator ? separator : defaultSeparator; break;
      case '|': code = kCellDateTimeSeparator; cellFill = separator ? separator : ' '; break;
      default: break;
    }
    if (code == kCellMonth || code == kCellDay || code == kCellYear || code == kCellHour ||
        code == kCellMinute || code == kCellSecond) {
      // A run ends when the cell code changes, so the parts of "yyyymmdd" are told apart without
      // separators.
      bool firstOfRun = w.count() == 0 || d.cells[w.count() - 1].code != code;
      cellFill = '0';
      if (firstOfRun && code != kCellYear) {
        if (leadingLetter) cellFill = ' ';
        // An explicit fill overrides the letter's case, but only for month, day and hour: "D1"
        // starts the month with a space, "D01" with a zero. Minutes and seconds keep their zeros.
        if (fill != 0 && (code == kCellMonth || code == kCellDay || code == kCellHour)) cellFill = fill;
      }
    }
    if (!w.add(code, cellFill)) return false;
    previous = c;
  }
  d.width = static_cast<uint16_t>(w.count());
  return w.count() > 0;
}

// The parts of a Windows short date in the order "d", "M" and "y" first occur.
// The separator is returned apart: the format marks it with "/".
std::string windowsShortDateFormat(const std::string& setting, char& separator) {
  std::string order;
  separator = '/';
  size_t lastMonth = setting.rfind('M');
  // The character after the last "M" is taken as the separator: "dd.MM.yyyy" gives ".". When the
  // month comes last there is none and "/" stays.
  if (lastMonth != std::string::npos && lastMonth + 1 < setting.size()) separator = setting[lastMonth + 1];
  if (isDigit(separator) || picture_support::isLetter(separator) || separator == '\'') separator = '/';
  for (char c : setting) {
    if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
  }
  // A setting without any date letter falls back to the format of picture 1.
  if (order.empty()) return "Mm/dd/yy";
  std::string format;
  for (char part : order) {
    if (!format.empty()) format += '/';
    // A doubled letter in the setting asks for a leading zero, written in lower case here; a
    // single one becomes "Dd" or "Mm", whose first cell is filled with a space.
    if (part == 'd') format += setting.find("dd") != std::string::npos ? "dd" : "Dd";
    if (part == 'M') format += setting.find("MM") != std::string::npos ? "mm" : "Mm";
    if (part == 'y') format += setting.find("yyyy") != std::string::npos ? "yyyy" : "yy";
  }
  return format;
}

// The Windows long date, ordered by whichever of year, day or month comes first.
// Weekday names ("ddd", "dddd") and quoted text do not count.
std::string windowsLongDateFormat(const std::string& setting) {
  char first = 0;
  bool quoted = false;
  for (size_t i = 0; i < setting.size() && first == 0; ++i) {
    char c = setting[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == 'd') {
      size_t run = 0;
      while (i + run < setting.size() && setting[i + run] == 'd') ++run;
      if (run >= 3) {
        // Skips the rest of the weekday run; the loop's own increment steps past its last letter.
        i += run - 1;
        continue;
      }
    }
    if (c == 'y' || c == 'd' || c == 'M') first = c;
  }
  bool twoDigitDay = false;
  for (size_t i = 0; i < setting.size(); ++i) {
    size_t run = 0;
    while (i + run < setting.size() && setting[i + run] == 'd') ++run;
    // Only a run of exactly two asks for a leading zero, so "dddd" does not count.
    if (run == 2) twoDigitDay = true;
    if (run > 0) i += run - 1;
  }
  std::string day = twoDigitDay ? "dd" : "Dd";
  std::string year = setting.find("yyyy") != std::string::npos ? "yyyy" : "yy";
  if (first == 'd') return day + "|NNNNNNNNN|" + year;
  if (first == 'y') return year + "|NNNNNNNNN|" + day;
  // Also the result when no part was found. "dddd, MMMM d, yyyy" skips the weekday, meets the
  // month first and gives "NNNNNNNNN|Dd, yyyy".
  return "NNNNNNNNN|" + day + ", " + year;
}

// Indexed by picture number. Entry 0 is refused by the range check, and 17 and 18 are built from
// the Windows settings; these null entries must never reach the std::string assignment in
// compileDate.
const char* const kDateFormats[] = {
    nullptr,      "Mm/dd/yy",   "Mm/dd/yyyy", "NNN Dd, yyyy", "NNNNNNNNN Dd, yyyy",
    "Dd/mm/yy",   "Dd/mm/yyyy", "Dd|NNN|yy",  "Dd|NNN|yyyy",  "yy/mm/dd",
    "yyyy/mm/dd", "yymmdd",     "yyyymmdd",   "Mm/yy",        "Mm/yyyy",
    "yy/mm",      "yyyy/mm",    nullptr,      nullptr,        "Dd|NNNNNNNNN|yyyy",
    "NNNNNNNNN|Dd|yyyy"};

// Indexed like the date table; numbers 7 and 8 are beyond its end and are built in compileTime.
const char* const kTimeFormats[] = {nullptr,    "hh:mm", "hhmm", "Hh:mmPP",
                                    "hh:mm:ss", "hhmmss", "Hh:mm:ssPP"};

// "@D" [fill] n [<y or >y] [separator]
bool compileDate(std::string_view s, PictureDescriptor& d) {
  size_t i = 1;
  char fill = 0;
  if (i < s.size() && (s[i] == '0' || s[i] == '_')) fill = s[i++] == '0' ? '0' : ' ';
  int number = readNumber(s, i);
  if (number < 1 || number > 20) return false;
  int window = 80;
  if (i < s.size() && (s[i] == '<' || s[i] == '>')) {
    char direction = s[i++];
    int y = readNumber(s, i);
    if (y < 0 || y > 99) return false;
    // "<y" stores y and ">y" stores 99 - y, so ">30" gives 69. A zero after either sign gives the
    // default of 80.
    if (direction == '<') window = y == 0 ? 80 : y;
    else window = 99 - (y == 0 ? 19 : y);
  }
  char separator = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '.' || s[i] == '_' || s[i] == '`')) separator = separatorChar(s[i++]);
  if (i != s.size()) return false;

  std::string format;
  char defaultSeparator = '/';
  // Windows supplies only the default separator here, so one written in the picture still takes
  // its place.
  if (number == 17) format = windowsShortDateFormat(picture_support::intlDateTimeSettings().sShortDate, defaultSeparator);
  else if (number == 18) format = windowsLongDateFormat(picture_support::intlDateTimeSettings().sLongDate);
  else format = kDateFormats[number];
  d.type = PictureType::Date;
  d.valueKind = PictureValueKind::Long;
  d.pictureNumber = static_cast<uint8_t>(number);
  d.centuryWindow = static_cast<uint8_t>(window);
  return layoutDateTime(format, false, separator, fill, defaultSeparator, d);
}

// "@T" [fill] n [separator]
bool compileTime(std::string_view s, PictureDescriptor& d) {
  size_t i = 1;
  char fill = 0;
  if (i < s.size() && (s[i] == '0' || s[i] == '_')) fill = s[i++] == '0' ? '0' : ' ';
  int number = readNumber(s, i);
  if (number < 1 || number > 8) return false;
  char separator = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '.' || s[i] == '_' || s[i] == '`')) separator = separatorChar(s[i++]);
  if (i != s.size()) return false;

  std::string format;
  char timeSeparator = ':';
  if (number >= 7) {
    picture_support::IntlDateTimeSettings intl = picture_support::intlDateTimeSettings();
    // One cell holds the separator, so only the first character of the setting is used.
    if (!intl.sTime.empty()) timeSeparator = intl.sTime[0];
    format = intl.iTLzero == 1 ? "hh:mm" : "Hh:mm";
    if (number == 8) format += ":ss";
    // An iTime of 0 is the Windows setting for a 12-hour clock. Picture 8 with it and no leading
    // zero becomes "Hh:mm:ss PP".
    if (intl.iTime == 0) format += " PP";
  } else {
    format = kTimeFormats[number];
  }
  d.type = PictureType::Time;
  d.valueKind = PictureValueKind::Long;
  d.pictureNumber = static_cast<uint8_t>(number);
  // Passing true makes "m" stand for minutes instead of months.
  return layoutDateTime(format, true, separator, fill, timeSeparator, d);
}

bool compileString(std::string_view s, PictureDescriptor& d) {
  size_t i = 1;
  int width = readNumber(s, i);
  // No cells are laid out for a string picture; the width alone describes it.
  if (width < 1 || width > 255 || i != s.size()) return false;
  d.type = PictureType::String;
  d.valueKind = PictureValueKind::Text;
  d.width = static_cast<uint16_t>(width);
  return true;
}

bool compilePattern(std::string_view s, PictureDescriptor& d) {
  // The closing letter must match the opening one in case too, and at least one character must
  // stand between them.
  if (s.size() < 3 || s.back() != s.front()) return false;
  CellWriter w(d);
  // There is no escape here: a backslash is a literal like any other character.
  for (char c : s.substr(1, s.size() - 2)) {
    if (c == '#') w.add(kCellDigit, '0');
    else if (c == '<') w.add(kCellDigitFill, ' ');
    else w.add(kCellLiteral, c);
  }
  if (w.overflowed()) return false;
  d.type = PictureType::Pattern;
  d.valueKind = PictureValueKind::Text;
  d.width = static_cast<uint16_t>(w.count());
  return true;
}

bool compileKeyIn(std::string_view s, PictureDescriptor& d) {
  if (s.size() < 3 || s.back() != s.front()) return false;
  std::string_view body = s.substr(1, s.size() - 2);
  CellWriter w(d);
  int inputCells = 0;
  // -1 means that no "|" has been seen, which differs from a "|" before the first input cell.
  int required = -1;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    uint8_t code = kCellLiteral;
    char fill = c;
    switch (c) {
      case '#': code = kCellDigit; fill = '0'; break;
      case '<': code = kCellDigitFill; fill = ' '; break;
      case '@': code = kCellKeyLetter; fill = ' '; break;
      case '^': code = kCellKeyUpper; fill = ' '; break;
      case '_': code = kCellKeyLower; fill = ' '; break;
      case '?': code = kCellKeyAny; fill = ' '; break;
      case '|':
        // Only the first "|" counts, and it takes no cell: "K##|##K" requires 2 of its 4 input
        // cells, "K####K" all 4.
        if (required < 0) required = inputCells;
        continue;
      case '\\':
        // The escaped character stays a literal and is not counted as input, so "\#" shows "#". A
        // backslash at the very end stands for itself.
        if (i + 1 < body.size()) fill = body[++i];
        break;
      default: break;
    }
    if (code != kCellLiteral) ++inputCells;
    if (!w.add(code, fill)) return false;
  }
  if (w.count() == 0) return false;
  d.type = PictureType::KeyIn;
  d.valueKind = PictureValueKind::Text;
  d.requiredInput = static_cast<uint8_t>(required < 0 ? inputCells : required);
  d.width = static_cast<uint16_t>(w.count());
  return true;
}

}  // namespace

PictureDescriptor compilePicture(std::string_view text) {
  PictureDescriptor d;
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);
  if (text.empty() || text.size() > 254) return d;
  // The "B" must come off before the type's parser runs, because each parser refuses anything left
  // over: "N8B" is compiled as "N8".
  if (text.size() >= 3 && (text.back() == 'B' || text.back() == 'b')) {
    d.blankWhenZero = true;
    text.remove_suffix(1);
  }
  bool ok = false;
  switch (text.front()) {
    case 'N': case 'n': ok = compileNumeric(text, d); break;
    case 'E': case 'e': ok = compileScientific(text, d); break;
    case 'D': case 'd': ok = compileDate(text, d); break;
    case 'T': case 't': ok = compileTime(text, d); break;
    case 'S': case 's': ok = compileString(text, d); break;
    case 'P': case 'p': ok = compilePattern(text, d); break;
    case 'K': case 'k': ok = compileKeyIn(text, d); break;
    default: break;
  }
  // A fresh descriptor is returned because d may already carry the blank flag, a type or some
  // cells; compileDate, for one, sets the type before its layout can fail.
  if (!ok) return PictureDescriptor{};
  return d;
}

int pictureSize(std::string_view pictureText) {
  PictureDescriptor d = compilePicture(pictureText);
  if (!d.valid()) return 0;
  if (d.type == PictureType::String) return 2;
  // "@N-10.2" gives 2 * 10 + 2 = 22, while a string picture gives 2 whatever its width and an
  // invalid one 0.
  return 2 * d.width + 2;
}

}  // namespace qv
