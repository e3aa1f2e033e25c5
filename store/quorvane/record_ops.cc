/*
 * Reads, positions, adds, changes and deletes a table's rows, which share one key-ordered file
 * with their key entries, memo segments and row count. The set and reset functions only store a
 * mode and its operands in TableState; locate turns these into a search, readHit copies the row
 * found into the record buffer, and moveTo makes it the place to continue from. A row has to be
 * read before putRow or deleteRow accepts it, since both work on t.current. Those two and addRow
 * call beginUpdate but not endUpdate, which stays with the caller.
 */
#include "store/quorvane/record_ops.h"

#include <cstring>

#include "store/byte_order.h"
#include "store/error_state.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/key_maintain.h"
#include "store/quorvane/store_errors.h"
#include "store/quorvane/table_state_oem.h"

namespace qv::quorvane {
namespace {

// A string shorter than the prefix compares unequal, so no separate length check is needed.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }


std::string bigEndian(uint32_t v) {
  uint8_t b[4];
  putBigEndian32(v, b);
  return std::string(reinterpret_cast<const char*>(b), 4);
}

const KeyDescriptor& keyOfTable(const TableState& t, int k) { return t.keys.keys[size_t(k)]; }

// What a search found.
struct Hit {
  uint32_t recordNumber = 0;
  std::string key;  // the row's or the entry's key part
  // Decides how moveTo continues: true goes on among the key's entries, false among the rows in
  // file order.
  bool keyOrder = false;
  // Counts only while keyOrder is true: a kFileAtKeyValue search clears keyOrder but leaves the
  // key number set.
  int keyNumber = -1;
  Bytes row;

