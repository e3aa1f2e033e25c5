// The table-level part of the integrity check: definitions, statistics, and
// rows against their key entries and memo segments.
#include <cstring>

#include "platform/codepage.h"
#include "store/byte_order.h"
#include "store/quorvane/integrity_internal.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/key_table.h"
#include "store/quorvane/table_state_definition.h"

namespace qv::quorvane::integrity {
namespace {

constexpr uint8_t kKindMemo = 0xFC;
// A memo's text is cut into pieces of this size; checkSegment allows the first piece of a blob
// four bytes more.
constexpr size_t kSegmentSize = 256;

std::string keyName(const KeyDescriptor& key, size_t k) {
  return "key " + std::to_string(k) + (key.label.empty() ? "" : " (" + key.label + ")");
}

// Big-endian, so that keys compared byte by byte sort by number: 255 is 00 00 00 FF and comes
// before 256, 00 00 01 00.
std::string bytesOf(uint32_t number) {
  uint8_t b[4];
  putBigEndian32(number, b);
  return std::string(reinterpret_cast<const char*>(b), 4);
}

// A table whose definition reads, ready for the row and entry checks.
struct TableCheck {
  uint32_t number = 0;
  // The number in big-endian form, as it opens the keys of the table's records.
  TableNumber stored{};
  TableLayout layout;
  std::vector<KeyDescriptor> keys;
  std::vector<uint32_t> marks;  // RebuildMark per key
  KeyCollation collation = KeyCollation::defaults();
  // Set when fields, keys and row lengths agree with the definition. Otherwise rows cannot be
  // encoded reliably, and checkRecord passes over the table.
  bool rowsCheckable = false;
  // The memo segment last seen: (row, memo, segment).
  uint32_t lastRow = 0;
  // No stored memo number is negative, so the first segment met counts as the start of a new memo
  // even if its row number equals lastRow.
  int lastMemo = -1;
  int lastSegment = -1;
};

// Loads each page afresh into a local, so a record is valid only during the call to `visit`. Pages
// with a problem are passed over silently, since the caller has checked the structure beforehand.
// The depth limit ends the descent should the links form a loop.
void walkRecords(IntegrityPages& pages, int32_t number, const RecordVisitor& visit, int depth) {
  Page page;
  std::string problem;
  pages.load(number, page, &problem);
  if (!problem.empty() || depth > 256) return;
  if (page.isIndex()) {
    for (int32_t child : page.children) walkRecords(pages, child, visit, depth + 1);
    return;
  }
  for (const Record& r : page.records) visit(number, r);
}

class TableChecks {
 public:
  TableChecks(IntegrityPages& pages, Findings& findings) : pages_(pages), tree_(pages), findings_(findings) {}

