#include "store/quorvane/transaction_control.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "store/quorvane/file_registry.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/store_errors.h"

namespace qv::quorvane {
namespace {

struct ThreadTransaction {
  std::vector<QuorvaneFile*> files;       // each physical file once, in LOGOUT order
  std::vector<SharedFileLocks*> locks;    // parallel to files
  std::vector<std::string> controlPaths;  // each once, compared ignoring case
};

thread_local ThreadTransaction transaction;

std::mutex settingsMutex;
std::string forAll;                          // guarded by settingsMutex
std::function<void(int)> commitStepHook;     // guarded by settingsMutex

std::string folded(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The control file of a data file's directory.
std::string defaultControlPath(const std::string& dataFilePath) {
  return directoryOf(dataFilePath) + "/" + kDefaultControlFileName;
}

std::string idKey(uint32_t id) {
  uint8_t b[4];
  putBigEndian32(id, b);
  return std::string(reinterpret_cast<const char*>(b), 4);
}


// The highest id a control file has issued, kept under a key of its own that no
// 4-byte id key can equal.
const std::string kLastIssuedKey("\0LASTID", 7);

StoreStatus lastIssuedId(QuorvaneFile* control, uint32_t* id) {
  Record record;
  bool found = false;
  StoreStatus s = control->findExact(view(kLastIssuedKey), &record, &found);
  *id = 0;
  if (s.isOk() && found && record.data().size() == 4) *id = getBigEndian32(record.data().data());
  return s;
}

StoreStatus noteIssuedId(QuorvaneFile* control, uint32_t id) {
  const std::string value = idKey(id);
  bool found = false;
  StoreStatus s = control->findExact(view(kLastIssuedKey), nullptr, &found);
  if (!s.isOk()) return s;
  const Record record(view(kLastIssuedKey), view(value));
  return found ? control->replace(record) : control->insert(record);
}

int32_t plain(const StoreStatus& s) {
  // Errors here belong to no table: a corruption is the file error 90, an
  // operating-system error 300 plus its number, as everywhere else.
  return reportStoreStatus(s, nullptr);
}

void runHook(int step) {
  std::function<void(int)> hook;
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    hook = commitStepHook;
  }
  if (hook) hook(step);
}

// One opened control file.
struct ControlFile {
  std::string path;
  QuorvaneFile* file = nullptr;
  std::unique_lock<std::mutex> lock;
};

void closeControlFiles(std::vector<ControlFile>& files) {
  for (ControlFile& c : files) {
    if (c.file == nullptr) continue;
    ignoreStatus(c.file->endUpdate(), "a control file's commits are checked where they are made");
    if (c.lock.owns_lock()) c.lock.unlock();
    ignoreStatus(closeShared(c.file), "as above");
    c.file = nullptr;
  }
  files.clear();
}

// Steps 2 to 5 of a commit over two or more dirty files.
int32_t commitSeveral(const std::vector<QuorvaneFile*>& dirty, std::vector<std::string> paths) {
  const std::string all = controlFileForAll();
  if (!all.empty()) paths = {all};
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return folded(a) < folded(b); });

  // 2. Register a fresh id in every control file.
  std::vector<ControlFile> controls;
  for (const std::string& path : paths) {
    ControlFile c;
    c.path = path;
    StoreStatus s = openShared(path, uint16_t(0x42 | kAccessCreate), "", &c.file);
    if (!s.isOk()) {
      closeControlFiles(controls);
      return plain(s);
    }
    c.lock = std::unique_lock<std::mutex>(c.file->operationMutex());
    controls.push_back(std::move(c));
    s = controls.back().file->beginUpdate();
    if (!s.isOk()) {
      closeControlFiles(controls);
      return plain(s);
    }
  }
  // The id is the time in seconds, but never one a control file has issued before:
  // a transaction killed while bringing its files home leaves pending areas carrying
  // its id, and a later transaction registering the same id would make recovery
  // discard them after part of the transaction had already reached home.
  uint32_t id = uint32_t(platform::Clock::current().calendarSeconds());
  for (ControlFile& c : controls) {
    uint32_t last = 0;
    StoreStatus s = lastIssuedId(c.file, &last);
    if (!s.isOk()) {
      closeControlFiles(controls);
      return plain(s);
    }
    if (last != UINT32_MAX && id <= last) id = last + 1;
  }
  for (;;) {
    bool taken = false;
    for (ControlFile& c : controls) {
      bool found = false;
      StoreStatus s = c.file->findExact(view(idKey(id)), nullptr, &found);
      if (!s.isOk()) {
        closeControlFiles(controls);
        return plain(s);
      }
      taken = taken || found;
    }
    if (!taken) break;
    ++id;
  }
  for (ControlFile& c : controls) {
    const std::string key = idKey(id);
    StoreStatus s = c.file->insert(Record(view(key), ByteView()));
    if (s.isOk()) s = noteIssuedId(c.file, id);
    if (s.isOk()) s = c.file->commit();
    if (!s.isOk()) {
      closeControlFiles(controls);
      return plain(s);
    }
  }