  // Empty again, keeping the capacity of its buffers.
  void reset() {
    recordNumber = 0;
    key.clear();
    keyOrder = false;
    keyNumber = -1;
    row.clear();
  }
};

// The record a search copies into, one per thread and kept from search to search: a
// search then copies into its capacity instead of allocating. `slot` tells apart the
// searches whose results are alive at the same time.
Record& scratchRecord(int slot) {
  // keySeek needs two: it still reads the key entry in slot 0 while loadRow fills slot 1. Another
  // search into the same slot overwrites what an earlier pointer refers to.
  thread_local Record records[2];
  return records[slot];
}

// seek() in the file's tree: `*out` is the record found, in scratchRecord(0), or null.
StoreStatus seekStored(TableState& t, const std::string& prefix, const std::string& from, bool inclusive,
                       bool forward, const Record** out) {
  *out = nullptr;
  Record& r = scratchRecord(0);
  bool got = false;
  // An inclusive search tries the key itself first; only a miss moves on to the strict neighbour
  // on the wanted side.
  StoreStatus s = inclusive ? t.qfile->findExact(view(from), &r, &got) : StoreStatus::ok();
  if (s.isOk() && !got) {
    s = forward ? t.qfile->findNext(view(from), &r, &got) : t.qfile->findPrevious(view(from), &r, &got);
  }
  if (!s.isOk()) return s;
  // The neighbour may belong to another key, kind or table, because the whole file is one
  // sequence. Such a record counts as nothing found.
  if (got && r.keyLength >= prefix.size() && std::memcmp(r.bytes.data(), prefix.data(), prefix.size()) == 0) {
    *out = &r;
  }
  return StoreStatus::ok();
}

// The first record (forward) or the last (backward) on the right side of `from`,
// `inclusive` taking `from` itself, among the records whose key parts begin with `prefix`.
StoreStatus seek(TableState& t, int k, const std::string& prefix, const std::string& from, bool inclusive,
                 bool forward, std::string* key, std::string* data, bool* found) {
  *found = false;
  // A k of -1 stands for records that are not key entries, such as rows and memo segments. Entries
  // of a dynamic key are searched in its private tree, not in the file.
  KeyTree* memoryTree = (k >= 0 && keyOfTable(t, k).dynamic()) ? keyOfTable(t, k).privateTree.get() : nullptr;
  if (memoryTree != nullptr) {
    TreeRecord r;
    bool got = false;
    if (forward) {
      StoreStatus s = inclusive ? memoryTree->findExact(from, &r, &got) : StoreStatus::ok();
      if (s.isOk() && !got) s = memoryTree->findNext(from, &r, &got);
      if (!s.isOk()) return s;
      if (got && startsWith(r.bytes, prefix)) {
        *found = true;
        *key = std::string(r.key());
        *data = std::string(r.data());
      }
      return StoreStatus::ok();
    }
    // Backward over a tree that only searches forward: walk the prefix.
    std::string at = prefix;
    for (;;) {
      StoreStatus s = memoryTree->findNext(at, &r, &got);
      if (!s.isOk()) return s;
      if (!got || !startsWith(r.bytes, prefix)) break;
      const std::string rk(r.key());
      const int c = compareKeys(view(rk), view(from));
      // Each record not yet past `from` replaces the answer, so the last one kept is the nearest.
      // With entries 10, 20 and 30 and `from` 30, an exclusive search stops at 30 and keeps 20,
      // while an inclusive one takes 30. The cost grows with the number of entries before `from`.
      if (c > 0 || (c == 0 && !inclusive)) break;
      *found = true;
      *key = rk;
      *data = std::string(r.data());
      at = rk;
    }
    return StoreStatus::ok();
  }
  const Record* r = nullptr;
  StoreStatus s = seekStored(t, prefix, from, inclusive, forward, &r);
  if (!s.isOk() || r == nullptr) return s;
  *found = true;
  const char* bytes = reinterpret_cast<const char*>(r->bytes.data());
  // Copied out because the next search on this thread overwrites scratchRecord(0), which r points
  // into.
  key->assign(bytes, r->keyLength);
  data->assign(bytes + r->keyLength, r->bytes.size() - r->keyLength);
  return StoreStatus::ok();
}

// Looks a row up by number and returns its data part as rowFromStorage converts it. A row shorter
// than recordLength is returned as stored, and when none is found *row keeps its old contents, so
// callers have to test *found.
StoreStatus loadRow(TableState& t, uint32_t rn, Bytes* row, bool* found) {
  Record& r = scratchRecord(1);
  // rowRecordKey, on the stack: a read in key order looks up a row for every entry.
  uint8_t rowKey[9];
  std::memcpy(rowKey, t.number.data(), 4);
  rowKey[4] = kKindDataRecord;
  putBigEndian32(rn, rowKey + 5);
  StoreStatus s = t.qfile->findExact(ByteView(rowKey, sizeof rowKey), &r, found);
  if (s.isOk() && *found) {
    row->assign(r.bytes.begin() + r.keyLength, r.bytes.end());
    if (row->size() >= t.recordLength) rowFromStorage(t, row->data());
  }
  return s;
}

// The common start of key k's entries. Called with k + 1 it gives a bound just past them, from
// which a backward search finds the last entry; for key 239 that bound is F0h, still below the F3h
// of the rows.
std::string keyPrefix(const TableState& t, int k) {
  std::string p(reinterpret_cast<const char*>(t.number.data()), 4);
  p.push_back(char(k));
  return p;
}

std::string entryKeyFor(const TableState& t, int k, const std::string& value, uint32_t rn) {
  const KeyDescriptor& key = keyOfTable(t, k);
  return keyEntryKey(t.number, uint8_t(k), key.dup(), value, rn);
}

std::string rowValue(const TableState& t, int k, const uint8_t* row) {
  return encodeKey(keyOfTable(t, k), t.keys.collation, row);
}

// Rows in file order.
StoreStatus fileSeek(TableState& t, const std::string& from, bool inclusive, bool forward, Hit* hit, bool* found) {
  // Per thread, so that a scan's steps reuse their capacity; a seek calls no other.
  thread_local std::string key, data;
  StoreStatus s = seek(t, -1, tableKeyPrefix(t.number, kKindDataRecord), from, inclusive, forward, &key, &data, found);
  if (!s.isOk() || !*found) return s;
  hit->key = key;
  // The row number follows the 4-byte table number and the kind byte, hence offset 5.
  hit->recordNumber = getBigEndian32(reinterpret_cast<const uint8_t*>(key.data()) + 5);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  hit->row.assign(bytes, bytes + data.size());
  if (hit->row.size() >= t.recordLength) rowFromStorage(t, hit->row.data());
  hit->keyOrder = false;
  return s;
}

StoreStatus lastRow(TableState& t, Hit* hit, bool* found) {
  // The prefix of the next kind value, F4h, sorts after each row key of the table, so one
  // exclusive step backward lands on the last row. In a table without rows the prefix check in
  // seekStored turns the neighbour down.
  return fileSeek(t, tableKeyPrefix(t.number, kKindDataRecord + 1), false, false, hit, found);
}

// The record number that ends a key entry (key part and data part together).
uint32_t entryRecordNumber(std::string_view key, std::string_view data) {
  if (data.size() >= 4) return keyEntryRecordNumber(data);
  if (key.size() + data.size() < 4) return 0;
  char tail[4];
  // A data part of fewer than four bytes is completed from the end of the key part: with an empty
  // data part all four bytes come from the key, with one data byte three do. Fewer than four bytes
  // in all gives 0.
  const size_t fromKey = 4 - data.size();
  std::memcpy(tail, key.data() + key.size() - fromKey, fromKey);
  std::memcpy(tail + fromKey, data.data(), data.size());
  return keyEntryRecordNumber(std::string_view(tail, 4));
}

// Entries of key k, skipping entries whose row is gone.
StoreStatus keySeek(TableState& t, int k, const std::string& start, bool inclusive, bool forward, Hit* hit,
                    bool* found) {
  const std::string prefix = keyPrefix(t, k);
  // Kept per thread, so that a step allocates nothing once they have grown.
  thread_local std::string key, data, passed;
  const std::string* from = &start;
  const bool stored = !keyOfTable(t, k).dynamic();
  for (;;) {
    std::string_view entryKey, entryData;
    StoreStatus s;
    if (stored) {
      // The entry is read where the search left it, without a copy: the row's look-up
      // goes into another scratch record.
      const Record* r = nullptr;
      s = seekStored(t, prefix, *from, inclusive, forward, &r);
      *found = r != nullptr;
      if (!s.isOk() || r == nullptr) return s;
      const char* bytes = reinterpret_cast<const char*>(r->bytes.data());
      entryKey = std::string_view(bytes, r->keyLength);
      entryData = std::string_view(bytes + r->keyLength, r->bytes.size() - r->keyLength);
    } else {
      s = seek(t, k, prefix, *from, inclusive, forward, &key, &data, found);
      if (!s.isOk() || !*found) return s;
      entryKey = key;
      entryData = data;
    }
    const uint32_t rn = entryRecordNumber(entryKey, entryData);
    bool rowFound = false;
    // entryKey and entryData may still point into slot 0; they survive this call because loadRow
    // reads into slot 1.
    s = loadRow(t, rn, &hit->row, &rowFound);
    if (!s.isOk()) return s;
    if (rowFound) {
      hit->recordNumber = rn;
      hit->key.assign(entryKey);
      hit->keyOrder = true;
      hit->keyNumber = k;
      return s;
    }
    // The key is copied before the next search overwrites the buffer it lies in. The search then
    // turns exclusive, as an inclusive one would find the same rowless entry again and the loop
    // would not end.
    passed.assign(entryKey);
    from = &passed;
    inclusive = false;
  }
}

std::string valueSearchKey(const TableState& t, int k, const std::string& value, bool forward) {
  // For a DUP key the record number places the search before or after the whole group of equal
  // values. If rows 3 and 9 share a value, 0 leads forward to 3 and FFFFFFFFh leads backward to 9.
  return entryKeyFor(t, k, value, forward ? 0u : 0xFFFFFFFFu);
}

// Finds the record the position mode names, without moving.
StoreStatus locate(TableState& t, bool forward, Hit* hit, bool* found) {
  *found = false;
  // File-order modes do not use k; it is -1 after setFileStart and setFilePointer.
  const int k = t.positionKeyNumber;
  StoreStatus s;
  switch (t.mode) {
    case PositionMode::kNone:
      return StoreStatus::ok();
    case PositionMode::kContinueFile:
      // Exclusive, so the row already read is not given again. It need not exist any more, since
      // the search uses only its place in the order.
      return fileSeek(t, t.positionKey, false, forward, hit, found);
    case PositionMode::kFileStart:
      return forward ? fileSeek(t, tableKeyPrefix(t.number, kKindDataRecord), false, true, hit, found)
                     : lastRow(t, hit, found);
    case PositionMode::kFilePointer:
      // The pointer need not name an existing row. With rows 3 and 7, pointer 5 gives 7 forward
      // and 3 backward; pointer 9 finds nothing forward, and lastRow then gives 7.
      s = fileSeek(t, rowRecordKey(t.number, t.positionPointer), true, forward, hit, found);
      if (s.isOk() && !*found) s = lastRow(t, hit, found);
      return s;
    case PositionMode::kFileAtKeyValue:
      s = keySeek(t, k, valueSearchKey(t, k, t.positionValue, forward), true, forward, hit, found);
      // The key only picks the starting row. Clearing keyOrder makes moveTo carry on in file order
      // from there.
      hit->keyOrder = false;
      return s;
    case PositionMode::kContinueKey:
      return keySeek(t, k, t.positionKey, false, forward, hit, found);
    case PositionMode::kKeyStart:
      return forward ? keySeek(t, k, keyPrefix(t, k), false, true, hit, found)
                     : keySeek(t, k, keyPrefix(t, k + 1), false, false, hit, found);
    case PositionMode::kKeyValuePointer:
      return keySeek(t, k, entryKeyFor(t, k, t.positionValue, t.positionPointer), true, forward, hit, found);
    case PositionMode::kKeyValue:
      return keySeek(t, k, valueSearchKey(t, k, t.positionValue, forward), true, forward, hit, found);
    case PositionMode::kKeyPointer: {
      bool rowFound = false;
      s = loadRow(t, t.positionPointer, &hit->row, &rowFound);
      if (!s.isOk()) return s;
      if (rowFound) {
        hit->recordNumber = t.positionPointer;
        // Only the row number is known here, so the entry's key is rebuilt from the row's own
        // contents; moveTo needs it to continue in key order.
        hit->key = entryKeyFor(t, k, rowValue(t, k, hit->row.data()), t.positionPointer);
        hit->keyOrder = true;
        hit->keyNumber = k;
        *found = true;
        return s;
      }
      // The row is gone, so the last entry of the key is taken, whichever direction was asked for.
      return keySeek(t, k, keyPrefix(t, k + 1), false, false, hit, found);
    }
  }
  return StoreStatus::ok();
}

// Turns a hit into the place the next search starts after. The file-order key is built from
// recordNumber and not from hit.key, which holds a key entry after a kFileAtKeyValue search and is
// empty after a getByPointer without a key.
void moveTo(TableState& t, const Hit& hit) {
  if (hit.keyOrder) {
    t.mode = PositionMode::kContinueKey;
    t.positionKey = hit.key;
  } else {
    t.mode = PositionMode::kContinueFile;
    // rowRecordKey, written into the kept string.
    t.positionKey.assign(reinterpret_cast<const char*>(t.number.data()), 4);
    t.positionKey.push_back(char(kKindDataRecord));
    uint8_t number[4];
    putBigEndian32(hit.recordNumber, number);
    t.positionKey.append(reinterpret_cast<const char*>(number), 4);
  }
}

// Memo segments of row rn, memo m, in order.
StoreStatus readSegments(TableState& t, uint32_t rn, uint8_t m, std::vector<std::string>* segments) {
  segments->clear();
  std::string prefix = rowRecordKey(t.number, rn);
  // A memo key begins like its row's key and differs at index 4, the kind byte. The memo number
  // follows the record number, and the segment number after it is big-endian, so key order is text
  // order.
  prefix[4] = char(kKindMemo);
  prefix.push_back(char(m));
  std::string at = prefix;
  for (;;) {
    std::string key, data;
    bool found = false;
    StoreStatus s = seek(t, -1, prefix, at, false, true, &key, &data, &found);
    if (!s.isOk()) return s;
    if (!found) return s;
    segments->push_back(data);
    at = key;
  }
}

std::string memoText(const TableState& t, size_t m) {
  const MemoState& memo = t.memos[m];
  if (memo.blob) {
    std::string s;
    appendU32(&s, uint32_t(memo.blobContents.size()));
    std::string contents(reinterpret_cast<const char*>(memo.blobContents.data()), memo.blobContents.size());
    memoToStorage(t, m, &contents);
    s += contents;
    // An empty blob becomes no text at all instead of a bare length of zero, so writeMemos stores
    // no segment for it and removes those left from before.
    if (memo.blobContents.empty()) s.clear();
    return s;
  }
  const char* buffer = t.file->memos[m].buffer;
  // A text memo without a buffer counts as empty. Trailing blanks are not stored, since readMemos
  // pads the buffer with blanks again.
  size_t n = buffer != nullptr ? memo.size : 0;
  while (n > 0 && buffer[n - 1] == ' ') --n;
  std::string text(buffer != nullptr ? buffer : "", n);
  memoToStorage(t, m, &text);
  return text;
}

std::vector<std::string> cutSegments(const std::string& text, bool blob) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    // The first piece of a blob is four bytes longer to make room for the length in front.
    // Contents of kMemoPieceSize + 1 bytes thus give one piece of kMemoPieceSize + 4 bytes and a
    // second of 1 byte. Empty text gives no pieces.
    const size_t take = (blob && pos == 0) ? kMemoPieceSize + 4 : kMemoPieceSize;
    out.push_back(text.substr(pos, take));
    pos += take;
  }
  return out;
}

