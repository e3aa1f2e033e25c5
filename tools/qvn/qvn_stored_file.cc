/*
 * Reads a data file through the page store and collects what it says about itself: the header, the
 * tables in name order, and each table's definition, collation flag and statistics. parseTarget
 * turns a command line argument into path and names, readStoredFile walks the table name records
 * and calls readTable for each one, and findTable searches the result. Everything is copied into a
 * StoredFile, so nothing depends on the open file once readStoredFile returns. The file is opened
 * twice, first raw for its size and the header as it lies on disk, then through the page store.
 */
#include "tools/qvn/qvn_stored_file.h"

#include <memory>

#include "platform/env.h"
#include "store/declared_text.h"
#include "store/error_state.h"
#include "store/file_names.h"
#include "store/quorvane/page_cipher.h"
#include "store/quorvane/quorvane_file.h"
#include "store/quorvane/record_kinds.h"

namespace qv::qvn {
namespace {

using quorvane::Bytes;
using quorvane::ByteView;
using quorvane::Record;
using quorvane::StoreStatus;

// Corruption is tested first so that damage gets its own message and the advice to run qvn check.
// A status that is neither corruption nor a store error is shown as an operating system error.
std::string statusText(const StoreStatus& s) {
  if (s.isCorruption()) return "the file is damaged (page store status " + std::to_string(s.code()) + "); run qvn check";
  if (s.isError()) return store::describeError(s.code());
  return "operating system error " + std::to_string(s.code());
}

// Fills in a table whose name and number are already set. False means that a lookup failed, with
// the reason in `s`; a record that is merely absent leaves the defaults and is no failure.
bool readTable(quorvane::QuorvaneFile& file, StoredTable* t, StoreStatus* s) {
  const quorvane::StoredNumber number = quorvane::storedNumber(t->number);
  Bytes stream;
  // The definition is stored in pieces numbered from 0, and the first number not found ends it.
  // With pieces 0 and 1 stored, the lookup of 2 stops the loop and the stream is both joined in
  // order.
  for (uint16_t chunk = 0;; ++chunk) {
    Record r;
    bool found = false;
    *s = file.findExact(quorvane::definitionChunkKey(number, chunk), &r, &found);
    if (!s->isOk()) return false;
    if (!found) break;
    stream.insert(stream.end(), r.data().begin(), r.data().end());
  }
  // A definition that does not decode is recorded, not treated as a read error, so the other
  // tables of the file can still be listed. Callers must check definitionRead before they use the
  // layout.
  t->definitionRead = quorvane::decodeTableLayout(stream, &t->layout);
  Record r;
  bool found = false;
  *s = file.findExact(quorvane::collationKey(number), &r, &found);
  if (!s->isOk()) return false;
  if (found && !r.data().empty()) {
    t->hasCollation = true;
    t->oem = r.data()[0] != 0;
  }
  *s = file.findExact(quorvane::statisticsKey(number, 0xF3), &r, &found);
  if (!s->isOk()) return false;
  if (found) quorvane::readStatistics(r, &t->records, &t->flags);
  // The number of keys is known only from the layout, so without a definition none are read. One
  // entry is added per key even when its statistics are absent, which keeps t->keys[k] in step
  // with layout.keys[k].
  for (size_t k = 0; t->definitionRead && k < t->layout.keys.size(); ++k) {
    StoredKeyStatistics stats;
    *s = file.findExact(quorvane::statisticsKey(number, uint8_t(k)), &r, &found);
    if (!s->isOk()) return false;
    stats.present = found && quorvane::readStatistics(r, &stats.entries, &stats.rebuildMark);
    t->keys.push_back(stats);
  }
  return true;
}

}  // namespace

// An argument such as "data\!copy" gives the table COPY and a declaredName of the completed path
// followed by "\!COPY". Without a table part, `table` becomes "UNNAMED" while declaredName is the
// path alone.
bool parseTarget(const std::string& argument, Target* out, std::string* error) {
  std::string file, table;
  store::splitTableName(argument, file, table);
  if (store::completeFileName(file, ".QVN", false, out->path) != 0) {
    *error = "bad file name: " + argument;
    return false;
  }
  const std::string upper = store::upperNoSpaces(table);
  out->table = upper.empty() ? std::string(quorvane::kUnnamedTable) : upper;
  out->declaredName = upper.empty() ? out->path : out->path + "\\!" + upper;
  return true;
}

bool readStoredFile(const std::string& path, const std::string& password, StoredFile* out, std::string* error) {
  *out = StoredFile();
  {
    std::unique_ptr<platform::FileHandle> handle;
    platform::OpenMode mode;
    mode.access = platform::Access::kRead;
    platform::OsError err = platform::Env::current().open(path, mode, &handle);
    if (err != platform::os_error::kOk) {
      *error = "cannot open " + path + " (operating system error " + std::to_string(err) + ")";
      return false;
    }
    // Size and disk header are extra information: failing to read them leaves 0 and false and does
    // not fail the call. A real problem shows when the page store opens the file below.
    if (handle->size(&out->size) != platform::os_error::kOk) out->size = 0;
    uint8_t bytes[quorvane::kHeaderSize];
    size_t got = 0;
    quorvane::FileHeader disk;
    if (handle->readAt(0, bytes, sizeof bytes, &got) == platform::os_error::kOk && got == sizeof bytes) {
      // The header is deciphered on a local copy. It is read raw because the page store shows the
      // header through a complete shadow area, which would hide that a commit is pending.
      quorvane::PageCipher::fromPassword(password).decipher(bytes, sizeof bytes);
      if (disk.decode(bytes)) out->commitPending = disk.pending();
    }
  }
  std::unique_ptr<quorvane::QuorvaneFile> file;
  StoreStatus s = quorvane::QuorvaneFile::open(path, 0x40, password, &file);
  if (!s.isOk()) {
    *error = s.isError() && s.code() == quorvane::kErrorInvalidDataFile
                 ? path + " is not a data file, or is enciphered under another password (QVN_OWNER)"
                 : "cannot open " + path + ": " + statusText(s);
    return false;
  }
  // Declared after `file`, so it is destroyed first and the mutex is unlocked before the object
  // that owns it goes away.
  std::lock_guard<std::mutex> lock(file->operationMutex());
  if (file->acquire(true) != quorvane::kAcquired) {
    *error = "cannot read " + path;
    return false;
  }
  out->header = file->header();
  // The search starts from the bare prefix and moves on from the last key found. Names sort
  // together under the prefix, so the first record without it marks the end of the list.
  Bytes key = {quorvane::kTableNamePrefix};
  for (;;) {
    Record r;
    bool found = false;
    s = file->findNext(key, &r, &found);
    if (!s.isOk() || !found || r.bytes.empty() || r.bytes[0] != quorvane::kTableNamePrefix) break;
    // The position must move before the `continue` below, or a record skipped there would be found
    // again forever.
    key.assign(r.key().begin(), r.key().end());
    StoredTable t;
    // The key is the prefix byte followed by the name: for UNNAMED keyLength is 8 and bytes 1 to 7
    // are the name.
    t.name.assign(r.bytes.begin() + 1, r.bytes.begin() + r.keyLength);
    if (r.data().size() != 4) continue;
    t.number = quorvane::numberValue(r.data().data());
    if (!readTable(*file, &t, &s)) break;
    out->tables.push_back(std::move(t));
  }
  // All ways out of the loop lead here, so the file is released after a read error too. The first
  // error wins: a release failure is reported only when the reading went well.
  const quorvane::StoreStatus released = file->releaseFile();
  if (s.isOk()) s = released;
  if (!s.isOk()) {
    *error = "cannot read " + path + ": " + statusText(s);
    return false;
  }
  return true;
}

const StoredTable* findTable(const StoredFile& file, const std::string& name) {
  for (const StoredTable& t : file.tables) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace qv::qvn