  // Definition, row lengths and statistics of one table; true when its rows
  // and entries can be checked.
  void prepare(uint32_t number, TableSeen& seen) {
    TableCheck t;
    t.number = number;
    putBigEndian32(number, t.stored.data());
    if (!seen.named) add(FindingKind::kDefinition, seen.firstPage, number, "records of a table that has no name record");
    // Every early return here leaves the table out of tables_, so checkRecord later ignores its
    // records and one broken definition does not produce a finding for each row.
    if (seen.chunks.empty()) {
      add(FindingKind::kDefinition, seen.firstPage, number, "table has no definition");
      return;
    }
    Bytes stream;
    uint16_t expected = 0;
    // The map yields chunks in number order, so the first gap shows as a mismatch: with chunks 0,
    // 1 and 3, the third round expects 2, meets 3 and reports 2 as missing.
    for (const auto& [chunk, data] : seen.chunks) {
      if (chunk != expected) {
        add(FindingKind::kDefinition, -1, number, "definition chunk " + std::to_string(expected) + " is missing");
        return;
      }
      // Only the last chunk may differ from the full size. With three chunks, chunk 2 is exempt
      // because 2 + 1 equals the count.
      if (data.size() != kDefinitionChunkBytes && chunk + 1u != seen.chunks.size()) {
        add(FindingKind::kDefinition, -1, number,
            "definition chunk " + std::to_string(chunk) + " holds " + std::to_string(data.size()) + " bytes, not 512");
        return;
      }
      stream.insert(stream.end(), data.begin(), data.end());
      ++expected;
    }
    if (!decodeTableLayout(stream, &t.layout)) {
      add(FindingKind::kDefinition, -1, number, "definition stream does not read");
      return;
    }
    bool sound = true;
    std::vector<KeyField> fields;
    for (const LayoutField& f : t.layout.fields) {
      // A field at offset 10 with size 20 ends at 30, so it does not fit a record of 25. The loop
      // goes on in order to report each such field, and the field is still added below so that the
      // keys' field numbers keep their meaning.
      if (size_t(f.offset) + f.size > t.layout.recordLength) {
        add(FindingKind::kDefinition, -1, number, "field " + f.name + " lies past the record length");
        sound = false;
      }
      fields.push_back(KeyField{f.name, f.type, f.offset, f.size});
    }
    // Key numbers share one byte with the record kinds, where F3h marks a row and FCh a memo
    // segment, so key numbers have to stay below those values.
    if (t.layout.keys.size() > kMaxKeys) {
      add(FindingKind::kDefinition, -1, number, "definition declares more than 240 keys");
      return;
    }
    for (size_t k = 0; k < t.layout.keys.size(); ++k) {
      const LayoutKey& stored = t.layout.keys[k];
      std::vector<std::pair<uint16_t, bool>> components;
      for (const LayoutKey::Component& c : stored.components) components.emplace_back(c.field, c.descending);
      KeyDescriptor key;
      if (!makeKeyDescriptor(stored.name.value_or(""), stored.label, stored.flags, components, fields, &key)) {
        add(FindingKind::kDefinition, -1, number, "key " + std::to_string(k) + " names a field that does not exist");
        sound = false;
      }
      // Pushed even when it could not be built, because the position in this vector is the key
      // number everywhere else.
      t.keys.push_back(std::move(key));
    }
    if (seen.collation) t.collation = KeyCollation::fromRecord(seen.collation->data());

    // The set holds distinct lengths, so a thousand rows of one wrong length give one finding.
    for (size_t length : seen.rowLengths) {
      if (length != t.layout.recordLength) {
        add(FindingKind::kRecord, -1, number,
            "rows of " + std::to_string(length) + " bytes where the record length is " +
                std::to_string(t.layout.recordLength));
        sound = false;
      }
    }
    // Runs for unsound definitions too, since it only compares counts. It also fills the marks, so
    // it must come before the table is moved into the map.
    checkStatistics(t, seen);
    t.rowsCheckable = sound;
    tables_[number] = std::move(t);
  }

  void checkRecord(int32_t page, const Record& r) {
    // Keys that start with FEh or above do not begin with a table number, and those shorter than 5
    // bytes have no kind byte to read.
    if (r.size() == 0 || r.bytes[0] >= 0xFE || r.keyLength < 5) return;
    auto it = tables_.find(numberValue(r.bytes.data()));
    if (it == tables_.end() || !it->second.rowsCheckable || findings_.full()) return;
    TableCheck& t = it->second;
    const uint8_t kind = r.bytes[4];
    // A row's key is 9 bytes: table number (4), kind (1) and row number (4).
    if (kind == kKindDataRecord && r.keyLength == 9) {
      checkRow(page, t, numberValue(r.bytes.data() + 5), r.data());
    } else if (kind < kMaxKeys) {
      checkEntry(page, t, kind, r);
    } else if (kind == kKindMemo && r.keyLength == 12) {
      // 12 bytes of key: table number (4), kind (1), row number (4), memo number (1) and segment
      // number (2).
      checkSegment(page, t, r);
    }
  }

 private:
  static constexpr size_t kDefinitionChunkBytes = 512;

