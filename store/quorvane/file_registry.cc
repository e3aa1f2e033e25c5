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
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.files.begin();
    while (it != r.files.end() && it->second.file.get() != file) ++it;
    if (it == r.files.end()) return StoreStatus::ok();
    if (--it->second.uses > 0) return file->endUpdate();
    closing = std::move(it->second.file);
    r.files.erase(it);
  }
  if (closing->acquired() || closing->dirty()) {
    closing->setInTransaction(false);
    s = closing->commit();
    closing->releaseFile();
  }
  return s;
}

}  // namespace qv::quorvane
