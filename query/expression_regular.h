#pragma once
// Regular expressions for MATCH mode 2.

#include <string_view>

namespace qv {

// True when the pattern occurs anywhere in the text. The syntax is the POSIX extended one
// ("." "[]" "[[:alpha:]]" "*" "+" "?" "{m,n}" "|" "()" "^" "$"), with the classes \d \s \w
// (and their negations) and the word boundaries \b \B; back-references are not regular and
// do not compile. A pattern that does not compile matches nothing. Matching takes time linear
// in the text and memory within a fixed bound. A text is searched while its length times the
// size of the compiled pattern stays within a bound that lets a memo through with any pattern
// of up to a few hundred characters; beyond it (a huge pattern on a long text) it does not
// match.
bool regularMatch(std::string_view text, std::string_view pattern, bool noCase);

}  // namespace qv
