#pragma once
// An ordered record tree in memory only: the home of a dynamic index's entries, which
// are never written to the file and vanish when the table closes.

#include <cstddef>
#include <map>
#include <string>

#include "store/quorvane/key_tree.h"

namespace qv::quorvane {

class MemoryKeyTree : public KeyTree {
 public:
  // recordsPerPage: how many changed records count as one dirty page (the store's pages
  // hold a few dozen entries); 0 never reports a dirty page.
  explicit MemoryKeyTree(size_t recordsPerPage = 0) : recordsPerPage_(recordsPerPage) {}

  StoreStatus findExact(std::string_view key, TreeRecord* out, bool* found) override;
  StoreStatus findNext(std::string_view key, TreeRecord* out, bool* found) override;
  StoreStatus insert(std::string_view record, size_t keyLength) override;
  StoreStatus remove(std::string_view key) override;
  size_t dirtyPageCount() override;
  StoreStatus commit() override;

  size_t size() const { return records_.size(); }
  size_t commits() const { return commits_; }

 private:
  std::map<std::string, std::string, std::less<>> records_;  // key part -> data part
  size_t recordsPerPage_;
  size_t changes_ = 0;
  size_t commits_ = 0;
};

}  // namespace qv::quorvane
