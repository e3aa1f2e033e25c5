/*
 * Turns a filter text into separate condition trees grouped by level. build parses the text,
 * rewrites prefix tests, splits the tree and finds each part's level from the record buffers its
 * variables point into. passes then evaluates one level's parts against the current buffers, and
 * parts lends them out.
 */
#include "query/view_filter_node.h"

#include <algorithm>

#include "query/expression_annotate.h"
#include "query/expression_error.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "query/view_prefix.h"

namespace qv {
namespace {

struct BufferSpan {
  const uint8_t* begin;
  const uint8_t* end;
};

// The level whose record buffer holds `address`, or -1.
int levelOf(const std::vector<BufferSpan>& spans, const uint8_t* address) {
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].begin != nullptr && address >= spans[i].begin && address < spans[i].end) return static_cast<int>(i);
  }
  return -1;
}

// The deepest level any variable of `node` belongs to (0 when none does).
int deepestLevel(const ExpressionNode& node, const std::vector<BufferSpan>& spans) {
  // levelOf gives -1 for a variable outside the view, and the max with 0 puts it on the first
  // level.
  int level = 0;
  if (node.kind == NodeKind::Variable && node.variable) level = std::max(level, levelOf(spans, node.variable->address()));
  for (const NodePtr& child : node.children) {
    if (child) level = std::max(level, deepestLevel(*child, spans));
  }
  return level;
}

// Only AND nodes are taken apart, at any depth and from left to right: A AND (B OR C) AND D gives
// A, B OR C, and D.
void split(NodePtr node, std::vector<NodePtr>& out) {
  if (!node) return;
  if (node->kind == NodeKind::Binary && node->op == OpAnd && node->children.size() == 2) {
    split(std::move(node->children[0]), out);
    split(std::move(node->children[1]), out);
    return;
  }
  out.push_back(std::move(node));
}

}  // namespace

int32_t FilterNode::build(std::string_view text, const std::vector<store::FileDeclaration*>& levels) {
  // Cleared before parsing, so a parse error leaves no parts and passes() then returns true; the
  // caller must act on the returned code.
  parts_.clear();
  parts_.resize(std::max<size_t>(levels.size(), 1));
  if (text.find_first_not_of(" \t") == std::string_view::npos) return 0;
  ExpressionTreePtr tree = parseExpression(text);
  if (!tree) return lastExpressionError().code;
  std::vector<BufferSpan> spans;
  for (store::FileDeclaration* file : levels) {
    const uint8_t* begin = file != nullptr ? file->recordBuffer : nullptr;
    spans.push_back({begin, begin == nullptr ? nullptr : begin + file->recordLength});
  }
  rewritePrefixTests(*tree, [&spans](const ExpressionNode& node) {
    return node.variable && levelOf(spans, node.variable->address()) >= 0;
  });
  std::vector<NodePtr> split_parts;
  split(std::move(tree->rootSlot()), split_parts);
  for (NodePtr& part : split_parts) {
    // With files A and B as levels 0 and 1, a part comparing a field of B with one of A goes to
    // level 1, when both records are loaded.
    const int level = deepestLevel(*part, spans);
    auto partTree = std::make_unique<ExpressionTree>(std::move(part));
    annotateExpression(partTree.get(), nullptr);
    parts_[static_cast<size_t>(level)].push_back(std::move(partTree));
  }
  return 0;
}

bool FilterNode::passes(size_t level) const {
  if (level >= parts_.size()) return true;
  for (const ExpressionTreePtr& part : parts_[level]) {
    if (!isTrue(part.get())) return false;
  }
  return true;
}

// The pointers still belong to this node and are invalid after the next build().
std::vector<const ExpressionTree*> FilterNode::parts(size_t level) const {
  std::vector<const ExpressionTree*> out;
  if (level < parts_.size()) {
    for (const ExpressionTreePtr& part : parts_[level]) out.push_back(part.get());
  }
  return out;
}

}  // namespace qv
