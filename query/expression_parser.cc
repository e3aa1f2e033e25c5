/*
 * Turns filter text into an expression tree by recursive descent with one token of lookahead. Each
 * precedence level has a method that calls the next tighter one: OR and XOR, AND, NOT, comparison,
 * "&", sums, products, "^", signs, then operands. Operator levels loop, so equal operators group
 * to the left. The first failure is recorded and a null node travels up; a node can still come
 * back after the token behind it failed, so both entry functions look further than the node.
 * Recursion and tree height are bounded separately, because long operator chains deepen the tree
 * without nesting.
 */
#include "query/expression_parser.h"

#include <algorithm>
#include <utility>

#include "query/bind_scope.h"
#include "query/expression_builtins.h"
#include "query/expression_error.h"
#include "query/expression_values.h"
#include "query/tokenizer.h"

namespace qv {

namespace {

// Each parse method starts with current_ on its first token and leaves it on the first token that
// is not its own. A null result means that failed_ is set, but failed_ can also be set when a node
// is returned. One Parser serves one parse, since a failure leaves nesting_ unrestored.
class Parser {
 public:
  // The built-ins must be installed before the first advance, which may already look up a keyword
  // or a function name.
  Parser(std::string_view text, std::size_t start) : tokens_(text, start) {
    currentBindScope().current().installBuiltins();
    advance();
  }

  NodePtr parseExpression() { return parseOr(); }
  bool atEnd() const { return current_.kind == TokenKind::End; }
  bool failed() const { return failed_; }
  std::size_t tokenPosition() const { return current_.position; }
  NodePtr fail() { return fail(kErrorInvalidExpression, current_.position); }

 private:
  NodePtr fail(int code, std::size_t position, const std::string& suffix = {}) {
    // Only the first error is kept. Callers on the way out may fail again, and without this an 801
    // for an unknown name could be replaced by a plain 800.
    if (!failed_) {
      failed_ = true;
      setExpressionError(code, position, suffix);
    }
    return nullptr;
  }

  // Reads the next token; a name is looked up at once.
  void advance() {
    current_ = tokens_.next();
    // Cleared first so that entry_ never describes an earlier token. Callers that need the entry
    // must read it before they advance.
    entry_ = nullptr;
    if (current_.kind == TokenKind::Error) {
      fail(kErrorInvalidExpression, current_.position);
      return;
    }
    if (current_.kind == TokenKind::Name) {
      entry_ = currentBindScope().lookup(current_.text);
      if (!entry_) fail(kErrorNoBind, current_.position, " (" + current_.text + ")");
    }
  }

  bool isOperator(TokenOp op) const {
    return current_.kind == TokenKind::Operator && current_.op == op;
  }
  // The operator number of a keyword, or -1 for any other token, including a name whose lookup
  // failed and left entry_ null.
  int keyword() const {
    return (current_.kind == TokenKind::Name && entry_ && entry_->kind == NameEntry::Kind::Keyword)
               ? entry_->op
               : -1;
  }

  // Sets the height from the children and refuses a tree that grows too tall. It needs the
  // children in place; null ones are omitted arguments and are skipped. A chain such as 1 + 1 + 1
  // adds one level per operator although the parser only loops, so nesting_ would not notice it.
  NodePtr finish(NodePtr node) {
    int height = 0;
    for (const auto& c : node->children)
      if (c) height = std::max(height, c->height);
    node->height = height + 1;
    if (node->height > kMaxExpressionHeight) return fail();
    return node;
  }

  NodePtr binary(int op, ResultType type, NodePtr left, NodePtr right) {
    auto node = std::make_unique<ExpressionNode>();
    node->kind = NodeKind::Binary;
    node->op = op;
    node->type = type;
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return finish(std::move(node));
  }

  NodePtr unary(int op, NodePtr operand) {
    auto node = std::make_unique<ExpressionNode>();
    node->kind = NodeKind::Unary;
    node->op = op;
    if (op == OpNot) node->type = ResultType::Truth;
    else node->type = operand->type <= ResultType::Long ? ResultType::Long : ResultType::Real;
    node->children.push_back(std::move(operand));
    return finish(std::move(node));
  }

