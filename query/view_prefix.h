#pragma once
// Prefix tests of a filter turned into key-range comparisons.
//
// A comparison SUB(field, 1, n) = 'text' (n the text's length) holds for exactly the texts that
// start with 'text'. The rewrite adds field >= lower AND field < upper in front of it, bounds that
// every such text satisfies under the locale's collation, so that the comparison can limit a key
// range. The original comparison stays in the filter: the bounds may admit more rows, never fewer.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "query/expression_tree.h"

namespace qv {

struct PrefixBounds {
  std::string lower;  // inclusive
  std::string upper;  // exclusive
};

// The bounds of the texts of a `fieldSize`-byte field that start with `prefix`. False (do not
// narrow) when no safe bounds exist: an empty prefix or one longer than the field, a character
// sorting through a digraph, or a last character with no successor by collation weight.
//
// The upper bound is the prefix with its last character replaced by the character of the next
// collation weight (increasing the byte is right only under a byte collation). The lower bound is
// the prefix filled up to the field size with the character of the lowest weight, since a text
// such as "Kow" followed by a control character sorts below "Kow" padded with spaces.
bool prefixBounds(std::string_view prefix, size_t fieldSize, PrefixBounds& out);

// The field of a prefix test SUB(field, 1, n) = 'text' (either side), n a constant equal to the
// text's length and `isViewField` true for the field; null for any other node. `text` gets the
// prefix.
const ExpressionNode* prefixTest(const ExpressionNode& node, std::string& text,
                                 const std::function<bool(const ExpressionNode&)>& isViewField);

// Rewrites the prefix tests in the top-level AND chain of `tree` (before annotation).
// `isViewField` says whether a variable belongs to the view's files.
void rewritePrefixTests(ExpressionTree& tree, const std::function<bool(const ExpressionNode&)>& isViewField);

}  // namespace qv
