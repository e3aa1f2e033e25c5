/*
 * Turns the rows of a table into key entries: buildKey scans the rows from a starting record
 * number, sorts their encoded values through a KeySorter and inserts them into the key's tree. The
 * other builders choose keys, components or collation and then hand over to it. The key's
 * statistics carry the entry count and a mark, the first row still to be built or 0 when complete,
 * which lets a later build take up an unfinished one. Stored keys are committed as the build goes
 * on; dynamic ones live in a private tree in memory and are not.
 */
#include "store/quorvane/index_build.h"

#include <cstring>
#include <memory>

#include "platform/codepage.h"
#include "store/quorvane/key_memory_tree.h"
#include "store/quorvane/key_statistics.h"

namespace qv::quorvane {

namespace {

constexpr size_t kLongestRecord = 15093;

// Five bytes, the table number and a kind. Entries of key k use k itself as the kind, so a scan
// ends at the first record that lacks the prefix.
std::string prefix(const TableNumber& table, uint8_t kind) {
  std::string p(reinterpret_cast<const char*>(table.data()), 4);
  p.push_back(static_cast<char>(kind));
  return p;
}

bool startsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(0, p.size()) == p;
}

// Removes key k's entries of rows at or beyond start; counts the ones that stay.
StoreStatus removeEntriesFrom(KeyTable& table, size_t k, uint32_t start, uint32_t* remaining) {
  KeyTree* tree = table.treeOf(k);
  const KeyDescriptor& key = table.keys[k];
  const std::string keyPrefix = prefix(table.tableNumber, static_cast<uint8_t>(k));
  const size_t entryKeyLength = keyPrefix.size() + key.valueLength() + (key.dup() ? 4 : 0);
  *remaining = 0;
  std::string at = keyPrefix;
  for (;;) {
    TreeRecord record;
    bool found = false;
    StoreStatus s = tree->findNext(at, &record, &found);
    if (!s.isOk()) return s;
    if (!found || !startsWith(record.key(), keyPrefix)) return StoreStatus::ok();
    // Copied before the removal below, because the next findNext goes on from this key even when
    // its record is gone.
    at.assign(record.key());
    if (record.keyLength != entryKeyLength) continue;  // not an entry of this shape
    if (atOrBeyondMark(keyEntryRecordNumber(record.bytes), start)) {
      s = tree->remove(at);
      if (!s.isOk()) return s;
    } else {
      ++*remaining;
    }
  }
}

// Steps shared by every kind of BUILD of one key; the full-build flag stays as it is.
StoreStatus buildKey(KeyTable& table, size_t k, const KeyBuildOptions& options) {
  KeyDescriptor& key = table.keys[k];
  const bool dynamic = key.dynamic();
  KeyTree* tree = table.treeOf(k);
  if (!tree) return StoreStatus::error(key_error::kKeyMustBeRebuilt);

  KeyStatistics stats;
  StoreStatus s = readKeyStatistics(table, k, &stats);
  if (!s.isOk()) return s;
  // A dynamic index or a full build starts at row 1 whatever the mark says. Otherwise work begins
  // at the mark: one row added and 1000 appended leave it at 2, so row 1 is not read again.
  const uint32_t start = (dynamic || table.fullBuild) ? 1 : stats.rebuildMark;
  if (start == 0) return StoreStatus::ok();  // complete

  uint32_t count = stats.entries;
  // Other keys keep what an earlier, cut-off build left beyond the mark. The insert loop finds
  // those entries under the same record number and passes over them.
  if (key.index() || dynamic || table.fullBuild) {
    s = removeEntriesFrom(table, k, start, &count);
    if (!s.isOk()) return s;
  }
  // Marked incomplete from the start until the build has finished, so that a build that
  // ends early (cancelled, abandoned, a failed sort) leaves the key to be rebuilt.
  s = writeKeyStatistics(table, k, {count, start});
  if (!s.isOk()) return s;

  // Scan the rows from the start, in RecordNumber order, into the sorter.
  const size_t valueLength = key.valueLength();
  // The big-endian record number behind the value makes equal values sort by row, so the lowest
  // row comes out first.
  const size_t entrySize = valueLength + 4;
  KeySorter sorter(entrySize, options.env, options.sorterLimits);
  std::string row(table.recordLength, '\0');
  std::string entry(entrySize, '\0');
  auto* rowBytes = reinterpret_cast<uint8_t*>(row.data());
  auto* entryBytes = reinterpret_cast<uint8_t*>(entry.data());
  const std::string rowPrefix = prefix(table.tableNumber, kKindDataRecord);
  std::string at = rowPrefix;
  // findNext looks past the key it is given, so the key of row start - 1 makes row start the first
  // one read.
  if (start > 1) {
    uint8_t rn[4];
    putBigEndian32(start - 1, rn);
    at.append(reinterpret_cast<const char*>(rn), 4);
  }
  const uint32_t mask = buildProgressMask(options.progressStep);
  platform::OsError sortError = 0;
  TreeRecord record;  // reused, so the scan allocates nothing per row
  for (uint32_t index = 0;; ++index) {
    bool found = false;
    s = table.tree->findNext(at, &record, &found);
    if (!s.isOk()) return s;
    if (!found || !startsWith(record.key(), rowPrefix)) break;
    at.assign(record.key());
    if (record.keyLength == rowPrefix.size() + 4) {
      const uint32_t recordNumber =
          getBigEndian32(reinterpret_cast<const uint8_t*>(record.bytes.data() + rowPrefix.size()));
      const std::string_view data = record.data();
      // The buffer is reused: a short record is filled up with zeros so that no byte of the row
      // before it shows through, and a long one is cut.
      const size_t n = std::min(data.size(), row.size());
      std::memcpy(row.data(), data.data(), n);
      std::memset(row.data() + n, 0, row.size() - n);
      if (table.rowFromStorage) table.rowFromStorage(rowBytes);
      if (!isBlankForKey(key, rowBytes) &&
          !(options.filter && options.filter->decide(rowBytes) == FilterDecision::kFalse)) {
        encodeKey(key, table.collation, rowBytes, entryBytes);
        putBigEndian32(recordNumber, entryBytes + valueLength);
        // A failed sorter ends the scan but not the method: the insert loop is skipped and the
        // branch after it saves the mark.
        sortError = sorter.add(entryBytes);
        if (sortError != 0) break;
      }
    }
    // index counts each record scanned, also those that gave no entry. At step 1 a table of 300
    // rows has events at 127 and 255.
    if (options.events && (index & mask) == mask) {
      const int answer = options.events->buildKeyEvent(k, index);
      // Asked before the answer is looked at, so a table closed during the event gives error 37
      // even if the event also cancelled.
      if (!options.events->tableStillOpen()) return StoreStatus::error(key_error::kFileNotOpen);
      if (answer != 0) return StoreStatus::error(key_error::kBuildCancelled);
    }
  }

  // Insert the sorted entries; the first of equal values stays. A key without entries
  // at this point can only meet the entry it inserted last, so it needs no lookups.
  const bool emptyAtStart = count == 0;
  std::string entryRecord;  // one buffer for every entry inserted
  std::string lastRecord;
  size_t lastKeyLength = 0;
  // Entries come in value order, so the first duplicate met need not be the lowest row; lowerMark
  // keeps the lowest, with 0 for none.
  uint32_t firstDuplicate = 0;
  const uint8_t kn = static_cast<uint8_t>(k);
  while (sortError == 0) {
    const uint8_t* next = nullptr;
    if (!sorter.next(&next, &sortError)) break;
    const std::string_view value(reinterpret_cast<const char*>(next), valueLength);
    const uint32_t recordNumber = getBigEndian32(next + valueLength);
    size_t keyLength = 0;
    keyEntryRecordInto(table.tableNumber, kn, key.dup(), value, recordNumber, &entryRecord,
                       &keyLength);
    const std::string_view keyPart = std::string_view(entryRecord).substr(0, keyLength);
    bool found = false;
    uint32_t holder = 0;
    if (emptyAtStart) {
      found = lastKeyLength == keyLength &&
              std::string_view(lastRecord).substr(0, lastKeyLength) == keyPart;
      if (found) holder = keyEntryRecordNumber(lastRecord);
    } else {
      TreeRecord existing;
      s = tree->findExact(keyPart, &existing, &found);
      if (!s.isOk()) return s;
      if (found) holder = keyEntryRecordNumber(existing.bytes);
    }
    if (found) {
      // The same row found again is an entry from an earlier build, not a duplicate; only another
      // row holding the value counts.
      if (!key.dup() && holder != recordNumber) {
        firstDuplicate = lowerMark(firstDuplicate, recordNumber);
      }
      continue;
    }
    s = tree->insert(entryRecord, keyLength);
    if (!s.isOk()) return s;
    lastRecord.swap(entryRecord);
    lastKeyLength = keyLength;
    ++count;
    // The mark saved with a partial commit is still start, since no scanned row lies before it; a
    // build that stops here is redone from there.
    if (!dynamic && tree->dirtyPageCount() >= options.commitPages) {
      s = writeKeyStatistics(table, k, {count, lowerMark(firstDuplicate, start)});
      if (s.isOk()) s = tree->commit();
      if (!s.isOk()) return s;
    }
  }

  if (sortError != 0) {
    // The entries inserted so far stay; the key stays marked from the build's start.
    s = writeKeyStatistics(table, k, {count, lowerMark(firstDuplicate, start)});
    if (s.isOk() && !dynamic) s = tree->commit();
    return s.isOk() ? StoreStatus::os(sortError) : s;
  }

  // Rows x, y, x without DUP end with 2 entries and mark 3. This is committed before error 40 is
  // returned, so the lower rows stay indexed.
  s = writeKeyStatistics(table, k, {count, dynamic ? 0u : firstDuplicate});
  if (s.isOk() && !dynamic) s = tree->commit();
  if (!s.isOk()) return s;
  if (firstDuplicate != 0) return StoreStatus::error(key_error::kDuplicateKey);
  if (dynamic) key.built = true;
  return StoreStatus::ok();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const platform::CodePage& cp = platform::ansiCodePage();
  for (size_t i = 0; i < a.size(); ++i) {
    if (cp.toUpper(static_cast<uint8_t>(a[i])) != cp.toUpper(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The full-build flag is spent even by a failed build; the mark of 1 left in the key makes the
// next ordinary build start over.
StoreStatus buildOneKey(KeyTable& table, size_t k, const KeyBuildOptions& options) {
  const StoreStatus s = k < table.keys.size() ? buildKey(table, k, options)
                                              : StoreStatus::error(key_error::kKeyMustBeRebuilt);
  table.fullBuild = false;
  return s;
}

std::string collationRecordKey(const TableNumber& table) {
  std::string key = prefix(table, kKindCollation);
  key.push_back('\x01');
  return key;
}

std::string collationRecord(const TableNumber& table, const KeyCollation& collation,
                            size_t* keyLength) {
  std::string record = collationRecordKey(table);
  *keyLength = record.size();
  record.push_back(collation.oem ? '\x01' : '\x00');
  record.append(reinterpret_cast<const char*>(collation.block.data()), collation.block.size());
  return record;
}

StoreStatus buildTable(KeyTable& table, const KeyCollation& current,
                       const KeyBuildOptions& options) {
  StoreStatus s;
  if (table.fullBuild) {
    const std::string key = collationRecordKey(table.tableNumber);
    bool found = false;
    s = table.tree->findExact(key, nullptr, &found);
    // The old record goes before the new one is inserted, and table.collation changes once that
    // has worked, so the keys below are encoded with what was stored.
    if (s.isOk() && found) s = table.tree->remove(key);
    size_t keyLength = 0;
    const std::string record = collationRecord(table.tableNumber, current, &keyLength);
    if (s.isOk()) s = table.tree->insert(record, keyLength);
    if (s.isOk()) table.collation = current;
  }
  for (size_t k = 0; s.isOk() && k < table.keys.size(); ++k) {
    if (table.keys[k].index() || table.keys[k].dynamic()) continue;  // built on their own
    s = buildKey(table, k, options);
  }
  table.fullBuild = false;
  return s;
}

// Each item is trimmed, loses an optional sign and is looked up by name. An empty item fails, so
// "T:NAME," gives 76. After an error components may hold the items parsed before it.
int parseComponentText(std::string_view text, const std::vector<KeyField>& fields,
                       std::vector<KeyComponent>* components) {
  components->clear();
  size_t length = 0;
  for (;;) {
    const size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // Texts arrive space-padded from fixed-size strings.
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    bool descending = false;
    if (!item.empty() && (item.front() == '+' || item.front() == '-')) {
      descending = item.front() == '-';
      item.remove_prefix(1);
    }
    size_t f = 0;
    while (f < fields.size() && !equalsIgnoringCase(fields[f].name, item)) ++f;
    if (item.empty() || f == fields.size()) return key_error::kInvalidIndexString;
    KeyComponent c;
    c.field = fields[f];
    c.fieldIndex = static_cast<uint16_t>(f);
    c.descending = descending;
    length += c.field.size;
    components->push_back(std::move(c));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // The entry (table, key number, value, RecordNumber twice at most) must fit a record.
  if (length + 13 > kLongestRecord) return key_error::kInvalidIndexString;
  return 0;
}

// Text is parsed into a local list, so a bad one leaves the index's components, tree and built bit
// as they were. Once it parses, the old tree is replaced, and built stays false unless the build
// succeeds.
StoreStatus buildDynamicIndex(KeyTable& table, size_t k, std::string_view componentText,
                              const KeyBuildOptions& options) {
  StoreStatus s = StoreStatus::error(key_error::kInvalidIndexString);
  std::vector<KeyComponent> components;
  if (k < table.keys.size() && table.keys[k].dynamic() &&
      parseComponentText(componentText, table.fields, &components) == 0) {
    KeyDescriptor& key = table.keys[k];
    key.components = std::move(components);
    key.privateTree = std::make_unique<MemoryKeyTree>();
    key.built = false;
    s = buildKey(table, k, options);
  }
  table.fullBuild = false;
  return s;
}

StoreStatus resetKeysAfterEmpty(KeyTable& table) {
  for (size_t k = 0; k < table.keys.size(); ++k) {
    KeyDescriptor& key = table.keys[k];
    if (key.dynamic()) {
      // An index that was never built has no tree and stays that way; a built one keeps its built
      // bit and reads as empty.
      if (key.privateTree) key.privateTree = std::make_unique<MemoryKeyTree>();
      continue;
    }
    const StoreStatus s = writeKeyStatistics(table, k, KeyStatistics());
    if (!s.isOk()) return s;
  }
  return StoreStatus::ok();
}

// The answer is taken before flag changes. A bare command only asks; "FULLBUILD=o" is too short to
// be "ON" and switches off.
bool fullBuildCommand(std::string_view text, bool* flag, std::string* answer) {
  static constexpr std::string_view kCommand = "FULLBUILD";
  if (text.size() < kCommand.size() || !equalsIgnoringCase(text.substr(0, kCommand.size()), kCommand)) {
    return false;
  }
  *answer = *flag ? "ON" : "OFF";
  text.remove_prefix(kCommand.size());
  if (!text.empty() && text.front() == '=') {
    text.remove_prefix(1);
    *flag = text.size() >= 2 && equalsIgnoringCase(text.substr(0, 2), "ON");
  }
  return true;
}

}  // namespace qv::quorvane
