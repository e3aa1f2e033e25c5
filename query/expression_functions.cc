/*
 * Computes the built-in functions of the expression language. A call arrives with unevaluated
 * child nodes; small helpers evaluate them on demand in the form a function wants and supply a
 * default for an omitted one. Three dispatchers split the functions by result type, LONG, real and
 * text, and switch on call.op. chooseArgument stands apart: it evaluates the index and returns a
 * child, which the evaluator then reads in whatever form it needs. Text results are written to the
 * caller's scratch, because the argument buffers end with the call.
 */
#include "query/expression_functions.h"

#include <algorithm>
#include <cmath>

#include "platform/profile.h"
#include "query/expression_builtins.h"
#include "query/expression_evaluator.h"
#include "query/expression_locale.h"
#include "query/expression_match.h"
#include "query/expression_random.h"
#include "query/expression_values.h"
#include "runtime/values/number_conversions.h"

namespace qv {

namespace {

constexpr std::size_t kMaxPicture = 253;

// Null covers two cases: the call has fewer arguments, or the slot was left empty between commas.
// Code that reads children directly has to allow for the second one.
const ExpressionNode* argument(const ExpressionNode& call, std::size_t i) {
  return i < call.children.size() ? call.children[i].get() : nullptr;
}

std::int32_t longArgument(const ExpressionNode& call, std::size_t i, std::int32_t missing) {
  const ExpressionNode* a = argument(call, i);
  return a ? evaluateNodeLong(*a) : missing;
}

double realArgument(const ExpressionNode& call, std::size_t i) {
  const ExpressionNode* a = argument(call, i);
  return a ? evaluateNodeReal(*a) : 0.0;
}

// The view may point into `scratch`, so arguments that are in use together need separate buffers.
std::string_view textArgument(const ExpressionNode& call, std::size_t i, std::string& scratch) {
  const ExpressionNode* a = argument(call, i);
  return a ? evaluateNodeText(*a, scratch) : std::string_view();
}

std::string_view clipRight(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

std::string_view clipLeft(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return t;
}

// A length argument of a text function: never negative, never beyond kMaxBuiltText.
std::size_t lengthArgument(const ExpressionNode& call, std::size_t i, std::size_t missing) {
  const ExpressionNode* a = argument(call, i);
  // The default is capped as well, since CENTER, LEFT and RIGHT pass the size of their text, which
  // can exceed the limit.
  if (!a) return std::min<std::size_t>(missing, kMaxBuiltText);
  const std::int32_t n = evaluateNodeLong(*a);
  if (n <= 0) return 0;
  return static_cast<std::size_t>(std::min(n, kMaxBuiltText));
}

// Looks at the haystack in steps and returns the number of the step that matched, counted from the
// start of the text. 'MN' in 'KLMNOP' with the default step of 2 fails at offset 0 and matches at
// offset 2, so the result is 2 / 2 + 1 = 2. 'LM' lies at offset 1, is never looked at, and gives
// 0.
std::int32_t instring(const ExpressionNode& call) {
  std::string s1, s2;
  std::string_view needle = textArgument(call, 0, s1);
  std::string_view haystack = textArgument(call, 1, s2);
  // 64-bit values keep `offset += step` from overflowing when start and step are both near the
  // LONG limit.
  std::int64_t step = longArgument(call, 2, 0);
  const std::int64_t start = longArgument(call, 3, 1);
  if (step == 0) step = static_cast<std::int64_t>(needle.size());
  // An empty needle also leaves the default step at 0, so leaving here prevents an endless loop
  // and a division by zero below. The size test keeps the unsigned subtraction for `last` from
  // wrapping.
  if (needle.empty() || start <= 0 || step < 0 || needle.size() > haystack.size()) return 0;
  const std::int64_t last = static_cast<std::int64_t>(haystack.size() - needle.size());
  std::int64_t offset = start - 1;
  // With a step of 1 the step number is simply the character position, so an ordinary search gives
  // the same answer.
  if (step == 1) {
    if (offset > last) return 0;
    const std::size_t at = haystack.find(needle, static_cast<std::size_t>(offset));
    return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
  }
  for (; offset <= last; offset += step) {
    if (haystack.compare(static_cast<std::size_t>(offset), needle.size(), needle) == 0)
      return static_cast<std::int32_t>(offset / step + 1);
  }
  return 0;
}

// The value is child 0, so the index of the matching child is already the 1-based position in the
// list. Omitted entries are skipped but keep their number.
std::int32_t inlist(const ExpressionNode& call) {
  std::string s1, s2;
  std::string_view value = textArgument(call, 0, s1);
  for (std::size_t i = 1; i < call.children.size(); ++i) {
    if (!call.children[i]) continue;
    if (compareTexts(value, evaluateNodeText(*call.children[i], s2)) == 0)
      return static_cast<std::int32_t>(i);
  }
  return 0;
}

// Positive n shifts left, negative n shifts right and fills with zeros: -1 shifted by -28 gives
// 15. C++ leaves shifts of 32 or more undefined, so they return 0 first; that test also keeps `-n`
// from overflowing.
std::int32_t bshift(std::int32_t value, std::int32_t n) {
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (n >= 32 || n < -31) return 0;
  if (n < 0) return static_cast<std::int32_t>(bits >> -n);
  return static_cast<std::int32_t>(bits << n);
}

// Rounds half away from zero at the power of ten at or below `order`. For 2.345 and 0.05, log10 is
// about -1.3, its floor -2 and the scale 0.01; 234.5 + 0.5 truncates to 235, giving 2.35. A zero
// order gives 0 before the logarithm is taken, and a negative one returns the value unchanged.
double roundTo(double value, double order) {
  if (value == 0.0 || order == 0.0) return 0.0;
  if (order < 0.0) return value;
  const double scale = std::pow(10.0, std::floor(std::log10(order)));
  const double q = value / scale;
  return std::trunc(q > 0 ? q + 0.5 : q - 0.5) * scale;
}

}  // namespace

// Any index outside 1 to n picks the last value. CHOOSE(5, 'a', 'b', 'c') has n = 3 and picks 'c';
// a false condition reads as 0, so CHOOSE(1 = 2, 'y', 'n') picks 'n'. The node stays owned by the
// tree, and callers must accept null for an omitted slot.
const ExpressionNode* chooseArgument(const ExpressionNode& call) {
  // N is the position of the last value present (trailing omitted ones were dropped).
  const std::int64_t n = static_cast<std::int64_t>(call.children.size()) - 1;
  if (n < 1) return nullptr;
  const std::int64_t index = longArgument(call, 0, 0);
  const std::int64_t pick = (index > 0 && index < n) ? index : n;
  return call.children[static_cast<std::size_t>(pick)].get();
}

std::int32_t callLongFunction(const ExpressionNode& call) {
  std::string s1, s2;
  switch (call.op) {
    case FnMemory: return 0;
    case FnInstring: return instring(call);
    case FnLen: return static_cast<std::int32_t>(textArgument(call, 0, s1).size());
    case FnNumeric: return isNumericText(textArgument(call, 0, s1)) ? 1 : 0;
    case FnVal: {
      std::string_view t = textArgument(call, 0, s1);
      // The cast keeps bytes above 127 positive; where char is signed they would come out
      // negative.
      return t.empty() ? 0 : static_cast<unsigned char>(t[0]);
    }
    case FnInrange: {
      const double v = realArgument(call, 0);
      // Both bounds are inclusive, and all three values are compared as reals.
      return (realArgument(call, 1) <= v && v <= realArgument(call, 2)) ? 1 : 0;
    }
    case FnInt: {
      const ExpressionNode* a = argument(call, 0);
      if (!a) return 0;
      // A variable reads through its own conversion, which snaps rounding noise.
      if (a->kind == NodeKind::Variable) return evaluateNodeLong(*a);
      return truncateToLong(evaluateNodeReal(*a));
    }
    case FnRandom: return randomBetween(longArgument(call, 0, 0), longArgument(call, 1, 0));
    case FnBand:
      // The bit operations work on unsigned copies, so the sign bit is treated like the other
      // bits.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(longArgument(call, 0, 0)) &
                                       static_cast<std::uint32_t>(longArgument(call, 1, 0)));
    case FnBor:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(longArgument(call, 0, 0)) |
                                       static_cast<std::uint32_t>(longArgument(call, 1, 0)));
    case FnBxor:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(longArgument(call, 0, 0)) ^
                                       static_cast<std::uint32_t>(longArgument(call, 1, 0)));
    case FnBshift: return bshift(longArgument(call, 0, 0), longArgument(call, 1, 0));
    case FnToday: return standardToday();
    case FnClock: return standardClock();
    case FnDate:
      return standardDate(longArgument(call, 0, 0), longArgument(call, 1, 0), longArgument(call, 2, 0));
    case FnDay: return dayOfDate(longArgument(call, 0, 0));
    case FnMonth: return monthOfDate(longArgument(call, 0, 0));
    case FnYear: return yearOfDate(longArgument(call, 0, 0));
    case FnInlist: return inlist(call);
    case FnMatch: {
      // The text and the pattern are both alive during the match, hence the two buffers.
      std::string_view text = textArgument(call, 0, s1);
      std::string_view pattern = textArgument(call, 1, s2);
      return matchText(text, pattern, longArgument(call, 2, kMatchWildcard)) ? 1 : 0;
    }
    // The argument is read as a LONG, so a text without a number, such as 'x', counts as null, and
    // so does an omitted argument.
    case FnNull: return longArgument(call, 0, 0) == 0 ? 1 : 0;
    default: return 0;
  }
}

