#pragma once
// One entry of a structure's field list (record, GROUP or QUEUE layout), as decoded
// from the structure descriptor stream or built by a declaration.
//
// Entry 0 describes the structure itself (a GROUP); entries 1..n are its fields in
// declaration order, each GROUP entry followed by the entries inside it. Offsets are
// from the start of the structure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Flag bits of a descriptor entry.
enum FieldLayoutFlag : uint8_t {
  FieldHasExternalName = 1,
  FieldHasLabel = 2,
  FieldHasPicture = 4,
  FieldHasOffset = 8,
  FieldHasDimensions = 16,
};

struct FieldLayout {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t size = 0;          // bytes of one element (fixed types: typeSize)
  uint8_t places = 0;         // DECIMAL, PDECIMAL
  std::string picture;        // text types with a display picture
  std::string label;
  std::string externalName;
  uint32_t offset = 0;        // from the start of the structure
  std::vector<uint32_t> dimensions;  // element counts, outermost first
  uint32_t level = 0;         // 0 for the structure, larger inside groups
  uint32_t groupEntries = 0;  // GROUP: number of entries inside it (nested ones too)
  uint32_t groupThird = 0;    // GROUP: the descriptor's third count, kept as read

  // Total bytes of the field with all its dimensions.
  uint64_t totalSize() const;
};

// Decodes a structure descriptor stream into entries (levels and offsets filled in).
// Returns false for a stream that is truncated or malformed (an entry running past the
// end, a GROUP claiming more entries than follow, a field outside the structure's
// size); entries then holds what was read.
bool decodeStructureDescriptor(std::string_view stream, std::vector<FieldLayout>* entries);

// Writes entries back into the descriptor stream form.
std::string encodeStructureDescriptor(const std::vector<FieldLayout>& entries);

// A structure's field list with its stream form.
struct StructureDescriptor {
  std::vector<FieldLayout> entries;

  bool decode(std::string_view stream) { return decodeStructureDescriptor(stream, &entries); }
  std::string encode() const { return encodeStructureDescriptor(entries); }
};

// Compact integers: bits 0-4 the high part, bits 5-6 the number of following bytes
// (each the next lower 8 bits), bit 7 the sign.
bool readCompactInteger(std::string_view stream, size_t* position, int64_t* value);
void writeCompactInteger(std::string* out, int64_t value);

}  // namespace qv
