#include "query/expression_match.h"

#include "platform/codepage.h"
#include "query/expression_locale.h"
#include "query/expression_regular.h"

namespace qv {

namespace {

std::string_view clipped(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

bool sameChar(char a, char b, bool noCase) {
  if (a == b) return true;
  return noCase && matchCaseFold(static_cast<unsigned char>(a)) == matchCaseFold(static_cast<unsigned char>(b));
}

char soundDigit(unsigned char upper) {
  switch (upper) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    case 'H': case 'W': return 'h';  // neither a digit nor a separator
    default: return '0';             // vowels separate equal digits
  }
}

}  // namespace

// One pass over the text, ending at the fourth character of the code. The letters are the
// locale's and the code page's; a national letter is coded like a vowel, and starts the code
// in its upper-case form.
std::string soundCode(std::string_view text) {
  const platform::CodePage& page = platform::ansiCodePage();
  std::string code;
  char last = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!isLocaleLetter(c) && !page.isAlpha(c)) continue;
    const unsigned char u = matchCaseFold(c);
    const char d = (u < 128) ? soundDigit(u) : '0';
    if (code.empty()) {
      code += static_cast<char>(u);
      last = d;
      continue;
    }
    if (d == 'h') continue;
    if (d != '0' && d != last) code += d;
    last = d;
    if (code.size() == 4) break;
  }
  if (!code.empty()) code.resize(4, '0');
  return code;
}

bool matchText(std::string_view text, std::string_view pattern, int mode) {
  text = clipped(text);
  pattern = clipped(pattern);
  const bool noCase = (mode & kMatchNoCase) != 0;
  switch (mode & 15) {
    case kMatchExact: {
      if (text.size() != pattern.size()) return false;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (!sameChar(text[i], pattern[i], noCase)) return false;
      return true;
    }
    case kMatchWildcard: return wildcardMatch(text, pattern, noCase);
    case kMatchRegular: return regularMatch(text, pattern, noCase);
    case kMatchSoundex: return soundCode(text) == soundCode(pattern);
    default: return false;
  }
}

}  // namespace qv
