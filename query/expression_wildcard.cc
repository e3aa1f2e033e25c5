// The wildcard matcher of MATCH mode 1. A pattern is runs of characters (with "?" for any one)
// between "*": the first run must start the text, the last must end it, and each one between
// is taken at its leftmost place after the previous one. Taking the leftmost place never loses
// a match, since whatever a later place leaves for the rest of the pattern is a tail of what
// the leftmost leaves. So no place is tried twice: a run without "?" is found by
// Knuth-Morris-Pratt, one with "?" by a bit-parallel scan, and nothing backtracks.

#include <cstdint>
#include <vector>

#include "query/expression_locale.h"
#include "query/expression_match.h"

namespace qv {

namespace {

thread_local std::uint64_t t_steps = 0;
constexpr std::size_t kNone = std::string_view::npos;

bool runMatchesAt(std::string_view text, std::size_t at, std::string_view run) {
  for (std::size_t j = 0; j < run.size(); ++j) {
    ++t_steps;
    if (run[j] != '?' && run[j] != text[at + j]) return false;
  }
  return true;
}

// The leftmost place of a run without "?" in text[from, to).
std::size_t findPlainRun(std::string_view text, std::size_t from, std::size_t to, std::string_view run) {
  std::vector<std::size_t> border(run.size(), 0);  // longest proper border of run[0..j]
  for (std::size_t j = 1, b = 0; j < run.size(); ++j) {
    while (b > 0 && run[j] != run[b]) {
      b = border[b - 1];
      ++t_steps;
    }
    if (run[j] == run[b]) ++b;
    border[j] = b;
    ++t_steps;
  }
  for (std::size_t i = from, m = 0; i < to; ++i) {
    while (m > 0 && text[i] != run[m]) {
      m = border[m - 1];
      ++t_steps;
    }
    if (text[i] == run[m]) ++m;
    ++t_steps;
    if (m == run.size()) return i + 1 - m;
  }
  return kNone;
}

// The leftmost place of a run with "?" in text[from, to) by Shift-And: bit j of the state is
// set while run[0..j] matches the text just read. One mask per distinct character of the run
// (slot 0 for every other character: only the "?" bits).
std::size_t findRunWithAny(std::string_view text, std::size_t from, std::size_t to, std::string_view run) {
  const std::size_t words = (run.size() + 63) / 64;
  std::vector<std::uint64_t> masks(words, 0);
  for (std::size_t j = 0; j < run.size(); ++j)
    if (run[j] == '?') masks[j / 64] |= std::uint64_t{1} << (j % 64);
  unsigned short slot[256] = {};
  std::size_t slots = 1;
  for (std::size_t j = 0; j < run.size(); ++j) {
    const unsigned char c = static_cast<unsigned char>(run[j]);
    if (run[j] == '?') continue;
    if (slot[c] == 0) {
      slot[c] = static_cast<unsigned short>(slots++);
      masks.insert(masks.end(), masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(words));
    }
    masks[slot[c] * words + j / 64] |= std::uint64_t{1} << (j % 64);
  }
  const std::size_t lastWord = words - 1;
  const std::uint64_t lastBit = std::uint64_t{1} << ((run.size() - 1) % 64);
  std::vector<std::uint64_t> state(words, 0);
  std::size_t live = 0;  // words at or above this one are zero, before the shift
  for (std::size_t i = from; i < to; ++i) {
    const std::uint64_t* mask = &masks[slot[static_cast<unsigned char>(text[i])] * words];
    const std::size_t upTo = live < lastWord ? live : lastWord;  // a shift carries one word up
    std::uint64_t carry = 1;                                      // a match may start here
    live = 0;
    for (std::size_t w = 0; w <= upTo; ++w) {
      const std::uint64_t next = ((state[w] << 1) | carry) & mask[w];
      carry = state[w] >> 63;
      state[w] = next;
      if (next != 0) live = w + 1;
      ++t_steps;
    }
    if (state[lastWord] & lastBit) return i + 1 - run.size();
  }
  return kNone;
}

bool matchFolded(std::string_view text, std::string_view pattern) {
  const std::size_t firstStar = pattern.find('*');
  if (firstStar == kNone) return text.size() == pattern.size() && runMatchesAt(text, 0, pattern);
  const std::size_t lastStar = pattern.rfind('*');
  const std::string_view head = pattern.substr(0, firstStar);
  const std::string_view tail = pattern.substr(lastStar + 1);
  if (text.size() < head.size() + tail.size()) return false;
  if (!runMatchesAt(text, 0, head) || !runMatchesAt(text, text.size() - tail.size(), tail)) return false;
  std::size_t at = head.size();
  const std::size_t end = text.size() - tail.size();
  for (std::size_t p = firstStar + 1; p < lastStar;) {
    const std::size_t star = pattern.find('*', p);
    const std::string_view run = pattern.substr(p, star - p);
    p = star + 1;
    if (run.empty()) continue;
    if (end - at < run.size()) return false;
    const std::size_t found = run.find('?') == kNone ? findPlainRun(text, at, end, run)
                                                      : findRunWithAny(text, at, end, run);
    if (found == kNone) return false;
    at = found + run.size();
  }
  return true;
}

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(matchCaseFold(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool wildcardMatch(std::string_view text, std::string_view pattern, bool noCase) {
  if (!noCase) return matchFolded(text, pattern);
  // "*" and "?" are ASCII punctuation, which folding leaves alone.
  return matchFolded(folded(text), folded(pattern));
}

std::uint64_t wildcardMatchSteps() { return t_steps; }

}  // namespace qv