StoreStatus readMemos(TableState& t, uint32_t rn) {
  for (size_t m = 0; m < t.memos.size(); ++m) {
    std::vector<std::string> segments;
    StoreStatus s = readSegments(t, rn, uint8_t(m), &segments);
    if (!s.isOk()) return s;
    std::string text;
    for (const std::string& seg : segments) text += seg;
    MemoState& memo = t.memos[m];
    // Kept as stored, before any conversion, because putRow compares it with the segments it reads
    // from the file.
    if (t.watched) memo.watchedText.assign(text.begin(), text.end());
    if (memo.blob) {
      memo.blobContents.clear();
      // The first four bytes are the length memoText put in front and are dropped; shorter text
      // leaves the blob empty.
      if (text.size() >= 4) {
        std::string contents = text.substr(4);
        memoFromStorage(t, m, &contents);
        memo.blobContents.assign(contents.begin(), contents.end());
      }
      continue;
    }
    memoFromStorage(t, m, &text);
    char* buffer = t.file->memos[m].buffer;
    if (buffer != nullptr) {
      // Text longer than the buffer is cut, and shorter text is filled up with blanks, so nothing
      // of the previous row's memo remains.
      const size_t n = text.size() < memo.size ? text.size() : memo.size;
      std::memcpy(buffer, text.data(), n);
      std::memset(buffer + n, ' ', memo.size - n);
    }
  }
  return StoreStatus::ok();
}

