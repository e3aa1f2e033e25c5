#include "store/quorvane/key_statistics.h"

namespace qv::quorvane {

namespace {

uint32_t getLittle32(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void putLittle32(uint32_t v, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

KeyTree* KeyTable::treeOf(size_t k) const {
  const KeyDescriptor& key = keys[k];
  return key.dynamic() ? key.privateTree.get() : tree;
}

std::string statisticsKey(const TableNumber& table, uint8_t kind) {
  std::string key(reinterpret_cast<const char*>(table.data()), 4);
  key.push_back(static_cast<char>(kKindStatistics));
  key.push_back(static_cast<char>(kind));
  return key;
}

StoreStatus readKeyStatistics(KeyTable& table, size_t k, KeyStatistics* out) {
  *out = KeyStatistics();
  KeyTree* tree = table.treeOf(k);
  if (!tree) return StoreStatus::ok();
  TreeRecord record;
  bool found = false;
  const StoreStatus s =
      tree->findExact(statisticsKey(table.tableNumber, static_cast<uint8_t>(k)), &record, &found);
  if (!s.isOk()) return s;
  if (found && record.data().size() >= 8) {
    out->entries = getLittle32(record.data().data());
    out->rebuildMark = getLittle32(record.data().data() + 4);
  }
  return StoreStatus::ok();
}

StoreStatus writeKeyStatistics(KeyTable& table, size_t k, const KeyStatistics& stats) {
  KeyTree* tree = table.treeOf(k);
  if (!tree) return StoreStatus::ok();
  const std::string key = statisticsKey(table.tableNumber, static_cast<uint8_t>(k));
  bool found = false;
  StoreStatus s = tree->findExact(key, nullptr, &found);
  if (s.isOk() && found) s = tree->remove(key);
  if (!s.isOk()) return s;
  std::string record = key;
  putLittle32(stats.entries, &record);
  putLittle32(stats.rebuildMark, &record);
  return tree->insert(record, key.size());
}

StoreStatus adjustKeyEntries(KeyTable& table, size_t k, int delta) {
  if (delta == 0) return StoreStatus::ok();
  KeyStatistics stats;
  const StoreStatus s = readKeyStatistics(table, k, &stats);
  if (!s.isOk()) return s;
  stats.entries += static_cast<uint32_t>(delta);
  return writeKeyStatistics(table, k, stats);
}

StoreStatus lowerRebuildMark(KeyTable& table, size_t k, uint32_t recordNumber) {
  KeyStatistics stats;
  const StoreStatus s = readKeyStatistics(table, k, &stats);
  if (!s.isOk()) return s;
  if (!markBefore(recordNumber, stats.rebuildMark)) return StoreStatus::ok();
  stats.rebuildMark = recordNumber;
  return writeKeyStatistics(table, k, stats);
}

}  // namespace qv::quorvane
