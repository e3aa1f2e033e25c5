/*
 * Keeps a per-thread table of bound names plus a stack of saved tables, and resolves a name from
 * the innermost table outwards. Binding cuts the name, stores a clone of the value and, for a
 * GROUP, goes on to its fields. Pushes and pops must pair up, since a pop drops the current table
 * for the one saved last.
 */
#include "query/bind_scope.h"

#include "query/expression_error.h"
#include "query/expression_locale.h"
#include "query/expression_values.h"
#include "query/tokenizer.h"
#include "runtime/values/value_ref.h"

namespace qv {

namespace {
constexpr std::size_t kMaxNameLength = 99;
thread_local BindScope t_scope;
// A GROUP binds all its fields, nested groups' fields too, in one pass.
thread_local bool t_bindingGroupFields = false;
}  // namespace

const NameEntry* BindScope::lookup(std::string_view name) const {
  if (const NameEntry* e = current_.find(name)) return e;
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    // The flag sits on the saved table but describes the scope opened above it. The first opaque
    // one ends the search, so after a transparent and then an opaque push neither outer table is
    // reached.
    if (!it->transparent) break;
    if (const NameEntry* e = it->table.find(name)) return e;
  }
  return nullptr;
}

void BindScope::push(bool transparent) {
  saved_.push_back(Saved{std::move(current_), transparent});
  current_ = NameTable();
}

bool BindScope::pop() {
  if (saved_.empty()) return false;
  current_ = std::move(saved_.back().table);
  saved_.pop_back();
  return true;
}

BindScope& currentBindScope() { return t_scope; }

std::string bindableName(std::string_view name) {
  // The limit applies before the scan, so a "$" that follows 99 letters is lost.
  if (name.size() > kMaxNameLength) name = name.substr(0, kMaxNameLength);
  std::size_t n = 0;
  while (n < name.size() && isNamePart(static_cast<unsigned char>(name[n]))) ++n;
  if (n < name.size() && (name[n] == '#' || name[n] == '$' || name[n] == '"')) ++n;
  return std::string(name.substr(0, n));
}

int bindVariable(std::string_view name, const ValueRef& value) {
  std::string cut = bindableName(name);
  if (cut.empty()) return kErrorInvalidExpression;
  NameEntry entry;
  entry.kind = NameEntry::Kind::Variable;
  entry.variable = cloneVariable(value);
  if (!entry.variable) return kErrorInvalidExpression;
  t_scope.current().insert(std::move(cut), std::move(entry));
  // While the flag is set, a GROUP bound from within bindGroupFields enters just its own name and
  // starts no second pass.
  if (value.typeCode() == TypeGroup && !t_bindingGroupFields) {
    t_bindingGroupFields = true;
    bindGroupFields(value);
    t_bindingGroupFields = false;
  }
  return 0;
}

void pushBindScope(bool transparent) { t_scope.push(transparent); }

int popBindScope() {
  if (!t_scope.pop()) {
    setExpressionError(kErrorMismatchedScope, kNoPosition);
    return kErrorMismatchedScope;
  }
  return 0;
}

// Saved tables are left alone, so names seen through a transparent scope stay visible.
void unbindAll() { t_scope.current().clear(); }

}  // namespace qv
