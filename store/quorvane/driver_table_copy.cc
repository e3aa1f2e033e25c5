#include <cstring>

#include "store/declared_text.h"
#include "store/error_state.h"
#include "store/file_names.h"
#include "store/quorvane/driver_table_files.h"
#include "store/quorvane/file_registry.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/transaction_control.h"

namespace qv::quorvane {
namespace {


// One physical file taken for the copy: its use, its locks and its mutex.
struct Side {
  QuorvaneFile* file = nullptr;
  SharedFileLocks* locks = nullptr;
  ~Side() {
    if (file != nullptr) {
      ignoreStatus(SharedFileLocks::detachAndClose(locks, file), "the copy's own result is the one reported");
    }
  }
};

int32_t openSide(const std::string& path, uint16_t access, const std::string& password, Side* side) {
  StoreStatus s = openShared(path, access, password, &side->file);
  if (!s.isOk()) {
    side->file = nullptr;
    return openFileError(s);
  }
  side->locks = SharedFileLocks::attach(side->file);
  return 0;
}

int32_t plain(const StoreStatus& s) {
  if (s.isOk()) return 0;
  if (s.isCorruption()) {
    store::postDriverError(std::to_string(s.code()), "Possible data corruption in file");
    return store::ErrFileSystemError;
  }
  return s.code();
}

StoreStatus removePrefix(QuorvaneFile* f, const std::string& prefix) {
  for (;;) {
    Record r;
    bool found = false;
    StoreStatus s = f->findNext(view(prefix), &r, &found);
    if (!s.isOk()) return s;
    if (!found || r.keyLength < prefix.size() || std::memcmp(r.bytes.data(), prefix.data(), prefix.size()) != 0) {
      return StoreStatus::ok();
    }
    s = f->remove(r.key());
    if (!s.isOk()) return s;
  }
}

StoreStatus findTable(QuorvaneFile* f, const std::string& table, TableNumber* number, bool* found) {
  Record r;
  StoreStatus s = f->findExact(view(tableNameRecordKey(table)), &r, found);
  if (s.isOk() && *found) {
    if (r.data().size() < 4) return StoreStatus::error(store::ErrInvalidDataFile);
    std::memcpy(number->data(), r.data().data(), 4);
  }
  return s;
}

void addOffset(uint8_t* p, uint32_t offset, uint32_t* highest) {
  const uint32_t n = getBigEndian32(p) + offset;
  putBigEndian32(n, p);
  if (n > *highest) *highest = n;
}

// Copies (moves) every record of table `from` in `source` to table `to` in `target`,
// record numbers moved up by `offset`.
StoreStatus copyRecords(QuorvaneFile* source, const TableNumber& from, QuorvaneFile* target, const TableNumber& to,
                        uint32_t offset, bool move, uint32_t* highest) {
  const std::string prefix(reinterpret_cast<const char*>(from.data()), 4);
  std::string at = prefix;
  for (;;) {
    Record r;
    bool found = false;
    StoreStatus s = source->findNext(view(at), &r, &found);
    if (!s.isOk()) return s;
    if (!found || r.keyLength < 5 || std::memcmp(r.bytes.data(), prefix.data(), 4) != 0) return StoreStatus::ok();
    at.assign(reinterpret_cast<const char*>(r.bytes.data()), r.keyLength);
    Record copy = r;
    std::memcpy(copy.bytes.data(), to.data(), 4);
    const uint8_t kind = copy.bytes[4];
    if ((kind == kKindDataRecord || kind == kKindMemo) && copy.keyLength >= 9) {
      addOffset(copy.bytes.data() + 5, offset, highest);
    } else if (kind == kKindStatistics && copy.keyLength >= 6 && copy.bytes[5] != kKindDataRecord &&
               copy.data().size() >= 8) {
      // A key's RebuildMark is a record number; the rows' second word is the
      // table owner's free value ("FLAGS") and is copied unchanged.
      uint8_t* word = copy.bytes.data() + copy.keyLength + 4;
      uint32_t mark = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
      if (mark != 0) {
        mark += offset;
        for (int i = 0; i < 4; ++i) word[i] = uint8_t(mark >> (8 * i));
        if (mark > *highest) *highest = mark;
      }
    } else if (kind < 0xF0 && copy.bytes.size() >= 9) {
      addOffset(copy.bytes.data() + copy.bytes.size() - 4, offset, highest);
    }
    s = target->insert(copy);
    if (s.isOk() && move) s = source->remove(r.key());
    if (!s.isOk()) return s;
  }
}

// Takes the operation locks of both files, each in its turn: another thread's
// LOGOUT transaction on either file is waited out (a copy never joins it, nor
// commits its pages), with no lock of the other file held meanwhile, so that
// transaction's own thread can go on; then both locks are taken afresh.
void lockBothInTurn(Side& a, Side& b, std::unique_lock<std::mutex>* first, std::unique_lock<std::mutex>* second) {
  Side& low = a.file <= b.file ? a : b;
  Side& high = a.file <= b.file ? b : a;
  for (;;) {
    *first = std::unique_lock<std::mutex>(low.file->operationMutex());
    low.locks->waitTurn(*first);
    if (low.file == high.file) return;
    *second = std::unique_lock<std::mutex>(high.file->operationMutex());
    if (!high.locks->ownedByOtherThread()) return;
    first->unlock();
    high.locks->waitTurn(*second);
    second->unlock();
  }
}

}  // namespace

int32_t copyOrRenameTable(TableState& t, const std::string& newName, bool rename) {
  // Table names are upper-cased (resolveTableName); the path keeps its case, which
  // Linux file names depend on.
  const size_t lo = newName.find_first_not_of(" \t");
  const size_t hi = newName.find_last_not_of(" \t");
  const std::string target = lo == std::string::npos ? std::string() : newName.substr(lo, hi - lo + 1);
  std::string sourcePath, sourceTable;
  int32_t r = resolveTableName(t.name, &sourcePath, &sourceTable);
  if (r != 0) return r;
  if (t.name.find("\\!") == std::string::npos && target.find("\\!") == std::string::npos) {
    // Linux lets a file be moved while others hold it open, and copied while
    // another process writes it: make sure nobody holds it (RENAME) or writes
    // it (COPY). Otherwise the table is copied record by record, under the locks.
    r = rename ? aloneOnFile(sourcePath) : noWriterOnFile(sourcePath);
    if (r == 0) r = store::copyOrMoveFile(sourcePath, target, rename);
    if (r == 0) return 0;
  }
  std::string targetPath, targetTable;
  r = resolveTableName(target, &targetPath, &targetTable);
  if (r != 0) return r;

  Side sourceSide, targetSide;
  r = openSide(targetPath, uint16_t(0x42 | kAccessCreate), t.ownerPassword, &targetSide);
  if (r == 0) r = openSide(sourcePath, 0x42, t.ownerPassword, &sourceSide);
  if (r != 0) return r;
  QuorvaneFile* source = sourceSide.file;
  QuorvaneFile* dest = targetSide.file;
  const bool sameFile = source == dest;
  std::unique_lock<std::mutex> first, second;
  lockBothInTurn(sourceSide, targetSide, &first, &second);
  // The caller's own transaction holds one of the files: its pages must not be
  // committed here, and a copy cannot be taken back by its ROLLBACK.
  if (inThreadTransaction(source) || inThreadTransaction(dest)) return store::ErrLogoutAlreadyActive;

  StoreStatus s = dest->beginUpdate();
  if (s.isOk()) s = source->beginUpdate();
  TableNumber existing{}, from{};
  bool targetExists = false, sourceExists = false;
  if (s.isOk()) s = findTable(dest, targetTable, &existing, &targetExists);
  if (s.isOk()) s = findTable(source, sourceTable, &from, &sourceExists);
  if (s.isOk() && !sourceExists) r = store::ErrFileNotFound;
  if (s.isOk() && r == 0 && targetExists) {
    if (rename) {
      r = store::ErrAccessDenied;
    } else {
      s = removePrefix(dest, std::string(reinterpret_cast<const char*>(existing.data()), 4));
      if (s.isOk()) s = dest->remove(view(tableNameRecordKey(targetTable)));
    }
  }
  if (s.isOk() && r == 0 && rename) s = source->remove(view(tableNameRecordKey(sourceTable)));
  TableNumber to = from;
  if (s.isOk() && r == 0 && !(rename && sameFile)) {
    uint8_t number[4], offset[4];
    s = dest->issueNumber(number);
    if (s.isOk()) s = dest->issueNumber(offset);
    if (s.isOk()) {
      std::memcpy(to.data(), number, 4);
      uint32_t highest = getBigEndian32(offset);
      s = copyRecords(source, from, dest, to, getBigEndian32(offset), rename, &highest);
      // Numbers the copied rows carry are never issued again.
      while (s.isOk() && dest->header().numberCounter < highest) s = dest->issueNumber(number);
    }
  }
  if (s.isOk() && r == 0) s = dest->insert(Record(view(tableNameRecordKey(targetTable)), ByteView(to.data(), 4)));
  if (s.isOk() && r == 0) s = dest->commit();
  if (r == 0) r = plain(s);
  if (r != 0) {
    dest->discardChanges();
    if (!sameFile) source->discardChanges();
  }
  const StoreStatus left = dest->endUpdate();
  if (r == 0) r = plain(left);
  if (!sameFile) {
    StoreStatus e = source->endUpdate();
    if (r == 0) r = plain(e);
  }
  return r;
}

}  // namespace qv::quorvane
