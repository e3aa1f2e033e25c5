#pragma once
// Bind scopes: the current name table and a stack of saved outer tables. Every thread has its
// own scopes, so window procedures on several threads push, bind and pop at the same time
// without seeing each other's names.

#include <string>
#include <string_view>
#include <vector>

#include "query/name_table.h"

namespace qv {

class ValueRef;

class BindScope {
 public:
  NameTable& current() { return current_; }

  // Looks a name up in the current table, then in the saved tables while they are transparent.
  const NameEntry* lookup(std::string_view name) const;

  void push(bool transparent);
  // Returns false when no scope was pushed.
  bool pop();
  std::size_t depth() const { return saved_.size(); }

 private:
  struct Saved {
    NameTable table;
    bool transparent;
  };
  NameTable current_;
  std::vector<Saved> saved_;
};

// The calling thread's bind scope.
BindScope& currentBindScope();

// The name as it is bound: at most 99 characters, cut at the first character that is not a
// letter, digit, "_" or ":", keeping one trailing "#", "$" or '"'.
std::string bindableName(std::string_view name);

// Enters a variable in the current table under its cut name. The table keeps its own clone of
// `value`, so the variable must outlive its binding. A GROUP also binds each of its fields by
// label and external name. Returns 0, or kErrorInvalidExpression when nothing of the name is
// left to bind (or the value cannot be cloned).
[[nodiscard]] int bindVariable(std::string_view name, const ValueRef& value);

// Saves the current table and starts an empty one; an opaque scope hides the saved tables.
void pushBindScope(bool transparent);
// Discards the current table and restores the saved one. Without a saved scope: error 802
// ("Mismatched POPSCOPE") is set and returned; otherwise 0.
[[nodiscard]] int popBindScope();
// Discards every name of the current table.
void unbindAll();

}  // namespace qv
