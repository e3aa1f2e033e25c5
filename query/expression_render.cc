/*
 * Walks an expression tree from the root and appends text for each node to a string, adding
 * parentheses where the binding strengths of parent and child call for them. A null target selects
 * the expression language; otherwise names, function spellings and literals come from the target,
 * and conditions and some comparisons are reshaped for it. A write method that returns false may
 * leave half-written text behind, so failure passes straight up to renderExpression, which empties
 * the buffer and records the error. A renderer serves one rendering, as it remembers a position in
 * its output.
 */
#include "query/expression_render.h"

#include <cmath>

#include "query/expression_builtins.h"
#include "query/expression_error.h"
#include "query/expression_evaluator.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/type_codes.h"

namespace qv {

namespace {

// Indexed by operator number, so the order must stay that of the Operator enum: entry 10 is
// OpEqual, entry 21 OpSliceSeparator. The spaces are part of the text, and binary operators are
// appended as they stand.
const char* const kOperatorText[] = {
    "[", " : ", " ^ ", " * ", " / ", " % ", "-", " + ", " - ", " & ", " = ", " <> ",
    " < ", " > ", " <= ", " >= ", "~", " AND ", " OR ", " XOR ", ", ", " : ",
};

// How tightly an operator binds in the grammar (higher binds tighter).
int bindingOf(const ExpressionNode& node) {
  // Constants, variables, subscripts and calls hold together by themselves; 10 is above every
  // parent's binding, so writeOperand puts no parentheses around them.
  if (node.kind != NodeKind::Binary && node.kind != NodeKind::Unary) return 10;
  switch (node.op) {
    case OpOr: case OpXor: return 1;
    case OpAnd: return 2;
    case OpNot: return 3;
    case OpConcat: return 5;
    case OpAdd: case OpSubtract: return 6;
    case OpMultiply: case OpDivide: case OpModulus: return 7;
    case OpPower: return 8;
    case OpNegate: return 9;
    default: return isComparison(node.op) ? 4 : 10;
  }
}

bool isTruthNode(const ExpressionNode& node) { return node.type == ResultType::Truth; }

class Renderer {
 public:
  explicit Renderer(RenderTarget* target) : target_(target) {}

  bool write(const ExpressionNode& node, std::string& out) {
    switch (node.kind) {
      case NodeKind::Constant: return writeConstant(node, out);
      case NodeKind::Variable: return writeVariable(node, out);
      case NodeKind::Subscript: return writeSubscript(node, out);
      case NodeKind::Function: return writeCall(node, out);
      case NodeKind::Unary: return writeUnary(node, out);
      case NodeKind::Binary: return writeBinary(node, out);
    }
    return false;
  }

  bool writeRoot(const ExpressionNode& node, std::string& out) {
    if (target_ && target_->sortTerm() && node.kind == NodeKind::Unary && node.op == OpNegate) {
      // Binding 9 parenthesizes whatever binds looser than the minus: -(A + B) gives (A + B) DESC.
      // A second minus stays in place, so -(-N) gives -N DESC.
      if (!writeOperand(*node.children[0], 9, false, out)) return false;
      out += " DESC";
      return true;
    }
    return write(node, out);
  }

 private:
  bool dialect() const { return target_ != nullptr; }

  bool writeText(std::string_view text, std::string& out) {
    if (!dialect()) {
      out += '\'';
      for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
      }
      out += '\'';
      return true;
    }
    if (text.find('\0') != std::string_view::npos) return false;
    out += target_->quoteText(text);
    return true;
  }

  bool writeReal(double value, std::string& out) {
    if (!std::isfinite(value)) return false;
    std::string text = realToText(value);
    // The language needs a fraction before an exponent.
    const std::size_t e = text.find_first_of("eE");
    // Text such as 1e20 becomes 1.0e20; text that already has a point, or no exponent, is left
    // alone.
    if (e != std::string::npos && text.find('.') == std::string::npos) text.insert(e, ".0");
    out += text;
    return true;
  }

  bool writeConstant(const ExpressionNode& node, std::string& out) {
    switch (node.type) {
      case ResultType::Truth:
      case ResultType::Long: out += longToText(node.longValue); return true;
      case ResultType::Real: return writeReal(node.realValue, out);
      case ResultType::Picture:
        if (!dialect()) {
          out += node.text;
          // The output only grows, so as long as its size equals this mark the picture is the last
          // thing written, and writeSubscript knows to put a space before its bracket.
          pictureEnd_ = out.size();
          return true;
        }
        return writeText(node.text, out);
      case ResultType::Text: return writeText(node.text, out);
    }
    return false;
  }

