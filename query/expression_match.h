#pragma once
// The matchers behind MATCH(text, pattern, mode): mode & 15 chooses exact equality (0), a
// wildcard pattern (1: "*" any run, "?" any one character), a POSIX extended regular
// expression (2, searched anywhere in the text; compiled once per pattern and case setting on
// each thread) or sound-alike codes (3); mode & 16 ignores case.

#include <string>
#include <string_view>

namespace qv {

inline constexpr int kMatchExact = 0;
inline constexpr int kMatchWildcard = 1;
inline constexpr int kMatchRegular = 2;
inline constexpr int kMatchSoundex = 3;
inline constexpr int kMatchNoCase = 16;

// Texts lose their trailing spaces first. An unknown matcher or a pattern that does not
// compile (or asks for back-references, which can take exponential time) does not match, nor
// does a text too long for a regular expression's size to be searched in bounded time (at
// most about 1400 bytes for the smallest pattern, 500 for a word, fewer with counts).
bool matchText(std::string_view text, std::string_view pattern, int mode);

bool wildcardMatch(std::string_view text, std::string_view pattern, bool noCase);
// The 4-character sound code of a text (letter, then three digits; empty without a letter).
std::string soundCode(std::string_view text);

}  // namespace qv
