/*
 * Turns one row change into edits of key entries. maintainKeys walks the keys in order and hands
 * each to maintainOne, which encodes the old and new row, compares the two values and then either
 * lowers the rebuild mark or edits the tree and adjusts the entry count. A duplicate makes
 * maintainKeys run the earlier keys again with the rows exchanged. isDuplicate and isDuplicateAny
 * look up a row's key values without changing anything.
 */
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
  // A missing row and a row that is blank for the key both give no entry, so ADD, DELETE and a PUT
  // to or from blank take the same path in maintainOne.
  if (!row || isBlankForKey(key, row)) return e;
  e.exists = true;
  e.value = encodeKey(key, table.collation, row);
  return e;
}

StoreStatus maintainOne(KeyTable& table, size_t k, const uint8_t* newRow, const uint8_t* oldRow,
                        uint32_t recordNumber, bool append) {
  const KeyDescriptor& key = table.keys[k];
  const Entry oldEntry = entryOf(table, key, oldRow);
  const Entry newEntry = entryOf(table, key, newRow);
  const bool changed = oldEntry.exists != newEntry.exists ||
                       (oldEntry.exists && oldEntry.value != newEntry.value);

  if (key.index() || append) {
    KeyStatistics stats;
    const StoreStatus s = readKeyStatistics(table, k, &stats);
    if (!s.isOk()) return s;
    // With the mark at 2, record 3 is already covered and changes nothing; record 1 lowers the
    // mark, but only if its key value changed.
    if (atOrBeyondMark(recordNumber, stats.rebuildMark) || !changed) return StoreStatus::ok();
    return lowerRebuildMark(table, k, recordNumber);
  }
  if (!changed) return StoreStatus::ok();

  KeyTree* tree = table.tree;
  const uint8_t kn = static_cast<uint8_t>(k);
  int delta = 0;
  // The new entry goes in before the old one comes out, so a duplicate returns with this key
  // untouched. delta ends at 1 for an ADD, -1 for a DELETE and 0 for a PUT that replaces its
  // entry.
  if (newEntry.exists) {
    size_t keyLength = 0;
    const std::string record = keyEntryRecord(table.tableNumber, kn, key.dup(), newEntry.value,
                                              recordNumber, &keyLength);
    if (!key.dup()) {
      bool found = false;
      const StoreStatus s =
          tree->findExact(std::string_view(record).substr(0, keyLength), nullptr, &found);
      if (!s.isOk()) return s;
      if (found) return StoreStatus::error(key_error::kDuplicateKey);
    }
    const StoreStatus s = tree->insert(record, keyLength);
    if (!s.isOk()) return s;
    ++delta;
  }
  if (oldEntry.exists) {
    const std::string oldKey =
        keyEntryKey(table.tableNumber, kn, key.dup(), oldEntry.value, recordNumber);
    TreeRecord found;
    bool exists = false;
    StoreStatus s = tree->findExact(oldKey, &found, &exists);
    if (!s.isOk()) return s;
    // A row at or beyond the mark may lack its entry; one of another row stays.
    if (exists && keyEntryRecordNumber(found.bytes) == recordNumber) {
      s = tree->remove(oldKey);
      if (!s.isOk()) return s;
      --delta;
    }
  }
  return adjustKeyEntries(table, k, delta);
}

}  // namespace

StoreStatus maintainKeys(KeyTable& table, const uint8_t* newRow, const uint8_t* oldRow,
                         uint32_t recordNumber, bool append, size_t keyCount) {
  if (keyCount > table.keys.size()) keyCount = table.keys.size();
  for (size_t k = 0; k < keyCount; ++k) {
    if (table.keys[k].dynamic()) continue;
    const StoreStatus s = maintainOne(table, k, newRow, oldRow, recordNumber, append);
    if (s.isOk()) continue;
    if (s == StoreStatus::error(key_error::kDuplicateKey)) {
      // Undo the earlier keys: the same change with old and new exchanged.
      for (size_t u = 0; u < k; ++u) {
        if (table.keys[u].dynamic()) continue;
        // Undoing an ADD passes the new row as the old one, which removes its entry. A failure
        // here is returned in place of the duplicate error.
        const StoreStatus undo = maintainOne(table, u, oldRow, newRow, recordNumber, append);
        if (!undo.isOk()) return undo;
      }
    }
    // Failures other than a duplicate arrive here without the earlier keys being undone.
    return s;
  }
  return StoreStatus::ok();
}

StoreStatus isDuplicate(KeyTable& table, size_t k, const uint8_t* row, uint32_t currentRecord,
                        bool* duplicate) {
  *duplicate = false;
  if (k >= table.keys.size()) return StoreStatus::ok();
  const KeyDescriptor& key = table.keys[k];
  KeyTree* tree = table.treeOf(k);
  if (key.dup() || isBlankForKey(key, row) || !tree) return StoreStatus::ok();
  const std::string value = encodeKey(key, table.collation, row);
  // The record number does not tell entries of a key without DUP apart, so 0 serves for the lookup
  // and the holder's number is read from the entry found.
  const std::string entryKey =
      keyEntryKey(table.tableNumber, static_cast<uint8_t>(k), false, value, 0);
  TreeRecord found;
  bool exists = false;
  const StoreStatus s = tree->findExact(entryKey, &found, &exists);
  if (!s.isOk()) return s;
  *duplicate = exists && (currentRecord == 0 || keyEntryRecordNumber(found.bytes) != currentRecord);
  return StoreStatus::ok();
}

StoreStatus isDuplicateAny(KeyTable& table, const uint8_t* row, uint32_t currentRecord,
                           bool* duplicate) {
  *duplicate = false;
  for (size_t k = 0; k < table.keys.size(); ++k) {
    const StoreStatus s = isDuplicate(table, k, row, currentRecord, duplicate);
    if (!s.isOk() || *duplicate) return s;
  }
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
