#include "query/expression_match.h"

#include <regex.h>

#include <cstdint>
#include <cstring>

#include "query/expression_locale.h"

namespace qv {

namespace {

constexpr std::size_t kMaxRegularPattern = 256;

std::string_view clipped(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

bool sameChar(char a, char b, bool noCase) {
  if (a == b) return true;
  return noCase && localeUpper(static_cast<unsigned char>(a)) == localeUpper(static_cast<unsigned char>(b));
}

// The regular expression compiled last on this thread.
struct RegexCache {
  std::string pattern;
  bool noCase = false;
  bool compiled = false;
  bool valid = false;
  long expansion = 0;          // regularExpansion of the pattern
  std::uint64_t searched = 0;  // text bytes searched since it was compiled
  regex_t re{};
  ~RegexCache() {
    if (valid) regfree(&re);
  }
};
thread_local RegexCache t_regex;

// Back-references can take exponential time, and the regex compiler copies a repeated
// subexpression once per count, nested counts multiplying: patterns a user types are refused
// back-references, and counts whose expansion would exceed kMaxRegularExpansion pattern bytes.
constexpr long kMaxRegularExpansion = 65536;

// Returns that estimate (at least 1), or 0 for a refused pattern.
long regularExpansion(std::string_view p) {
  if (p.size() > kMaxRegularPattern) return 0;
  long expansion = static_cast<long>(p.size()) + 1;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\' && i + 1 < p.size() && p[i + 1] >= '1' && p[i + 1] <= '9') return 0;
    if (p[i] != '{') continue;
    // The larger bound of "{m}", "{m,}" or "{m,n}"; each bound is at most 255 (RE_DUP_MAX).
    long largest = 1, n = 0;
    for (std::size_t j = i + 1; j < p.size() && p[j] != '}'; ++j) {
      if (p[j] >= '0' && p[j] <= '9') {
        if ((n = n * 10 + (p[j] - '0')) > 255) return 0;
        if (n > largest) largest = n;
      } else {
        n = 0;
      }
    }
    // Any count multiplies whatever it repeats, which may hold every earlier count: treat the
    // counts as nested, which over-estimates side-by-side counts but never under-estimates.
    expansion *= largest;
    if (expansion > kMaxRegularExpansion) return 0;
  }
  return expansion;
}

// The matcher builds its automaton lazily, one state per new set of pattern positions, and
// keeps every state until the expression is freed. Where positions multiply (".*a.{30}c",
// "[ab]*a[ab]{9}c") nearly every character of a text makes a new state, each costing time in
// proportion to the pattern's size and to the states already made: a search takes time growing
// with the square of the text. So a text is searched only while its length squared times the
// pattern's expansion stays within kMaxRegularWork (a tenth of a second or so at worst), and
// the expression is compiled afresh, dropping its states, before the bytes searched since the
// last compile would take a search past that, or past kMaxRegularStates states.
constexpr std::uint64_t kMaxRegularWork = std::uint64_t{1} << 21;
constexpr std::uint64_t kMaxRegularStates = 8192;

bool compileRegular(RegexCache& cache) {
  if (cache.valid) regfree(&cache.re);
  cache.searched = 0;
  const int flags = REG_EXTENDED | REG_NOSUB | (cache.noCase ? REG_ICASE : 0);
  cache.valid = regcomp(&cache.re, cache.pattern.c_str(), flags) == 0;
  return cache.valid;
}

bool regularMatch(std::string_view text, std::string_view pattern, bool noCase) {
  if (!t_regex.compiled || t_regex.noCase != noCase || t_regex.pattern != pattern) {
    if (t_regex.valid) regfree(&t_regex.re);
    t_regex.valid = false;
    t_regex.compiled = true;
    t_regex.noCase = noCase;
    t_regex.pattern.assign(pattern);
    t_regex.expansion = regularExpansion(pattern);
    if (t_regex.expansion != 0 && pattern.find('\0') == std::string_view::npos) compileRegular(t_regex);
  }
  if (!t_regex.valid) return false;
  const std::uint64_t length = text.size();
  const std::uint64_t size = static_cast<std::uint64_t>(t_regex.expansion);
  if (length > kMaxRegularStates || length * length * size > kMaxRegularWork) return false;
  const std::uint64_t states = t_regex.searched + length;
  if ((states > kMaxRegularStates || states * length * size > kMaxRegularWork) && !compileRegular(t_regex)) {
    return false;
  }
  t_regex.searched += length;
  std::string subject(text);
  return regexec(&t_regex.re, subject.c_str(), 0, nullptr, 0) == 0;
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

bool wildcardMatch(std::string_view text, std::string_view pattern, bool noCase) {
  // Linear backtracking over the last "*": no exponential cases.
  std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || sameChar(pattern[p], text[t], noCase))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string soundCode(std::string_view text) {
  std::string code;
  char last = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!isLocaleLetter(c)) continue;
    const unsigned char u = localeUpper(c);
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
