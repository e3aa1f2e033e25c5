#pragma once
// The KeyTree of a table's own data file: its record tree, dirty pages and commit.

#include "store/quorvane/key_tree.h"
#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane {

class FileKeyTree : public KeyTree {
 public:
  // The file must be acquired in write state for changes, as for any row operation.
  explicit FileKeyTree(QuorvaneFile* file) : file_(file) {}

  StoreStatus findExact(std::string_view key, TreeRecord* out, bool* found) override;
  StoreStatus findNext(std::string_view key, TreeRecord* out, bool* found) override;
  StoreStatus insert(std::string_view record, size_t keyLength) override;
  StoreStatus remove(std::string_view key) override;
  // One descent that rewrites the record in its leaf.
  StoreStatus replace(std::string_view record, size_t keyLength) override;
  // One descent that changes the count in its leaf.
  StoreStatus addToCount(std::string_view key, uint32_t delta, bool* adjusted) override {
    return file_->addToCount(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), delta, adjusted);
  }
  size_t dirtyPageCount() override { return file_->dirtyPageCount(); }
  StoreStatus commit() override { return file_->commit(); }

 private:
  QuorvaneFile* file_;
  // The lookups' copy of the record they found, kept so that a scan or a build does not
  // allocate one per call. A tree serves one table state, and so one thread.
  Record found_;
};

}  // namespace qv::quorvane
