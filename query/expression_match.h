#pragma once
// The matchers behind MATCH(text, pattern, mode): mode & 15 chooses exact equality (0), a
// wildcard pattern (1: "*" any run, "?" any one character), a regular expression (2, searched
// anywhere in the text; compiled once per pattern and case setting on each thread) or
// sound-alike codes (3); mode & 16 ignores case (see matchCaseFold; regular expressions fold
// the Unicode form of the code page's characters).

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr int kMatchExact = 0;
inline constexpr int kMatchWildcard = 1;
inline constexpr int kMatchRegular = 2;
inline constexpr int kMatchSoundex = 3;
inline constexpr int kMatchNoCase = 16;

// Texts lose their trailing spaces first. An unknown matcher, or a regular expression that
// does not compile (bad syntax, back-references, counts above 1000, a compiled form beyond
// the memory bound), does not match.
bool matchText(std::string_view text, std::string_view pattern, int mode);

// Time in proportion to the text plus the pattern; a run of pattern characters holding "?"
// between two "*" costs its length / 64 per text character searched.
bool wildcardMatch(std::string_view text, std::string_view pattern, bool noCase);
// The 4-character sound code of a text (letter, then three digits; empty without a letter).
std::string soundCode(std::string_view text);

// Test hook: the characters and words wildcardMatch has compared on this thread so far.
std::uint64_t wildcardMatchSteps();

}  // namespace qv