StoreStatus writeMemos(TableState& t, uint32_t rn) {
  for (size_t m = 0; m < t.memos.size(); ++m) {
    std::vector<std::string> stored;
    StoreStatus s = readSegments(t, rn, uint8_t(m), &stored);
    if (!s.isOk()) return s;
    // Only pieces that differ are written. With three segments stored and two wanted, of which the
    // first is unchanged, segment 0 is skipped, 1 is replaced and 2 is removed. The index in
    // `stored` serves as the segment number, so a memo's segments have to run from 0 without gaps.
    const std::vector<std::string> wanted = cutSegments(memoText(t, m), t.memos[m].blob);
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (i < stored.size() && stored[i] == wanted[i]) continue;
      const std::string key = memoRecordKey(t.number, rn, uint8_t(m), uint16_t(i));
      Record r(view(key), view(wanted[i]));
      s = i < stored.size() ? t.qfile->replace(r) : t.qfile->insert(r);
      if (!s.isOk()) return s;
    }
    for (size_t i = wanted.size(); i < stored.size(); ++i) {
      s = t.qfile->remove(view(memoRecordKey(t.number, rn, uint8_t(m), uint16_t(i))));
      if (!s.isOk()) return s;
    }
  }
  return StoreStatus::ok();
}

StoreStatus deleteMemos(TableState& t, uint32_t rn) {
  // The prefix stops after the record number and so covers all memos of the row. Each pass starts
  // again at the prefix, as the segment found before has been removed.
  std::string prefix = rowRecordKey(t.number, rn);
  prefix[4] = char(kKindMemo);
  for (;;) {
    std::string key, data;
    bool found = false;
    StoreStatus s = seek(t, -1, prefix, prefix, false, true, &key, &data, &found);
    if (!s.isOk() || !found) return s;
    s = t.qfile->remove(view(key));
    if (!s.isOk()) return s;
  }
}

StoreStatus adjustRows(TableState& t, int delta) {
  // Without the record (or with a short one) there is no count to keep.
  bool adjusted = false;
  const std::string key = rowStatisticsKey(t.number);
  // A delta of -1 is passed as FFFFFFFFh, which takes one away in 32-bit arithmetic: 5 + FFFFFFFFh
  // wraps to 4. A count that could not be adjusted is not reported as an error.
  return t.qfile->addToCount(view(key), uint32_t(delta), &adjusted);
}

// An entry's key part is the key's prefix, the encoded value and, for a DUP key, the
// record number: the value the row read through it has.
void keepSavedValue(TableState& t, const Hit& hit) {
  // -1 means no value is kept, and positionText then encodes it from the saved row.
  t.savedValueKey = -1;
  if (!hit.keyOrder || hit.keyNumber < 0 || size_t(hit.keyNumber) >= t.keys.keys.size()) return;
  const size_t prefix = 5, tail = keyOfTable(t, hit.keyNumber).dup() ? 4 : 0;
  if (hit.key.size() < prefix + tail) return;
  // What lies between the 5-byte prefix and the tail is the encoded value: a DUP entry of 21 bytes
  // holds a value of 21 - 5 - 4 = 12 bytes.
  t.savedValue.assign(hit.key, prefix, hit.key.size() - prefix - tail);
  t.savedValueKey = hit.keyNumber;
}

