/*
 * Works out the value of an expression tree by walking it recursively, in the form the caller
 * wants: LONG, real, text or truth. The four node evaluators compute directly what suits their
 * form and convert the rest from another form, so they call one another. Operators go through
 * arithmetic and binaryTruth, which take an integer shortcut where the operands allow it.
 * Subscript faults travel through the shared error state, not through return values: the entry
 * points at the end clear it before walking the tree, and the node evaluators do not.
 */
#include "query/expression_evaluator.h"

#include <cmath>

#include "query/expression_builtins.h"
#include "query/expression_error.h"
#include "query/expression_functions.h"
#include "query/expression_values.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/value_ref.h"

namespace qv {

namespace {

// The views are of string literals, so callers can return them without filling a scratch buffer.
std::string_view truthText(bool b) { return b ? "1" : "0"; }

// An empty text is blank too, since the search then finds nothing. Spaces alone count as blank: a
// tab makes the text non-blank.
bool textIsBlank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

std::int32_t negateLong(std::int32_t v) {
  // Wraps for -2147483648 instead of overflowing.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
}

// The value a subscript node stands for, resolved element by element. Returns false and sets
// the error when an index is out of range. For an ARRAY element `element` holds it; a character
// or slice of a text is returned in `text`.
struct SubscriptValue {
  // Stays null for a character or slice; callers test it to decide which of the two members to
  // read.
  const ValueRef* element = nullptr;
  // May point into the scratch string given to resolveSubscript, so it must not outlive that
  // string.
  std::string_view text;
};

// The first child is the variable, the others are indexes. Each array level uses up one index, and
// an index left over once the value is no longer an array picks a character of its text.
bool resolveSubscript(const ExpressionNode& node, SubscriptValue& out, std::string& scratch) {
  const ValueRef* current = node.children[0]->variable.get();
  std::size_t next = 1;
  // A slice skips the array walk, because its two further children are the bounds of one range and
  // not successive indexes.
  if (node.op == OpSubscript) {
    while (next < node.children.size() && isArrayVariable(*current)) {
      const std::int32_t index = evaluateNodeLong(*node.children[next]);
      current = variableElement(*current, index);
      if (!current) {
        setExpressionError(kErrorIndexOutOfRange, kNoPosition);
        return false;
      }
      ++next;
    }
    // No index is left, so the element itself is the answer and keeps its own type for the
    // caller's conversion.
    if (next == node.children.size()) {
      out.element = current;
      return true;
    }
  }
  // A character or a slice of a text: needs 1 <= first <= last <= length.
  std::string_view text = variableText(*current, scratch);
  const std::int32_t first = evaluateNodeLong(*node.children[next]);
  std::int32_t last = first;
  if (node.op == OpSlice) {
    // For a slice `next` is still 1 here, so the bounds are children 1 and 2.
    last = evaluateNodeLong(*node.children[next + 1]);
  } else if (next + 1 != node.children.size()) {
    // A text has one dimension: NAME[1, 2] on a plain text still has an index over after the
    // character position, and that counts as out of range.
    setExpressionError(kErrorIndexOutOfRange, kNoPosition);
    return false;
  }
  // The order matters: once first >= 1 and last >= first hold, `last` is positive and its cast to
  // an unsigned size cannot wrap. With a text of 10 characters, [5 : 11] fails on the third test.
  if (first < 1 || last < first || static_cast<std::size_t>(last) > text.size()) {
    setExpressionError(kErrorIndexOutOfRange, kNoPosition);
    return false;
  }
  // Positions count from 1 and both ends are included: [2 : 4] of "SMITH" becomes substr(1, 3),
  // "MIT".
  out.text = text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
  return true;
}

bool wholeValue(const ExpressionNode& node, int64_t& out);

// Returns -1, 0 or 1 from the integer branches; callers should rely on the sign alone. Two
// integers compare as integers, two texts as texts, and a mixed pair as reals, so '10' < '9' holds
// between texts while 10 < '9' does not. When wholeValue accepts one side and refuses the other,
// the accepted side is evaluated again below, which is harmless because it reads just variables
// and constants.
int compareOperands(const ExpressionNode& a, const ExpressionNode& b) {
  // Whole numbers far inside the range where reals compare with a tolerance: compared as
  // integers, with the same answer ("ID % 100 = 7").
  if (int64_t x = 0, y = 0; wholeValue(a, x) && wholeValue(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  // Catches the integer operands that wholeValue refuses, such as function results and truth
  // values. The test relies on ResultType listing the integer types up to Long first.
  if (a.type <= ResultType::Long && b.type <= ResultType::Long) {
    const std::int32_t x = evaluateNodeLong(a), y = evaluateNodeLong(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (isTextType(a.type) && isTextType(b.type)) {
    // Both views are alive during the comparison, so each side needs its own buffer.
    std::string s1, s2;
    return compareTexts(evaluateNodeText(a, s1), evaluateNodeText(b, s2));
  }
  return compareReals(evaluateNodeReal(a), evaluateNodeReal(b));
}

// Turns the sign of a comparison into the answer for one operator; an operator that is not a
// comparison gives false.
bool comparisonHolds(int op, int c) {
  switch (op) {
    case OpEqual: return c == 0;
    case OpNotEqual: return c != 0;
    case OpLess: return c < 0;
    case OpGreater: return c > 0;
    case OpLessEqual: return c <= 0;
    case OpGreaterEqual: return c >= 0;
    default: return false;
  }
}

// fmod, in integers when both operands are whole numbers a double holds exactly (a filter's
// "ID % 100" runs once per row): the remainder is the same, and so is its sign, that of `a`.
double modulus(double a, double b) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // The bounds also keep out infinities and not-a-number, for which the casts below would be
  // undefined, and a zero divisor, which integer division cannot take. Those cases are left to
  // fmod.
  if (std::fabs(a) < kExact && std::fabs(b) < kExact && b != 0) {
    const auto x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
    // The round trip rejects fractions: 7.5 becomes 7, which differs, so 7.5 % 2 goes to fmod and
    // gives 1.5.
    if (static_cast<double>(x) == a && static_cast<double>(y) == b) {
      const double r = static_cast<double>(x % y);
      // Integers have no negative zero, but fmod does: -200 % 100 must give -0.0, so that 1 /
      // (-200 % 100) is minus infinity and not plus infinity.
      return r == 0 ? std::copysign(0.0, a) : r;
    }
  }
  return std::fmod(a, b);
}

// An operand a LONG holds exactly however it is read: a variable or constant of integer type.
bool plainLong(const ExpressionNode& node) {
  return node.type <= ResultType::Long && (node.kind == NodeKind::Variable || node.kind == NodeKind::Constant);
}

// Sums, differences and remainders of two such operands, in integers: a filter's "ID % 100"
// runs once per row. The results are exactly those of the real arithmetic below (both operands
// and the result are whole numbers well within a double's exact range).
bool longArithmetic(const ExpressionNode& node, double& out) {
  if (node.op != OpAdd && node.op != OpSubtract && node.op != OpModulus) return false;
  const ExpressionNode& left = *node.children[0];
  const ExpressionNode& right = *node.children[1];
  if (!plainLong(left) || !plainLong(right)) return false;
  // Widened to 64 bits before the operation: 2147483647 + 2147483647 fits, and so does -2147483648
  // % -1, whose 32-bit form would overflow.
  const int64_t a = evaluateNodeLong(left), b = evaluateNodeLong(right);
  if (node.op == OpAdd) {
    out = static_cast<double>(a + b);
  } else if (node.op == OpSubtract) {
    out = static_cast<double>(a - b);
  } else if (b == 0) {
    // Gives the not-a-number that the real path gives, without an integer division by zero.
    out = std::fmod(static_cast<double>(a), 0.0);
  } else {
    const int64_t r = a % b;
    // Restores the sign of a zero remainder, as modulus does.
    out = r == 0 ? std::copysign(0.0, static_cast<double>(a)) : static_cast<double>(r);
  }
  return true;
}

// The value of a plain integer operand, or of a sum, difference or remainder (not by zero) of
// two: false for anything else.
bool wholeValue(const ExpressionNode& node, int64_t& out) {
  if (plainLong(node)) {
    out = evaluateNodeLong(node);
    return true;
  }
  if (node.kind != NodeKind::Binary || (node.op != OpAdd && node.op != OpSubtract && node.op != OpModulus)) return false;
  const ExpressionNode& left = *node.children[0];
  const ExpressionNode& right = *node.children[1];
  if (!plainLong(left) || !plainLong(right)) return false;
  const int64_t a = evaluateNodeLong(left), b = evaluateNodeLong(right);
  if (node.op == OpModulus && b == 0) return false;
  out = node.op == OpAdd ? a + b : node.op == OpSubtract ? a - b : a % b;
  return true;
}

// The integer shortcut comes first and also delivers a double, so callers format or truncate the
// result without knowing which path ran. On the real path, operands of any type are read as reals,
// texts included.
double arithmetic(const ExpressionNode& node) {
  if (double whole = 0; longArithmetic(node, whole)) return whole;
  const double a = evaluateNodeReal(*node.children[0]);
  const double b = evaluateNodeReal(*node.children[1]);
  switch (node.op) {
    case OpAdd: return a + b;
    case OpSubtract: return a - b;
    case OpMultiply: return a * b;
    case OpDivide: return a / b;
    case OpModulus: return modulus(a, b);
    case OpPower: return std::pow(a, b);
    default: return 0.0;
  }
}

// AND and OR stop at the left operand when it settles the answer. The right one is then not
// evaluated, so a bad subscript in it sets no error. XOR needs both.
bool binaryTruth(const ExpressionNode& node) {
  const ExpressionNode& a = *node.children[0];
  const ExpressionNode& b = *node.children[1];
  switch (node.op) {
    case OpAnd: return evaluateNodeTruth(a) && evaluateNodeTruth(b);
    case OpOr: return evaluateNodeTruth(a) || evaluateNodeTruth(b);
    case OpXor: return evaluateNodeTruth(a) != evaluateNodeTruth(b);
    default: return comparisonHolds(node.op, compareOperands(a, b));
  }
}

}  // namespace

// Reals are truncated, truths become 0 or 1, and texts are converted.
std::int32_t evaluateNodeLong(const ExpressionNode& node) {
  switch (node.kind) {
    case NodeKind::Constant:
      if (node.type <= ResultType::Long) return node.longValue;
      if (node.type == ResultType::Real) return truncateToLong(node.realValue);
      return textToLong(node.text);
    case NodeKind::Variable:
      return variableLong(*node.variable);
    case NodeKind::Unary:
      // Truncating before the negation gives the same as truncating after it: -(3.5) becomes 3 and
      // then -3.
      if (node.op == OpNegate) return negateLong(evaluateNodeLong(*node.children[0]));
      return evaluateNodeTruth(*node.children[0]) ? 0 : 1;
    case NodeKind::Binary:
      if (node.type == ResultType::Real) return truncateToLong(arithmetic(node));
      if (node.type == ResultType::Truth) return binaryTruth(node) ? 1 : 0;
      break;
    case NodeKind::Function:
      if (node.op == FnChoose) {
        // An omitted argument gives a null pick, read as 0.
        const ExpressionNode* pick = chooseArgument(node);
        return pick ? evaluateNodeLong(*pick) : 0;
      }
      if (node.type == ResultType::Long) return callLongFunction(node);
      if (node.type == ResultType::Real) return truncateToLong(callRealFunction(node));
      break;
    case NodeKind::Subscript: {
      SubscriptValue v;
      std::string scratch;
      if (!resolveSubscript(node, v, scratch)) return 0;
      return v.element ? variableLong(*v.element) : textToLong(v.text);
    }
  }
  // Concatenations and text functions arrive here: they are built as text first, then converted.
  std::string scratch;
  return textToLong(evaluateNodeText(node, scratch));
}

// Mirrors evaluateNodeLong without the truncation, so 7 / 2 keeps its fraction.
double evaluateNodeReal(const ExpressionNode& node) {
  switch (node.kind) {
    case NodeKind::Constant:
      if (node.type <= ResultType::Long) return node.longValue;
      if (node.type == ResultType::Real) return node.realValue;
      return textToReal(node.text);
    case NodeKind::Variable:
      return variableReal(*node.variable);
    case NodeKind::Unary:
      if (node.op == OpNegate) {
        // Negated as a LONG so that the wrap agrees with evaluateNodeLong: the negative of
        // -2147483648 stays -2147483648 instead of becoming 2147483648.
        if (node.type == ResultType::Long) return negateLong(evaluateNodeLong(*node.children[0]));
        return -evaluateNodeReal(*node.children[0]);
      }
      return evaluateNodeTruth(*node.children[0]) ? 0.0 : 1.0;
    case NodeKind::Binary:
      if (node.type == ResultType::Real) return arithmetic(node);
      if (node.type == ResultType::Truth) return binaryTruth(node) ? 1.0 : 0.0;
      break;
    case NodeKind::Function:
      if (node.op == FnChoose) {
        const ExpressionNode* pick = chooseArgument(node);
        return pick ? evaluateNodeReal(*pick) : 0.0;
      }
      if (node.type == ResultType::Long) return callLongFunction(node);
      if (node.type == ResultType::Real) return callRealFunction(node);
      break;
    case NodeKind::Subscript: {
      SubscriptValue v;
      std::string scratch;
      if (!resolveSubscript(node, v, scratch)) return 0.0;
      return v.element ? variableReal(*v.element) : textToReal(v.text);
    }
  }
  std::string scratch;
  return textToReal(evaluateNodeText(node, scratch));
}

// Text constants are returned as views of the node, while numbers are formatted into `scratch`. A
// caller must therefore keep the tree as well as the buffer while it uses the view.
std::string_view evaluateNodeText(const ExpressionNode& node, std::string& scratch) {
  switch (node.kind) {
    case NodeKind::Constant:
      if (node.type == ResultType::Truth) return truthText(node.longValue != 0);
      if (node.type == ResultType::Long) return scratch = longToText(node.longValue);
      if (node.type == ResultType::Real) return scratch = realToText(node.realValue);
      return node.text;
    case NodeKind::Variable:
      return variableText(*node.variable, scratch);
    case NodeKind::Unary:
      if (node.op == OpNot) return truthText(!evaluateNodeTruth(*node.children[0]));
      if (node.type == ResultType::Long) return scratch = longToText(evaluateNodeLong(node));
      return scratch = realToText(evaluateNodeReal(node));
    case NodeKind::Binary:
      if (node.type == ResultType::Truth) return truthText(binaryTruth(node));
      if (node.type == ResultType::Real) return scratch = realToText(arithmetic(node));
      if (node.op == OpConcat) {
        // Separate buffers, because `a` may still point into `left` while the right side is being
        // evaluated.
        std::string left, right;
        std::string_view a = evaluateNodeText(*node.children[0], left);
        std::string_view b = evaluateNodeText(*node.children[1], right);
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        scratch = std::move(joined);
        return scratch;
      }
      return {};
    case NodeKind::Function:
      if (node.op == FnChoose) {
        const ExpressionNode* pick = chooseArgument(node);
        return pick ? evaluateNodeText(*pick, scratch) : std::string_view();
      }
      if (node.type == ResultType::Long) return scratch = longToText(callLongFunction(node));
      if (node.type == ResultType::Real) return scratch = realToText(callRealFunction(node));
      return callTextFunction(node, scratch);
    case NodeKind::Subscript: {
      SubscriptValue v;
      // The resolved text may lie in this local buffer, which ends with the block. Both returns
      // below therefore copy into `scratch` before handing out a view.
      std::string local;
      if (!resolveSubscript(node, v, local)) return {};
      if (v.element) return scratch = std::string(variableText(*v.element, local));
      return scratch = std::string(v.text);
    }
  }
  return {};
}

// Numbers are true when not zero, texts when not blank. The kinds that leave the first switch are
// judged by their result type in the second.
bool evaluateNodeTruth(const ExpressionNode& node) {
  switch (node.kind) {
    case NodeKind::Variable:
      return variableTruth(*node.variable);
    case NodeKind::Binary:
      if (node.type == ResultType::Truth) return binaryTruth(node);
      break;
    case NodeKind::Unary:
      if (node.op == OpNot) return !evaluateNodeTruth(*node.children[0]);
      break;
    case NodeKind::Subscript: {
      SubscriptValue v;
      std::string scratch;
      if (!resolveSubscript(node, v, scratch)) return false;
      return v.element ? variableTruth(*v.element) : !textIsBlank(v.text);
    }
    case NodeKind::Function:
      if (node.op == FnChoose) {
        const ExpressionNode* pick = chooseArgument(node);
        return pick ? evaluateNodeTruth(*pick) : false;
      }
      break;
    case NodeKind::Constant:
      break;
  }
  switch (node.type) {
    case ResultType::Truth:
    case ResultType::Long:
      return evaluateNodeLong(node) != 0;
    case ResultType::Real:
      // Tested as a real because truncation would turn 0.5 into 0 and make it false.
      return evaluateNodeReal(node) != 0.0;
    default: {
      std::string scratch;
      return !textIsBlank(evaluateNodeText(node, scratch));
    }
  }
}

// The error state is cleared before the check for a missing tree, so an error from an earlier
// evaluation does not survive a call without one. The other entry points keep the same order.
std::string evaluateExpression(const ExpressionTree* tree) {
  clearExpressionError();
  if (!tree || !tree->root()) return {};
  std::string scratch;
  std::string_view text = evaluateNodeText(*tree->root(), scratch);
  // When the view covers exactly the whole buffer, the buffer itself is returned and its contents
  // need no copy. A view of part of it, or of a node or variable, has to be copied.
  if (text.data() == scratch.data() && text.size() == scratch.size()) return scratch;
  return std::string(text);
}

// Without a tree the result is 0 with no error set, which a caller cannot tell from a real 0.
std::int32_t evaluateLong(const ExpressionTree* tree) {
  clearExpressionError();
  if (!tree || !tree->root()) return 0;
  return evaluateNodeLong(*tree->root());
}

double evaluateReal(const ExpressionTree* tree) {
  clearExpressionError();
  if (!tree || !tree->root()) return 0.0;
  return evaluateNodeReal(*tree->root());
}

// A missing tree counts as false, so a caller that treats "no filter" as "accept the row" must
// check for that itself.
bool isTrue(const ExpressionTree* tree) {
  clearExpressionError();
  if (!tree || !tree->root()) return false;
  return evaluateNodeTruth(*tree->root());
}

}  // namespace qv
