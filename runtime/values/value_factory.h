#pragma once
// Making ValueRefs.
//
// A type code outside the table (0..31, 42, 43, 45) gives nullptr and records runtime
// error 501 ("String Stack Error") in the thread's typing-error state.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/values/field_layout.h"
#include "runtime/values/value_ref.h"

namespace qv {

// A value of a type at address. size 0 takes typeSize(type). With ownCopy the
// ValueRef allocates its own zeroed storage of that size and address may be nullptr
// (or gives the initial bytes).
std::unique_ptr<ValueRef> makeValueRef(uint8_t* address, uint8_t type, uint32_t size = 0,
                                       uint8_t places = 0, bool ownCopy = false);

// A field at structureAddress + field.offset: a PICTURE value when it has a picture,
// otherwise a value of its type; each dimension wraps it in an ARRAY (the last
// dimension innermost). A GROUP field needs its entries (use makeGroupRef).
std::unique_ptr<ValueRef> makeFieldRef(uint8_t* structureAddress, const FieldLayout& field);

// A PICTURE value over a text area of the picture's width (or size when not 0).
std::unique_ptr<ValueRef> makePictureRef(uint8_t* address, std::string_view picture,
                                         uint32_t size = 0, bool ownCopy = false);

// A GROUP over structureAddress + entries[0].offset whose fields are the entries that
// follow entries[0] (entries[0].groupEntries of them, or all when that is 0).
std::unique_ptr<ValueRef> makeGroupRef(uint8_t* structureAddress,
                                       const std::vector<FieldLayout>& entries,
                                       size_t first = 0);

// An ARRAY of count elements, each made by makeElement for its address.
std::unique_ptr<ValueRef> makeArrayRef(std::unique_ptr<ValueRef> firstElement, uint32_t count);

// A holder ("ANY") that forwards to bound values, or keeps a temporary LONG, REAL or
// text when nothing is bound; and a lone temporary ("TEMPUFO").
std::unique_ptr<ValueRef> makeHolder();
std::unique_ptr<ValueRef> makeTemporary();
// Reference assignment of a holder: binds it to value (nullptr unbinds). The holder
// does not own the bound value. Returns false when holder is not a holder.
bool bindHolder(ValueRef& holder, ValueRef* value);

// A private text value (type STACKSTR) holding text, for intermediate results.
std::unique_ptr<ValueRef> makeTextValue(std::string_view text);

// Clears the value of a type at address (through a temporary ValueRef).
void clearValue(uint8_t* address, uint8_t type, uint32_t size, uint8_t places, int how);

}  // namespace qv
