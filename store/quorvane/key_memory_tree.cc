/*
 * Implements the record tree over a std::map from key bytes to data bytes. Searches join the two
 * parts into one TreeRecord, and insert splits a record at keyLength. Inserts and removals since
 * the last commit are counted to give a dirty page figure.
 */
#include "store/quorvane/key_memory_tree.h"

namespace qv::quorvane {

namespace {

void fill(const std::string& key, const std::string& data, TreeRecord* out) {
  out->bytes = key;
  out->bytes += data;
  out->keyLength = key.size();
}

}  // namespace

// std::string compares through char_traits<char>, which orders bytes as unsigned char:
// exactly the record order of the store.
StoreStatus MemoryKeyTree::findExact(std::string_view key, TreeRecord* out, bool* found) {
  auto it = records_.find(key);
  *found = it != records_.end();
  if (*found && out) fill(it->first, it->second, out);
  return StoreStatus::ok();
}

StoreStatus MemoryKeyTree::findNext(std::string_view key, TreeRecord* out, bool* found) {
  // upper_bound skips an equal key, so passing back each key found walks the tree forward; the
  // starting key need not exist.
  auto it = records_.upper_bound(key);
  *found = it != records_.end();
  if (*found && out) fill(it->first, it->second, out);
  return StoreStatus::ok();
}

StoreStatus MemoryKeyTree::insert(std::string_view record, size_t keyLength) {
  if (keyLength > record.size()) keyLength = record.size();
  auto [it, inserted] = records_.emplace(std::string(record.substr(0, keyLength)),
                                         std::string(record.substr(keyLength)));
  // When the key exists, emplace leaves the stored record as it is and no change is counted.
  if (!inserted) return StoreStatus::corruption(kInsertDuplicateKey);
  ++changes_;
  return StoreStatus::ok();
}

StoreStatus MemoryKeyTree::remove(std::string_view key) {
  auto it = records_.find(key);
  if (it == records_.end()) return StoreStatus::corruption(kDeleteRecordMissing);
  records_.erase(it);
  ++changes_;
  return StoreStatus::ok();
}

size_t MemoryKeyTree::dirtyPageCount() {
  // Integer division: with 40 records a page, 79 changes report 1 page and 80 report 2.
  return recordsPerPage_ == 0 ? 0 : changes_ / recordsPerPage_;
}

StoreStatus MemoryKeyTree::commit() {
  changes_ = 0;
  ++commits_;
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
