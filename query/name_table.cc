/*
 * Stores names in one ordered map whose order, and so whose idea of equal names, comes from
 * compareNames. Built-ins enter through the same insert as variables, so the later entry of a name
 * wins; clear also resets the flag that lets installBuiltins run again.
 */
#include "query/name_table.h"

#include "query/expression_locale.h"
#include "runtime/values/value_ref.h"

namespace qv {

NameEntry::NameEntry() = default;
NameEntry::~NameEntry() = default;
NameEntry::NameEntry(NameEntry&&) noexcept = default;
NameEntry& NameEntry::operator=(NameEntry&&) noexcept = default;

bool NameTable::NameLess::operator()(std::string_view a, std::string_view b) const {
  return compareNames(a, b) < 0;
}

void NameTable::insert(std::string name, NameEntry entry) {
  auto it = entries_.find(std::string_view(name));
  if (it != entries_.end()) {
    // Only the entry changes; the key keeps the spelling it was first entered with.
    it->second = std::move(entry);
    return;
  }
  entries_.emplace(std::move(name), std::move(entry));
}

const NameEntry* NameTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

void NameTable::clear() {
  entries_.clear();
  builtinsInstalled_ = false;
}

void NameTable::installBuiltins() {
  if (builtinsInstalled_) return;
  builtinsInstalled_ = true;
  for (const KeywordOperator& k : keywordOperators()) {
    NameEntry e;
    e.kind = NameEntry::Kind::Keyword;
    e.op = k.op;
    insert(k.name, std::move(e));
  }
  for (const BuiltinFunction& f : builtinFunctions()) {
    NameEntry e;
    e.kind = NameEntry::Kind::Function;
    // Keeps a pointer, so the function list must outlive this entry.
    e.function = &f;
    insert(f.name, std::move(e));
  }
}

}  // namespace qv