  // The current value of a node that has no name in the target, in parentheses.
  bool writeValue(const ExpressionNode& node, std::string& out) {
    // bindingOf ranks a variable or subscript at 10, so no caller adds parentheses; these keep a
    // negative value apart from the operator before it, as in num - (-5).
    out += '(';
    bool ok = true;
    if (isTextType(node.type)) {
      std::string scratch;
      ok = writeText(evaluateNodeText(node, scratch), out);
    } else if (node.type == ResultType::Real) {
      ok = writeReal(evaluateNodeReal(node), out);
    } else {
      out += longToText(evaluateNodeLong(node));
    }
    out += ')';
    return ok;
  }

  bool writeVariable(const ExpressionNode& node, std::string& out) {
    if (!dialect()) {
      out += node.text;
      return true;
    }
    if (std::optional<std::string> name = target_->nameFor(node)) {
      out += *name;
      return true;
    }
    return writeValue(node, out);
  }

  bool writeSubscript(const ExpressionNode& node, std::string& out) {
    // Without a name for the variable the subscript is evaluated as a whole: with X holding
    // O'Brien, X[1 : 2] gives ('O''').
    if (dialect() && !target_->nameFor(*node.children[0])) return writeValue(node, out);
    if (!writeVariable(*node.children[0], out)) return false;
    out += '[';
    for (std::size_t i = 1; i < node.children.size(); ++i) {
      if (i > 1) out += node.op == OpSlice ? kOperatorText[OpSliceSeparator] : kOperatorText[OpArgumentSeparator];
      if (!write(*node.children[i], out)) return false;
    }
    // A picture runs on to the next space, comma or unopened parenthesis: "@N3]" is one picture.
    if (!dialect() && pictureEnd_ == out.size()) out += ' ';
    out += ']';
    return true;
  }

  bool writeCall(const ExpressionNode& node, std::string& out) {
    std::vector<int> order;
    if (!dialect()) {
      out += builtinFunction(node.op)->name;
    } else {
      std::optional<FunctionSpelling> spelling = target_->functionFor(node.op);
      if (!spelling) return false;
      // Such a spelling is complete in itself: " CURRENT_DATE" gives CURRENT_DATE, and any
      // arguments of the call are dropped.
      if (!spelling->name.empty() && spelling->name[0] == ' ') {
        out.append(spelling->name, 1);
        return true;
      }
      out += spelling->name;
      order = spelling->argumentOrder;
    }
    if (order.empty())
      for (std::size_t i = 0; i < node.children.size(); ++i) order.push_back(static_cast<int>(i));
    out += '(';
    bool firstWritten = true;
    for (std::size_t k = 0; k < order.size(); ++k) {
      // An order may leave arguments out: {1, 0} turns INSTRING('a', X, 1) into instr(X, 'a') and
      // drops the third. An index outside the call's arguments counts as omitted.
      const int i = order[k];
      const ExpressionNode* argument =
          (i >= 0 && static_cast<std::size_t>(i) < node.children.size()) ? node.children[i].get() : nullptr;
      if (dialect() && !argument) continue;  // a dialect has no omitted arguments
      // The language keeps a comma for an omitted argument, so the later ones hold their
      // positions: F(A, , C). Dialect output puts commas only between arguments it wrote.
      if (!firstWritten || (!dialect() && k > 0)) out += kOperatorText[OpArgumentSeparator];
      firstWritten = false;
      if (argument && !write(*argument, out)) return false;
    }
    out += ')';
    return true;
  }

  bool writeOperand(const ExpressionNode& child, int parentBinding, bool parenthesizeEqual,
                    std::string& out) {
    const int binding = bindingOf(child);
    // With parenthesizeEqual a child of the same binding is enclosed as well, which keeps A - (B -
    // C) from turning into A - B - C.
    const bool parens = binding < parentBinding || (parenthesizeEqual && binding == parentBinding);
    if (parens) out += '(';
    if (!write(child, out)) return false;
    if (parens) out += ')';
    return true;
  }

  bool writeUnary(const ExpressionNode& node, std::string& out) {
    const ExpressionNode& operand = *node.children[0];
    if (node.op == OpNegate) {
      out += '-';
      return writeOperand(operand, 9, true, out);
    }
    if (!dialect()) {
      out += '~';
      return writeOperand(operand, 3, true, out);
    }
    out += "NOT ";
    // NOT binds looser than a comparison, so the added test needs no parentheses: NOT N gives NOT
    // num <> 0.
    return writeCondition(operand, 3, true, out);
  }

