#pragma once
// Field values as text, for the trace's record dumps.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/values/type_codes.h"
#include "store/declarations.h"

namespace qv::store {

// The file layer names storage types by the runtime's type codes.
using enum qv::TypeCode;

// The runtime's name of a type code ("BYTE" ... "STDNUM"); "(n)" outside the table.
std::string typeName(uint8_t code);

// The value of `field` in `record` as the trace writes it: BYTE "%02XH", SHORT "%d", USHORT
// "%u", LONG "%ld", ULONG "%lu", SREAL "%f", DATE "dd Mon yyyy (raw)", TIME "hh:mm:ss.cc (raw)",
// REAL, DECIMAL, PDECIMAL and BFLOAT8 as numbers, strings quoted with trailing spaces removed.
// A dimensioned field gives its elements separated by ",".
std::string fieldValueText(const FieldDeclaration& field, const uint8_t* record);

}  // namespace qv::store
