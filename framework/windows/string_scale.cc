/*
 * Turns key text into a thumb position from 1 to 100 and back by way of a table of 100 ascending
 * step texts, which REF views. setUp chooses a fixed table or, in computed mode, reserves a block
 * and collects the characters to rank by; setLimits then fills that block and must run before the
 * scale is used. percentileOf counts the steps at or below a value, and valueAt reads the step for
 * a position. A descending order leaves the table as it is and mirrors the position in both
 * lookups.
 */
#include "framework/windows/string_scale.h"

#include <algorithm>

#include "runtime/values/locale_tables.h"
#include "runtime/values/text_compare.h"

namespace qv::framework {
namespace {

// Text of nothing but blanks becomes empty.
std::string withoutTrailingSpaces(std::string text) {
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  return text;
}

}  // namespace

void StringScale::setUp(uint8_t classes, uint8_t mode) {
  // Runs before LOOKUPMODE changes, since tearDown looks at the old mode to decide about REF. It
  // also empties SORTCHARS, to which the loop below appends.
  tearDown();
  ScrollScale::setUp(classes);
  LOOKUPMODE = mode;
  ROOT.clear();
  switch (mode) {
    case ScaleThreeLetters:
      REF = fixedScaleTables().substr(0, 300);
      TESTLEN = 3;
      break;
    case ScaleTwoLetters:
      REF = fixedScaleTables().substr(300, 200);
      TESTLEN = 2;
      break;
    case ScaleComputed: {
      computed_.assign(kSteps * 4, '\0');
      REF = computed_;
      TESTLEN = 4;
      const std::string_view punctuation = scalePunctuation();
      const LocaleTables& locale = localeTables();
      // Walking the codes upward makes a character's place in SORTCHARS its rank, and a
      // punctuation mark listed twice still enters once.
      for (int code = 1; code <= 255; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        const bool taken =
            ((classes & ScalePunctuation) && punctuation.find(static_cast<char>(c)) != std::string_view::npos) ||
            ((classes & ScaleDigits) && c >= '0' && c <= '9') ||
            ((classes & ScaleLetters) && locale.isLetter(c) &&
             ((classes & ScaleCaseMatters) || locale.isUpper(c)));
        if (taken) SORTCHARS.push_back(static_cast<char>(c));
      }
      break;
    }
    default:
      REF = std::string_view();
      TESTLEN = 0;
      break;
  }
}

// Reads the first four characters as a number in base n, the count of ranked characters. With A to
// Z alone, CZYK is 2, 25, 24, 10, which makes 52686. A character outside SORTCHARS counts as rank
// 0, and so does a filling blank that is not ranked. Even 255 characters to the fourth power fit
// in 64 bits.
int64_t StringScale::keyValue(std::string_view text) const {
  std::string t(text.substr(0, 4));
  t.resize(4, ' ');
  if (!(CONTROLS & ScaleCaseMatters)) t = upper(t);
  const int64_t n = static_cast<int64_t>(SORTCHARS.size());
  int64_t v = 0;
  for (char c : t) {
    size_t at = SORTCHARS.find(c);
    v = v * n + (at == std::string::npos ? 0 : static_cast<int64_t>(at));
  }
  return v;
}

std::string StringScale::keyText(int64_t value) const {
  std::string text(4, ' ');
  const int64_t n = static_cast<int64_t>(SORTCHARS.size());
  if (n == 0) return text;
  // Takes the digits from the last to the first. A negative remainder is lifted by n so that the
  // index stays inside SORTCHARS.
  for (int i = 3; i >= 0; --i) {
    int64_t r = value % n;
    if (r < 0) r += n;
    text[static_cast<size_t>(i)] = SORTCHARS[static_cast<size_t>(r)];
    value /= n;
  }
  return text;
}

void StringScale::setLimits(const ValueRef& low, const ValueRef& high) {
  if (LOOKUPMODE != ScaleComputed || SORTCHARS.empty()) return;
  std::string l = withoutTrailingSpaces(low.toText()).substr(0, kValueLimit);
  std::string h = withoutTrailingSpaces(high.toText()).substr(0, kValueLimit);
  size_t shared = 0;
  const size_t shorter = std::min(l.size(), h.size());
  while (shared < shorter && l[shared] == h[shared]) ++shared;
  shared = std::min(shared, kRootLimit);  // the root keeps at most 39 characters
  ROOT = l.substr(0, shared);
  // The low limit is filled with the lowest character and the high one with the highest, so the
  // steps span all continuations of short limits: AB to AC has the root A and starts at BAAA.
  auto keyPart = [&](const std::string& text, char fill) {
    std::string part = text.size() > shared ? text.substr(shared, 4) : std::string();
    part.resize(4, fill);
    return part;
  };
  const int64_t s = keyValue(keyPart(l, SORTCHARS.front()));
  const int64_t e = keyValue(keyPart(h, SORTCHARS.back()));
  // Division drops the remainder, so the last step stays below the high limit. A range narrower
  // than 100 gives step 0, and the entries all repeat the low text.
  const int64_t step = (e - s) / static_cast<int64_t>(kSteps);
  // The steps stay in ascending order for either direction: percentileOf searches them
  // upward and both percentileOf and valueAt turn the result round for a descending
  // order, as they do for the fixed tables.
  for (size_t k = 0; k < kSteps; ++k) computed_.replace(k * 4, 4, keyText(s + static_cast<int64_t>(k) * step));
  REF = computed_;
}

int StringScale::percentileOf(const ValueRef& value) {
  if (TESTLEN == 0 || REF.size() < kSteps * TESTLEN) return 1;
  const bool caseMatters = CONTROLS & ScaleCaseMatters;
  std::string t = value.toText();
  int r = -1;
  if (!ROOT.empty()) {
    // A value without the root lies outside the limits: before or after every step.
    std::string head = t.substr(0, ROOT.size());
    if (!caseMatters) head = upper(head);
    const int side = compareText(head, caseMatters ? ROOT : upper(ROOT));
    if (side != 0) r = side < 0 ? 0 : static_cast<int>(kSteps);
    t = t.size() > ROOT.size() ? t.substr(ROOT.size(), TESTLEN + 1u) : std::string();
  }
  t = t.substr(0, kValueLimit);
  if (!caseMatters) t = upper(t);
  if (r < 0) {
    // The steps ascend: the first one above t by bisection.
    size_t low = 0, high = kSteps;
    while (low < high) {
      const size_t middle = (low + high) / 2;
      // An entry equal to t is passed over, so low ends as the number of entries at or below t:
      // ALB passes the blank entry and itself and gives 2.
      if (compareText(entry(middle), t) > 0) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    r = static_cast<int>(low);
  }
  // Mirroring can yield 0, as for a value past the last step in descending order; the return
  // raises it to 1.
  if (CONTROLS & ScaleDescending) r = static_cast<int>(kSteps) - r;
  return r == 0 ? 1 : r;
}

std::string StringScale::valueAt(int percent) {
  int p = std::clamp(percent, 0, static_cast<int>(kSteps));
  // Mirrored after clamping: in descending order 1 becomes 99 and reads entry 98, while 100
  // becomes 0 and is raised to 1, the first entry.
  if (CONTROLS & ScaleDescending) p = static_cast<int>(kSteps) - p;
  if (p == 0) p = 1;
  if (TESTLEN == 0 || REF.size() < kSteps * TESTLEN) return ROOT;
  return ROOT + std::string(entry(static_cast<size_t>(p - 1)));
}

void StringScale::tearDown() {
  // The view is dropped before its block is cleared. A fixed table is static, so REF may keep
  // pointing at it.
  if (LOOKUPMODE == ScaleComputed) REF = std::string_view();
  computed_.clear();
  SORTCHARS.clear();
}

}  // namespace qv::framework
