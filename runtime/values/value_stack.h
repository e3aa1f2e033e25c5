#pragma once
// The calling thread's stack of texts: arguments and results that travel between a
// statement and the code it calls (a driver takes its text arguments off it and
// leaves text results on it) and intermediate texts of expressions.
//
// Thread rule: each thread has its own stack (valueStack()); nothing is shared.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ValueStack {
 public:
  void push(std::string text) { entries_.push_back(std::move(text)); }
  // The top text, removed; empty when the stack is empty.
  std::string pop();
  // The text depth entries below the top; empty when there is none.
  const std::string& peek(size_t depth = 0) const;
  size_t depth() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};

ValueStack& valueStack();

}  // namespace qv