// Reads the hit into the record buffer, holding it first when asked.
int32_t readHit(TableState& t, Hit& hit) {
  bool reread = false;  // the row as it is after a wait, which its entry may no longer match
  if (t.holdRequested) {
    if (!t.locks->tryLockNumber(hit.recordNumber)) {
      // Free the file for others while this process waits, then block on the row's lock.
      const StoreStatus left = t.qfile->endUpdate();
      if (!left.isOk()) return statusResult(t, left);
      // A negative holdSeconds waits without limit; 30 becomes 30000. Widening to 64 bits before
      // the multiplication keeps large values from overflowing.
      const int64_t millis = t.holdSeconds < 0 ? platform::kWaitForever : int64_t(t.holdSeconds) * 1000;
      SharedFileLocks* locks = t.locks;
      const uint32_t number = hit.recordNumber;
      if (!t.waitUnlocked([&] { return locks->waitLockNumber(number, millis); })) return store::ErrRecordAlreadyHeld;
      bool found = false;
      reread = true;
      // Whoever held the lock may have changed or deleted the row, so it is loaded again. If it is
      // gone, the lock just gained is given back, as heldNumber does not record it yet.
      StoreStatus s = loadRow(t, hit.recordNumber, &hit.row, &found);
      if (!s.isOk() || !found) {
        t.locks->unlockNumber(hit.recordNumber);
        return s.isOk() ? store::ErrRecordNotAvailable : statusResult(t, s);
      }
    }
    t.heldNumber = hit.recordNumber;
  }
  uint8_t* buffer = t.file->recordBuffer;
  if (buffer != nullptr) {
    const size_t n = hit.row.size() < t.recordLength ? hit.row.size() : t.recordLength;
    std::memcpy(buffer, hit.row.data(), n);
  }
  t.saved = hit.row;
  // Zero-filled to the full record length, so that putRow can compare it with a stored row resized
  // in the same way.
  t.saved.resize(t.recordLength, 0);
  if (reread) {
    t.savedValueKey = -1;
  } else {
    keepSavedValue(t, hit);
  }
  t.current = hit.recordNumber;
  // Has to be set before readMemos, which keeps watchedText only for a watched row.
  t.watched = t.watchRequested;
  for (MemoState& m : t.memos) {
    m.touched = false;
    m.watchedText.clear();
  }
  if (t.noMemoRequested) {
    t.memosSkipped = true;
  } else {
    t.memosSkipped = false;
    StoreStatus s = readMemos(t, hit.recordNumber);
    if (!s.isOk()) return statusResult(t, s);
  }
  t.holdRequested = t.watchRequested = t.noMemoRequested = false;
  // The position moves last, so a read that failed earlier still has its old place to continue
  // from.
  moveTo(t, hit);
  return 0;
}

// Runs the searches of a reading operation, which may begin on the cached pages
// without the reader slot (see QuorvaneFile::allowUnlockedRead): when a commit
// landed between its searches, they run again, all in the new state. Memos are
// read under the slot, so that they come from the row's state too.
template <class Searches>
StoreStatus consistently(TableState& t, Searches searches) {
  t.qfile->allowUnlockedRead();
  // The searches can run up to three times, so they must reset or overwrite whatever an earlier
  // run left in their results.
  StoreStatus s = searches();
  if (s.isOk() && t.qfile->searchesMoved()) s = searches();
  if (s.isOk() && !t.memos.empty() && t.qfile->settleRead()) s = searches();
  t.qfile->searchesMoved();  // answered; the slot is held from here on
  return s;
}

// Gives up the held row and the current one before a new read. If that read finds nothing, putRow
// and deleteRow refuse to work instead of changing the row read before.
void startRead(TableState& t) {
  releaseHeld(t);
  t.current = 0;
}

void endRequests(TableState& t) { t.holdRequested = t.watchRequested = t.noMemoRequested = false; }

// Takes the record number from the first four bytes of a position string, as positionText writes
// it. An encoded key value may follow; fewer than four bytes are refused.
bool decodePointer(const std::string& position, uint32_t* rn) {
  if (position.size() < 4) return false;
  *rn = getBigEndian32(reinterpret_cast<const uint8_t*>(position.data()));
  return true;
}

}  // namespace

std::string tableKeyPrefix(const TableNumber& table, uint8_t kind) {
  std::string p(reinterpret_cast<const char*>(table.data()), 4);
  p.push_back(char(kind));
  return p;
}

std::string rowRecordKey(const TableNumber& table, uint32_t recordNumber) {
  return tableKeyPrefix(table, kKindDataRecord) + bigEndian(recordNumber);
}

std::string tableNameRecordKey(const std::string& upperName) { return std::string(1, char(kTableNameKind)) + upperName; }

std::string layoutChunkKey(const TableNumber& table, uint16_t chunk) {
  std::string k = tableKeyPrefix(table, kKindLayoutChunk);
  k.push_back(char(chunk & 0xFF));
  k.push_back(char(chunk >> 8));
  return k;
}

// The segment number is written high byte first, so segment 255 (00 FF) sorts before 256 (01 00)
// and readSegments gets the pieces in order.
std::string memoRecordKey(const TableNumber& table, uint32_t recordNumber, uint8_t memo, uint16_t segment) {
  std::string k = tableKeyPrefix(table, kKindMemo) + bigEndian(recordNumber);
  k.push_back(char(memo));
  k.push_back(char(segment >> 8));
  k.push_back(char(segment & 0xFF));
  return k;
}

std::string rowStatisticsKey(const TableNumber& table) {
  std::string k = tableKeyPrefix(table, kKindStatistics);
  // The subject byte F3h marks the count of rows, as opposed to the statistics of a single key.
  k.push_back(char(kKindDataRecord));
  return k;
}

int32_t statusResult(TableState& t, const StoreStatus& s) {
  switch (s.kind()) {
    case StoreStatus::Kind::kOk:
      return 0;
    case StoreStatus::Kind::kCorruption:
      // The exact code is kept in the table and posted as a driver error, because the value
      // returned is the same for each kind of corruption.
      t.corruptionStatus = uint32_t(s.code());
      store::postDriverError(std::to_string(s.code()), "Possible data corruption in file");
      return store::ErrFileSystemError;
    case StoreStatus::Kind::kError:
      return s.code();
    case StoreStatus::Kind::kOsError:
      // 300 plus the system's error (a sharing violation is 5).
      return reportStoreStatus(s, nullptr);
  }
  return s.code();
}

