/*
 * Passes tree operations on to the data file, converting between the text views of KeyTree and the
 * file's byte records; errors come back unchanged.
 */
#include "store/quorvane/key_file_tree.h"

namespace qv::quorvane {

namespace {

void take(Record& record, TreeRecord* out) {
  out->bytes.assign(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
  out->keyLength = record.keyLength;
}

}  // namespace

StoreStatus FileKeyTree::findExact(std::string_view key, TreeRecord* out, bool* found) {
  const StoreStatus s = file_->findExact(view(key), &found_, found);
  // out may be null when only existence matters, and stays untouched when nothing is found.
  if (s.isOk() && *found && out) take(found_, out);
  return s;
}

// Passing each found key back in walks the entries in order.
StoreStatus FileKeyTree::findNext(std::string_view key, TreeRecord* out, bool* found) {
  const StoreStatus s = file_->findNext(view(key), &found_, found);
  if (s.isOk() && *found && out) take(found_, out);
  return s;
}

StoreStatus FileKeyTree::insert(std::string_view record, size_t keyLength) {
  // The key length is narrowed to 16 bits, so it must not exceed 65535.
  return file_->insert(RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size(), uint16_t(keyLength)));
}

StoreStatus FileKeyTree::remove(std::string_view key) { return file_->remove(view(key)); }

StoreStatus FileKeyTree::replace(std::string_view record, size_t keyLength) {
  return file_->replace(RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size(), uint16_t(keyLength)));
}

}  // namespace qv::quorvane
