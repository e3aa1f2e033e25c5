#pragma once
// Parsing of filter and order texts into expression trees. Names are looked up in the calling
// thread's bind scope as they are read; built-in functions and keywords are entered into the
// current table on its first parse.

#include <cstddef>
#include <string_view>

#include "query/expression_tree.h"

namespace qv {

// The tree of a text that is one complete expression, or null: error 800 (syntax error, bad
// number, unterminated text, missing ")" or "]", text left over) or 801 (unknown name, with
// " (name)" appended to the text) is then set with the position where it was found.
ExpressionTreePtr parseExpression(std::string_view text);

// The tree of the longest expression starting at `position`; `position` is moved to the first
// token that does not belong to it. Used to read comma-separated lists. Null on error.
ExpressionTreePtr parseExpressionPrefix(std::string_view text, std::size_t& position);

// Limits that keep a hostile filter from exhausting the stack.
inline constexpr int kMaxExpressionNesting = 64;   // parentheses and argument lists
inline constexpr int kMaxExpressionHeight = 512;   // nodes on one path of the tree

}  // namespace qv
