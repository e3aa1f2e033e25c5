#pragma once
// A table of names: bound variables, keyword operators and built-in functions, ordered by name
// without regard to case (upper-cased through the locale's case table, then by collation weight).

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "query/expression_builtins.h"
#include "runtime/values/value_ref.h"

namespace qv {

struct NameEntry {
  enum class Kind { Variable, Keyword, Function };
  NameEntry();
  ~NameEntry();
  NameEntry(NameEntry&&) noexcept;
  NameEntry& operator=(NameEntry&&) noexcept;

  Kind kind = Kind::Variable;
  std::unique_ptr<ValueRef> variable;       // Variable: the table's own clone
  int op = 0;                               // Keyword: OpAnd, OpOr, OpXor or OpNot
  const BuiltinFunction* function = nullptr;  // Function
};

class NameTable {
 public:
  // Enters a name; an existing entry of the same name is replaced (a variable's clone released).
  void insert(std::string name, NameEntry entry);
  const NameEntry* find(std::string_view name) const;
  void clear();
  bool empty() const { return entries_.empty(); }

  // Adds the built-in functions and keywords once (after a clear, again on the next call).
  void installBuiltins();

 private:
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, NameEntry, NameLess> entries_;
  bool builtinsInstalled_ = false;
};

}  // namespace qv
