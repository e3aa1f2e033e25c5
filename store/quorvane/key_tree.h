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
  virtual size_t dirtyPageCount() = 0;
  virtual StoreStatus commit() = 0;
};

}  // namespace qv::quorvane