void releaseHeld(TableState& t) {
  // A heldNumber of 0 means nothing is held, so a second call does nothing.
  if (t.heldNumber != 0 && t.locks != nullptr) t.locks->unlockNumber(t.heldNumber);
  t.heldNumber = 0;
}

// The hit of a NEXT, PREVIOUS or GET, kept per thread: a read fills buffers that have
// grown already. Reads do not nest on a thread.
static Hit& scratchHit() {
  thread_local Hit hit;
  return hit;
}

int32_t readSequential(TableState& t, bool forward) {
  startRead(t);
  Hit& hit = scratchHit();
  bool found = false;
  StoreStatus s = consistently(t, [&] {
    hit.reset();
    return locate(t, forward, &hit, &found);
  });
  if (!s.isOk()) return statusResult(t, s);
  // The position stays as it was. Reading on past the last row fails again, until a row is added
  // behind it.
  if (!found) {
    endRequests(t);
    return store::ErrRecordNotAvailable;
  }
  return readHit(t, hit);
}

int32_t skipRecords(TableState& t, int32_t count) {
  startRead(t);
  const bool forward = count > 0;
  for (int32_t i = 0; i < (forward ? count : -count); ++i) {
    Hit hit;
    bool found = false;
    StoreStatus s = locate(t, forward, &hit, &found);
    if (!s.isOk()) return statusResult(t, s);
    if (!found) {
      // Off either end: NEXT then gives the first record, PREVIOUS the last.
      const bool keyOrder = t.mode == PositionMode::kContinueKey || t.mode == PositionMode::kKeyStart ||
                            t.mode == PositionMode::kKeyValue || t.mode == PositionMode::kKeyValuePointer ||
                            t.mode == PositionMode::kKeyPointer;
      t.mode = keyOrder ? PositionMode::kKeyStart : PositionMode::kFileStart;
      break;
    }
    // locate does not move by itself, so each step is recorded here. The record buffer is not
    // filled and t.current stays 0: after a skip a row has to be read before it can be put or
    // deleted.
    moveTo(t, hit);
  }
  return 0;
}

int32_t atSequenceEnd(TableState& t, bool forward, bool* end) {
  Hit hit;
  bool found = false;
  // Looks ahead with the search the next read would use and leaves the position and the record
  // buffer alone.
  StoreStatus s = locate(t, forward, &hit, &found);
  *end = !found;
  return statusResult(t, s);
}

int32_t getByKey(TableState& t, int k) {
  startRead(t);
  const KeyDescriptor& key = keyOfTable(t, k);
  // The wanted value is encoded from the record buffer now, because readHit later overwrites that
  // buffer.
  const std::string value = rowValue(t, k, t.file->recordBuffer);
  Hit& hit = scratchHit();
  bool found = false;
  StoreStatus s = consistently(t, [&] {
    hit.reset();
    StoreStatus r = keySeek(t, k, entryKeyFor(t, k, value, 0), true, true, &hit, &found);
    if (r.isOk() && found) {
      const std::string wanted = keyPrefix(t, k) + value;
      // The search gives the first entry at or after the value, which may belong to a greater one:
      // asking for B where only C exists lands on C. A DUP entry ends with its record number, so
      // only its beginning can match; an entry of a unique key has to match whole.
      if (key.dup() ? !startsWith(hit.key, wanted) : hit.key != wanted) found = false;
    }
    return r;
  });
  if (!s.isOk()) return statusResult(t, s);
  if (!found) {
    endRequests(t);
    return store::ErrRecordNotFound;
  }
  return readHit(t, hit);
}

int32_t getByPointer(TableState& t, uint32_t recordNumber, int keyForPosition) {
  startRead(t);
  Hit hit;
  bool found = false;
  StoreStatus s = consistently(t, [&] { return loadRow(t, recordNumber, &hit.row, &found); });
  if (!s.isOk()) return statusResult(t, s);
  // Zero is what t.current holds when there is no row, so it is refused as a record number.
  if (!found || recordNumber == 0) {
    endRequests(t);
    return store::ErrRecordNotFound;
  }
  hit.recordNumber = recordNumber;
  if (keyForPosition >= 0) {
    hit.keyOrder = true;
    hit.keyNumber = keyForPosition;
    // Given a key, the row is treated as if it had been read through its entry, and later
    // sequential reads continue in that key's order. With -1 they continue in file order.
    hit.key = entryKeyFor(t, keyForPosition, rowValue(t, keyForPosition, hit.row.data()), recordNumber);
    t.positionKeyNumber = keyForPosition;
  }
  return readHit(t, hit);
}

int32_t regetFile(TableState& t, const std::string& position) {
  uint32_t rn = 0;
  if (!decodePointer(position, &rn)) return store::ErrRecordNotFound;
  return getByPointer(t, rn, -1);
}

int32_t regetKey(TableState& t, int k, const std::string& position) {
  startRead(t);
  uint32_t rn = 0;
  if (!decodePointer(position, &rn)) return store::ErrRecordNotFound;
  const std::string entry = entryKeyFor(t, k, position.substr(4), rn);
  Record r;
  bool found = false;
  StoreStatus s;
  if (keyOfTable(t, k).dynamic()) {
    TreeRecord tr;
    s = keyOfTable(t, k).privateTree->findExact(entry, &tr, &found);
    if (found) r = Record(view(std::string(tr.key())), view(std::string(tr.data())));
  } else {
    s = t.qfile->findExact(view(entry), &r, &found);
  }
  if (!s.isOk()) return statusResult(t, s);
  // The entry key of a unique key carries no record number, so the same value may by now belong to
  // another row. Comparing the number stored in the entry detects that.
  if (!found || keyEntryRecordNumber(std::string(r.bytes.begin(), r.bytes.end())) != rn) {
    endRequests(t);
    return store::ErrRecordNotFound;
  }
  return getByPointer(t, rn, k);
}

