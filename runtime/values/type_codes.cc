/*
 * Answers questions about a one-byte type code: its name, fixed size, value class and group
 * membership. The functions are independent lookups without shared state, and a code outside their
 * tables gives nullptr, 0, ClassNone or false, not an error.
 */
#include "runtime/values/type_codes.h"

namespace qv {

namespace {
// Indexed by type code, so the order must follow TypeCode from 0 to 30.
constexpr const char* kTypeNames[31] = {
    "END",     "BYTE",     "SHORT",   "USHORT",  "DATE",  "TIME",     "LONG",   "ULONG",
    "SREAL",   "REAL",     "DECIMAL", "PDECIMAL", "DUM1", "BFLOAT4",  "BFLOAT8", "ANY",
    "TEMPUFO", "(17)",     "STRING",  "CSTRING", "PSTRING", "MEMO",   "GROUP",  "CLASS",
    "ARRAY",   "FIELD",    "QUEUE",   "BLOB",    "STACKSTR", "PICTURE", "STDNUM",
};
}  // namespace

const char* typeName(uint8_t code) { return code < 31 ? kTypeNames[code] : nullptr; }

// A nonzero size does not make a code usable for a ValueRef: 32 to 36 and 40 have one, but
// isKnownTypeCode rejects them.
uint32_t typeSize(uint8_t code) {
  switch (code) {
    case 1:
      return 1;
    case 2:
    case 3:
      return 2;
    case 4: case 5: case 6: case 7: case 8:
    case 13: case 15:
    case 31: case 32: case 33: case 34: case 35: case 36:
    case 40: case 42: case 43:
      return 4;
    case 9:
    case 14:
      return 8;
    case 45:
      return 16;
    default:
      return 0;
  }
}

uint8_t typeValueClass(uint8_t code) {
  switch (code) {
    case TypeByte: case TypeShort: case TypeUShort: case TypeDate: case TypeTime: case TypeLong:
      return ClassLong;
    case TypeSReal: case TypeReal: case TypeBFloat4: case TypeBFloat8:
      return ClassReal;
    // ULONG values reach 4294967295, beyond int32_t, while USHORT stays in the long class.
    case TypeULong: case TypeDecimal: case TypePDecimal:
      return ClassDecimal;
    case TypeString: case TypeCString: case TypePString: case TypeMemo: case TypeGroup:
    case TypeBlob: case TypeStackStr: case TypeRawArea:
    case TypeWideStringRef: case TypeStringPointer: case TypeVariant:
      return ClassString;
    case TypePicture:
      return ClassPicture;
    default:
      return ClassNone;
  }
}

// Not the same set as ClassString: MEMO and GROUP are left out, and PICTURE is included.
bool isStringLike(uint8_t code) {
  return (code >= 18 && code <= 20) || (code >= 27 && code <= 29) || (code >= 42 && code <= 44);
}

bool isKnownTypeCode(uint8_t code) { return code <= 31 || code == 42 || code == 43 || code == 45; }

}  // namespace qv
