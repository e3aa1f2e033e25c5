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

int treeFailure(KeyTable& table, int status) {
  table.fileError = status;
  return key_error::kFileSystemError;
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

int readKeyStatistics(KeyTable& table, size_t k, KeyStatistics* out) {
  *out = KeyStatistics();
  KeyTree* tree = table.treeOf(k);
  if (!tree) return key_error::kOk;
  TreeRecord record;
  bool found = false;
  const int s = tree->findExact(statisticsKey(table.tableNumber, static_cast<uint8_t>(k)),
                                &record, &found);
  if (s != 0) return treeFailure(table, s);
  if (found && record.data().size() >= 8) {
    out->entries = getLittle32(record.data().data());
    out->rebuildMark = getLittle32(record.data().data() + 4);
  }
  return key_error::kOk;
}

int writeKeyStatistics(KeyTable& table, size_t k, const KeyStatistics& stats) {
  KeyTree* tree = table.treeOf(k);
  if (!tree) return key_error::kOk;
  const std::string key = statisticsKey(table.tableNumber, static_cast<uint8_t>(k));
  bool found = false;
  int s = tree->findExact(key, nullptr, &found);
  if (s == 0 && found) s = tree->remove(key);
  if (s != 0) return treeFailure(table, s);
  std::string record = key;
  putLittle32(stats.entries, &record);
  putLittle32(stats.rebuildMark, &record);
  s = tree->insert(record, key.size());
  if (s != 0) return treeFailure(table, s);
  return key_error::kOk;
}

int adjustKeyEntries(KeyTable& table, size_t k, int delta) {
  if (delta == 0) return key_error::kOk;
  KeyStatistics stats;
  int e = readKeyStatistics(table, k, &stats);
  if (e != 0) return e;
  stats.entries += static_cast<uint32_t>(delta);
  return writeKeyStatistics(table, k, stats);
}

int lowerRebuildMark(KeyTable& table, size_t k, uint32_t recordNumber) {
  KeyStatistics stats;
  int e = readKeyStatistics(table, k, &stats);
  if (e != 0) return e;
  if (!markBefore(recordNumber, stats.rebuildMark)) return key_error::kOk;
  stats.rebuildMark = recordNumber;
  return writeKeyStatistics(table, k, stats);
}

}  // namespace qv::quorvane