  // The loosest level, and the one re-entered for parentheses, subscripts and arguments, so the
  // nesting is counted here. OR and XOR rank equally: a OR b XOR c is (a OR b) XOR c.
  NodePtr parseOr() {
    if (++nesting_ > kMaxExpressionNesting) return fail();
    NodePtr left = parseAnd();
    while (left && (keyword() == OpOr || keyword() == OpXor)) {
      const int op = keyword();
      advance();
      if (failed_) return nullptr;
      NodePtr right = parseAnd();
      if (!right) return nullptr;
      left = binary(op, ResultType::Truth, std::move(left), std::move(right));
    }
    --nesting_;
    return left;
  }

  NodePtr parseAnd() {
    NodePtr left = parseNot();
    while (left && keyword() == OpAnd) {
      advance();
      if (failed_) return nullptr;
      NodePtr right = parseNot();
      if (!right) return nullptr;
      left = binary(OpAnd, ResultType::Truth, std::move(left), std::move(right));
    }
    return left;
  }

  // NOT covers a whole comparison: NOT N = 1 negates N = 1. Repeated signs are counted in a loop
  // instead of by recursion, so a long run uses no stack and a pair cancels without leaving a
  // node.
  NodePtr parseNot() {
    bool negate = false;
    while (!failed_ && (keyword() == OpNot || isOperator(TokenOp::Tilde))) {
      negate = !negate;
      advance();
    }
    if (failed_) return nullptr;
    NodePtr operand = parseComparison();
    if (!operand || !negate) return operand;
    return unary(OpNot, std::move(operand));
  }

  // The result -1 means no comparison, so the loop below relies on the operator numbers not being
  // negative.
  int comparisonOp() const {
    if (current_.kind != TokenKind::Operator) return -1;
    switch (current_.op) {
      case TokenOp::Equal: return OpEqual;
      case TokenOp::NotEqual: return OpNotEqual;
      case TokenOp::Less: return OpLess;
      case TokenOp::Greater: return OpGreater;
      case TokenOp::LessEqual: return OpLessEqual;
      case TokenOp::GreaterEqual: return OpGreaterEqual;
      default: return -1;
    }
  }

  // Comparisons chain to the left: 1 < 2 < 3 compares the truth value of 1 < 2 with 3.
  NodePtr parseComparison() {
    NodePtr left = parseConcat();
    while (left && comparisonOp() >= 0) {
      const int op = comparisonOp();
      advance();
      if (failed_) return nullptr;
      NodePtr right = parseConcat();
      if (!right) return nullptr;
      left = binary(op, ResultType::Truth, std::move(left), std::move(right));
    }
    return left;
  }

