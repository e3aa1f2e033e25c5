#include "store/quorvane/file_registry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace qv::quorvane {
namespace {

// Files closed by their last user keep their cached pages for a while, so that a
// table opened again and again (a list window, a lookup) does not read and decode
// the same pages each time. Bounded in number, in the pages' sizes and in age.
constexpr size_t kKeptFiles = 8;
constexpr size_t kKeptBytes = size_t(48) << 20;
constexpr int64_t kKeptMillis = 60 * 1000;

struct Entry {
  std::unique_ptr<QuorvaneFile> file;
  int uses = 0;
};

struct Kept {
  std::string key;
  std::unique_ptr<QuorvaneFile> file;
  int64_t since = 0;  // monotonic milliseconds
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> files;  // by lower-cased path
  std::vector<Kept> kept;              // oldest first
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

// Takes the files kept too long, or beyond the bounds, out of the list (oldest
// first) into `dropped`, which the caller frees outside the registry's lock.
void dropStale(Registry& r, int64_t now, std::vector<std::unique_ptr<QuorvaneFile>>* dropped) {
  size_t bytes = 0;
  for (const Kept& k : r.kept) bytes += k.file->cachedBytes();
  size_t first = 0;
  while (first < r.kept.size() &&
         (r.kept.size() - first > kKeptFiles || bytes > kKeptBytes || now - r.kept[first].since > kKeptMillis)) {
    bytes -= r.kept[first].file->cachedBytes();
    dropped->push_back(std::move(r.kept[first].file));
    ++first;
  }
  r.kept.erase(r.kept.begin(), r.kept.begin() + static_cast<std::ptrdiff_t>(first));
}

std::unique_ptr<QuorvaneFile> takeKept(Registry& r, const std::string& key) {
  for (auto it = r.kept.begin(); it != r.kept.end(); ++it) {
    if (it->key != key) continue;
    std::unique_ptr<QuorvaneFile> file = std::move(it->file);
    r.kept.erase(it);
    return file;
  }
  return nullptr;
}

}  // namespace

StoreStatus openShared(const std::string& path, uint16_t access, std::string_view password, QuorvaneFile** out) {
  Registry& r = registry();
  std::vector<std::unique_ptr<QuorvaneFile>> dropped;  // freed after the lock is given back
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.kept.empty()) dropStale(r, platform::Clock::current().monotonicMillis(), &dropped);
  const std::string key = foldCase(path);
  auto it = r.files.find(key);
  if (it != r.files.end() && !it->second.file->stillNamedByItsPath()) {
    // Another program deleted or replaced the file its users still hold. They keep it
    // until they close it (their commits are refused), but the path now names another
    // file, or none, and a new opener gets that: the old one stays registered under a
    // key no path folds to, so that its last close still finds it.
    const std::string orphaned = "\x01" + std::to_string(reinterpret_cast<uintptr_t>(it->second.file.get()));
    r.files[orphaned] = std::move(it->second);
    r.files.erase(it);
    it = r.files.end();
  }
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
  StoreStatus s = QuorvaneFile::open(path, access, password, &file, takeKept(r, key));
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
    const StoreStatus released = closing->releaseFile();
    if (c.isOk()) c = released;
    if (s.isOk()) s = c;
  }
  if (!s.isOk() || !closing->keepAfterClose()) return s;
  std::vector<std::unique_ptr<QuorvaneFile>> dropped;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    const std::string key = foldCase(closing->path());
    // Another thread may have opened and closed the file meanwhile: the later close wins.
    dropped.push_back(takeKept(r, key));
    r.kept.push_back(Kept{key, std::move(closing), platform::Clock::current().monotonicMillis()});
    dropStale(r, r.kept.back().since, &dropped);
  }
  return s;
}

void dropKeptFiles() {
  Registry& r = registry();
  std::vector<Kept> dropped;
  std::lock_guard<std::mutex> lock(r.mutex);
  dropped.swap(r.kept);
}

}  // namespace qv::quorvane