  // 3. Mark every data file and write its shadow area. Every marker names the
  // deciding control file: a file in its directory by the short name, any other
  // by its path.
  const std::string deciding = all.empty() ? defaultControlPath(dirty.front()->path()) : all;
  int32_t result = 0;
  size_t written = 0;
  for (QuorvaneFile* f : dirty) {
    std::string marker(4, '\0');
    std::memcpy(marker.data(), &id, 4);
    if (!all.empty()) {
      marker += all;
    } else if (folded(defaultControlPath(f->path())) == folded(deciding)) {
      marker += kDefaultControlMarkerPath;
    } else {
      marker += deciding;
    }
    marker.push_back('\0');
    const std::string key(1, char(kTransactionMarkerKind));
    bool found = false;
    StoreStatus s = f->findExact(view(key), nullptr, &found);
    if (s.isOk() && found) s = f->remove(view(key));
    if (s.isOk()) s = f->insert(Record(view(key), view(marker)));
    if (s.isOk()) s = f->commitPhaseOne();
    if (!s.isOk()) {
      result = plain(s);
      for (size_t i = 0; i < written; ++i) {
        ignoreStatus(dirty[i]->discardShadow(), "the id stays registered: an area not settled is never replayed");
      }
      break;
    }
    ++written;
  }
  if (result == 0) runHook(3);

  // 4. Unregister the id. Its removal is what makes the transaction count as
  // done at recovery: when it cannot be written, the commit has not happened, so
  // the shadow areas are discarded and the error reported (should the process die
  // first, the id still registered rolls every file back just the same). After a
  // failed phase one the id stays registered: a shadow area whose discarding did
  // not reach the disk is then never replayed. The deciding control file drops
  // the id last, and only when every other one could: that is the moment the
  // transaction is done.
  std::vector<ControlFile*> order;
  for (ControlFile& c : controls) {
    if (folded(c.path) != folded(deciding)) order.push_back(&c);
  }
  for (ControlFile& c : controls) {
    if (folded(c.path) == folded(deciding)) order.push_back(&c);
  }
  int32_t unregistered = 0;
  for (size_t i = 0; i < order.size() && result == 0 && unregistered == 0; ++i) {
    StoreStatus s = order[i]->file->remove(view(idKey(id)));
    if (s.isOk()) s = order[i]->file->commit();
    if (!s.isOk()) unregistered = plain(s);
    if (i + 1 < order.size()) runHook(kStepBetweenControlFiles);
  }
  closeControlFiles(controls);
  if (result == 0 && unregistered != 0) {
    for (size_t i = 0; i < written; ++i) {
      ignoreStatus(dirty[i]->discardShadow(), "the id stays registered: an area not settled is never replayed");
    }
    result = unregistered;
  }
  if (result != 0) return result;
  runHook(4);

  // 5. Bring every file home.
  for (QuorvaneFile* f : dirty) {
    ignoreStatus(f->commitPhaseTwo(), "the transaction is done: a file whose home writes failed stays "
                                      "pending, and its next writer completes it");
  }
  return 0;
}

}  // namespace

bool inThreadTransaction(const QuorvaneFile* file) {
  return std::find(transaction.files.begin(), transaction.files.end(), file) != transaction.files.end();
}