void setFileStart(TableState& t) {
  t.mode = PositionMode::kFileStart;
  t.positionKeyNumber = -1;
}

void setFilePointer(TableState& t, uint32_t recordNumber) {
  t.mode = PositionMode::kFilePointer;
  t.positionKeyNumber = -1;
  t.positionPointer = recordNumber;
}

void setFileAtKeyValue(TableState& t, int k) {
  t.mode = PositionMode::kFileAtKeyValue;
  t.positionKeyNumber = k;
  // Encoded at once, so later changes to the record buffer do not affect where the next read
  // starts. No search happens until then.
  t.positionValue = rowValue(t, k, t.file->recordBuffer);
}

void setKeyStart(TableState& t, int k) {
  t.mode = PositionMode::kKeyStart;
  t.positionKeyNumber = k;
}

void setKeyValue(TableState& t, int k) {
  t.mode = PositionMode::kKeyValue;
  t.positionKeyNumber = k;
  t.positionValue = rowValue(t, k, t.file->recordBuffer);
}

void setKeyValuePointer(TableState& t, int k, uint32_t recordNumber) {
  t.mode = PositionMode::kKeyValuePointer;
  t.positionKeyNumber = k;
  t.positionValue = rowValue(t, k, t.file->recordBuffer);
  t.positionPointer = recordNumber;
}

// Stores no key value: locate derives it from the row when the position is used.
void setKeyPointer(TableState& t, int k, uint32_t recordNumber) {
  t.mode = PositionMode::kKeyPointer;
  t.positionKeyNumber = k;
  t.positionPointer = recordNumber;
}

int32_t resetFile(TableState& t, const std::string& position) {
  uint32_t rn = 0;
  if (!decodePointer(position, &rn)) return store::ErrRecordNotFound;
  setFilePointer(t, rn);
  return 0;
}

int32_t resetKey(TableState& t, int k, const std::string& position) {
  uint32_t rn = 0;
  if (!decodePointer(position, &rn)) return store::ErrRecordNotFound;
  t.mode = PositionMode::kKeyValuePointer;
  t.positionKeyNumber = k;
  t.positionValue = position.substr(4);
  // Brings the value to the key's full length: with a valueLength of 10, a 10-byte position string
  // holds 6 value bytes and gets 4 zero bytes added. A longer one is cut.
  t.positionValue.resize(keyOfTable(t, k).valueLength(), '\0');
  t.positionPointer = rn;
  return 0;
}

std::string positionText(TableState& t, int k) {
  std::string s = bigEndian(t.current);
  if (k < 0 || t.saved.size() < t.recordLength) return s;
  // The value kept from the entry the row was read through saves encoding it again. Another key's
  // value is encoded from the saved row, not from the record buffer, which the program may have
  // changed since.
  if (k == t.savedValueKey) return s += t.savedValue;
  return s += rowValue(t, k, t.saved.data());
}

int32_t rowCount(TableState& t, uint32_t* count) {
  *count = 0;
  Record r;
  bool found = false;
  StoreStatus s = t.qfile->findExact(view(rowStatisticsKey(t.number)), &r, &found);
  // A missing or short statistics record gives a count of 0 and no error.
  if (s.isOk() && found && r.bytes.size() >= r.keyLength + 4u) *count = loadU32(r.bytes.data() + r.keyLength);
  return statusResult(t, s);
}

int32_t deleteTableRecords(TableState& t) {
  // The table number alone covers the rows, key entries, memos and statistics together. The
  // table's name record has a key of its own kind and is not removed here.
  const std::string prefix(reinterpret_cast<const char*>(t.number.data()), 4);
  for (;;) {
    std::string key, data;
    bool found = false;
    StoreStatus s = seek(t, -1, prefix, prefix, false, true, &key, &data, &found);
    if (!s.isOk()) return statusResult(t, s);
    if (!found) return 0;
    s = t.qfile->remove(view(key));
    if (!s.isOk()) return statusResult(t, s);
  }
}

int32_t addRow(TableState& t, bool append) {
  StoreStatus s = t.qfile->beginUpdate();
  if (!s.isOk()) return statusResult(t, s);
  bool found = false;
  s = t.qfile->findExact(view(rowStatisticsKey(t.number)), nullptr, &found);
  if (!s.isOk()) return statusResult(t, s);
  if (!found) {
    // The rows' statistics are gone. Only when the table's name is gone too was the
    // table removed by another process; then its leftovers go. Anything else is damage
    // that must not cost the table its rows.
    Record name;
    bool named = false;
    s = t.qfile->findExact(view(tableNameRecordKey(t.tableName)), &name, &named);
    if (!s.isOk()) return statusResult(t, s);
    // The name still leads to this table number, so the table exists and only its statistics are
    // missing. A name that leads to another number does not protect these records.
    if (named && name.data().size() >= 4 && std::memcmp(name.data().data(), t.number.data(), 4) == 0) {
      return statusResult(t, StoreStatus::corruption(kStatisticsMissing));
    }
    const int32_t r = deleteTableRecords(t);
    return r != 0 ? r : store::ErrAccessDenied;
  }
  uint8_t number[4];
  s = t.qfile->issueNumber(number);
  if (!s.isOk()) return statusResult(t, s);
  const uint32_t rn = getBigEndian32(number);
  const uint8_t* buffer = t.file->recordBuffer;
  // Keys go first: a failure here returns before the row, the count or the memos are written, and
  // before the held row and the saved copy are given up. The null pointer says that there is no
  // old row.
  s = maintainKeys(t.keys, buffer, nullptr, rn, append, t.keys.keys.size());
  if (!s.isOk()) return statusResult(t, s);
  releaseHeld(t);
  t.saved.assign(buffer, buffer + t.recordLength);
  // The record is built in a buffer kept from row to row; its page takes a copy.
  t.savedValueKey = -1;
  const std::string rowKey = rowRecordKey(t.number, rn);
  thread_local Bytes record;
  record.assign(rowKey.begin(), rowKey.end());
  record.insert(record.end(), buffer, buffer + t.recordLength);
  // Only the copy is converted; the record buffer and t.saved keep the program's form.
  rowToStorage(t, record.data() + rowKey.size());
  s = t.qfile->insert(RecordView(record.data(), record.size(), uint16_t(rowKey.size())));
  if (!s.isOk()) return statusResult(t, s);
  t.current = rn;
  s = adjustRows(t, +1);
  if (s.isOk()) s = writeMemos(t, rn);
  for (MemoState& m : t.memos) m.touched = false;
  return statusResult(t, s);
}

