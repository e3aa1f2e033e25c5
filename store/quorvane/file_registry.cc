#include "store/quorvane/file_registry.h"

#include <map>
#include <memory>
#include <mutex>

namespace qv::quorvane {
namespace {

struct Entry {
  std::unique_ptr<QuorvaneFile> file;
  int uses = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> files;  // by lower-cased path
};

Registry& registry() {
  static Registry* r = new Registry();  // lives as long as the process
  return *r;
}

std::string foldCase(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

StoreStatus openShared(const std::string& path, uint16_t access, std::string_view password, QuorvaneFile** out) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const std::string key = foldCase(path);
  auto it = r.files.find(key);
  if (it != r.files.end()) {
    // Every table of one file works under the first opener's key; a later
    // opener with another password must not get in through it.
    if (!it->second.file->cipher().sameKey(PageCipher::fromPassword(password))) {
      return StoreStatus::error(kErrorInvalidDataFile);
    }
    ++it->second.uses;
    *out = it->second.file.get();
    return StoreStatus::ok();
  }
  std::unique_ptr<QuorvaneFile> file;
  StoreStatus s = QuorvaneFile::open(path, access, password, &file);
  if (!s.isOk()) return s;
  *out = file.get();
  r.files[key] = Entry{std::move(file), 1};
  return StoreStatus::ok();
}

StoreStatus closeShared(QuorvaneFile* file) {
  Registry& r = registry();
  std::unique_ptr<QuorvaneFile> closing;
  StoreStatus s;
  // Whoever drops the last use takes the file out of the registry, so nobody else
  // can reach it. Until then this caller's use keeps the file alive, which lets it
  // leave the update state without the registry's lock: under the file's operation
  // mutex, like any other operation on the file, never cutting into another
  // thread's operation.
  for (bool leftUpdate = false;;) {
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      auto it = r.files.begin();
      while (it != r.files.end() && it->second.file.get() != file) ++it;
      if (it == r.files.end()) return StoreStatus::ok();
      if (it->second.uses == 1) {
        closing = std::move(it->second.file);
        r.files.erase(it);
        break;
      }
      if (leftUpdate) {
        --it->second.uses;
        return s;
      }
    }
    std::lock_guard<std::mutex> operation(file->operationMutex());
    s = file->endUpdate();
    leftUpdate = true;
  }
  if (closing->acquired() || closing->dirty()) {
    closing->setInTransaction(false);
    StoreStatus c = closing->commit();
    closing->releaseFile();
    if (s.isOk()) s = c;
  }
  return s;
}

}  // namespace qv::quorvane
