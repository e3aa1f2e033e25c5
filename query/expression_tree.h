#pragma once
// A parsed filter or order expression. Nodes are constants, bound variables, subscripted
// variables, function calls, unary and binary operators; each carries its result type and the
// level at which its value becomes available (computed by annotation).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/values/value_ref.h"

namespace qv {

enum class NodeKind : std::uint8_t { Constant, Variable, Subscript, Function, Unary, Binary };

// Result types: the order matters to comparisons (Truth and Long compare as integers).
enum class ResultType : std::uint8_t { Truth = 0, Long = 1, Real = 2, Picture = 3, Text = 4 };

// Operator numbers; a higher number is also written looser (see renderExpression).
enum Operator : int {
  OpSubscript = 0, OpSlice = 1, OpPower = 2, OpMultiply = 3, OpDivide = 4, OpModulus = 5,
  OpNegate = 6, OpAdd = 7, OpSubtract = 8, OpConcat = 9, OpEqual = 10, OpNotEqual = 11,
  OpLess = 12, OpGreater = 13, OpLessEqual = 14, OpGreaterEqual = 15, OpNot = 16, OpAnd = 17,
  OpOr = 18, OpXor = 19, OpArgumentSeparator = 20, OpSliceSeparator = 21,
};

inline bool isComparison(int op) { return op >= OpEqual && op <= OpGreaterEqual; }
inline bool isTextType(ResultType t) { return t == ResultType::Picture || t == ResultType::Text; }

struct ExpressionNode {
  ExpressionNode();
  ~ExpressionNode();
  ExpressionNode(const ExpressionNode&) = delete;
  ExpressionNode& operator=(const ExpressionNode&) = delete;

  NodeKind kind = NodeKind::Constant;
  int op = 0;                         // operator number, or function number for calls
  ResultType type = ResultType::Long;
  int level = 0;
  int height = 1;  // nodes on the longest path down from here, bounded by the parser

  // Constants: the value in the field of their type (Truth and Long in longValue, Picture and
  // Text in text). Variables: text is the name as written.
  std::int32_t longValue = 0;
  double realValue = 0.0;
  std::string text;

  std::unique_ptr<ValueRef> variable;  // Variable nodes: a clone of the bound reference
  std::uint8_t storageType = 0;        // Variable nodes: the variable's storage type code

  // Operands and arguments; an omitted function argument is a null child. A Subscript node's
  // first child is the variable, the rest the indexes (or start and end for a slice).
  std::vector<std::unique_ptr<ExpressionNode>> children;
};

using NodePtr = std::unique_ptr<ExpressionNode>;

NodePtr makeLongConstant(std::int32_t value, ResultType type = ResultType::Long);
NodePtr makeRealConstant(double value);
NodePtr makeTextConstant(std::string value, ResultType type = ResultType::Text);

// The owner of a parsed expression.
class ExpressionTree {
 public:
  ExpressionTree() = default;
  explicit ExpressionTree(NodePtr root) : root_(std::move(root)) {}

  ExpressionNode* root() { return root_.get(); }
  const ExpressionNode* root() const { return root_.get(); }
  NodePtr& rootSlot() { return root_; }

 private:
  NodePtr root_;
};

using ExpressionTreePtr = std::unique_ptr<ExpressionTree>;

// Releases a tree (the variables it refers to are not touched).
void freeExpression(ExpressionTreePtr& tree);

}  // namespace qv
