#pragma once
// Annotation of a parsed tree for a file driver: constant parts are folded once, and every node
// learns the level (join level, key component) at which its value becomes available, so that a
// filter can be decided, or turned into key ranges, from the fields already read.

#include "query/expression_tree.h"

namespace qv {

class ValueRef;

// Supplied by the caller of annotateExpression and collectRangeConditions.
class LevelContext {
 public:
  virtual ~LevelContext() = default;
  // The level (1 or more) at which the variable's value is available.
  virtual int levelOf(const ExpressionNode& variable) = 0;
  // A comparison `variable op other` usable as a key range (the operator already mirrored
  // when the variable stood on the right).
  virtual void rangeCondition(const ExpressionNode& variable, const ExpressionNode& other, int op) {
    (void)variable; (void)other; (void)op;
  }
  // A condition of the top-level AND chain that is not a key range.
  virtual void otherCondition(const ExpressionNode& node) { (void)node; }
};

inline constexpr int kDecidedTrue = 0;
inline constexpr int kDecidedFalse = 1;
inline constexpr int kUndecided = 2;

// Folds constant parts (TODAY(), CLOCK() and RANDOM() of constants are evaluated here, once),
// drops constant-true sides of AND and constant-false sides of OR, and computes levels. Without
// a context every variable is at level 1. Returns 0, or kUndecided when there is no tree.
int annotateExpression(ExpressionTree* tree, LevelContext* context);

// kDecidedTrue (0), kDecidedFalse (1) or kUndecided (2) when the answer depends on values
// above `level`. Without a tree: kUndecided.
int decideExpression(const ExpressionTree* tree, int level);

// Walks the top-level AND chain, telling the context of each condition.
void collectRangeConditions(const ExpressionTree* tree, int level, LevelContext& context);

// Of the constants compared with the level's variable, the one closest at or beyond keyValue in
// the key's direction; it is stored into keyValue and true returned. False when there is none.
bool findBound(const ExpressionTree* tree, int level, ValueRef& keyValue, bool noCase, bool descending);

}  // namespace qv
