#pragma once
// What the tables of one physical file share in a process, beyond the page
// store: the process-level number locks (held rows, the brief lock of PUT and
// DELETE, the table lock of LOCK) and the thread that owns the file while its
// LOGOUT transaction runs.
//
// Number n is locked as byte 80000000h + 1025 + n of the file, an OFD lock on a
// handle of its own, so the lock belongs to the process: it keeps other
// processes out, and every table of this process shares it (a count per number
// keeps the lock until its last user gives it up).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/env.h"
#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane {

inline constexpr uint64_t kNumberLockBase = platform::kLockRegionBase + 1025;

class SharedFileLocks {
 public:
  // The locks of `file`, made on first use; every attach needs a detach.
  static SharedFileLocks* attach(QuorvaneFile* file);
  static void detach(SharedFileLocks* locks);
  // Detaches a table and drops its use of the physical file (closeShared, which
  // takes the file's operation mutex itself: the caller must not hold it).
  static StoreStatus detachAndClose(SharedFileLocks* locks, QuorvaneFile* file);

  // Takes the lock of number n without waiting: false when another process holds it.
  bool tryLockNumber(uint32_t n);
  // Waits up to `millis` (platform::kWaitForever: no limit) for the lock: false when
  // the time passed. The wait blocks in the operating system and uses no CPU.
  bool waitLockNumber(uint32_t n, int64_t millis);
  void unlockNumber(uint32_t n);

  // Called with the file's operation mutex held: waits (releasing it) while
  // another thread's LOGOUT transaction owns the file.
  void waitTurn(std::unique_lock<std::mutex>& operationLock);
  // The calling thread's transaction owns the file / gives it back.
  void claimForTransaction();
  void releaseTransaction();
  bool ownedByOtherThread() const;
  // For tests: called whenever a thread starts waiting for another's transaction.
  static void setWaitHook(std::function<void()> hook);

  // Tables of the process in STREAM on this file: while any is, commits wait
  // for FLUSH (or the batch limits).
  void beginStream() { ++streams_; }
  void endStream() {
    if (streams_ > 0) --streams_;
  }
  bool streaming() const { return streams_ > 0; }

 private:
  explicit SharedFileLocks(QuorvaneFile* file);

  QuorvaneFile* file_;
  int uses_ = 0;
  std::unique_ptr<platform::FileHandle> handle_;  // null for files this process has alone
  std::mutex mutex_;                              // guards counts_
  std::map<uint32_t, int> counts_;
  std::condition_variable turn_;
  std::thread::id owner_;
  int streams_ = 0;
};

}  // namespace qv::quorvane