  // Joining is looser than arithmetic, so 'a' & 1 + 2 joins 'a' with the sum.
  NodePtr parseConcat() {
    NodePtr left = parseAdditive();
    while (left && isOperator(TokenOp::Ampersand)) {
      advance();
      if (failed_) return nullptr;
      NodePtr right = parseAdditive();
      if (!right) return nullptr;
      left = binary(OpConcat, ResultType::Text, std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr parseAdditive() {
    NodePtr left = parseMultiplicative();
    while (left && (isOperator(TokenOp::Plus) || isOperator(TokenOp::Minus))) {
      const int op = isOperator(TokenOp::Plus) ? OpAdd : OpSubtract;
      advance();
      if (failed_) return nullptr;
      NodePtr right = parseMultiplicative();
      if (!right) return nullptr;
      left = binary(op, ResultType::Real, std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr parseMultiplicative() {
    NodePtr left = parsePower();
    while (left && (isOperator(TokenOp::Star) || isOperator(TokenOp::Slash) ||
                    isOperator(TokenOp::Percent))) {
      const int op = isOperator(TokenOp::Star) ? OpMultiply
                     : isOperator(TokenOp::Slash) ? OpDivide
                                                  : OpModulus;
      advance();
      if (failed_) return nullptr;
      NodePtr right = parsePower();
      if (!right) return nullptr;
      left = binary(op, ResultType::Real, std::move(left), std::move(right));
    }
    return left;
  }

  // Unlike common mathematical notation, powers group to the left and signs bind tighter: 2 ^ 3 ^
  // 2 is (2 ^ 3) ^ 2, and -2 ^ 2 is (-2) ^ 2.
  NodePtr parsePower() {
    NodePtr left = parseSign();
    while (left && isOperator(TokenOp::Caret)) {
      advance();
      if (failed_) return nullptr;
      NodePtr right = parseSign();
      if (!right) return nullptr;
      left = binary(OpPower, ResultType::Real, std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr parseSign() {
    bool negate = false;
    while (!failed_ && (isOperator(TokenOp::Plus) || isOperator(TokenOp::Minus))) {
      if (isOperator(TokenOp::Minus)) negate = !negate;
      advance();
    }
    if (failed_) return nullptr;
    NodePtr operand = parsePrimary();
    if (!operand || !negate) return operand;
    return unary(OpNegate, std::move(operand));
  }

  NodePtr parsePrimary() {
    if (failed_) return nullptr;
    switch (current_.kind) {
      case TokenKind::Long: {
        NodePtr node = makeLongConstant(current_.longValue);
        advance();
        return node;
      }
      case TokenKind::Real: {
        NodePtr node = makeRealConstant(current_.realValue);
        advance();
        return node;
      }
      case TokenKind::Text: {
        // The text may be moved out because advance replaces the whole token.
        NodePtr node = makeTextConstant(std::move(current_.text));
        advance();
        return node;
      }
      case TokenKind::Picture: {
        NodePtr node = makeTextConstant(std::move(current_.text), ResultType::Picture);
        advance();
        return node;
      }
      case TokenKind::Operator: {
        if (!isOperator(TokenOp::LeftParen)) return fail();
        advance();
        if (failed_) return nullptr;
        NodePtr inner = parseOr();
        if (!inner) return nullptr;
        if (!isOperator(TokenOp::RightParen)) return fail();
        advance();
        return inner;
      }
      case TokenKind::Name:
        if (entry_->kind == NameEntry::Kind::Variable) return parseVariable();
        if (entry_->kind == NameEntry::Kind::Function) return parseCall();
        // A keyword cannot start an operand here, so N = AND stops at AND, and N = NOT 1 needs
        // parentheses around NOT 1.
        return fail();
      default:
        return fail();
    }
  }

  NodePtr parseVariable() {
    auto node = std::make_unique<ExpressionNode>();
    node->kind = NodeKind::Variable;
    node->text = current_.text;
    node->variable = cloneVariable(*entry_->variable);
    // The name is still the current token, so the error points at it.
    if (!node->variable) return fail();
    node->storageType = variableTypeCode(*node->variable);
    node->type = variableResultType(*node->variable);
    const std::size_t namePosition = current_.position;
    advance();
    if (failed_ || !isOperator(TokenOp::LeftBracket)) return node;

    // name[i], name[i, j ...] or name[start : end]
    auto sub = std::make_unique<ExpressionNode>();
    sub->kind = NodeKind::Subscript;
    sub->op = OpSubscript;
    // Moving the owning pointer into the subscript node leaves the variable node where it is, so
    // this reference stays valid until the type is worked out below.
    const ValueRef& target = *node->variable;
    sub->children.push_back(std::move(node));
    advance();
    if (failed_) return nullptr;
    if (++nesting_ > kMaxExpressionNesting) return fail();
    NodePtr first = parseOr();
    if (!first) return nullptr;
    sub->children.push_back(std::move(first));
    // A slice takes exactly two bounds; a comma after the second one fails the bracket check.
    if (isOperator(TokenOp::Colon)) {
      sub->op = OpSlice;
      advance();
      if (failed_) return nullptr;
      NodePtr last = parseOr();
      if (!last) return nullptr;
      sub->children.push_back(std::move(last));
    } else {
      while (isOperator(TokenOp::Comma)) {
        advance();
        if (failed_) return nullptr;
        NodePtr index = parseOr();
        if (!index) return nullptr;
        sub->children.push_back(std::move(index));
      }
    }
    --nesting_;
    if (!isOperator(TokenOp::RightBracket)) return fail();
    advance();
    // Child 0 is the variable, so the index count is one less than the children: name[i, j] has
    // three children and two indexes.
    sub->type = sub->op == OpSlice ? ResultType::Text
                                   : subscriptResultType(target, sub->children.size() - 1);
    (void)namePosition;
    return finish(std::move(sub));
  }

  NodePtr parseCall() {
    // Taken now because the next advance resets entry_.
    const BuiltinFunction* function = entry_->function;
    auto node = std::make_unique<ExpressionNode>();
    node->kind = NodeKind::Function;
    node->op = function->number;
    node->type = function->result;
    advance();
    if (failed_) return nullptr;
    if (!isOperator(TokenOp::LeftParen)) return fail();
    advance();
    if (failed_) return nullptr;
    // A call or subscript counts once here and once more in the parseOr of what it holds, so it
    // uses up two levels where a parenthesis uses one.
    if (++nesting_ > kMaxExpressionNesting) return fail();
    if (isOperator(TokenOp::RightParen)) {
      advance();
      --nesting_;
      return finish(std::move(node));
    }
    // Arguments separated by commas; an empty one is omitted.
    for (;;) {
      // Checked before each argument, omitted ones included, so the error lands on the first token
      // in excess.
      if (static_cast<int>(node->children.size()) >= function->maxArguments) return fail();
      if (isOperator(TokenOp::Comma) || isOperator(TokenOp::RightParen)) {
        node->children.push_back(nullptr);
      } else {
        NodePtr argument = parseOr();
        if (!argument) return nullptr;
        node->children.push_back(std::move(argument));
      }
      if (isOperator(TokenOp::RightParen)) break;
      if (!isOperator(TokenOp::Comma)) return fail();
      advance();
      if (failed_) return nullptr;
    }
    advance();
    --nesting_;
    // Trailing omitted arguments are the same as fewer arguments.
    while (!node->children.empty() && !node->children.back()) node->children.pop_back();
    return finish(std::move(node));
  }

  Tokenizer tokens_;
  Token current_;
  // Set only while current_ is a name that was found.
  const NameEntry* entry_ = nullptr;
  bool failed_ = false;
  // Starts at 0 and reaches 1 in the outermost parseOr, so 63 open parentheses fit under the limit
  // of 64.
  int nesting_ = 0;
};

}  // namespace

ExpressionTreePtr parseExpression(std::string_view text) {
  // Cleared up front, so that an error found afterwards belongs to this text.
  clearExpressionError();
  Parser parser(text, 0);
  if (parser.failed()) return nullptr;
  NodePtr root = parser.parseExpression();
  if (!root) return nullptr;
  // Catches leftovers such as the ")" in N = 1). If reading that token already failed, the earlier
  // error stands.
  if (!parser.atEnd()) {
    parser.fail();
    return nullptr;
  }
  return std::make_unique<ExpressionTree>(std::move(root));
}

ExpressionTreePtr parseExpressionPrefix(std::string_view text, std::size_t& position) {
  clearExpressionError();
  Parser parser(text, position);
  if (parser.failed()) return nullptr;
  NodePtr root = parser.parseExpression();
  // The token after the expression has been read too, so a bad token or unknown name there fails
  // the call even though the tree is complete. The caller's position then stays unchanged.
  if (!root || parser.failed()) return nullptr;
  position = parser.tokenPosition();
  return std::make_unique<ExpressionTree>(std::move(root));
}

}  // namespace qv
