#pragma once
// What key maintenance and BUILD need of an ordered record tree: exact and next-greater
// lookups, insert, remove, the number of dirty pages and a commit.
//
// The table's file provides one (over its record tree); a dynamic index gets an
// in-memory one (key_memory_tree.h). Records are ordered by their key parts compared as
// unsigned bytes, a shorter key part first when one is a prefix of the other; no two
// records have equal key parts.
//
// Every operation returns the page store's status: a corruption ends the driver
// operation with error 90, an error or OS error is posted as it is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/quorvane/store_status.h"

namespace qv::quorvane {

struct TreeRecord {
  std::string bytes;
  size_t keyLength = 0;
  std::string_view key() const { return std::string_view(bytes).substr(0, keyLength); }
  std::string_view data() const { return std::string_view(bytes).substr(keyLength); }
};

class KeyTree {
 public:
  virtual ~KeyTree() = default;
  // The record whose key part equals key.
  virtual StoreStatus findExact(std::string_view key, TreeRecord* out, bool* found) = 0;
  // The first record whose key part is greater than key.
  virtual StoreStatus findNext(std::string_view key, TreeRecord* out, bool* found) = 0;
  virtual StoreStatus insert(std::string_view record, size_t keyLength) = 0;
  virtual StoreStatus remove(std::string_view key) = 0;
  // Puts `record` in place of the record with the same key part, which must exist.
  virtual StoreStatus replace(std::string_view record, size_t keyLength) {
    const StoreStatus s = remove(record.substr(0, keyLength));
    return s.isOk() ? insert(record, keyLength) : s;
  }
  // Adds delta to the little-endian count opening the data part of the record with this
  // key part, when there is one whose data part holds at least 8 bytes (a statistics
  // record); `adjusted` says whether it did.
  virtual StoreStatus addToCount(std::string_view key, uint32_t delta, bool* adjusted) {
    *adjusted = false;
    TreeRecord r;
    bool found = false;
    StoreStatus s = findExact(key, &r, &found);
    if (!s.isOk() || !found || r.data().size() < 8) return s;
    char* count = r.bytes.data() + r.keyLength;
    uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= uint32_t(uint8_t(count[b])) << (8 * b);
    value += delta;
    for (int b = 0; b < 4; ++b) count[b] = char(uint8_t(value >> (8 * b)));
    s = replace(r.bytes, r.keyLength);
    *adjusted = s.isOk();
    return s;
  }
  virtual size_t dirtyPageCount() = 0;
  virtual StoreStatus commit() = 0;
};

}  // namespace qv::quorvane