int32_t putRow(TableState& t, uint32_t* unlockAfter) {
  *unlockAfter = 0;
  StoreStatus s = t.qfile->beginUpdate();
  if (!s.isOk()) return statusResult(t, s);
  if (t.current == 0) return store::ErrRecordNotAvailable;
  const uint32_t rn = t.current;
  if (t.heldNumber != rn) {
    if (!t.locks->tryLockNumber(rn)) return store::ErrAccessDenied;
  } else {
    // Cleared so that releaseHeld does not unlock the row as well; its number goes out through
    // unlockAfter instead.
    t.heldNumber = 0;  // the hold ends with this PUT
  }
  *unlockAfter = rn;
  Bytes stored;
  bool found = false;
  // The row is read again under its lock, since the copy in t.saved may be out of date by now.
  s = loadRow(t, rn, &stored, &found);
  if (!s.isOk()) return statusResult(t, s);
  if (!found) return store::ErrRecordNotAvailable;
  stored.resize(t.recordLength, 0);
  if (t.watched) {
    bool changed = stored != t.saved;
    // Memos are compared only when the read loaded them, as watchedText is empty otherwise. The
    // loop ends at the first difference.
    for (size_t m = 0; !changed && !t.memosSkipped && m < t.memos.size(); ++m) {
      if (t.memos[m].blob) continue;
      std::vector<std::string> segments;
      s = readSegments(t, rn, uint8_t(m), &segments);
      if (!s.isOk()) return statusResult(t, s);
      std::string text;
      for (const std::string& seg : segments) text += seg;
      changed = Bytes(text.begin(), text.end()) != t.memos[m].watchedText;
    }
    if (changed) {
      t.watched = false;
      return store::ErrRecordChanged;
    }
  }
  const uint8_t* buffer = t.file->recordBuffer;
  // An unchanged row costs no key or row writes; its memos are still compared below.
  if (std::memcmp(buffer, stored.data(), t.recordLength) != 0) {
    // The old key values come from the stored row and not from t.saved, because the entries in the
    // file match what is stored.
    s = maintainKeys(t.keys, buffer, stored.data(), rn, false, t.keys.keys.size());
    if (!s.isOk()) return statusResult(t, s);
    t.saved.assign(buffer, buffer + t.recordLength);
    t.savedValueKey = -1;
    Bytes storedRow(buffer, buffer + t.recordLength);
    rowToStorage(t, storedRow.data());
    s = t.qfile->replace(Record(view(rowRecordKey(t.number, rn)), storedRow));
    if (!s.isOk()) return statusResult(t, s);
  }
  // After a read without memos the buffers do not hold this row's texts, and writing them would
  // replace the stored ones.
  if (!t.memosSkipped) {
    s = writeMemos(t, rn);
    if (!s.isOk()) return statusResult(t, s);
  }
  for (MemoState& m : t.memos) m.touched = false;
  t.watched = false;
  return 0;
}

int32_t deleteRow(TableState& t, uint32_t* unlockAfter) {
  *unlockAfter = 0;
  StoreStatus s = t.qfile->beginUpdate();
  if (!s.isOk()) return statusResult(t, s);
  if (t.current == 0) return store::ErrRecordNotAvailable;
  const uint32_t rn = t.current;
  if (t.heldNumber != rn) {
    if (!t.locks->tryLockNumber(rn)) return store::ErrRecordNotAvailable;
  } else {
    t.heldNumber = 0;
  }
  *unlockAfter = rn;
  Bytes stored;
  bool found = false;
  // The stored contents are needed even for a delete: they tell maintainKeys which entries to take
  // out.
  s = loadRow(t, rn, &stored, &found);
  if (!s.isOk()) return statusResult(t, s);
  if (!found) return store::ErrRecordNotAvailable;
  stored.resize(t.recordLength, 0);
  s = t.qfile->remove(view(rowRecordKey(t.number, rn)));
  if (s.isOk()) s = maintainKeys(t.keys, nullptr, stored.data(), rn, false, t.keys.keys.size());
  if (s.isOk()) s = adjustRows(t, -1);
  if (s.isOk()) s = deleteMemos(t, rn);
  if (!s.isOk()) return statusResult(t, s);
  // Without a current row, a second delete or a put returns ErrRecordNotAvailable. The position is
  // untouched, so sequential reading continues from the deleted row's place.
  t.current = 0;
  t.watched = false;
  for (MemoState& m : t.memos) m.touched = false;
  return 0;
}

}  // namespace qv::quorvane
