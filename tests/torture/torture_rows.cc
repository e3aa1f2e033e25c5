/*
 * Writes rows that carry their own proof and reads them back. Phone, notes and blob are computed
 * from a row's name, id and group, so takeRow can recompute them from what it read and spot a row
 * mixed from two versions. loadRow fills the table's record buffer and memos, and addRow and
 * changeRow then store them. readTable walks an open table in file order and by both keys, passing
 * the records to takeRow and comparing the walks. Loads and reads share one buffer, so the later
 * one replaces the earlier.
 */
#include "tests/torture/torture_rows.h"

#include <cstdio>
#include <set>

#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/properties.h"

namespace qv::torture {
namespace {

// Runs the name, id and group through one value, so the phone depends on all three; notes and blob
// depend on id and group alone.
uint64_t rowHash(const Row& row) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const uint8_t*>(p)[i];
      h *= 1099511628211ull;
    }
  };
  mix(row.name.data(), row.name.size());
  mix(&row.id, sizeof row.id);
  mix(&row.group, sizeof row.group);
  return h;
}

std::string describe(const Row& row) {
  return row.name + "(" + std::to_string(row.id) + "," + std::to_string(row.group) + ")";
}

bool hasBlob(const DriverTable& table) { return table.file.memoCount > 1; }

int32_t blobOperation(DriverTable& table, store::DriverOperation op, store::OperationArgs& args) {
  args.index = 1;
  return store::runOperation(op, table.file, args);
}

std::string readBlob(DriverTable& table, int32_t* error) {
  store::OperationArgs size;
  *error = blobOperation(table, store::DriverOperation::BlobSize, size);
  // An empty blob ends here, since its last index would be -1. Both ends of the range count: 71
  // bytes are read as 0 to 70.
  if (*error != 0 || size.answer == 0) return "";
  store::OperationArgs range;
  range.first = 0;
  range.last = size.answer - 1;
  *error = blobOperation(table, store::DriverOperation::BlobYield, range);
  return range.resultText;
}

}  // namespace

std::unique_ptr<DriverTable> makeTable(const std::string& path, const TableOptions& options) {
  const uint8_t attributes = uint8_t(store::AttributeCreate | (options.oem ? store::AttributeOem : 0));
  auto table = std::make_unique<DriverTable>(path, attributes, options.blob);
  if (options.password != nullptr) table->file.ownerPassword = store::declaredText(options.password);
  return table;
}

std::string rowPhone(const Row& row) {
  char text[16];
  // Keeps the low 48 bits as 12 hex digits. The zero padding matters, because takeRow compares
  // exactly 12 bytes of the buffer.
  std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(rowHash(row) & 0xffffffffffffull));
  return text;
}

std::string rowNotes(const Row& row) {
  // Letters, and characters of the ANSI code page that sit elsewhere in the OEM one.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz\xe9\xfc\xc4\xb9\x9a\xe8";
  const uint32_t id = static_cast<uint32_t>(row.id), group = static_cast<uint32_t>(row.group);
  // Group 0 means no notes, other groups give 0 to 600 bytes: id 1 and group 1 make 37 + 11 = 48.
  // Unsigned arithmetic wraps for negative or large ids.
  const size_t length = group == 0 ? 0 : (id * 37u + group * 11u) % 601u;
  std::string notes(length, '.');
  for (size_t i = 0; i < length; ++i) {
    // Two blocks of 16 letters are followed by one of 16 dots: of those 48 bytes, 0 to 31 are
    // letters and 32 to 47 stay dots.
    if ((i / 16) % 3 != 2) notes[i] = kLetters[(i * 7 + id + group) % (sizeof kLetters - 1)];
  }
  return notes;
}

std::string rowBlob(const Row& row) {
  const uint32_t id = static_cast<uint32_t>(row.id), group = static_cast<uint32_t>(row.group);
  // The + 1 keeps the blob of a non-zero group from being empty, so lengths run from 1 to 1300; id
  // 1 and group 1 give 70 + 1 = 71.
  const size_t length = group == 0 ? 0 : (id * 53u + group * 17u) % 1300u + 1;
  std::string blob(length, '\0');
  for (size_t i = 0; i < length; ++i) blob[i] = char((i * 31 + id * 7 + group) % 256);
  return blob;
}

int32_t loadRow(DriverTable& table, const Row& row) {
  table.set(row.name, row.id, row.group, rowPhone(row));
  table.setNotes(rowNotes(row));
  if (!hasBlob(table)) return 0;
  const std::string blob = rowBlob(row);
  // This request goes first because BlobTake covers only the new bytes: if a longer earlier blob
  // kept its tail, takeRow would report the row as torn. An empty blob has no range to send.
  store::OperationArgs size;
  size.property = store::PropSize;
  size.text = "0";
  int32_t r = blobOperation(table, store::DriverOperation::BlobGetProp, size);
  if (r != 0 || blob.empty()) return r;
  store::OperationArgs take;
  take.first = 0;
  take.last = int64_t(blob.size()) - 1;
  take.text = blob;
  return blobOperation(table, store::DriverOperation::BlobTake, take);
}

