/*
 * Makes constant nodes and releases trees; each maker fills the one value field that readers pick
 * by the node's type and leaves the others at their defaults.
 */
#include "query/expression_tree.h"

#include "runtime/values/value_ref.h"

namespace qv {

ExpressionNode::ExpressionNode() = default;
ExpressionNode::~ExpressionNode() = default;

// The type must be Truth or Long, as other types are read from other fields; nothing checks it.
NodePtr makeLongConstant(std::int32_t value, ResultType type) {
  auto node = std::make_unique<ExpressionNode>();
  node->kind = NodeKind::Constant;
  node->type = type;
  node->longValue = value;
  return node;
}

NodePtr makeRealConstant(double value) {
  auto node = std::make_unique<ExpressionNode>();
  node->kind = NodeKind::Constant;
  node->type = ResultType::Real;
  node->realValue = value;
  return node;
}

NodePtr makeTextConstant(std::string value, ResultType type) {
  auto node = std::make_unique<ExpressionNode>();
  node->kind = NodeKind::Constant;
  node->type = type;
  node->text = std::move(value);
  return node;
}

void freeExpression(ExpressionTreePtr& tree) { tree.reset(); }

}  // namespace qv
