// Formatting values under compiled pictures.

#include "runtime/values/picture_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/values/picture_digits.h"
#include "runtime/values/picture_support.h"

namespace qv {
namespace {

using picture_digits::Digits;

// Decimal and Text inputs share one path: both are parsed from the text view, so a Text such as
// "12abc" counts as 12, because parsing stops at the first character that cannot belong to a
// number.
Digits numberOf(const PictureInput& value) {
  switch (value.kind) {
    case PictureInput::Kind::Long: return picture_digits::fromLong(value.longValue);
    case PictureInput::Kind::Real: return picture_digits::fromReal(value.realValue);
    case PictureInput::Kind::Decimal:
    case PictureInput::Kind::Text: break;
  }
  return picture_digits::fromText(value.text);
}

// Used by the scientific pictures. A text too large for the digit form becomes an infinity of the
// right sign, which formatScientific then shows as "#".
double realOf(const PictureInput& value) {
  switch (value.kind) {
    case PictureInput::Kind::Long: return static_cast<double>(value.longValue);
    case PictureInput::Kind::Real: return value.realValue;
    case PictureInput::Kind::Decimal:
    case PictureInput::Kind::Text: break;
  }
  // Through the digit form: bounded, and never reads past the view.
  Digits d = picture_digits::fromText(value.text);
  if (d.overflow) return d.negative ? -HUGE_VAL : HUGE_VAL;
  std::string text = picture_digits::toText(d);
  return std::strtod(text.c_str(), nullptr);
}

int64_t longOf(const PictureInput& value) {
  if (value.kind == PictureInput::Kind::Long) return value.longValue;
  if (value.kind == PictureInput::Kind::Real) {
    double r = value.realValue;
    // Casting a double outside the 64-bit range is undefined, so the bounds sit just inside it.
    // The negated form also catches a NaN, since both comparisons fail for it. Such reals give 0,
    // whereas a text out of range is clamped by toInt64.
    if (!(r > -9.2e18 && r < 9.2e18)) return 0;
    return static_cast<int64_t>(r);
  }
  return picture_digits::toInt64(picture_digits::fromText(value.text));
}

std::string textOf(const PictureInput& value) {
  switch (value.kind) {
    case PictureInput::Kind::Long: return std::to_string(value.longValue);
    case PictureInput::Kind::Real: {
      // Only a NaN differs from itself. Non-finite values are spelled here because "%G" would
      // print them in upper case.
      if (!std::isfinite(value.realValue)) return value.realValue != value.realValue ? "nan" : value.realValue < 0 ? "-inf" : "inf";
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "%.14G", value.realValue);
      std::string text = buffer;
      if (!text.empty() && text.back() == '.') text.pop_back();
      return text;
    }
    case PictureInput::Kind::Decimal:
    case PictureInput::Kind::Text: break;
  }
  return std::string(value.text);
}

// The implied-decimal cell counts as a digit cell because it holds the units digit. Group
// separators do not count, although they lie inside the integer positions.
bool isDigitCell(uint8_t code) {
  return code == kCellDigit || code == kCellDigitFill || code == kCellImpliedDecimal;
}

// Writes by index into out, which formatValue has already sized to the picture's width. The cells
// run in the order currency, sign, integer positions, decimal separator, fraction, trailing sign,
// trailing currency, and the positions below are derived from that order.
void formatNumeric(const PictureInput& value, const PictureDescriptor& p, std::string& out) {
  Digits d = numberOf(value);
  // Rounding comes before the zero test, so -0.004 with two places counts as zero: it is blanked
  // under blankWhenZero and otherwise shows no minus.
  picture_digits::roundToPlaces(d, p.places);
  if (d.integer.empty()) d.integer.assign(1, '0');  // the units digit is always shown
  int width = p.width;
  bool zero = d.isZero();
  if (zero && p.blankWhenZero) {
    out.assign(static_cast<size_t>(width), ' ');
    return;
  }
  bool negative = d.negative && !zero;
  for (int i = 0; i < width; ++i) out[static_cast<size_t>(i)] = p.cells[static_cast<size_t>(i)].fill;

  int intStart = p.leadCurrency + (p.leadSign ? 1 : 0);
  int intEnd = intStart + p.integerCells;  // one past the units position
  // The decimal separator takes a cell only when there are fraction digits and they are not
  // implied; otherwise the fraction, if any, starts right after the units cell.
  int fracStart = intEnd + (p.places > 0 && !p.impliedDecimal ? 1 : 0);
  int signCell = p.leadSign ? intStart - 1 : -1;
  int trailSignCell = p.trailSign ? fracStart + p.places : -1;

  int digitCells = 0;
  for (int i = intStart; i < intEnd; ++i) digitCells += isDigitCell(p.cells[static_cast<size_t>(i)].code) ? 1 : 0;
  int n = static_cast<int>(d.integer.size());
  // A negative number under a picture without sign cells has to borrow an integer position for its
  // "-", so the fit tests below reserve one for it.
  bool floatingMinus = negative && !p.leadSign && !p.trailSign;

  // Grouped when the digits fit the digit positions; otherwise the grouping positions
  // take digits too; beyond that the number does not fit.
  int usedGrouped = n + (p.groupChar != 0 ? (n - 1) / 3 : 0);
  // With six integer cells laid out as two digits, a separator and three digits, -1234 needs five
  // cells grouped and shows as "-1,234". -12345 would need all six and leave none for the minus,
  // so it falls back to the ungrouped "-12345". 123456 has more digits than the five digit cells
  // and also goes ungrouped.
  bool grouped = !d.overflow && n <= digitCells && (!floatingMinus || usedGrouped < p.integerCells);
  bool ungrouped = !d.overflow && !grouped && n + (floatingMinus ? 1 : 0) <= p.integerCells;
  // The scan covers the whole width, so fraction digits turn into "#" too, while currency and the
  // decimal separator keep the fill characters copied above.
  if (!grouped && !ungrouped) {
    for (int i = 0; i < width; ++i) {
      uint8_t code = p.cells[static_cast<size_t>(i)].code;
      if (isDigitCell(code) || code == kCellGroupSeparator) out[static_cast<size_t>(i)] = '#';
      else if (code == kCellSign) out[static_cast<size_t>(i)] = ' ';
    }
    return;
  }

  int leftmost = intEnd - 1;  // leftmost position holding a shown digit
  if (grouped) {
    int k = 0;  // digits placed so far, from the units digit up
    for (int i = intEnd - 1; i >= intStart; --i) {
      const PictureCell& cell = p.cells[static_cast<size_t>(i)];
      char& c = out[static_cast<size_t>(i)];
      if (cell.code == kCellGroupSeparator) {
        // A separator does not advance k, so k < n means that digits are still to come on its
        // left. For 123 the separator cell takes the fill character, for 1234 it shows.
        c = k < n ? p.groupChar : p.fillChar;
        continue;
      }
      if (k < n) {
        c = d.integer[static_cast<size_t>(n - 1 - k)];
        leftmost = i;
      } else if (cell.code == kCellDigitFill) {
        c = p.fillChar;
      } else {
        // An always-shown digit cell beyond the number's own digits is padded with a zero. It
        // counts as shown, so a floating sign or currency must stand to the left of it.
        c = '0';
        leftmost = i;
      }
      ++k;
    }
  } else {
    int k = 0;
    for (int i = intEnd - 1; i >= intStart; --i, ++k) {
      // Separator cells are treated like any other integer position here, which is what gives the
      // number its extra room.
      out[static_cast<size_t>(i)] = k < n ? d.integer[static_cast<size_t>(n - 1 - k)] : p.fillChar;
      if (k < n) leftmost = i;
    }
  }
  // roundToPlaces has padded the fraction to exactly p.places digits, so this index stays in
  // range.
  for (int i = 0; i < p.places; ++i) out[static_cast<size_t>(fracStart + i)] = d.fraction[static_cast<size_t>(i)];

  if (signCell >= 0) out[static_cast<size_t>(signCell)] = negative ? p.cells[static_cast<size_t>(signCell)].fill : ' ';
  if (trailSignCell >= 0) {
    out[static_cast<size_t>(trailSignCell)] = negative ? p.cells[static_cast<size_t>(trailSignCell)].fill : ' ';
  }
  if (floatingMinus) {
    // With zero fill the minus replaces the first leading zero, as in "-0012"; with other fills it
    // stands directly before the leftmost shown digit.
    if (p.fillChar == '0') {
      out[static_cast<size_t>(intStart)] = '-';
    } else {
      out[static_cast<size_t>(leftmost - 1)] = '-';
      // Moving leftmost keeps the minus in place when the currency text is shifted up against the
      // number below.
      leftmost -= 1;
    }
  }

  // With space fill the leading currency and sign stand right before the number.
  if (p.fillChar == ' ' && intStart > 0) {
    // The lead text is gathered first because the loop below overwrites the cells it comes from.
    // With a "$" cell and five integer cells, 12 has leftmost 4, so three spaces are followed by
    // "$12".
    std::string lead;
    for (int i = 0; i < p.leadCurrency; ++i) lead += out[static_cast<size_t>(i)];
    // A blank sign is left out, so a positive number has no gap between its currency and its
    // digits.
    if (signCell >= 0 && out[static_cast<size_t>(signCell)] != ' ') lead += out[static_cast<size_t>(signCell)];
    int spaces = leftmost - static_cast<int>(lead.size());
    for (int i = 0; i < leftmost; ++i) {
      out[static_cast<size_t>(i)] = i < spaces ? ' ' : lead[static_cast<size_t>(i - spaces)];
    }
  }
}

// Works on a double whatever the input kind, so even a Decimal text is reduced to the 14
// significant digits of fromReal.
void formatScientific(const PictureInput& value, const PictureDescriptor& p, std::string& out) {
  double x = realOf(value);
  int width = p.width;
  if (x == 0.0 && p.blankWhenZero) {
    out.assign(static_cast<size_t>(width), ' ');
    return;
  }
  for (int i = 0; i < width; ++i) out[static_cast<size_t>(i)] = p.cells[static_cast<size_t>(i)].fill;
  if (!std::isfinite(x)) {
    for (int i = 0; i < width; ++i) {
      uint8_t code = p.cells[static_cast<size_t>(i)].code;
      if (code == kCellDigit || code == kCellGroupSeparator || code == kCellExponent) out[static_cast<size_t>(i)] = '#';
      else if (code == kCellSign) out[static_cast<size_t>(i)] = ' ';
    }
    return;
  }
  Digits d = picture_digits::fromReal(x);
  int count = p.mantissaDigits + p.places;
  std::string significant;
  int exponent = 0;
  picture_digits::toSignificant(d, count, significant, exponent);
  // toSignificant puts the decimal point before the first digit, so the exponent drops by the
  // digits shown ahead of the separator. 1234.5 is 0.12345 x 10^4; with one mantissa digit it
  // shows as 1.2345 with "e+003".
  int shown = d.isZero() ? 0 : exponent - p.mantissaDigits;
  // Integer and fraction digit cells draw on one digit string from left to right; the separators
  // between them keep their fill.
  size_t next = 0;
  char exponentText[16];
  // The sign is printed apart from the number because "%03d" would count a minus within its three
  // positions.
  std::snprintf(exponentText, sizeof exponentText, "e%c%03d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
  int exponentIndex = 0;
  for (int i = 0; i < width; ++i) {
    uint8_t code = p.cells[static_cast<size_t>(i)].code;
    char& c = out[static_cast<size_t>(i)];
    if (code == kCellSign) c = d.negative && !d.isZero() ? '-' : ' ';
    else if (code == kCellDigit) c = next < significant.size() ? significant[next++] : '0';
    else if (code == kCellExponent) c = exponentText[exponentIndex++];
  }
}

// Digits of a run of cells: value right-aligned in count digits.
void putDigits(std::string& out, const PictureDescriptor& p, int start, int count, int64_t value) {
  // Works from the right, so high digits that do not fit are dropped. The value must not be
  // negative, as the remainder would then give characters below "0".
  for (int k = count - 1; k >= 0; --k) {
    out[static_cast<size_t>(start + k)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  // Only the first position can take the fill: 7 in two cells shows as " 7" or "07" depending on
  // the cell. A single cell keeps its "0".
  if (out[static_cast<size_t>(start)] == '0' && count > 1) out[static_cast<size_t>(start)] = p.cells[static_cast<size_t>(start)].fill;
}

void formatDateTime(const PictureInput& value, const PictureDescriptor& p, std::string& out) {
  int64_t standard = longOf(value);
  int width = p.width;
  if (standard == 0 && p.blankWhenZero) {
    out.assign(static_cast<size_t>(width), ' ');
    return;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool pm = false;
  if (p.type == PictureType::Date) {
    // The result is not tested: an invalid date leaves all parts 0, which then show as zeros or
    // fill and a blank month name.
    picture_support::dateParts(standard, year, month, day);
  } else if (standard > 0 && standard <= 8640000) {
    // A standard time counts hundredths of a second from 1, so 1 is midnight and 4500001 gives
    // 12:30:00. Values outside 1 to 8640000 leave all parts at 0.
    int64_t t = standard - 1;
    hour = static_cast<int>(t / 360000);
    minute = static_cast<int>(t % 360000 / 6000);
    second = static_cast<int>(t % 6000 / 100);
  }
  // The presence of an AM/PM cell is what selects the 12-hour clock; hour 0 then shows as 12 with
  // AM and hour 13 as 1 with PM.
  bool twelveHour = false;
  for (int i = 0; i < width; ++i) twelveHour |= p.cells[static_cast<size_t>(i)].code == kCellAmPm;
  int shownHour = hour;
  if (twelveHour) {
    pm = hour >= 12;
    shownHour = hour % 12 == 0 ? 12 : hour % 12;
  }
  for (int i = 0; i < width;) {
    const PictureCell& cell = p.cells[static_cast<size_t>(i)];
    // Neighbouring cells with the same code form one field, and the length of the run chooses the
    // form: four or more year cells show the full year, and up to three month-name cells use the
    // short name.
    int run = 1;
    while (i + run < width && p.cells[static_cast<size_t>(i + run)].code == cell.code) ++run;
    switch (cell.code) {
      case kCellMonth: putDigits(out, p, i, run, month); break;
      case kCellDay: putDigits(out, p, i, run, day); break;
      case kCellYear: putDigits(out, p, i, run, run >= 4 ? year % 10000 : year % 100); break;
      case kCellHour: putDigits(out, p, i, run, shownHour); break;
      case kCellMinute: putDigits(out, p, i, run, minute); break;
      case kCellSecond: putDigits(out, p, i, run, second); break;
      case kCellMonthName: {
        std::string name = run <= 3 ? picture_support::shortMonthName(month) : picture_support::monthName(month);
        for (int k = 0; k < run; ++k) out[static_cast<size_t>(i + k)] = k < static_cast<int>(name.size()) ? name[static_cast<size_t>(k)] : ' ';
        break;
      }
      case kCellAmPm: {
        for (int k = 0; k < run; ++k) {
          std::string designator = pm ? picture_support::pmDesignator() : picture_support::amDesignator();
          out[static_cast<size_t>(i + k)] = designator.empty() ? ' ' : designator[0];
        }
        break;
      }
      default:
        // Each cell supplies its own character, since a run of literals can hold different ones.
        for (int k = 0; k < run; ++k) out[static_cast<size_t>(i + k)] = p.cells[static_cast<size_t>(i + k)].fill;
        break;
    }
    i += run;
  }
}

// Pattern pictures: the value's digits fill the digit cells right-aligned.
void formatPattern(const PictureInput& value, const PictureDescriptor& p, std::string& out) {
  std::string digits;
  if (value.kind == PictureInput::Kind::Text) {
    // Dropping everything but digits lets a text that already carries punctuation be laid out
    // again: "555-1234" becomes 5551234. Numbers use only their integer digits, without sign or
    // fraction.
    for (char c : value.text) if (c >= '0' && c <= '9') digits += c;
  } else {
    Digits d = numberOf(value);
    // 256 digits exceed the widest picture of 255 cells, so an overflowing number always reaches
    // the blank result below.
    if (d.overflow) digits.assign(256, '9');
    else digits = d.integer;
  }
  int width = p.width;
  int digitCells = 0;
  for (int i = 0; i < width; ++i) digitCells += isDigitCell(p.cells[static_cast<size_t>(i)].code) ? 1 : 0;
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  // Digits that do not fit blank the whole field here, unlike the "#" of numeric pictures. An
  // empty digit string counts as zero.
  if ((zero && p.blankWhenZero) || digitCells == 0 || static_cast<int>(digits.size()) > digitCells) {
    out.assign(static_cast<size_t>(width), ' ');
    return;
  }
  digits.insert(0, static_cast<size_t>(digitCells) - digits.size(), '0');
  size_t next = 0;
  bool significant = false;
  for (int i = 0; i < width; ++i) {
    const PictureCell& cell = p.cells[static_cast<size_t>(i)];
    char& c = out[static_cast<size_t>(i)];
    if (!isDigitCell(cell.code)) {
      c = cell.fill;
      continue;
    }
    char digit = digits[next++];
    // Only a nonzero digit ends the suppression of leading zeros. A zero shown in an always-shown
    // cell does not, so a fill cell after it still blanks its own zero.
    if (digit != '0') significant = true;
    c = (cell.code == kCellDigitFill && !significant) ? ' ' : digit;
  }
}

bool isInputCell(uint8_t code) {
  // The range test relies on the four key-in codes being consecutive in PictureCellCode.
  return code == kCellDigit || code == kCellDigitFill || (code >= kCellKeyLetter && code <= kCellKeyAny);
}

// Key-in pictures: the text's characters fill the input cells in order; a text already
// laid out with the picture's literals is taken position by position.
void formatKeyIn(const PictureInput& value, const PictureDescriptor& p, std::string& out) {
  std::string text = textOf(value);
  int width = p.width;
  // With cells for two digits, "-" and two digits, "12-34" matches the literal and is read by
  // position, while "1234" is too short for that and is dealt out in order; both show as "12-34".
  bool laidOut = static_cast<int>(text.size()) >= width;
  bool anyLiteral = false;
  for (int i = 0; i < width && laidOut; ++i) {
    const PictureCell& cell = p.cells[static_cast<size_t>(i)];
    if (isInputCell(cell.code)) continue;
    anyLiteral = true;
    if (text[static_cast<size_t>(i)] != cell.fill) laidOut = false;
  }
  // Without literals there is nothing to recognise, and reading in order gives the same characters
  // anyway.
  laidOut = laidOut && anyLiteral;
  size_t next = 0;
  for (int i = 0; i < width; ++i) {
    const PictureCell& cell = p.cells[static_cast<size_t>(i)];
    char& c = out[static_cast<size_t>(i)];
    if (!isInputCell(cell.code)) {
      c = cell.fill;
      continue;
    }
    // Input cells beyond the end of a short text stay blank, except that a digit cell turns a
    // blank into "0".
    char input = ' ';
    if (laidOut) input = text[static_cast<size_t>(i)];
    else if (next < text.size()) input = text[next++];
    if (cell.code == kCellDigit && input == ' ') input = '0';
    else if (cell.code == kCellKeyUpper) input = picture_support::upperChar(input);
    else if (cell.code == kCellKeyLower) input = picture_support::lowerChar(input);
    c = input;
  }
}

}  // namespace

// The text of value must not view into out, because out is overwritten before the value is read.
void formatValue(const PictureInput& value, const PictureDescriptor& picture, std::string& out) {
  if (!picture.valid()) {
    out = textOf(value);
    return;
  }
  // The helpers index into out without growing it, so this sizing has to come before any of them
  // runs.
  out.assign(picture.width, ' ');
  switch (picture.type) {
    case PictureType::Numeric: formatNumeric(value, picture, out); break;
    case PictureType::Scientific: formatScientific(value, picture, out); break;
    case PictureType::Date:
    case PictureType::Time: formatDateTime(value, picture, out); break;
    case PictureType::Pattern: formatPattern(value, picture, out); break;
    case PictureType::KeyIn: formatKeyIn(value, picture, out); break;
    case PictureType::String: {
      // A text goes into the cells as it stands; a number as its text.
      const bool asText = value.kind == PictureInput::Kind::Text || value.kind == PictureInput::Kind::Decimal;
      // Holds the converted number for as long as the view below refers to it; a text input is
      // read directly, without a copy.
      const std::string made = asText ? std::string() : textOf(value);
      const std::string_view text = asText ? value.text : std::string_view(made);
      // Longer text is cut at the picture's width, and shorter text keeps the spaces assigned
      // above on its right.
      const size_t n = std::min<size_t>(text.size(), picture.width);
      out.replace(0, n, text.data(), n);
      break;
    }
  }
}

std::string formatValue(const PictureInput& value, const PictureDescriptor& picture) {
  std::string out;
  formatValue(value, picture, out);
  return out;
}

}  // namespace qv