bool takeRow(DriverTable& table, Row* row, std::string* problem) {
  // Filled before the checks, so a caller has the name and values even when the result is false;
  // readTable relies on that.
  row->name = table.name();
  row->id = table.id();
  row->group = table.group();
  const std::string phone(reinterpret_cast<const char*>(table.buffer) + 20, 12);
  if (phone != rowPhone(*row)) {
    *problem = "torn row " + describe(*row) + ": phone " + phone;
    return false;
  }
  if (table.notes() != rowNotes(*row)) {
    *problem = "torn row " + describe(*row) + ": notes of " + std::to_string(table.notes().size()) + " bytes";
    return false;
  }
  if (hasBlob(table)) {
    int32_t error = 0;
    const std::string blob = readBlob(table, &error);
    if (error != 0 || blob != rowBlob(*row)) {
      *problem = "torn row " + describe(*row) + ": blob of " + std::to_string(blob.size()) + " bytes (error " +
                 std::to_string(error) + ")";
      return false;
    }
  }
  return true;
}

int32_t addRow(DriverTable& table, const Row& row) {
  const int32_t r = loadRow(table, row);
  return r != 0 ? r : store::addRecord(table.file);
}

// Reads the stored record by name first, so that putRecord replaces that one. loadRow must follow,
// since the read fills the same buffer. If the read fails, its error is returned and nothing is
// written.
int32_t changeRow(DriverTable& table, const Row& row) {
  table.set(row.name, 0, 0);
  int32_t r = store::getByKey(table.file, table.keys[0]);
  if (r != 0) return r;
  r = loadRow(table, row);
  return r != 0 ? r : store::putRecord(table.file);
}

int32_t deleteRow(DriverTable& table, const std::string& name) {
  table.set(name, 0, 0);
  int32_t r = store::getByKey(table.file, table.keys[0]);
  if (r != 0) return r;
  return store::deleteRecord(table.file);
}

std::string readTable(DriverTable& table, RowSet* rows) {
  rows->clear();
  std::string problems;
  auto note = [&problems](const std::string& text) {
    // The length is tested before adding, so the text stops growing soon after 2000 bytes, however
    // damaged the file is.
    if (problems.size() < 2000) problems += text + "; ";
  };
  // One sequence: collects the names it meets, checking every row.
  auto readSequence = [&](const char* what, int32_t start, bool forward, std::vector<std::string>* names) {
    if (start != 0) {
      note(std::string(what) + ": SET gave " + std::to_string(start));
      return;
    }
    for (size_t guard = 0;; ++guard) {
      const int32_t r = forward ? store::nextRecord(table.file) : store::previousRecord(table.file);
      if (r == store::ErrRecordNotAvailable) return;
      if (r != 0) {
        note(std::string(what) + ": read gave " + std::to_string(r) + " (" + store::driverErrorCode() + ")");
        return;
      }
      // Links that form a circle would never give ErrRecordNotAvailable; this ends the walk after
      // about a million rows.
      if (guard > 1000000) {
        note(std::string(what) + ": does not end");
        return;
      }
      Row row;
      std::string problem;
      // A torn row is noted but its name still counts, so the walks can be compared on which rows
      // they reach.
      if (!takeRow(table, &row, &problem)) note(std::string(what) + ": " + problem);
      names->push_back(row.name);
      if (std::string(what) == "file order") {
        if (!rows->emplace(row.name, row).second) note("file order: name twice: " + row.name);
      }
    }
  };
  std::vector<std::string> inFileOrder;
  readSequence("file order", store::setFile(table.file), true, &inFileOrder);
  // A multiset keeps repeats: a walk that meets one row twice and misses another has the right
  // count but still differs. Order is not compared.
  const std::multiset<std::string> expected(inFileOrder.begin(), inFileOrder.end());
  struct Other {
    const char* what;
    int key;  // -1 file order
    bool forward;
  };
  const Other others[] = {{"file order backward", -1, false},
                          {"key on name", 0, true},
                          {"key on name backward", 0, false},
                          {"key on group", 1, true},
                          {"key on group backward", 1, false}};
  for (const Other& o : others) {
    std::vector<std::string> names;
    const int32_t start = o.key < 0 ? store::setFile(table.file) : store::setKey(table.keys[o.key]);
    readSequence(o.what, start, o.forward, &names);
    if (std::multiset<std::string>(names.begin(), names.end()) != expected) {
      note(std::string(o.what) + " meets " + std::to_string(names.size()) + " rows, file order " +
           std::to_string(inFileOrder.size()));
    }
  }
  int64_t count = -1;
  int32_t r = store::recordsOf(table.file, count);
  if (r != 0 || count != int64_t(rows->size())) {
    note("RECORDS gave " + std::to_string(r) + "/" + std::to_string(count) + " for " +
         std::to_string(rows->size()) + " rows");
  }
  for (int k = 0; k < 2; ++k) {
    r = store::recordsOf(table.keys[k], count);
    if (r != 0 || count != int64_t(rows->size())) {
      note("RECORDS of key " + std::to_string(k + 1) + " gave " + std::to_string(r) + "/" + std::to_string(count) +
           " for " + std::to_string(rows->size()) + " rows");
    }
  }
  return problems;
}

std::string describeDifference(const RowSet& expected, const RowSet& actual, size_t limit) {
  std::string out;
  size_t shown = 0;
  // Differences past the limit are counted but not listed: with a limit of 5 and 8 differences,
  // five are shown, then the total of 8.
  auto add = [&](const std::string& text) {
    if (shown++ < limit) out += text + " ";
  };
  for (const auto& [name, row] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      add("missing " + describe(row));
    } else if (!(it->second == row)) {
      add("stale " + describe(it->second) + " want " + describe(row));
    }
  }
  for (const auto& [name, row] : actual) {
    if (!expected.count(name)) add("unexpected " + describe(row));
  }
  if (shown > limit) out += "(" + std::to_string(shown) + " differences)";
  return out;
}

}  // namespace qv::torture
