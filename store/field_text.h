#pragma once
// Field values as text, for the trace's record dumps.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/declarations.h"

namespace qv::store {

// Storage type codes the file layer looks at.
enum FieldType : uint8_t {
  TypeByte = 1,
  TypeShort = 2,
  TypeUShort = 3,
  TypeDate = 4,
  TypeTime = 5,
  TypeLong = 6,
  TypeULong = 7,
  TypeSReal = 8,
  TypeReal = 9,
  TypeDecimal = 10,
  TypePDecimal = 11,
  TypeBFloat4 = 13,
  TypeBFloat8 = 14,
  TypeString = 18,
  TypeCString = 19,
  TypePString = 20,
  TypeMemo = 21,
  TypeGroup = 22,
  TypeBlob = 27,
};

// The runtime's name of a type code ("BYTE" ... "STDNUM"); "(n)" outside the table.
std::string typeName(uint8_t code);

// The value of `field` in `record` as the trace writes it: BYTE "%02XH", SHORT "%d", USHORT
// "%u", LONG "%ld", ULONG "%lu", SREAL "%f", DATE "dd Mon yyyy (raw)", TIME "hh:mm:ss.cc (raw)",
// REAL, DECIMAL, PDECIMAL and BFLOAT8 as numbers, strings quoted with trailing spaces removed.
// A dimensioned field gives its elements separated by ",".
std::string fieldValueText(const FieldDeclaration& field, const uint8_t* record);

}  // namespace qv::store