  void add(FindingKind kind, int64_t page, uint32_t table, std::string what) {
    findings_.add(kind, page, table, std::move(what));
  }

  static uint32_t numberValue(const uint8_t* p) { return getBigEndian32(p); }

  void checkStatistics(TableCheck& t, TableSeen& seen) {
    auto rows = seen.statistics.find(kKindDataRecord);
    if (rows == seen.statistics.end()) {
      add(FindingKind::kStatistics, -1, t.number, "the rows' statistics record is missing");
    } else if (rows->second.count != seen.rows) {
      add(FindingKind::kStatistics, rows->second.page, t.number,
          "rows counted " + std::to_string(rows->second.count) + ", stored " + std::to_string(seen.rows));
    }
    // checkRow and checkEntry index this by key number, so each key gets a slot, including dynamic
    // ones and those without a statistics record.
    t.marks.assign(t.keys.size(), 0);
    for (size_t k = 0; k < t.keys.size(); ++k) {
      const KeyDescriptor& key = t.keys[k];
      // Asking count() first keeps operator[] from adding an empty entry to the map.
      const uint64_t stored = seen.entries.count(uint8_t(k)) ? seen.entries[uint8_t(k)] : 0;
      // A dynamic index is expected to have neither entries nor statistics in the file, so any
      // stored entry is a fault and a missing record is not.
      if (key.dynamic()) {
        if (stored != 0) add(FindingKind::kKeys, -1, t.number, keyName(key, k) + ": a dynamic index has stored entries");
        continue;
      }
      auto s = seen.statistics.find(uint8_t(k));
      if (s == seen.statistics.end()) {
        add(FindingKind::kStatistics, -1, t.number, keyName(key, k) + ": statistics record is missing");
        continue;
      }
      t.marks[k] = s->second.second;
      if (s->second.count != stored) {
        add(FindingKind::kStatistics, s->second.page, t.number,
            keyName(key, k) + ": entries counted " + std::to_string(s->second.count) + ", stored " +
                std::to_string(stored));
      }
    }
    // The loop above went from the definition to the records; this one goes the other way and
    // finds statistics of keys that the definition does not have.
    for (const auto& [subject, s] : seen.statistics) {
      if (subject != kKindDataRecord && subject >= t.keys.size()) {
        add(FindingKind::kStatistics, s.page, t.number,
            "statistics record of key " + std::to_string(subject) + ", which the definition lacks");
      }
    }
    for (const auto& [k, count] : seen.entries) {
      if (k >= t.keys.size()) {
        add(FindingKind::kKeys, -1, t.number,
            std::to_string(count) + " entries of key " + std::to_string(k) + ", which the definition lacks");
      }
    }
  }

  // The row as the program sees it: text of a table kept in the OEM code page
  // converted back.
  Bytes programRow(const TableCheck& t, ByteView stored) {
    Bytes row(stored.begin(), stored.end());
    if (!t.collation.oem) return row;
    for (const LayoutField& f : t.layout.fields) {
      // Converting the same text twice would garble it, so fields marked as overlay are passed
      // over. A field that would reach past the row is left alone too.
      if (f.overlay != 0 || f.offset + size_t(f.size) > row.size()) continue;
      // An element count of 0 means a single value. A field of 60 bytes with 3 elements is
      // converted as three strings of 20 bytes, at 0, 20 and 40.
      const size_t elements = f.elements == 0 ? 1 : f.elements;
      const size_t each = f.size / elements;
      for (size_t e = 0; e < elements && each > 0; ++e) {
        char* p = reinterpret_cast<char*>(row.data() + f.offset + e * each);
        if (f.type == TypeString) {
          platform::oemToAnsi(p, each);
        } else if (f.type == TypeCString) {
          // Bytes after the terminator are not text and stay as stored; without a terminator the
          // whole element is converted.
          const void* end = std::memchr(p, 0, each);
          platform::oemToAnsi(p, end != nullptr ? size_t(static_cast<const char*>(end) - p) : each);
        } else if (f.type == TypePString) {
          // The first byte holds the length. It is limited to the room that is left: in a 20-byte
          // element a length byte of 25 gives 19 characters.
          const size_t n = uint8_t(p[0]) < each ? uint8_t(p[0]) : each - 1;
          platform::oemToAnsi(p + 1, n);
        }
      }
    }
    return row;
  }

