#include "store/quorvane/key_maintain.h"

#include <string>

#include "store/quorvane/key_statistics.h"

namespace qv::quorvane {

namespace {

struct Entry {
  bool exists = false;
  std::string value;
};

Entry entryOf(const KeyTable& table, const KeyDescriptor& key, const uint8_t* row) {
  Entry e;
  if (!row || isBlankForKey(key, row)) return e;
  e.exists = true;
  e.value = encodeKey(key, table.collation, row);
  return e;
}

int treeFailure(KeyTable& table, int status) {
  table.fileError = status;
  return key_error::kFileSystemError;
}

int maintainOne(KeyTable& table, size_t k, const uint8_t* newRow, const uint8_t* oldRow,
                uint32_t recordNumber, bool append, bool* duplicate) {
  const KeyDescriptor& key = table.keys[k];
  const Entry oldEntry = entryOf(table, key, oldRow);
  const Entry newEntry = entryOf(table, key, newRow);
  const bool changed = oldEntry.exists != newEntry.exists ||
                       (oldEntry.exists && oldEntry.value != newEntry.value);

  if (key.index() || append) {
    KeyStatistics stats;
    const int e = readKeyStatistics(table, k, &stats);
    if (e != 0) return e;
    if (atOrBeyondMark(recordNumber, stats.rebuildMark) || !changed) return key_error::kOk;
    return lowerRebuildMark(table, k, recordNumber);
  }
  if (!changed) return key_error::kOk;

  KeyTree* tree = table.tree;
  const uint8_t kn = static_cast<uint8_t>(k);
  int delta = 0;
  if (newEntry.exists) {
    size_t keyLength = 0;
    const std::string record = keyEntryRecord(table.tableNumber, kn, key.dup(), newEntry.value,
                                              recordNumber, &keyLength);
    if (!key.dup()) {
      bool found = false;
      const int s = tree->findExact(std::string_view(record).substr(0, keyLength), nullptr, &found);
      if (s != 0) return treeFailure(table, s);
      if (found) {
        *duplicate = true;
        return key_error::kDuplicateKey;
      }
    }
    const int s = tree->insert(record, keyLength);
    if (s != 0) return treeFailure(table, s);
    ++delta;
  }
  if (oldEntry.exists) {
    const std::string oldKey =
        keyEntryKey(table.tableNumber, kn, key.dup(), oldEntry.value, recordNumber);
    TreeRecord found;
    bool exists = false;
    int s = tree->findExact(oldKey, &found, &exists);
    if (s != 0) return treeFailure(table, s);
    // A row at or beyond the mark may lack its entry; one of another row stays.
    if (exists && keyEntryRecordNumber(found.bytes) == recordNumber) {
      s = tree->remove(oldKey);
      if (s != 0) return treeFailure(table, s);
      --delta;
    }
  }
  return adjustKeyEntries(table, k, delta);
}

}  // namespace

int maintainKeys(KeyTable& table, const uint8_t* newRow, const uint8_t* oldRow,
                 uint32_t recordNumber, bool append, size_t keyCount) {
  if (keyCount > table.keys.size()) keyCount = table.keys.size();
  for (size_t k = 0; k < keyCount; ++k) {
    if (table.keys[k].dynamic()) continue;
    bool duplicate = false;
    const int e = maintainOne(table, k, newRow, oldRow, recordNumber, append, &duplicate);
    if (e == 0) continue;
    if (duplicate) {
      // Undo the earlier keys: the same change with old and new exchanged.
      for (size_t u = 0; u < k; ++u) {
        if (table.keys[u].dynamic()) continue;
        bool ignored = false;
        const int ue = maintainOne(table, u, oldRow, newRow, recordNumber, append, &ignored);
        if (ue == key_error::kFileSystemError) return ue;
      }
    }
    return e;
  }
  return key_error::kOk;
}

int isDuplicate(KeyTable& table, size_t k, const uint8_t* row, uint32_t currentRecord,
                bool* duplicate) {
  *duplicate = false;
  if (k >= table.keys.size()) return key_error::kOk;
  const KeyDescriptor& key = table.keys[k];
  KeyTree* tree = table.treeOf(k);
  if (key.dup() || isBlankForKey(key, row) || !tree) return key_error::kOk;
  const std::string value = encodeKey(key, table.collation, row);
  const std::string entryKey =
      keyEntryKey(table.tableNumber, static_cast<uint8_t>(k), false, value, 0);
  TreeRecord found;
  bool exists = false;
  const int s = tree->findExact(entryKey, &found, &exists);
  if (s != 0) return treeFailure(table, s);
  *duplicate = exists && (currentRecord == 0 || keyEntryRecordNumber(found.bytes) != currentRecord);
  return key_error::kOk;
}

int isDuplicateAny(KeyTable& table, const uint8_t* row, uint32_t currentRecord, bool* duplicate) {
  *duplicate = false;
  for (size_t k = 0; k < table.keys.size(); ++k) {
    const int e = isDuplicate(table, k, row, currentRecord, duplicate);
    if (e != 0 || *duplicate) return e;
  }
  return key_error::kOk;
}

}  // namespace qv::quorvane