int32_t transactionLogout(TableState& t) {
  if (!inThreadTransaction(t.qfile)) {
    if (controlFileForAll().empty()) {
      const std::string path = defaultControlPath(t.physicalPath);
      const bool known = std::any_of(transaction.controlPaths.begin(), transaction.controlPaths.end(),
                                     [&](const std::string& p) { return folded(p) == folded(path); });
      if (!known) {
        if (transaction.controlPaths.size() >= kMaxControlFiles) {
          return statusResult(t, StoreStatus::corruption(kTooManyControlFiles));
        }
        transaction.controlPaths.push_back(path);
      }
    }
    StoreStatus s = t.qfile->beginUpdate();
    if (!s.isOk()) return statusResult(t, s);
    if (t.qfile->acquire(true) != kAcquired) return 5;
    t.qfile->setInTransaction(true);
    t.locks->claimForTransaction();
    transaction.files.push_back(t.qfile);
    transaction.locks.push_back(t.locks);
  }
  t.inTransaction = true;
  return 0;
}

int32_t transactionCommit(TableState& t) {
  t.inTransaction = false;
  if (transaction.files.empty()) return 0;
  std::vector<QuorvaneFile*> files = std::move(transaction.files);
  std::vector<SharedFileLocks*> locks = std::move(transaction.locks);
  std::vector<std::string> paths = std::move(transaction.controlPaths);
  transaction = ThreadTransaction();

  std::vector<std::unique_lock<std::mutex>> held;
  std::vector<QuorvaneFile*> dirty;
  for (QuorvaneFile* f : files) {
    if (f != t.qfile) held.emplace_back(f->operationMutex());
    f->setInTransaction(false);
    if (f->dirty()) dirty.push_back(f);
  }
  int32_t result = 0;
  if (dirty.size() == 1) {
    result = statusResult(t, dirty.front()->commit());
  } else if (dirty.size() > 1) {
    result = commitSeveral(dirty, paths);
  }
  // 6. Whatever is still dirty did not make it.
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i]->dirty()) files[i]->discardChanges();
    const StoreStatus left = files[i]->endUpdate();
    if (result == 0) result = plain(left);
    locks[i]->releaseTransaction();
  }
  return result;
}

int32_t transactionRollback(TableState& t) {
  t.inTransaction = false;
  std::vector<QuorvaneFile*> files = std::move(transaction.files);
  std::vector<SharedFileLocks*> locks = std::move(transaction.locks);
  transaction = ThreadTransaction();
  for (size_t i = 0; i < files.size(); ++i) {
    std::unique_lock<std::mutex> lock;
    if (files[i] != t.qfile) lock = std::unique_lock<std::mutex>(files[i]->operationMutex());
    files[i]->setInTransaction(false);
    files[i]->discardChanges();
    ignoreStatus(files[i]->endUpdate(), "nothing is left to commit after the discard");
    locks[i]->releaseTransaction();
  }
  return 0;
}

void setControlFileForAll(const std::string& path) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  forAll = path;
}

std::string controlFileForAll() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return forAll;
}

void setCommitStepHook(std::function<void(int step)> hook) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  commitStepHook = std::move(hook);
}

bool transactionStillRegistered(const std::string& dataFilePath, uint32_t id, const std::string& controlPath) {
  std::string path = controlPath;
  if (folded(controlPath) == folded(kDefaultControlMarkerPath)) {
    path = defaultControlPath(dataFilePath);
  }
  // Another process may hold the control file under a sharing mode for a moment:
  // retry that, with a bounded back-off. Any other failure (access denied, a
  // missing file) counts as still registered, so the pending area is discarded.
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<QuorvaneFile> control;
    StoreStatus s = QuorvaneFile::open(path, 0x40, "", &control);
    if (s.isOk()) {
      bool found = false;
      s = control->findExact(view(idKey(id)), nullptr, &found);
      ignoreStatus(control->releaseFile(), "a read's release commits nothing");
      return !s.isOk() || found;
    }
    if (!(s.isOsError() && s.code() == platform::os_error::kSharingViolation) || attempt >= kControlFileRetries) {
      return true;
    }
    platform::Clock::current().sleepMillis(kControlFileRetryMillis);
  }
}

void installTransactionCheck() { setTransactionCheck(transactionStillRegistered); }

}  // namespace qv::quorvane
