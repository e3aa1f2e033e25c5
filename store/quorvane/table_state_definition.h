#pragma once
// The table definition a data file stores (its definition stream, cut into
// DefinitionChunks), made from a FileDeclaration, read back, and compared.
//
// A table may be opened by a declaration whose names, pictures or string
// details differ from the stored ones; only the layout that rows, keys and
// memos depend on must agree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/declarations.h"
#include "store/quorvane/record.h"

namespace qv::quorvane {

struct LayoutField {
  uint8_t type = 0;
  uint16_t offset = 0;
  std::string name;
  uint16_t elements = 1;
  uint16_t size = 0;  // all elements
  uint16_t overlay = 0;
  uint16_t index = 0;
  uint8_t places = 0;       // DECIMAL, PDECIMAL
  uint8_t elementSize = 0;  // DECIMAL, PDECIMAL
  uint16_t stringLength = 0;  // STRING, CSTRING, PSTRING
  std::string picture;        // without its "@"
};

struct LayoutMemo {
  std::optional<std::string> name;
  std::string label;
  uint16_t size = 0;
  uint16_t flags = 0;  // bit 1 BINARY, bit 2 blob
  bool blob() const { return (flags & 0x4) != 0; }
  bool binary() const { return (flags & 0x2) != 0; }
};

struct LayoutKey {
  std::optional<std::string> name;
  std::string label;
  uint8_t flags = 0;  // the key flags of key_descriptor.h
  struct Component {
    uint16_t field = 0;  // 0-based index in the field list
    bool descending = false;
  };
  std::vector<Component> components;
};

struct TableLayout {
  uint16_t version = 1;
  uint16_t recordLength = 0;
  std::vector<LayoutField> fields;  // the record's fields, without the record itself
  std::vector<LayoutMemo> memos;
  std::vector<LayoutKey> keys;
};

// Limits a declaration must keep.
inline constexpr uint32_t kMaxDeclaredRecordLength = 15000;
inline constexpr int kMaxGroupDepth = 100;
inline constexpr uint32_t kMaxMemoSize = 64000;
inline constexpr uint16_t kMaxKeyComponents = 255;  // a declaration counts them in a byte

// The definition of a declaration: 0, 47 (record or memo too long, too many keys),
// 75 (field list not a record, groups too deep, a key component over a
// dimensioned field) or 79 (a field of a type the driver does not store).
[[nodiscard]] int32_t layoutOfDeclaration(const store::FileDeclaration& file, TableLayout* out);

// The definition stream's bytes, and back. The stream is the one encoding of a
// table's definition: files are written with encodeTableLayout. Reading past its
// end yields zero bytes; decoding fails only on a layout that cannot be used (a
// field outside the record, a key component naming no field).
Bytes encodeTableLayout(const TableLayout& definition);
bool decodeTableLayout(ByteView stream, TableLayout* out);

// True when rows, keys and memos stored under `stored` fit `declared`: equal
// field types, offsets, element counts, sizes, overlay flags and indexes; equal
// MEMO sizes and memo kinds; equal key flags (PRIMARY aside) and components.
bool layoutsAgree(const TableLayout& stored, const TableLayout& declared);

}  // namespace qv::quorvane
