#pragma once
// The process-wide locale: collation, case and character-class tables, digraphs, month
// names, AM/PM designators, the date and time settings of the "intl" profile section,
// and the numbered message text overrides.
//
// Thread rule: the tables are built at start-up (initializeLocale) and are read-only
// once a second thread uses the value layer. The one operation that changes them is
// setLocaleTables (used by loadEnvironment and by restoring a saved collation state);
// it publishes a complete new set, so a reader on another thread sees either the old
// or the new tables, never a mix, and a set once published is never freed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace qv {

// Character class flags kept per character.
enum LocaleClass : uint8_t {
  LocaleUpper = 1,
  LocaleLower = 2,
  LocaleDigit = 4,
};

struct Digraph {
  uint8_t character = 0;
  uint8_t first = 0;
  uint8_t second = 0;
};

// The "intl" settings that shape the Windows-style date and time pictures.
struct WindowsDateTimeSettings {
  int iTime = 0;    // 0: 12-hour clock, 1: 24-hour
  int iTLzero = 1;  // 1: leading zero on hours
  std::string sTime = ":";
  std::string s1159 = "AM";
  std::string s2359 = "PM";
  std::string sShortDate = "MM/dd/yy";
  std::string sLongDate = "ddd', 'MMMM' 'dd', 'yyyy";
};

inline constexpr size_t kMaxDigraphs = 16;
inline constexpr size_t kCollationStateSize = 256 + 256 + 256 + 256 + 64 + 64;

struct LocaleTables {
  LocaleTables();  // the defaults

  std::array<uint8_t, 256> collation;     // character -> sort weight (a permutation)
  std::array<uint8_t, 256> oemCollation;  // the same for text held in the OEM set
  std::array<uint8_t, 256> caseTable;     // character -> other-case partner, 0 when none
  std::array<uint8_t, 256> classFlags;    // LocaleClass bits
  std::array<Digraph, kMaxDigraphs> digraphs;     // used entries first
  std::array<Digraph, kMaxDigraphs> oemDigraphs;
  size_t digraphCount = 0;
  std::array<std::string, 12> monthNames;       // up to 12 characters each
  std::array<std::string, 12> shortMonthNames;  // up to 3 characters each
  std::string am = "AM";
  std::string pm = "PM";
  WindowsDateTimeSettings windows;
  bool oem = false;             // text data is OEM
  bool longFileNames = false;
  bool systemCharset = false;   // "VELSYSTEMCHARSET" seen (second program's runtime)
  std::map<uint32_t, std::string> messages;  // overrides of numbered runtime texts

  uint8_t weight(uint8_t c) const { return collation[c]; }
  bool isUpper(uint8_t c) const { return classFlags[c] & LocaleUpper; }
  bool isLower(uint8_t c) const { return classFlags[c] & LocaleLower; }
  bool isLetter(uint8_t c) const { return classFlags[c] & (LocaleUpper | LocaleLower); }
  bool isDigit(uint8_t c) const { return classFlags[c] & LocaleDigit; }
  uint8_t toUpper(uint8_t c) const {
    return (isLower(c) && caseTable[c] != 0) ? caseTable[c] : c;
  }
  uint8_t toLower(uint8_t c) const {
    return (isUpper(c) && caseTable[c] != 0) ? caseTable[c] : c;
  }
  // The digraph entry of c, or nullptr.
  const Digraph* digraphOf(uint8_t c) const;

  // Save and restore of the collation state: collation, OEM collation, case table,
  // class flags, digraphs and their OEM copy (16 entries of 4 bytes each; an entry
  // with character 0 ends the table), 1152 bytes in that order.
  void saveCollationState(uint8_t out[kCollationStateSize]) const;
  void restoreCollationState(const uint8_t in[kCollationStateSize]);

  // Back to the identity collation, default case pairs and classes, no digraphs.
  void resetCollation();
  void resetCase();
};

// The tables in effect. The reference stays valid for the life of the process.
const LocaleTables& localeTables();
// Publishes a new set of tables (see the thread rule above).
void setLocaleTables(const LocaleTables& tables);

// Convenience readers for other layers.
inline uint8_t collationWeight(uint8_t c) { return localeTables().weight(c); }
inline uint8_t upperCase(uint8_t c) { return localeTables().toUpper(c); }
inline uint8_t lowerCase(uint8_t c) { return localeTables().toLower(c); }
inline bool isLetter(uint8_t c) { return localeTables().isLetter(c); }
inline bool isUpperCase(uint8_t c) { return localeTables().isUpper(c); }

// A message text override by number; nullptr when none is set.
const std::string* messageOverride(uint32_t number);

}  // namespace qv
