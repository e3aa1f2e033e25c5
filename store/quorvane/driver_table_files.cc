#include "store/quorvane/driver_table_files.h"

#include <cstring>

#include "platform/env.h"
#include "store/declared_text.h"
#include "store/error_state.h"
#include "store/file_names.h"
#include "store/quorvane/driver_blobs.h"
#include "store/quorvane/file_registry.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/key_statistics.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/store_errors.h"
#include "store/quorvane/transaction_control.h"
#include "store/quorvane/table_state_oem.h"
#include "store/state_word.h"

namespace qv::quorvane {
namespace {

// Only the writer depends on this size: loadTableDefinition joins chunks of whatever length it
// finds, so definitions cut at another size stay readable.
constexpr size_t kDefinitionChunk = 512;
constexpr const char* kUnnamed = "UNNAMED";


// Opens the physical file for a table and attaches the table to it.
int32_t attach(TableState& t, const std::string& path, uint16_t access) {
  // The state is changed only after openShared succeeds, so callers can return a failed attach
  // directly, without detachFile.
  QuorvaneFile* f = nullptr;
  StoreStatus s = openShared(path, access, t.ownerPassword, &f);
  if (!s.isOk()) return openFileError(s);
  t.qfile = f;
  t.locks = SharedFileLocks::attach(f);
  t.physicalPath = path;
  t.tree = std::make_unique<FileKeyTree>(f);
  return 0;
}

// Component numbers index `fields` directly, so `fields` must already be filled from the same
// definition. Each component gets its own copy of the field.
KeyDescriptor descriptorOf(const LayoutKey& stored, const std::vector<KeyField>& fields) {
  KeyDescriptor k;
  k.name = stored.name.value_or(std::string());
  k.label = stored.label;
  k.flags = stored.flags;
  for (const LayoutKey::Component& c : stored.components) {
    KeyComponent component;
    component.field = fields[c.field];
    component.fieldIndex = c.field;
    component.descending = c.descending;
    k.components.push_back(component);
  }
  return k;
}

// Loops over t.keys, so setUpKeys must have run for the new number first. Dynamic keys are skipped
// and get no statistics record here.
StoreStatus writeZeroStatistics(TableState& t) {
  std::string rows = rowStatisticsKey(t.number);
  StoreStatus s = t.qfile->insert(Record(view(rows), view(std::string(8, '\0'))));
  for (size_t k = 0; s.isOk() && k < t.keys.keys.size(); ++k) {
    if (t.keys.keys[k].dynamic()) continue;
    s = writeKeyStatistics(t.keys, k, KeyStatistics());
  }
  return s;
}

// The definition stream, cut into chunks of kDefinitionChunk bytes.
StoreStatus writeDefinition(TableState& t) {
  const Bytes stream = encodeTableLayout(t.definition);
  StoreStatus s;
  // A stream of 1200 bytes becomes chunks 0, 1 and 2 of 512, 512 and 176 bytes. The first failed
  // insert ends the loop.
  for (size_t pos = 0, chunk = 0; s.isOk() && pos < stream.size(); pos += kDefinitionChunk, ++chunk) {
    const size_t n = std::min(kDefinitionChunk, stream.size() - pos);
    s = t.qfile->insert(Record(view(layoutChunkKey(t.number, uint16_t(chunk))), ByteView(stream.data() + pos, n)));
  }
  return s;
}

// Key descriptors and fields from the definition.
void setUpKeys(TableState& t) {
  // Starts from an empty KeyTable, so number, tree and definition must be set before the call, and
  // a collation read from the file must be put in after it.
  t.keys = KeyTable();
  t.keys.tableNumber = t.number;
  t.keys.tree = t.tree.get();
  t.keys.recordLength = t.definition.recordLength;
  for (const LayoutField& f : t.definition.fields) t.keys.fields.push_back(KeyField{f.name, f.type, f.offset, f.size});
  for (const LayoutKey& k : t.definition.keys) t.keys.keys.push_back(descriptorOf(k, t.keys.fields));
  t.recordLength = t.definition.recordLength;
  if (storesOem(t)) {
    // The callback keeps the address of the state, so the TableState must not move while t.keys
    // can still call it.
    TableState* table = &t;
    t.keys.rowFromStorage = [table](uint8_t* row) { rowFromStorage(*table, row); };
  }
}

// Looks for the first record after the bare kind byte, which finds the name record of whichever
// table comes first. The caller must therefore have removed its own name record already. A false
// return means the search failed, not that the file has no other table.
bool anotherTableIn(TableState& t, bool* another) {
  Record r;
  bool found = false;
  const std::string prefix(1, char(kTableNameKind));
  StoreStatus s = t.qfile->findNext(view(prefix), &r, &found);
  *another = s.isOk() && found && !r.bytes.empty() && r.bytes[0] == kTableNameKind;
  return s.isOk();
}

}  // namespace

int32_t openFileError(const StoreStatus& s) {
  if (s.isOsError()) {
    switch (s.code()) {
      // The system's numbers that mean what the file errors of the same number mean.
      case platform::os_error::kFileNotFound:
      case platform::os_error::kPathNotFound:
      case platform::os_error::kTooManyOpenFiles:
      case platform::os_error::kAccessDenied:
      case platform::os_error::kNotEnoughMemory:
        return s.code();
      case platform::os_error::kSharingViolation:
        return store::ErrAccessDenied;
      case platform::os_error::kInvalidName:
        return store::ErrInvalidFilename;
      default:
        // Unlisted system errors leave the switch here and are reported through the same call as
        // damaged files.
        break;
    }
  }
  return reportStoreStatus(s, nullptr);
}

// Tries a real open of an existing file and gives the handle up on return, so the answer describes
// that moment and reserves nothing. A missing file comes back as its system number, not as a
// sharing error.
int32_t sharingAllows(const std::string& path, uint8_t access) {
  platform::OpenMode mode;
  if (!platform::OpenMode::fromAccessByte(access, platform::Disposition::kOpenExisting, &mode)) return 5;
  std::unique_ptr<platform::FileHandle> h;
  platform::OsError err = platform::Env::current().open(path, mode, &h);
  if (err == platform::os_error::kSharingViolation || err == platform::os_error::kAccessDenied) {
    return store::ErrAccessDenied;
  }
  return err == platform::os_error::kOk ? 0 : int32_t(err);
}

int32_t aloneOnFile(const std::string& path) { return sharingAllows(path, 0x12); }
int32_t noWriterOnFile(const std::string& path) { return sharingAllows(path, 0x20); }

int32_t resolveTableName(const std::string& name, std::string* path, std::string* table) {
  // Catches the empty name as well as one of spaces only, since both searches give npos.
  if (name.find_first_not_of(' ') == std::string::npos) return store::ErrInvalidFilename;
  std::string file, tableName;
  store::splitTableName(name, file, tableName);
  int32_t r = store::completeFileName(file, ".QVN", false, *path);
  if (r != 0) return r;
  *table = tableName.empty() ? std::string(kUnnamed) : store::upperNoSpaces(tableName);
  return 0;
}

std::string openedTableName(const std::string& path, const std::string& table) {
  return table == kUnnamed ? path : path + "\\!" + table;
}

int32_t loadTableDefinition(TableState& t) {
  Bytes stream;
  // Chunk numbers run from 0 without gaps, so the first number not found marks the end of the
  // stream.
  for (uint16_t chunk = 0;; ++chunk) {
    Record r;
    bool found = false;
    StoreStatus s = t.qfile->findExact(view(layoutChunkKey(t.number, chunk)), &r, &found);
    if (!s.isOk()) return statusResult(t, s);
    if (!found) break;
    const ByteView data = r.data();
    stream.insert(stream.end(), data.begin(), data.end());
  }
  TableLayout stored;
  // A named table always has its definition: none at all is damage, not an empty layout.
  if (stream.empty() || !decodeTableLayout(stream, &stored)) return store::ErrInvalidDataFile;
  // Without a record buffer there is no declared layout to hold against the stored one. The
  // comparison comes before t.definition is replaced, so a mismatch leaves the earlier definition
  // and keys in place.
  if (t.file->recordBuffer != nullptr) {
    TableLayout declared;
    int32_t r = layoutOfDeclaration(*t.file, &declared);
    if (r != 0) return r;
    if (!layoutsAgree(stored, declared)) return store::ErrInvalidRecordDeclaration;
  }
  t.definition = std::move(stored);
  setUpKeys(t);
  Record collation;
  bool found = false;
  StoreStatus s = t.qfile->findExact(view(collationRecordKey(t.number)), &collation, &found);
  if (!s.isOk()) return statusResult(t, s);
  // An absent or too short record is no error: the keys then keep the collation that setUpKeys
  // left in the fresh KeyTable.
  if (found && collation.data().size() >= 1 + kCollationBlockSize) {
    t.keys.collation = KeyCollation::fromRecord(collation.data().data());
  }
  // Memos as stored.
  releaseBlobBlocks(t);
  t.memos.clear();
  for (const LayoutMemo& m : t.definition.memos) {
    MemoState memo;
    memo.blob = m.blob();
    memo.binary = m.binary();
    memo.size = m.size;
    t.memos.push_back(std::move(memo));
  }
  // A text memo for which the program declares no buffer gets size 0 in the state, while
  // t.definition keeps the stored size. Blobs, and stored memos beyond the declared count, are
  // left as they are.
  for (size_t m = 0; m < t.memos.size() && m < t.file->memoCount; ++m) {
    if (!t.memos[m].blob && t.file->memos[m].buffer == nullptr) t.memos[m].size = 0;
  }
  return 0;
}

// The table's number from its name record, then its definition.
static int32_t readTableEntry(TableState& t, const std::string& table) {
  Record name;
  bool found = false;
  StoreStatus s = t.qfile->findExact(view(tableNameRecordKey(table)), &name, &found);
  if (!s.isOk()) return statusResult(t, s);
  // A name record too short to hold a number counts as no table at all.
  if (!found || name.data().size() < 4) return store::ErrFileNotFound;
  std::memcpy(t.number.data(), name.data().data(), 4);
  t.tableName = table;
  return loadTableDefinition(t);
}

int32_t openTable(TableState& t, uint8_t access) {
  std::string path, table;
  int32_t r = resolveTableName(t.name, &path, &table);
  if (r != 0) return r;
  r = attach(t, path, access);
  if (r != 0) return r;
  {
    std::unique_lock<std::mutex> lock(t.qfile->operationMutex());
    t.locks->waitTurn(lock);
    // The table's name, definition and collation may be read from cached pages
    // without the reader slot; when a commit landed between those searches, they
    // all run again in the new state.
    const bool ownTransaction = inThreadTransaction(t.qfile);
    if (!ownTransaction) t.qfile->allowUnlockedRead();
    r = readTableEntry(t, table);
    if (t.qfile->searchesMoved()) r = readTableEntry(t, table);
    t.qfile->searchesMoved();  // answered
    if (!ownTransaction) {
      const StoreStatus released = t.qfile->releaseFile();
      if (r == 0 && !released.isOk()) r = statusResult(t, released);
    }
  }
  if (r != 0) {
    t.corruptionStatus = 0;
    t.detachFile();
    return r;
  }
  t.openedName = openedTableName(path, table);
  t.current = 0;
  t.mode = PositionMode::kNone;
  return 0;
}

int32_t createTable(TableState& t) {
  if ((t.file->attributes & store::AttributeCreate) == 0) return store::ErrNoCreateAttribute;
  TableLayout definition;
  int32_t r = layoutOfDeclaration(*t.file, &definition);
  if (r != 0) return r;
  std::string path, table;
  r = resolveTableName(t.name, &path, &table);
  if (r != 0) return r;
  r = attach(t, path, uint16_t(0x42 | kAccessCreate));
  if (r != 0) return r;
  {
    std::unique_lock<std::mutex> lock(t.qfile->operationMutex());
    t.locks->waitTurn(lock);
    StoreStatus s = t.qfile->beginUpdate();
    Record name;
    bool found = false;
    if (s.isOk()) s = t.qfile->findExact(view(tableNameRecordKey(table)), &name, &found);
    if (s.isOk() && found && name.data().size() >= 4) {
      // Replace the table of that name: all its records go.
      std::memcpy(t.number.data(), name.data().data(), 4);
      r = deleteTableRecords(t);
      if (r == 0) s = t.qfile->remove(view(tableNameRecordKey(table)));
    }
    uint8_t number[4];
    if (r == 0 && s.isOk()) s = t.qfile->issueNumber(number);
    if (r == 0 && s.isOk()) {
      std::memcpy(t.number.data(), number, 4);
      t.tableName = table;
      t.definition = std::move(definition);
      setUpKeys(t);
      s = t.qfile->insert(Record(view(tableNameRecordKey(table)), ByteView(number, 4)));
      if (s.isOk()) s = writeDefinition(t);
      if (s.isOk()) s = writeZeroStatistics(t);
      if (s.isOk()) {
        const KeyCollation collation = KeyCollation::current((t.file->attributes & store::AttributeOem) != 0);
        size_t keyLength = 0;
        const std::string record = collationRecord(t.number, collation, &keyLength);
        s = t.qfile->insert(Record(Bytes(record.begin(), record.end()), keyLength));
      }
    }
    if (r == 0) r = statusResult(t, s);
    if (r != 0 && !t.qfile->dirty()) {
    } else if (r != 0) {
      t.qfile->discardChanges();
    }
    if (!inThreadTransaction(t.qfile)) {
      StoreStatus e = t.qfile->endUpdate();
      if (r == 0) r = statusResult(t, e);
      // As at every close: the file ends at its used end, without the commit's
      // shadow area behind it.
      if (r == 0 && !t.locks->streaming()) {
        const StoreStatus cut = t.qfile->truncate();
        const StoreStatus released = t.qfile->releaseFile();
        r = statusResult(t, cut.isOk() ? released : cut);
      }
    }
  }
  t.corruptionStatus = 0;
  t.detachFile();
  return r;
}

int32_t closeTable(TableState& t) {
  int32_t r = 0;
  if ((t.stateWord & store::StateBuilding) != 0) {
    // CLOSE from an event of the build that this thread runs, holding the file:
    // the build stops at once, and the table closes when the build has returned.
    t.closeAfterBuild = true;
    return 0;
  }
  t.closeAfterBuild = false;
  if (t.qfile == nullptr) return 0;
  {
    std::unique_lock<std::mutex> lock(t.qfile->operationMutex());
    t.locks->waitTurn(lock);
    releaseHeld(t);
    if (t.tableLocked) t.locks->unlockNumber(t.tableNumberValue());
    t.tableLocked = false;
    if (t.streaming) t.locks->endStream();
    t.streaming = false;
    if (t.corruptionStatus != 0) {
      t.qfile->discardChanges();
      t.corruptionStatus = 0;
    } else if (!inThreadTransaction(t.qfile) && !t.locks->streaming()) {
      r = statusResult(t, t.qfile->endUpdate());
      StoreStatus s = t.qfile->truncate();
      const StoreStatus released = t.qfile->releaseFile();
      if (s.isOk()) s = released;
      if (r == 0 && !s.isOk()) r = statusResult(t, s);
      t.corruptionStatus = 0;
    }
  }
  t.detachFile();
  t.current = 0;
  t.mode = PositionMode::kNone;
  // Blob memory goes with the open table.
  releaseBlobBlocks(t);
  for (MemoState& m : t.memos) {
    m.blobContents = Bytes();
    m.touched = false;
  }
  return r;
}

int32_t removeTable(TableState& t) {
  std::string path, table;
  int32_t r = resolveTableName(t.name, &path, &table);
  if (r != 0) return r;
  r = attach(t, path, 0x42);
  if (r != 0) return r;
  bool deleteFile = false;
  {
    std::unique_lock<std::mutex> lock(t.qfile->operationMutex());
    t.locks->waitTurn(lock);
    // The caller's own transaction holds the file: dropping the table there would
    // take its pending pages along, and its ROLLBACK could not bring a deleted
    // file back. Nothing is touched.
    const bool ownTransaction = inThreadTransaction(t.qfile);
    StoreStatus s = ownTransaction ? StoreStatus::ok() : t.qfile->beginUpdate();
    Record name;
    bool found = false;
    if (s.isOk() && !ownTransaction) s = t.qfile->findExact(view(tableNameRecordKey(table)), &name, &found);
    if (ownTransaction) {
      r = store::ErrLogoutAlreadyActive;
    } else if (!s.isOk()) {
      r = statusResult(t, s);
    } else if (!found || name.data().size() < 4) {
      r = store::ErrFileNotFound;
    } else {
      std::memcpy(t.number.data(), name.data().data(), 4);
      s = t.qfile->remove(view(tableNameRecordKey(table)));
      bool another = false;
      if (s.isOk() && !anotherTableIn(t, &another)) s = StoreStatus::corruption(kReadFailure);
      if (!s.isOk()) {
        r = statusResult(t, s);
      } else if (another) {
        r = deleteTableRecords(t);
      } else {
        deleteFile = true;
      }
    }
    if ((deleteFile || r != 0) && !ownTransaction) {
      t.qfile->discardChanges();
    }
    if (!inThreadTransaction(t.qfile)) {
      StoreStatus e = t.qfile->endUpdate();
      if (r == 0) r = statusResult(t, e);
      // As at every close: the file ends at its used end, without the commit's
      // shadow area behind it.
      if (r == 0 && !t.locks->streaming()) {
        const StoreStatus cut = t.qfile->truncate();
        const StoreStatus released = t.qfile->releaseFile();
        r = statusResult(t, cut.isOk() ? released : cut);
      }
    }
  }
  t.corruptionStatus = 0;
  t.detachFile();
  if (r != 0 || !deleteFile) return r;
  // Linux lets a file be unlinked while others hold it: make sure nobody does.
  r = aloneOnFile(path);
  if (r != 0) return r;
  const platform::OsError err = platform::Env::current().deleteFile(path);
  return err == platform::os_error::kOk ? 0 : int32_t(err);
}

int32_t emptyTable(TableState& t) {
  StoreStatus s = t.qfile->beginUpdate();
  if (!s.isOk()) return statusResult(t, s);
  int32_t r = deleteTableRecords(t);
  if (r != 0) return r;
  // The table keeps its number, so its name record still fits and only the definition and
  // statistics are written anew. The update begun above is still open on return.
  s = writeDefinition(t);
  if (s.isOk()) s = t.qfile->insert(Record(view(rowStatisticsKey(t.number)), view(std::string(8, '\0'))));
  if (s.isOk()) s = resetKeysAfterEmpty(t.keys);
  // The position is dropped even when a write failed, since the rows it referred to have been
  // deleted.
  t.current = 0;
  return statusResult(t, s);
}

}  // namespace qv::quorvane
