#pragma once
// The few locale and conversion services of the value layer that the evaluator uses, in one
// place so that the scanner, the name table and the functions agree on them.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

bool isLocaleLetter(unsigned char c);
unsigned char localeUpper(unsigned char c);
unsigned char localeLower(unsigned char c);
// The form of a character that MATCH compares when asked to ignore case: upper case through
// the locale's case table, then through the ANSI code page's own letter case, so that the
// national letters fold even while the locale pairs only the ASCII ones (its default).
unsigned char matchCaseFold(unsigned char c);

// Names compare without regard to case: upper-cased through the case table, then by
// collation weight. Result <0, 0, >0.
int compareNames(std::string_view a, std::string_view b);

}  // namespace qv
