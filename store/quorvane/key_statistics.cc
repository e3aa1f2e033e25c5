/*
 * Keeps a key's entry count and rebuild mark as one small record in the same tree as that key's
 * entries. Operations find the tree through treeOf and the record through statisticsKey. A key
 * without a tree reads as zeros and drops changes, both with an ok status.
 */
#include "store/quorvane/key_statistics.h"

#include "store/byte_order.h"

namespace qv::quorvane {

// k must be a valid index into keys. A dynamic index whose private tree is not set gives null,
// which callers check for.
KeyTree* KeyTable::treeOf(size_t k) const {
  const KeyDescriptor& key = keys[k];
  return key.dynamic() ? key.privateTree.get() : tree;
}

// Table number 00 00 00 01 with kind 2 gives 00 00 00 01 F6 02.
std::string statisticsKey(const TableNumber& table, uint8_t kind) {
  std::string key(reinterpret_cast<const char*>(table.data()), 4);
  key.push_back(static_cast<char>(kKindStatistics));
  key.push_back(static_cast<char>(kind));
  return key;
}

namespace {

// Reads the statistics record of key k; *stored tells whether the tree holds one.
StoreStatus readStatistics(KeyTree* tree, const std::string& key, KeyStatistics* out, bool* stored) {
  *out = KeyStatistics();
  *stored = false;
  TreeRecord record;
  const StoreStatus s = tree->findExact(key, &record, stored);
  if (!s.isOk()) return s;
  // A shorter data part leaves the zeros but still counts as stored, so a later write replaces the
  // record instead of inserting a duplicate key part.
  if (*stored && record.data().size() >= 8) {
    out->entries = loadU32(record.data().data());
    out->rebuildMark = loadU32(record.data().data() + 4);
  }
  return StoreStatus::ok();
}

// Writes the statistics record: in place when the tree holds one, else as a new record.
StoreStatus storeStatistics(KeyTree* tree, const std::string& key, const KeyStatistics& stats, bool stored) {
  std::string record = key;
  appendU32(&record, stats.entries);
  appendU32(&record, stats.rebuildMark);
  return stored ? tree->replace(record, key.size()) : tree->insert(record, key.size());
}

}  // namespace

StoreStatus readKeyStatistics(KeyTable& table, size_t k, KeyStatistics* out) {
  *out = KeyStatistics();
  KeyTree* tree = table.treeOf(k);
  if (!tree) return StoreStatus::ok();
  bool stored = false;
  return readStatistics(tree, statisticsKey(table.tableNumber, static_cast<uint8_t>(k)), out, &stored);
}

StoreStatus writeKeyStatistics(KeyTable& table, size_t k, const KeyStatistics& stats) {
  KeyTree* tree = table.treeOf(k);
  if (!tree) return StoreStatus::ok();
  const std::string key = statisticsKey(table.tableNumber, static_cast<uint8_t>(k));
  bool found = false;
  const StoreStatus s = tree->findExact(key, nullptr, &found);
  if (!s.isOk()) return s;
  return storeStatistics(tree, key, stats, found);
}

StoreStatus adjustKeyEntries(KeyTable& table, size_t k, int delta) {
  if (delta == 0) return StoreStatus::ok();
  KeyTree* tree = table.treeOf(k);
  if (!tree) return StoreStatus::ok();
  // The count changes at every ADD and DELETE: one descent changes it in place.
  const std::string key = statisticsKey(table.tableNumber, static_cast<uint8_t>(k));
  bool adjusted = false;
  // The cast turns -1 into FFFFFFFF, and unsigned wrap-around then takes a count of 5 to 4. If
  // nothing was adjusted, the path below rebuilds the record: with none stored, +1 inserts count 1
  // and mark 0.
  StoreStatus s = tree->addToCount(key, static_cast<uint32_t>(delta), &adjusted);
  if (!s.isOk() || adjusted) return s;
  KeyStatistics stats;
  bool stored = false;
  s = readStatistics(tree, key, &stats, &stored);
  if (!s.isOk()) return s;
  stats.entries += static_cast<uint32_t>(delta);
  return storeStatistics(tree, key, stats, stored);
}

StoreStatus lowerRebuildMark(KeyTable& table, size_t k, uint32_t recordNumber) {
  KeyStatistics stats;
  const StoreStatus s = readKeyStatistics(table, k, &stats);
  if (!s.isOk()) return s;
  // Unless markBefore puts recordNumber ahead of the stored mark, nothing is written.
  if (!markBefore(recordNumber, stats.rebuildMark)) return StoreStatus::ok();
  stats.rebuildMark = recordNumber;
  return writeKeyStatistics(table, k, stats);
}

}  // namespace qv::quorvane