  // Trimming first is safe for the lookup, which has not yet fetched any pages. A lookup that
  // fails on a bad page counts as not found.
  bool find(const std::string& key, Record* out) {
    pages_.trim();
    bool found = false;
    StoreStatus s = tree_.findExact(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), out, &found);
    return s.isOk() && found;
  }

  // The direction from row to entry: each key that should hold this row is asked for the entry
  // that the row's values produce. checkEntry goes the opposite way.
  void checkRow(int32_t page, const TableCheck& t, uint32_t row, ByteView stored) {
    if (stored.size() != t.layout.recordLength) return;
    const Bytes buffer = programRow(t, stored);
    for (size_t k = 0; k < t.keys.size(); ++k) {
      const KeyDescriptor& key = t.keys[k];
      // Rows at or beyond the rebuild mark were added without updating this key, so a missing
      // entry is normal there.
      if (key.dynamic() || key.components.empty() || atOrBeyondMark(row, t.marks[k])) continue;
      if (isBlankForKey(key, buffer.data())) continue;
      const std::string value = encodeKey(key, t.collation, buffer.data());
      Record entry;
      // With duplicates allowed, the row number is part of the entry's key, so finding the entry
      // is proof enough. In a unique key the row number is the entry's 4-byte data and has to be
      // compared, because another row may hold the same value.
      if (!find(keyEntryKey(t.stored, uint8_t(k), key.dup(), value, row), &entry)) {
        add(FindingKind::kKeys, page, t.number, "row " + std::to_string(row) + " lacks its entry in " + keyName(key, k));
      } else if (!key.dup() && (entry.data().size() != 4 || numberValue(entry.data().data()) != row)) {
        add(FindingKind::kKeys, page, t.number,
            "row " + std::to_string(row) + "'s value in " + keyName(key, k) + " is entered for another row");
      }
    }
  }

  void checkEntry(int32_t page, const TableCheck& t, uint8_t k, const Record& r) {
    if (k >= t.keys.size()) return;  // counted with the statistics
    const KeyDescriptor& key = t.keys[k];
    if (key.dynamic()) return;
    const size_t length = key.valueLength();
    // For a value of 20 bytes, an entry with duplicates is a key of 29 bytes (5 + 20 + 4) without
    // data, and a unique one a key of 25 with 4 bytes of data. Both end in the row number, which
    // is why it can be read from the last four bytes below.
    const bool layoutOk = key.dup() ? (r.keyLength == 9 + length && r.size() == size_t(r.keyLength))
                                    : (r.keyLength == 5 + length && r.size() == size_t(r.keyLength) + 4);
    if (!layoutOk) {
      add(FindingKind::kKeys, page, t.number, "entry of " + keyName(key, k) + " has an impossible layout");
      return;
    }
    const uint32_t row = numberValue(r.bytes.data() + r.size() - 4);
    const bool stale = key.index() && atOrBeyondMark(row, t.marks[k]);
    if (stale) return;  // an INDEX past its RebuildMark may hold stale entries
    Record stored;
    if (!find(rowRecordKey(row, t), &stored)) {
      add(FindingKind::kKeys, page, t.number,
          "entry of " + keyName(key, k) + " for row " + std::to_string(row) + ", which does not exist");
      return;
    }
    if (stored.data().size() != t.layout.recordLength) return;
    const Bytes buffer = programRow(t, stored.data());
    if (isBlankForKey(key, buffer.data())) {
      add(FindingKind::kKeys, page, t.number,
          "entry of " + keyName(key, k) + " for row " + std::to_string(row) + ", which is blank for this OPT key");
      return;
    }
    const std::string value = encodeKey(key, t.collation, buffer.data());
    // The sizes are compared first so that memcmp stays inside both buffers. The value starts
    // after the 5 bytes of table number and key number.
    if (value.size() != length || std::memcmp(value.data(), r.bytes.data() + 5, length) != 0) {
      add(FindingKind::kKeys, page, t.number,
          "entry of " + keyName(key, k) + " does not match the value of row " + std::to_string(row));
    }
  }

