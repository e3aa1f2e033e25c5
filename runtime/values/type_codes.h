#pragma once
// Storage type codes: one byte per field type, shared by records, keys, queues, views
// and the evaluator, and the value classes that decide arithmetic and comparison.

#include <cstdint>

namespace qv {

enum TypeCode : uint8_t {
  TypeEnd = 0,        // end of a field list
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
  TypeDum1 = 12,      // placeholder code, no storage
  TypeBFloat4 = 13,
  TypeBFloat8 = 14,
  TypeAny = 15,       // holder of a reference to another value
  TypeTempUfo = 16,   // temporary value holder, never stored
  Type17 = 17,        // code without a type
  TypeString = 18,
  TypeCString = 19,
  TypePString = 20,
  TypeMemo = 21,
  TypeGroup = 22,
  TypeClass = 23,
  TypeArray = 24,
  TypeField = 25,
  TypeQueue = 26,
  TypeBlob = 27,
  TypeStackStr = 28,  // text on the expression stack
  TypePicture = 29,
  TypeStdNum = 30,
  // Reference kinds beyond the named range (no entry in the name table).
  TypeRawArea = 31,          // fixed-size raw bytes, cleared with zeros, treated as text
  TypeWideStringRef = 42,    // handle to a counted wide string
  TypeStringPointer = 43,    // pointer to a zero-terminated string
  TypeVariant = 45,          // automation variant
};

// Value classes. Each class number is the type code of the class's representative type.
enum ValueClass : uint8_t {
  ClassNone = 0,
  ClassLong = 6,
  ClassReal = 9,
  ClassDecimal = 10,
  ClassString = 18,
  ClassPicture = 29,
};

// The name of a type code 0..30 ("END" .. "STDNUM"; 17 is the literal text "(17)");
// nullptr for codes without an entry in the name table.
const char* typeName(uint8_t code);

// The fixed storage size used when only the code is known; 0 for declared-size types.
uint32_t typeSize(uint8_t code);

// The class of a scalar type code (ClassNone for codes without one; ARRAY, PICTURE and
// the holders answer through their ValueRef).
uint8_t typeValueClass(uint8_t code);

// String-like codes for the generic comparison rule: 18-20, 27-29 and 42-44.
bool isStringLike(uint8_t code);

// True for the codes a ValueRef can be made of: 0..31, 42, 43 and 45.
bool isKnownTypeCode(uint8_t code);

}  // namespace qv