  // An operand of a logical operator in dialect output: a value that is not a truth value is
  // written as a comparison with zero (or with an empty text).
  bool writeCondition(const ExpressionNode& operand, int parentBinding, bool parenthesizeEqual,
                      std::string& out) {
    if (isTruthNode(operand)) return writeOperand(operand, parentBinding, parenthesizeEqual, out);
    const bool parens = 4 < parentBinding;
    if (parens) out += '(';
    if (!writeOperand(operand, 4, true, out)) return false;
    out += isTextType(operand.type) ? " <> ''" : " <> 0";
    if (parens) out += ')';
    return true;
  }

  bool writeBinary(const ExpressionNode& node, std::string& out) {
    const ExpressionNode& left = *node.children[0];
    const ExpressionNode& right = *node.children[1];
    const int binding = bindingOf(node);
    if (dialect()) {
      if (node.op == OpAnd || node.op == OpOr) {
        if (!writeCondition(left, binding, false, out)) return false;
        out += kOperatorText[node.op];
        return writeCondition(right, binding, true, out);
      }
      if (isComparison(node.op)) {
        bool handled = false;
        if (!writeDialectComparison(node, out, handled)) return false;
        if (handled) return true;
      }
    }
    // Binary operators associate to the left: an operand of the same binding needs parentheses
    // only on the right.
    if (!writeOperand(left, binding, false, out)) return false;
    out += kOperatorText[node.op];
    return writeOperand(right, binding, true, out);
  }

  bool isConstant(const ExpressionNode& n, ResultType type) const {
    return n.kind == NodeKind::Constant && n.type == type;
  }
  bool isLongConstant(const ExpressionNode& n, std::int32_t value) const {
    // Truth and Long come first in ResultType and both keep their value in longValue, so a truth
    // constant 1 matches as well.
    return n.kind == NodeKind::Constant && n.type <= ResultType::Long && n.longValue == value;
  }

  bool writeLike(const ExpressionNode& subject, std::string_view text, bool leading, std::string& out) {
    if (!writeOperand(subject, 5, true, out)) return false;
    std::string pattern;
    bool escaped = false;
    if (leading) pattern += '%';
    for (char c : text) {
      // The backslash is escaped too, being the escape character itself. With a prefix 5%_ the
      // pattern is 5\%\_% and the ESCAPE clause follows; with abc it is abc% and no clause is
      // needed.
      if (c == '%' || c == '_' || c == '\\') {
        pattern += '\\';
        escaped = true;
      }
      pattern += c;
    }
    pattern += '%';
    out += " LIKE ";
    if (!writeText(pattern, out)) return false;
    if (escaped) out += " ESCAPE '\\'";
    return true;
  }

  static bool holds(int op, std::int32_t a, std::int32_t b) {
    switch (op) {
      case OpEqual: return a == b;
      case OpNotEqual: return a != b;
      case OpLess: return a < b;
      case OpGreater: return a > b;
      case OpLessEqual: return a <= b;
      case OpGreaterEqual: return a >= b;
      default: return false;
    }
  }

