#pragma once
// A reader of packed constant tables: records of little-endian items laid end to end in
// a byte string, each item read into a value in turn. The preview's zoom choices come
// from such a table.
//
// A table ends in one of four ways: at the end of its bytes, after a count given by a
// leading unsigned 16-bit number or byte, or at a record whose first item equals a
// terminator text. A table cut short inside a record ends there, and damaged() tells.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/values/value_ref.h"

namespace qv::framework {

enum ConstantItem : uint8_t {
  ItemCString = 1,  // text ending in a zero byte
  ItemPString = 2,  // text after a length byte
  ItemByte = 3,
  ItemShort = 4,    // signed 16-bit
  ItemUShort = 5,   // unsigned 16-bit
  ItemLong = 6,     // signed 32-bit
};

enum ConstantEnd : uint8_t {
  EndOfBytes = 1,
  EndAfterCount16 = 2,
  EndAfterCount8 = 3,
  EndAtTerminator = 4,
};

class ConstantReader {
 public:
  static constexpr size_t kTerminatorLimit = 32;

  // Starts over a table; `source` must outlive the reading. A terminator longer than 32
  // characters is cut.
  void init(std::string_view source, uint8_t termination, std::string_view terminator = {});
  // Adds the next item of a record and the value that receives it.
  void addItem(uint8_t type, ValueRef* destination);
  // Reads the next record into the values; false at the end of the table.
  bool next();
  // The table ended inside a record or held an unknown item type or end kind.
  bool damaged() const { return damaged_; }

  // Fields, in stored order.
  size_t CHARPNT = 0;      // offset of the next byte to read
  uint32_t ITEMS = 0;      // records left to read when the table is counted
  size_t RECORDPNT = 0;    // offset of the record read last
  size_t SOURCESIZE = 0;
  std::string_view STR;    // the table's bytes
  uint8_t TERMINATION = EndOfBytes;
  std::string TERMINATORVALUE;
  std::vector<std::pair<uint8_t, ValueRef*>> DESCRIPTOR;

 private:
  // Reads one item at CHARPNT as text (texts) or a number; false when the bytes run out.
  bool readItem(uint8_t type, std::string* text, int64_t* number);
  bool damaged_ = false;
};

}  // namespace qv::framework
