#pragma once
// Writing a tree back out as text: in the expression language itself (no target), or for the
// query dialect of another engine through a RenderTarget. Dialect output quotes every text,
// escapes LIKE wildcards and never writes a variable's value as bare text, so that values a user
// typed cannot change what the written query does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/expression_tree.h"

namespace qv {

struct FunctionSpelling {
  std::string name;  // a name starting with a space is written (without it) and no parentheses
  std::vector<int> argumentOrder;  // argument indexes from 0 in target order; empty: as given
};

class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // The target's text for a bound variable; none: its current value is written instead.
  virtual std::optional<std::string> nameFor(const ExpressionNode& variable) = 0;
  // The target's spelling of a built-in function; none: the tree cannot be written.
  virtual std::optional<FunctionSpelling> functionFor(int number) = 0;
  // Literals for a standard date and a standard time; none: the tree cannot be written.
  virtual std::optional<std::string> dateLiteral(std::int32_t date) = 0;
  virtual std::optional<std::string> timeLiteral(std::int32_t time) = 0;
  // Writes a comparison of two texts (operator such as " = ") into out and returns true, or
  // returns false to have it written the ordinary way.
  virtual bool writeTextComparison(std::string& out, std::string_view left, std::string_view op,
                                   std::string_view right);
  // A text literal: single quotes, every quote doubled.
  virtual std::string quoteText(std::string_view text);
  // True when the tree is a sort term: a leading unary minus is written as " DESC".
  virtual bool sortTerm() const { return false; }
};

// Writes the tree into buffer. Returns 0, or kErrorInvalidExpression with the buffer emptied
// when the tree cannot be written (a function the target lacks, a text holding a zero byte, a
// real that is infinite or not a number). Without a target the expression language is written.
[[nodiscard]] int renderExpression(const ExpressionTree* tree, RenderTarget* target, std::string& buffer);

}  // namespace qv