double callRealFunction(const ExpressionNode& call) {
  // The first argument is read before the switch because each of these functions needs it. Values
  // outside a function's domain are left to the math library: the square root of -1 is
  // not-a-number.
  const double x = realArgument(call, 0);
  switch (call.op) {
    case FnAbs: return std::fabs(x);
    case FnLoge: return std::log(x);
    case FnLog10: return std::log10(x);
    case FnRound: return roundTo(x, realArgument(call, 1));
    case FnSqrt: return std::sqrt(x);
    case FnSin: return std::sin(x);
    case FnCos: return std::cos(x);
    case FnTan: return std::tan(x);
    case FnAsin: return std::asin(x);
    case FnAcos: return std::acos(x);
    case FnAtan: return std::atan(x);
    default: return 0.0;
  }
}

std::string_view callTextFunction(const ExpressionNode& call, std::string& scratch) {
  // Arguments live in these buffers and never in `scratch`, so writing the result cannot overwrite
  // an argument still being read.
  std::string s1, s2, s3, s4;
  switch (call.op) {
    case FnSub: {
      std::string_view t = textArgument(call, 0, s1);
      const std::int64_t n = static_cast<std::int64_t>(t.size());
      // Turns the 1-based start into an offset from 0 to n, counting from the end when negative.
      // In 'KLMNOP', -2 becomes 4 and -9 stops at 0; 9 becomes 6, which leaves an empty text. This
      // range keeps substr from throwing and gives clamp a valid upper bound.
      std::int64_t start = longArgument(call, 1, 1);
      if (start < 0) start = std::max<std::int64_t>(0, start + n);
      else if (start > 0) start = std::min(start - 1, n);
      std::int64_t length = n - start;
      if (const ExpressionNode* a = argument(call, 2))
        length = std::clamp<std::int64_t>(evaluateNodeLong(*a), 0, n - start);
      return scratch = std::string(t.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    }
    case FnClip: return scratch = std::string(clipRight(textArgument(call, 0, s1)));
    case FnAll: {
      std::string_view t = textArgument(call, 0, s1);
      const std::size_t length = lengthArgument(call, 1, 255);
      scratch.clear();
      // An empty text would never fill the loop below, so it must leave here.
      if (t.empty()) return scratch;
      scratch.reserve(length);
      while (scratch.size() < length) scratch.append(t.substr(0, length - scratch.size()));
      return scratch;
    }
    case FnCenter: {
      std::string_view raw = textArgument(call, 0, s1);
      std::string_view t = clipLeft(clipRight(raw));
      const std::size_t length = lengthArgument(call, 1, raw.size());
      // Too long a text loses characters on both sides, with the odd one taken from the left:
      // 'abcdef' at length 3 cuts 3, starts at offset 2 and gives 'cde'.
      if (t.size() >= length) {
        const std::size_t cut = t.size() - length;
        return scratch = std::string(t.substr((cut + 1) / 2, length));
      }
      const std::size_t pad = length - t.size();
      // The odd blank also goes to the left: 'ab' at length 5 gets two blanks before it and one
      // after.
      scratch.assign((pad + 1) / 2, ' ');
      scratch.append(t);
      scratch.append(pad / 2, ' ');
      return scratch;
    }
    case FnChr:
      // Only the low eight bits count, so 321 gives the same character as 65.
      return scratch = std::string(1, static_cast<char>(static_cast<std::uint32_t>(longArgument(call, 0, 0)) & 0xFF));
    case FnLeft: {
      std::string_view raw = textArgument(call, 0, s1);
      // The blanks taken from the front come back at the end, because the default length is that
      // of the untrimmed text: '  ab' becomes 'ab  '.
      std::string_view t = clipLeft(raw);
      const std::size_t length = lengthArgument(call, 1, raw.size());
      scratch.assign(t.substr(0, std::min(t.size(), length)));
      scratch.resize(length, ' ');
      return scratch;
    }
    case FnRight: {
      std::string_view raw = textArgument(call, 0, s1);
      std::string_view t = clipRight(raw);
      const std::size_t length = lengthArgument(call, 1, raw.size());
      // When the text does not fit, its end is kept: 'abcdef' at length 3 gives 'def'.
      if (t.size() >= length) return scratch = std::string(t.substr(t.size() - length));
      scratch.assign(length - t.size(), ' ');
      scratch.append(t);
      return scratch;
    }
    case FnLower:
    case FnUpper: {
      std::string_view t = textArgument(call, 0, s1);
      scratch.assign(t);
      for (char& c : scratch) {
        // Goes through unsigned char so that bytes above 127 reach the locale functions as 128 to
        // 255.
        const unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(call.op == FnUpper ? localeUpper(u) : localeLower(u));
      }
      return scratch;
    }
    // An omitted second date is passed as -1, which makes ageText measure up to the current date.
    case FnAge: return scratch = ageText(longArgument(call, 0, 0), longArgument(call, 1, -1));
    case FnGetini: {
      std::string_view section = textArgument(call, 0, s1);
      std::string_view entry = textArgument(call, 1, s2);
      std::string_view fallback = textArgument(call, 2, s3);
      // Section, entry and file lose their trailing blanks, so padded fixed-width variables work
      // as names. The fallback is passed on with its blanks.
      std::string_view file = clipRight(textArgument(call, 3, s4));
      return scratch = platform::readProfileString(file, clipRight(section), clipRight(entry), fallback);
    }
    case FnFormat:
    case FnDeformat: {
      std::string_view picture = clipRight(textArgument(call, 1, s2));
      // Trailing blanks are removed first, so they do not use up the limit; a longer picture is
      // cut, not rejected.
      if (picture.size() > kMaxPicture) picture = picture.substr(0, kMaxPicture);
      if (call.op == FnDeformat) return scratch = deformatWithPicture(textArgument(call, 0, s1), picture);
      const ExpressionNode* v = argument(call, 0);
      if (!v) return scratch = formatWithPicture(picture, ResultType::Long, 0, 0.0, {});
      // The value goes to the formatter in the slot that fits its type, with the other slots zero
      // or empty. Truth values take the LONG path at the end.
      if (isTextType(v->type))
        return scratch = formatWithPicture(picture, v->type, 0, 0.0, evaluateNodeText(*v, s1));
      if (v->type == ResultType::Real)
        return scratch = formatWithPicture(picture, v->type, 0, evaluateNodeReal(*v), {});
      return scratch = formatWithPicture(picture, ResultType::Long, evaluateNodeLong(*v), 0.0, {});
    }
    default: return {};
  }
}

}  // namespace qv
