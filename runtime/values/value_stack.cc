/*
 * Keeps texts last in, first out for each thread; reading past the bottom gives an empty text.
 */
#include "runtime/values/value_stack.h"

namespace qv {

std::string ValueStack::pop() {
  if (entries_.empty()) return std::string();
  std::string top = std::move(entries_.back());
  entries_.pop_back();
  return top;
}

const std::string& ValueStack::peek(size_t depth) const {
  static const std::string kEmpty;
  if (depth >= entries_.size()) return kEmpty;
  // With three entries, depth 0 reads index 2.
  return entries_[entries_.size() - 1 - depth];
}

ValueStack& valueStack() {
  thread_local ValueStack stack;
  return stack;
}

}  // namespace qv