  // The comparison forms a dialect writes in its own way. `handled` tells whether one applied.
  bool writeDialectComparison(const ExpressionNode& node, std::string& out, bool& handled) {
    const ExpressionNode& left = *node.children[0];
    const ExpressionNode& right = *node.children[1];
    handled = true;
    // SUB(x, 1, n) = 'text' with n the text's length: a prefix match.
    if (node.op == OpEqual && left.kind == NodeKind::Function && left.op == FnSub &&
        left.children.size() == 3 && left.children[0] && left.children[1] && left.children[2] &&
        isLongConstant(*left.children[1], 1) && isConstant(right, ResultType::Text) &&
        isLongConstant(*left.children[2], static_cast<std::int32_t>(right.text.size()))) {
      // Only a length equal to the text's gets here. SUB(x, 1, 2) = 'abc' is written as an
      // ordinary call instead, and fails if the target has no spelling for SUB.
      return writeLike(*left.children[0], right.text, false, out);
    }
    // INSTRING('text', x, 1, 1) <> 0: a match anywhere.
    if (node.op == OpNotEqual && left.kind == NodeKind::Function && left.op == FnInstring &&
        left.children.size() == 4 && left.children[0] && left.children[1] && left.children[2] &&
        left.children[3] && isConstant(*left.children[0], ResultType::Text) &&
        isLongConstant(*left.children[2], 1) && isLongConstant(*left.children[3], 1) &&
        isLongConstant(right, 0)) {
      return writeLike(*left.children[1], left.children[0]->text, true, out);
    }
    // NULL(x) compared with a constant.
    for (int side = 0; side < 2; ++side) {
      const ExpressionNode& call = side == 0 ? left : right;
      const ExpressionNode& other = side == 0 ? right : left;
      if (call.kind != NodeKind::Function || call.op != FnNull || call.children.size() != 1 ||
          !call.children[0] || other.kind != NodeKind::Constant || other.type > ResultType::Long)
        continue;
      // With the constant on the left the operator is mirrored, so that NULL(x) can be taken as
      // the left operand: 0 < NULL(x) becomes NULL(x) > 0.
      const int op = side == 0 ? node.op : (node.op == OpLess ? OpGreater : node.op == OpGreater ? OpLess
                                            : node.op == OpLessEqual ? OpGreaterEqual
                                            : node.op == OpGreaterEqual ? OpLessEqual : node.op);
      // NULL(x) counts as 1 for a null and 0 otherwise, so the comparison is tried with both.
      // NULL(x) = 0 gives false and true, hence IS NOT NULL.
      const bool whenNull = holds(op, 1, other.longValue);
      const bool whenNotNull = holds(op, 0, other.longValue);
      // The outcome does not depend on x, as in NULL(x) >= 0, so no IS test fits and the call is
      // left to the target's own spelling.
      if (whenNull == whenNotNull) break;
      if (!writeOperand(*call.children[0], 5, true, out)) return false;
      out += " IS ";
      if (whenNotNull) out += "NOT ";
      out += "NULL ";
      return true;
    }
    // A DATE or TIME variable compared with a constant: the target's literal.
    for (int side = 0; side < 2; ++side) {
      const ExpressionNode& variable = side == 0 ? left : right;
      const ExpressionNode& other = side == 0 ? right : left;
      if (variable.kind != NodeKind::Variable || other.kind != NodeKind::Constant) continue;
      if (variable.storageType != TypeDate && variable.storageType != TypeTime) continue;
      const std::int32_t value = evaluateNodeLong(other);
      std::optional<std::string> literal = variable.storageType == TypeDate ? target_->dateLiteral(value)
                                                                             : target_->timeLiteral(value);
      // A missing literal ends the rendering; the plain number is not written in its place.
      if (!literal) return false;
      // Written apart because it may come second. The two sides keep their order, so the operator
      // stays as it is: 4 <= D gives DATE '4' <= born.
      std::string variableText;
      if (!writeOperand(variable, 5, true, variableText)) return false;
      out += side == 0 ? variableText : *literal;
      out += kOperatorText[node.op];
      out += side == 0 ? *literal : variableText;
      return true;
    }
    // Two texts: the target may have its own form.
    if (isTextType(left.type) && isTextType(right.type)) {
      std::string a, b;
      if (!writeOperand(left, 5, false, a) || !writeOperand(right, 5, true, b)) return false;
      // A target that returns false must leave out untouched, since the ordinary form is appended
      // after whatever is there.
      if (target_->writeTextComparison(out, a, kOperatorText[node.op], b)) return true;
      out += a;
      out += kOperatorText[node.op];
      out += b;
      return true;
    }
    // Nothing has been written to out at this point, so writeBinary can go on with the ordinary
    // form.
    handled = false;
    return true;
  }

  RenderTarget* target_;
  std::size_t pictureEnd_ = std::string::npos;  // where the picture written last ends in out
};

}  // namespace

bool RenderTarget::writeTextComparison(std::string&, std::string_view, std::string_view, std::string_view) {
  return false;
}

// Backslashes pass through as they are, so a dialect that reads them as escapes needs its own
// override.
std::string RenderTarget::quoteText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

int renderExpression(const ExpressionTree* tree, RenderTarget* target, std::string& buffer) {
  buffer.clear();
  // A missing or empty tree is valid input: the result is empty text and status 0.
  if (!tree || !tree->root()) return 0;
  Renderer renderer(target);
  if (!renderer.writeRoot(*tree->root(), buffer)) {
    buffer.clear();
    buffer.shrink_to_fit();
    setExpressionError(kErrorInvalidExpression, kNoPosition);
    return kErrorInvalidExpression;
  }
  return 0;
}

}  // namespace qv
