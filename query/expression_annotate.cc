/*
 * Prepares a parsed filter so that it can be decided in stages as fields are read. Annotation
 * works from the leaves up, folding constants and giving nodes levels, where 0 means constant. The
 * other three entry points rely on those levels, so annotateExpression must run first: one decides
 * the filter at a level, one reports its AND conditions as key ranges, and one searches its
 * comparisons for the next key value. Annotation may replace nodes, the root included, so node
 * pointers taken earlier may dangle.
 */
#include "query/expression_annotate.h"

#include <algorithm>
#include <memory>

#include "query/expression_evaluator.h"
#include "query/expression_values.h"
#include "runtime/values/value_ref.h"

namespace qv {

namespace {

// Evaluates by the node's own result type, so the constant keeps that type; a truth value becomes
// 1 or 0 but stays marked as Truth.
NodePtr foldToConstant(const ExpressionNode& node) {
  switch (node.type) {
    case ResultType::Truth:
      return makeLongConstant(evaluateNodeTruth(node) ? 1 : 0, ResultType::Truth);
    case ResultType::Long:
      return makeLongConstant(evaluateNodeLong(node));
    case ResultType::Real:
      return makeRealConstant(evaluateNodeReal(node));
    default: {
      std::string scratch;
      return makeTextConstant(std::string(evaluateNodeText(node, scratch)), node.type);
    }
  }
}

// Takes the owning slot rather than the node, because folding or dropping a side puts another node
// in its place.
void annotateNode(NodePtr& slot, LevelContext* context) {
  ExpressionNode& node = *slot;
  switch (node.kind) {
    case NodeKind::Constant:
      node.level = 0;
      return;
    case NodeKind::Variable:
      // At least 1, since level 0 would let a variable be folded into a constant.
      node.level = std::max(1, context ? context->levelOf(node) : 1);
      return;
    default:
      break;
  }
  // Children come first: both the constant test and the level below need their final form. In 2 *
  // 3 + 1 the product is already 6 when the sum folds to 7.
  for (NodePtr& child : node.children)
    if (child) annotateNode(child, context);

  if (node.kind == NodeKind::Binary && (node.op == OpAnd || node.op == OpOr)) {
    // A constant side settles the operator or drops out.
    const bool isAnd = node.op == OpAnd;
    for (std::size_t i = 0; i < 2; ++i) {
      ExpressionNode& side = *node.children[i];
      if (side.kind != NodeKind::Constant) continue;
      const bool truth = evaluateNodeTruth(side);
      // True in an AND and false in an OR have no effect, so the other side replaces the operator.
      // The opposite value settles it: the result is 0 for AND and 1 for OR.
      if (truth == isAnd) {
        // The child must be moved out before the slot is assigned, because that assignment
        // destroys the node owning it.
        NodePtr other = std::move(node.children[1 - i]);
        slot = std::move(other);  // releases node
        return;
      }
      slot = makeLongConstant(isAnd ? 0 : 1, ResultType::Truth);
      return;
    }
  }

  int level = 0;
  bool first = true;
  // One side may settle AND or OR, so they take the lower level: with N at 1 and R at 2, N = 1 AND
  // R = 2 gets 1, while N + R needs both and gets 2.
  const bool lowest = node.kind == NodeKind::Binary && (node.op == OpAnd || node.op == OpOr);
  for (const NodePtr& child : node.children) {
    if (!child) continue;
    level = first ? child->level : (lowest ? std::min(level, child->level) : std::max(level, child->level));
    first = false;
  }
  node.level = level;
  // A function without arguments, such as TODAY(), also ends at level 0 and is evaluated here.
  if (level == 0) slot = foldToConstant(node);
}

int decideNode(const ExpressionNode& node, int level) {
  if (node.level > level) return kUndecided;
  if (node.kind == NodeKind::Unary && node.op == OpNot) {
    const int d = decideNode(*node.children[0], level);
    // The decided values are 0 and 1, so subtracting from 1 swaps them; undecided must pass
    // through unchanged.
    return d == kUndecided ? d : 1 - d;
  }
  if (node.kind == NodeKind::Binary && (node.op == OpAnd || node.op == OpOr)) {
    const int a = decideNode(*node.children[0], level);
    const int b = decideNode(*node.children[1], level);
    const int settles = node.op == OpAnd ? kDecidedFalse : kDecidedTrue;
    if (a == settles || b == settles) return settles;
    // Neither side settles the operator here, so equal answers are the result, and one undecided
    // side leaves it undecided.
    if (a == b) return a;
    return kUndecided;
  }
  return evaluateNodeTruth(node) ? kDecidedTrue : kDecidedFalse;
}

// Gives the operator for swapped operands: 'P' > x becomes x < 'P'. Equality reads the same both
// ways.
int mirrored(int op) {
  switch (op) {
    case OpLess: return OpGreater;
    case OpGreater: return OpLess;
    case OpLessEqual: return OpGreaterEqual;
    case OpGreaterEqual: return OpLessEqual;
    default: return op;
  }
}

void collectNode(const ExpressionNode& node, int level, LevelContext& context) {
  if (node.kind == NodeKind::Binary && node.op == OpAnd) {
    collectNode(*node.children[0], level, context);
    collectNode(*node.children[1], level, context);
    return;
  }
  if (node.kind == NodeKind::Binary && isComparison(node.op) && node.op != OpNotEqual) {
    const ExpressionNode& a = *node.children[0];
    const ExpressionNode& b = *node.children[1];
    // The other side must be of a lower level, so that its value is known before this level's key
    // is read.
    if (a.kind == NodeKind::Variable && a.level == level && b.level < level) {
      context.rangeCondition(a, b, node.op);
      return;
    }
    if (b.kind == NodeKind::Variable && b.level == level && a.level < level) {
      context.rangeCondition(b, a, mirrored(node.op));
      return;
    }
  }
  context.otherCondition(node);
}

// The running state of a findBound search; best stays null until a candidate qualifies.
struct BoundSearch {
  int level;
  const ValueRef* key;
  bool noCase;
  bool descending;
  std::unique_ptr<ValueRef> best;
};

void consider(const ExpressionNode& other, BoundSearch& search) {
  std::string scratch;
  std::unique_ptr<ValueRef> candidate;
  switch (other.type) {
    case ResultType::Truth:
    case ResultType::Long:
      candidate = makeTemporaryValue(ResultType::Long, evaluateNodeLong(other), 0.0, {});
      break;
    case ResultType::Real:
      candidate = makeTemporaryValue(ResultType::Real, 0, evaluateNodeReal(other), {});
      break;
    default:
      candidate = makeTemporaryValue(ResultType::Text, 0, 0.0, evaluateNodeText(other, scratch));
      break;
  }
  if (!candidate) return;
  const int toKey = compareBoundValues(*candidate, *search.key, search.noCase);
  // Values already behind the key are dropped, but one equal to it is kept.
  if (search.descending ? toKey > 0 : toKey < 0) return;
  if (search.best) {
    const int toBest = compareBoundValues(*candidate, *search.best, search.noCase);
    // Only a strictly closer value replaces the best. Ascending from "N" with "M", "d" and "T",
    // "M" is behind, "d" is taken, then "T" replaces it.
    if (search.descending ? toBest <= 0 : toBest >= 0) return;
  }
  search.best = std::move(candidate);
}

void boundNode(const ExpressionNode& node, BoundSearch& search) {
  if (node.kind == NodeKind::Binary && isComparison(node.op) && node.level == search.level) {
    const ExpressionNode& a = *node.children[0];
    const ExpressionNode& b = *node.children[1];
    // The comparison has the higher level of its two sides, so if one side is below the search
    // level, the other is exactly at it.
    if (a.kind == NodeKind::Variable && b.level < search.level) consider(b, search);
    else if (b.kind == NodeKind::Variable && a.level < search.level) consider(a, search);
    return;
  }
  for (const NodePtr& child : node.children)
    if (child) boundNode(*child, search);
}

}  // namespace

int annotateExpression(ExpressionTree* tree, LevelContext* context) {
  if (!tree || !tree->root()) return kUndecided;
  annotateNode(tree->rootSlot(), context);
  return 0;
}

int decideExpression(const ExpressionTree* tree, int level) {
  if (!tree || !tree->root()) return kUndecided;
  return decideNode(*tree->root(), level);
}

void collectRangeConditions(const ExpressionTree* tree, int level, LevelContext& context) {
  if (!tree || !tree->root()) return;
  collectNode(*tree->root(), level, context);
}

bool findBound(const ExpressionTree* tree, int level, ValueRef& keyValue, bool noCase, bool descending) {
  if (!tree || !tree->root()) return false;
  BoundSearch search{level, &keyValue, noCase, descending, nullptr};
  boundNode(*tree->root(), search);
  if (!search.best) return false;
  // The key is written only after the whole walk, as each candidate is compared with its starting
  // value.
  assignValue(keyValue, *search.best);
  return true;
}

}  // namespace qv
