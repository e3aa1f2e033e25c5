#pragma once
// Single-byte code pages: the ANSI and OEM character sets of the runtime's texts.
//
// ANSI is Windows-1250 and OEM is code page 852 unless set otherwise at start-up.
// The tables are our own, written from the code pages' Unicode mappings; bytes a code
// page leaves undefined map to the C1 control of the same value, so every byte has a
// Unicode character and UTF-8 conversion round-trips.
//
// Thread rule: setAnsiCodePage/setOemCodePage belong to start-up (before other threads
// use text); everything else is read-only and safe from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qv::platform {

// Character class flags of one byte. The first three values are the ones the locale
// tables store.
enum CharClass : uint8_t {
  kClassUpper = 1,    // upper-case letter
  kClassLower = 2,    // lower-case letter
  kClassDigit = 4,    // decimal digit 0-9
  kClassAlpha = 8,    // any letter (with or without case)
  kClassSpace = 16,   // white space (space, tab, CR, LF, VT, FF, no-break space)
  kClassPunct = 32,   // printable, neither letter, digit nor space
  kClassControl = 64, // C0 and C1 controls, DEL
};

class CodePage {
 public:
  // Supported: 1250, 1252 (ANSI); 852, 850, 437 (OEM). nullptr for any other number.
  static const CodePage* get(int number);

  int number() const { return number_; }
  // The Unicode character of a byte.
  char32_t toUnicode(uint8_t byte) const { return unicode_[byte]; }
  // The byte of a Unicode character; false when the code page lacks it.
  bool fromUnicode(char32_t ch, uint8_t* byte) const;

  uint8_t toUpper(uint8_t byte) const { return upper_[byte]; }
  uint8_t toLower(uint8_t byte) const { return lower_[byte]; }
  uint8_t classes(uint8_t byte) const { return classes_[byte]; }
  bool isUpper(uint8_t byte) const { return classes_[byte] & kClassUpper; }
  bool isLower(uint8_t byte) const { return classes_[byte] & kClassLower; }
  bool isAlpha(uint8_t byte) const { return classes_[byte] & kClassAlpha; }
  bool isDigit(uint8_t byte) const { return classes_[byte] & kClassDigit; }

  // Upper/lower-cases a buffer in place.
  void upperInPlace(char* text, size_t n) const;
  void lowerInPlace(char* text, size_t n) const;

  // UTF-8 for the toolkit's edge. toUtf8 never fails. fromUtf8 puts `replacement` for
  // each character the code page lacks (and for malformed UTF-8) and returns false when
  // it had to.
  std::string toUtf8(std::string_view bytes) const;
  bool fromUtf8(std::string_view utf8, std::string* out, char replacement = '?') const;

  // Internal: built once per code page from its Unicode table.
  CodePage(int number, const std::array<char32_t, 256>& unicode);

 private:
  int number_;
  std::array<char32_t, 256> unicode_;
  std::array<uint8_t, 256> upper_;
  std::array<uint8_t, 256> lower_;
  std::array<uint8_t, 256> classes_;
  // (character, byte) sorted by character, for fromUnicode.
  std::array<std::pair<char32_t, uint8_t>, 256> reverse_;
};

// The process's ANSI and OEM code pages (default 1250 and 852).
const CodePage& ansiCodePage();
const CodePage& oemCodePage();
// Returns false (and changes nothing) for an unsupported number. Start-up only.
bool setAnsiCodePage(int number);
bool setOemCodePage(int number);

// The 256-byte translation tables between the current ANSI and OEM code pages. Bytes
// with the same character map to each other; the rest (characters only one side has)
// are paired in ascending byte order, so each table is a permutation and the other is
// its inverse: a text survives ANSI -> OEM -> ANSI unchanged.
const std::array<uint8_t, 256>& ansiToOemTable();
const std::array<uint8_t, 256>& oemToAnsiTable();
void ansiToOem(char* text, size_t n);
void oemToAnsi(char* text, size_t n);

// The same tables for any two supported code pages (nullptr-safe: identity when either
// is unsupported).
std::array<uint8_t, 256> translationTable(int fromCodePage, int toCodePage);

}  // namespace qv::platform
