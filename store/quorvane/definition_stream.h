// The stored definition of a table: its record layout, memos and keys as one
// byte stream, cut into DefinitionChunk records of 512 bytes. Opening a table
// compares the stored definition with the declared one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/quorvane/record.h"
#include "store/quorvane/record_kinds.h"

namespace qv::quorvane {

struct DefinitionField {
  uint8_t typeCode = 0;
  uint16_t offset = 0;
  std::string name;        // the NAME attribute, else the label with prefix
  uint16_t elements = 1;   // product of the dimensions
  uint16_t size = 0;       // bytes of the whole field
  uint16_t overlay = 0;    // 1 when it shares storage with an earlier field
  uint16_t index = 0;      // 0-based position in the field list
  uint8_t places = 0;      // DECIMAL and PDECIMAL only
  uint8_t elementSize = 0;  // DECIMAL and PDECIMAL only
  uint16_t stringLength = 0;  // STRING, CSTRING and PSTRING only
  std::string picture;        // likewise, without its leading "@"
  bool operator==(const DefinitionField&) const = default;
};

struct DefinitionMemo {
  std::optional<std::string> name;  // absent when there is no external name
  std::string label;
  uint16_t size = 0;
  uint16_t flags = 0;  // bit 1 BINARY, bit 2 blob
  bool operator==(const DefinitionMemo&) const = default;
};

struct DefinitionKey {
  std::optional<std::string> name;
  std::string label;
  uint8_t flags = 0;  // 1 DUP, 2 OPT, 4 NOCASE, 8, 10h PRIMARY, 20h INDEX, 40h dynamic
  struct Component {
    uint16_t field = 0;      // 0-based field index
    uint16_t direction = 0;  // 0 ascending, 1 descending
    bool operator==(const Component&) const = default;
  };
  std::vector<Component> components;
  bool operator==(const DefinitionKey&) const = default;
};

struct TableDefinition {
  uint16_t version = 1;  // 2 when a memo is a blob
  uint16_t recordLength = 0;
  std::vector<DefinitionField> fields;
  std::vector<DefinitionMemo> memos;
  std::vector<DefinitionKey> keys;
  bool operator==(const TableDefinition&) const = default;
};

Bytes encodeDefinition(const TableDefinition& definition);
// Reading past the end of the stream yields zero bytes, as reading past the
// last stored chunk does.
TableDefinition decodeDefinition(ByteView stream);

// The DefinitionChunk records of a stream, chunk 0 first.
std::vector<Record> definitionChunks(const StoredNumber& table, ByteView stream);

}  // namespace qv::quorvane
