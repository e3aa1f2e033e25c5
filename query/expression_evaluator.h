#pragma once
// Evaluation of an expression tree over the current values of its bound variables.
//
// A subscript or slice outside its value does not stop the program: the evaluation goes on
// with an empty text (or 0) and leaves kErrorIndexOutOfRange in lastExpressionError(), which
// every entry point below clears first. Division by zero and other floating-point faults give
// infinity or not-a-number; those turn into -2147483648 as a LONG.

#include <cstdint>
#include <string>

#include "query/expression_tree.h"

namespace qv {

// The value as text (no tree: empty text).
std::string evaluateExpression(const ExpressionTree* tree);
std::int32_t evaluateLong(const ExpressionTree* tree);
double evaluateReal(const ExpressionTree* tree);
bool isTrue(const ExpressionTree* tree);

// The same for one node; they do not clear the error state.
std::int32_t evaluateNodeLong(const ExpressionNode& node);
double evaluateNodeReal(const ExpressionNode& node);
// A view of the text, valid until `scratch` or the node's variables change.
std::string_view evaluateNodeText(const ExpressionNode& node, std::string& scratch);
bool evaluateNodeTruth(const ExpressionNode& node);

// Texts built by functions (ALL, CENTER, LEFT, RIGHT, SUB) are cut at this length so that a
// typed filter cannot ask for gigabytes.
inline constexpr std::int32_t kMaxBuiltText = 1 << 20;

}  // namespace qv
