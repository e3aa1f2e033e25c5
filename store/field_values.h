#pragma once
// The declared fields of a file as the value layer sees them: field layouts for its value
// factory, and ValueRefs over a thread's record buffer.

#include <memory>
#include <vector>

#include "runtime/values/field_layout.h"
#include "runtime/values/value_ref.h"
#include "store/declarations.h"

namespace qv::store {

// One field entry as a FieldLayout (label, name, type, size, places, picture, offset,
// dimensions, level, group entries).
FieldLayout fieldLayoutOf(const FieldDeclaration& field);

// The whole field list of a file, entry 0 (the record) included.
std::vector<FieldLayout> fieldLayoutsOf(const FileDeclaration& file);

// A ValueRef over field `number` (1-based; 0 is the whole record as a GROUP) in the calling
// thread's record buffer of `file`. Null for a number outside the list.
std::unique_ptr<ValueRef> fieldValue(FileDeclaration& file, int number);

}  // namespace qv::store