  // Row 2 of table 1 gives 00 00 00 01 F3 00 00 00 02.
  static std::string rowRecordKey(uint32_t row, const TableCheck& t) {
    std::string key(reinterpret_cast<const char*>(t.stored.data()), 4);
    key.push_back(char(kKindDataRecord));
    return key + bytesOf(row);
  }

  // Depends on records arriving in key order, which brings a memo's segments one after another;
  // the last one seen is kept in the TableCheck.
  void checkSegment(int32_t page, TableCheck& t, const Record& r) {
    const uint32_t row = numberValue(r.bytes.data() + 5);
    const int memo = r.bytes[9];
    const int segmentBigEndian = (r.bytes[10] << 8) | r.bytes[11];
    const std::string where = "memo " + std::to_string(memo) + " of row " + std::to_string(row);
    const bool sameMemo = row == t.lastRow && memo == t.lastMemo;
    // A new memo must start at 0 and a known one go on by one. After 0 and 1, segment 3 is
    // reported; it is then remembered, so a following 4 is accepted and one gap gives one finding.
    if (segmentBigEndian != (sameMemo ? t.lastSegment + 1 : 0)) {
      add(FindingKind::kMemo, page, t.number, where + ": segment " + std::to_string(segmentBigEndian) + " out of sequence");
    }
    t.lastRow = row;
    t.lastMemo = memo;
    t.lastSegment = segmentBigEndian;
    if (size_t(memo) >= t.layout.memos.size()) {
      add(FindingKind::kMemo, page, t.number, where + ": the definition has no such memo");
      return;
    }
    const bool blob = t.layout.memos[size_t(memo)].blob();
    // The first segment of a blob may hold 260 bytes, any other segment 256. An empty segment is
    // reported as well.
    const size_t limit = kSegmentSize + (blob && segmentBigEndian == 0 ? 4u : 0u);
    if (r.data().size() > limit || r.data().empty()) {
      add(FindingKind::kMemo, page, t.number, where + ": segment of " + std::to_string(r.data().size()) + " bytes");
    }
    // The row is looked up at the start of a memo rather than for each segment, which also keeps a
    // lost row to one finding per memo.
    if (!sameMemo || segmentBigEndian == 0) {
      Record stored;
      if (!find(rowRecordKey(row, t), &stored)) {
        add(FindingKind::kMemo, page, t.number, where + ": the row does not exist");
      }
    }
  }

  IntegrityPages& pages_;
  RecordTree tree_;
  Findings& findings_;
  std::map<uint32_t, TableCheck> tables_;
};

}  // namespace

void visitRecords(IntegrityPages& pages, const RecordVisitor& visit) {
  int32_t root = 0;
  if (pages.root(&root)) walkRecords(pages, root, visit, 0);
}

// All tables are prepared before the one walk over the tree, because checkRecord needs the layout,
// keys and marks of whichever table a record belongs to. If the findings are already full, the
// walk is skipped.
void checkTables(IntegrityPages& pages, std::map<uint32_t, TableSeen>& tables, Findings& findings) {
  TableChecks checks(pages, findings);
  for (auto& [number, seen] : tables) checks.prepare(number, seen);
  if (findings.full()) return;
  visitRecords(pages, [&](int32_t page, const Record& r) { checks.checkRecord(page, r); });
}

}  // namespace qv::quorvane::integrity
