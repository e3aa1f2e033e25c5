/*
 * Finds comparisons of a field's leading characters with a constant and puts a range on the whole
 * field in front of them. The rewrite descends through AND nodes, lets prefixTest() recognise a
 * candidate and prefixBounds() work out the range, then builds new nodes around the original
 * comparison. When a step refuses, the tree stays as it was at that place. Bounds come from the
 * locale tables in force at the time of the call, so these must be installed before the rewrite.
 */
#include "query/view_prefix.h"

#include <algorithm>

#include "query/expression_builtins.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/value_ref.h"

namespace qv {
namespace {

// The character of collation weight `weight`.
bool characterOfWeight(const LocaleTables& tables, int weight, uint8_t& out) {
  // Where several characters share a weight the lowest byte wins. A weight that no character has
  // gives false, which is how a prefix ending in the highest character is refused.
  for (int c = 0; c < 256; ++c) {
    if (tables.weight(static_cast<uint8_t>(c)) == weight) {
      out = static_cast<uint8_t>(c);
      return true;
    }
  }
  return false;
}

bool isLongConstant(const ExpressionNode* node, int32_t value) {
  return node != nullptr && node->kind == NodeKind::Constant && node->type <= ResultType::Long &&
         node->longValue == value;
}

NodePtr binaryNode(int op, NodePtr left, NodePtr right) {
  auto node = std::make_unique<ExpressionNode>();
  node->kind = NodeKind::Binary;
  node->op = op;
  node->type = ResultType::Truth;
  // The heights are read before the children are moved into the node.
  node->height = std::max(left->height, right->height) + 1;
  node->children.push_back(std::move(left));
  node->children.push_back(std::move(right));
  return node;
}

NodePtr copyVariable(const ExpressionNode& field) {
  auto node = std::make_unique<ExpressionNode>();
  node->kind = NodeKind::Variable;
  node->text = field.text;
  // A node owns its variable reference and its children, so the two comparisons each need a copy
  // of the field. A failed clone gives null and the caller drops the rewrite.
  node->variable = field.variable->cloneRef(false);
  if (!node->variable) return nullptr;
  node->storageType = field.storageType;
  node->type = field.type;
  node->level = field.level;
  return node;
}

void rewrite(NodePtr& slot, const std::function<bool(const ExpressionNode&)>& isViewField) {
  if (!slot) return;
  // Only AND is entered. Under OR a record outside the range may still qualify through the other
  // side, so a range there could not limit the scan.
  if (slot->kind == NodeKind::Binary && slot->op == OpAnd) {
    for (NodePtr& child : slot->children) rewrite(child, isViewField);
    return;
  }
  std::string text;
  const ExpressionNode* field = prefixTest(*slot, text, isViewField);
  if (field == nullptr) return;
  PrefixBounds bounds;
  if (!prefixBounds(text, field->variable->size(), bounds)) return;
  NodePtr lowField = copyVariable(*field);
  NodePtr highField = copyVariable(*field);
  if (!lowField || !highField) return;
  NodePtr low = binaryNode(OpGreaterEqual, std::move(lowField), makeTextConstant(bounds.lower));
  NodePtr high = binaryNode(OpLess, std::move(highField), makeTextConstant(bounds.upper));
  NodePtr range = binaryNode(OpAnd, std::move(low), std::move(high));
  // For a 5-byte field, SUB(F,1,3)='Kow' becomes (F >= 'Kow' and two lowest characters AND F <
  // 'Kox') AND SUB(F,1,3)='Kow' in byte order. `field` points into the old node, so the copies
  // must be made before it is moved.
  slot = binaryNode(OpAnd, std::move(range), std::move(slot));
}

}  // namespace

const ExpressionNode* prefixTest(const ExpressionNode& node, std::string& text,
                                 const std::function<bool(const ExpressionNode&)>& isViewField) {
  if (node.kind != NodeKind::Binary || node.op != OpEqual || node.children.size() != 2) return nullptr;
  // Tries the call on the left first, then on the right, so 'Kow'=SUB(F,1,3) is found as well.
  for (int side = 0; side < 2; ++side) {
    const ExpressionNode* call = node.children[side].get();
    const ExpressionNode* constant = node.children[1 - side].get();
    if (call == nullptr || constant == nullptr) continue;
    if (call->kind != NodeKind::Function || call->op != FnSub || call->children.size() != 3) continue;
    if (constant->kind != NodeKind::Constant || !isTextType(constant->type)) continue;
    const ExpressionNode* field = call->children[0].get();
    if (field == nullptr || field->kind != NodeKind::Variable || !field->variable || !isViewField(*field)) {
      continue;
    }
    if (!isTextType(field->type)) continue;
    if (!isLongConstant(call->children[1].get(), 1)) continue;
    // With SUB(F,1,2)='Kow' the lengths differ and the test is not one for a prefix.
    if (!isLongConstant(call->children[2].get(), static_cast<int32_t>(constant->text.size()))) continue;
    text = constant->text;
    return field;
  }
  return nullptr;
}

bool prefixBounds(std::string_view prefix, size_t fieldSize, PrefixBounds& out) {
  if (prefix.empty() || prefix.size() > fieldSize) return false;
  const LocaleTables& tables = localeTables();
  for (char c : prefix) {
    if (tables.digraphOf(static_cast<uint8_t>(c)) != nullptr) return false;
  }
  const uint8_t last = static_cast<uint8_t>(prefix.back());
  uint8_t next = 0;
  uint8_t lowest = 0;
  // In byte order 'w' has weight 119 and weight 120 gives 'x'; where capitals and small letters
  // alternate, the successor of 'w' is 'X'.
  if (!characterOfWeight(tables, tables.weight(last) + 1, next) || !characterOfWeight(tables, 0, lowest)) {
    return false;
  }
  if (tables.digraphOf(next) != nullptr || tables.digraphOf(lowest) != nullptr) return false;
  // Written only after all checks, so a refusal leaves `out` alone. The upper bound keeps the
  // prefix's length and is not filled up.
  out.lower.assign(prefix);
  out.lower.append(fieldSize - prefix.size(), static_cast<char>(lowest));
  out.upper.assign(prefix);
  out.upper.back() = static_cast<char>(next);
  return true;
}

void rewritePrefixTests(ExpressionTree& tree, const std::function<bool(const ExpressionNode&)>& isViewField) {
  rewrite(tree.rootSlot(), isViewField);
}

}  // namespace qv
