/*
 * Builds a file declaration whose parts point at one another: the file points at the field, key
 * and buffer arrays of the same object, and both keys point back at the file. The constructor does
 * the wiring, so the object must outlive anything that keeps a pointer to its file.
 */
#pragma once
// A small declared file for the file layer's tests: a record of NAME, AGE and a CODE group,
// a DUP key on NAME and a dynamic INDEX. Each Fixture owns its own declaration.

#include <cstring>

#include "store/declarations.h"
#include "store/field_text.h"

namespace qv::store::testing {

struct TestFile {
  // Entry 0 is the record itself, so field numbers start at 1. NAME, AGE and CODE fill 20 + 4 + 4
  // = 28 bytes; DIGITS lies inside CODE at the same offset 24 and adds nothing.
  FieldDeclaration fields[5] = {
      {.label = "T:RECORD", .typeCode = TypeGroup, .size = 28, .level = 0, .groupFieldCount = 4},
      {.label = "T:NAME", .typeCode = TypeString, .offset = 0, .size = 20, .picture = "@s20", .level = 1},
      {.label = "T:AGE", .typeCode = TypeLong, .offset = 20, .size = 4, .level = 1},
      {.label = "T:CODE", .typeCode = TypeGroup, .offset = 24, .size = 4, .level = 1, .groupFieldCount = 1},
      {.label = "T:DIGITS", .typeCode = TypeLong, .offset = 24, .size = 4, .level = 2},
  };
  // Holds signed field numbers: 1 is NAME ascending, and a minus sign would mean descending.
  int32_t nameAscending[1] = {1};
  KeyDeclaration keys[2];
  uint8_t buffer[28];
  FileDeclaration file;

  TestFile(const char* label, const char* driverName, uint8_t attributes = 0) {
    keys[0] = KeyDeclaration{.label = declaredText("T:BYNAME"), .flags = KeyDup, .componentCount = 1,
                             .components = nameAscending, .file = &file};
    keys[1] = KeyDeclaration{.label = declaredText("T:DYNAMIC"), .flags = KeyIndex, .componentCount = 0,
                             .components = nullptr, .file = &file};
    // Spaces make NAME blank, but AGE and DIGITS start as four 20h bytes, not as zero.
    std::memset(buffer, ' ', sizeof buffer);
    file = FileDeclaration{.name = declaredText(label),
                           .attributes = attributes,
                           .keyCount = 2,
                           .recordLength = sizeof buffer,
                           .fields = fields,
                           .keys = keys,
                           .recordBuffer = buffer,
                           .label = label,
                           .driverName = driverName,
                           .fieldCount = 5};
  }
  // A copy would keep pointers into the object it was copied from.
  TestFile(const TestFile&) = delete;
  TestFile& operator=(const TestFile&) = delete;
};

}  // namespace qv::store::testing
