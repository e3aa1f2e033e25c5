#pragma once
// Display pictures: the compiled form of a picture text such as "@N-10.2", "@D6." or
// "@P###-####P", used to format values for lists, forms and reports and to read typed
// text back into values.
//
// A picture that does not compile gives an empty descriptor (width 0): formatting with
// it hands the value's text back unchanged and deformatting returns the text as given.
//
// Thread rule: compiling works in a per-call area; a descriptor is a plain value that
// any number of threads may read at once.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The kind of picture (3 bits).
enum class PictureType : uint8_t {
  Numeric = 0,     // @N
  Scientific = 1,  // @E
  Date = 2,        // @D
  Time = 3,        // @T
  Pattern = 4,     // @P...P
  String = 5,      // @S
  KeyIn = 6,       // @K...K
};

// The class of value a picture holds (3 bits).
enum class PictureValueKind : uint8_t {
  Text = 0,     // string, pattern and key-in pictures
  Long = 1,     // dates and times
  Real = 2,     // scientific pictures, numeric pictures without decimal places
  Decimal = 3,  // numeric pictures with decimal places
};

// One display position of a compiled picture.
enum PictureCellCode : uint8_t {
  kCellLiteral = 0,
  kCellGroupSeparator = 1,   // shown only when a digit stands to its left
  kCellDecimalSeparator = 2,
  kCellDigit = 3,            // digit, always shown
  kCellDigitFill = 4,        // digit, a leading zero shows as the fill character
  kCellSign = 5,             // "-", "(" or ")"
  kCellCurrency = 6,
  kCellMonth = 7,
  kCellDay = 8,
  kCellYear = 9,
  kCellMonthName = 10,
  kCellHour = 11,
  kCellMinute = 12,
  kCellSecond = 13,
  kCellKeyLetter = 14,       // key-in: any letter
  kCellKeyUpper = 15,        // key-in: letter forced to upper case
  kCellKeyLower = 16,        // key-in: letter forced to lower case
  kCellKeyAny = 17,          // key-in: any character
  kCellDateTimeSeparator = 19,
  kCellAmPm = 20,            // first letter of the AM or PM designator
  kCellExponent = 21,
  kCellImpliedDecimal = 22,  // units digit directly followed by unshown fraction digits
};

struct PictureCell {
  uint8_t code = kCellLiteral;
  char fill = ' ';  // the literal, separator or currency character, or a digit's fill
};

inline constexpr int kMaxPictureWidth = 255;

struct PictureDescriptor {
  PictureType type = PictureType::Numeric;
  PictureValueKind valueKind = PictureValueKind::Text;
  bool blankWhenZero = false;
  uint16_t width = 0;         // display positions; 0 when the picture did not compile
  uint8_t pictureNumber = 0;  // dates 1-20, times 1-8
  uint8_t centuryWindow = 80; // dates: two-digit years land from window years back

  // Numeric and scientific layout.
  uint8_t places = 0;          // fraction digits
  uint8_t leadCurrency = 0;    // cells of currency text before the number
  uint8_t trailCurrency = 0;   // cells of currency text after the number
  bool leadSign = false;       // a sign cell before the number
  bool trailSign = false;      // a sign cell after the number ("-" or ")")
  bool impliedDecimal = false; // fraction digits follow the units digit unseparated
  char fillChar = ' ';         // "0", "*" or space for leading integer positions
  char groupChar = 0;          // 0: no grouping
  char decimalChar = '.';
  uint8_t integerCells = 0;    // integer digit and grouping positions
  uint8_t mantissaDigits = 0;  // scientific: digits before the decimal separator

  // Key-in: number of input cells that must be filled (all when no "|" was given).
  uint8_t requiredInput = 0;

  std::array<PictureCell, kMaxPictureWidth> cells{};

  bool valid() const { return width != 0; }
};

// Compiles a picture text; the leading "@" is optional.
PictureDescriptor compilePicture(std::string_view pictureText);

// The storage size of a PICTURE field: 0 for an invalid picture, 2 for a string picture,
// otherwise 2 x width + 2.
int pictureSize(std::string_view pictureText);

}  // namespace qv
