/*
 * Keeps one lock object per physical file of the process, found through a registry keyed by the
 * file pointer and deleted by the detach that matches the last attach. Number locks are counted
 * under mutex_, so a number already held here is shared without asking the operating system again.
 * Transaction ownership is separate: waitTurn sleeps on the file's operation lock until no other
 * thread owns the file, and releaseTransaction wakes the sleepers.
 */
#include "store/quorvane/sharing_locks.h"

#include <map>

#include "store/quorvane/file_registry.h"

namespace qv::quorvane {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<QuorvaneFile*, SharedFileLocks*> locks;
};

Registry& registry() {
  static Registry* r = new Registry();  // lives as long as the process
  return *r;
}

}  // namespace

SharedFileLocks::SharedFileLocks(QuorvaneFile* file) : file_(file) {
  // A file opened deny-all or deny-read by this process needs no locks (no other
  // process can open it) and refuses a second handle anyway.
  // Locks exclude each other only on a handle that may write (a read-only handle
  // takes shared locks), so read/write is tried first.
  for (uint8_t access : {uint8_t(0x42), uint8_t(0x40)}) {
    platform::OpenMode mode;
    if (!platform::OpenMode::fromAccessByte(access, platform::Disposition::kOpenExisting, &mode)) continue;
    std::unique_ptr<platform::FileHandle> handle;
    if (platform::Env::current().open(file->path(), mode, &handle) == platform::os_error::kOk) {
      handle_ = std::move(handle);
      break;
    }
  }
}

SharedFileLocks* SharedFileLocks::attach(QuorvaneFile* file) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  SharedFileLocks*& entry = r.locks[file];
  // The object is built under the registry mutex, so two threads attaching the same file cannot
  // each make one.
  if (entry == nullptr) entry = new SharedFileLocks(file);
  ++entry->uses_;
  return entry;
}

void SharedFileLocks::detach(SharedFileLocks* locks) {
  if (locks == nullptr) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (--locks->uses_ > 0) return;
  // The entry goes while the registry mutex is still held, so no attach can find an object about
  // to be deleted.
  r.locks.erase(locks->file_);
  delete locks;
}

StoreStatus SharedFileLocks::detachAndClose(SharedFileLocks* locks, QuorvaneFile* file) {
  detach(locks);
  return closeShared(file);
}

bool SharedFileLocks::tryLockNumber(uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& count = counts_[n];
  if (count == 0 && handle_ != nullptr && handle_->tryLock(kNumberLockBase + n, 1) != platform::os_error::kOk) {
    // Indexing made a zero entry above; left in place, it would make waitLockNumber take the
    // number as already held.
    counts_.erase(n);
    return false;
  }
  ++count;
  return true;
}

bool SharedFileLocks::waitLockNumber(uint32_t n, int64_t millis) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counts_.find(n);
    if (it != counts_.end()) {
      ++it->second;
      return true;
    }
  }
  // mutex_ is free during the wait, so other threads can still take and give back numbers. Without
  // a handle the number is only counted.
  if (handle_ != nullptr && handle_->lockWait(kNumberLockBase + n, 1, millis) != platform::os_error::kOk) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[n];
  return true;
}

void SharedFileLocks::unlockNumber(uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = counts_.find(n);
  if (it == counts_.end()) return;
  if (--it->second > 0) return;
  counts_.erase(it);
  if (handle_ != nullptr) platform::ignoreOsError(handle_->unlock(kNumberLockBase + n, 1), "unlocking a range this handle holds; closing the handle frees it anyway");
}

static std::mutex hookMutex;
static std::function<void()> waitHook;  // guarded by hookMutex

void SharedFileLocks::setWaitHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  waitHook = std::move(hook);
}

void SharedFileLocks::waitTurn(std::unique_lock<std::mutex>& operationLock) {
  const std::thread::id me = std::this_thread::get_id();
  if (owner_ != std::thread::id() && owner_ != me) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(hookMutex);
      // The copy is called after hookMutex is released, so a hook may itself call setWaitHook
      // without deadlock.
      hook = waitHook;
    }
    if (hook) hook();
  }
  // The owning thread passes at once, so a transaction does not block its own operations.
  turn_.wait(operationLock, [&] { return owner_ == std::thread::id() || owner_ == me; });
}

void SharedFileLocks::claimForTransaction() { owner_ = std::this_thread::get_id(); }

void SharedFileLocks::releaseTransaction() {
  owner_ = std::thread::id();
  turn_.notify_all();
}

bool SharedFileLocks::ownedByOtherThread() const {
  return owner_ != std::thread::id() && owner_ != std::this_thread::get_id();
}

}  // namespace qv::quorvane
