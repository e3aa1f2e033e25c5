#pragma once
// The order text of a view: comma-separated terms, each an expression with an optional leading
// "+" (ascending) or "-" (descending). Spaces and tabs around a term are ignored. A term that does
// not parse ends the list; the terms before it stay.

#include <cstddef>
#include <string_view>
#include <vector>

#include "query/expression_tree.h"

namespace qv {

struct OrderTerm {
  ExpressionTreePtr tree;
  bool descending = false;
  size_t start = 0;   // offset of the term (after its sign and blanks) in the order text
  size_t length = 0;  // length of the term's expression text, trailing blanks excluded
};

// Parses `text` into `terms` (cleared first). Returns 0 when every term parsed, otherwise the
// expression error of the first term that did not (the error state holds its details).
[[nodiscard]] int parseOrderText(std::string_view text, std::vector<OrderTerm>& terms);

}  // namespace qv
