/*
 * Implements the file handle over one descriptor. Reads, writes and truncation first check both
 * the mode the caller asked for and what the descriptor allows, then loop over partial transfers
 * and interrupted calls. Locks pass through two layers: the handle's own list of held ranges,
 * guarded by locksMutex_, and then the kernel's OFD locks. The list has to match what the kernel
 * granted, so it changes only after the kernel call succeeds.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/mapped_head.h"
#include "platform/share_locks.h"

namespace qv::platform {

PosixFileHandle::PosixFileHandle(int fd, std::string path, OpenMode mode, bool readable,
                                 bool writable, const FileId* id)
    : fd_(fd), path_(std::move(path)), mode_(mode), readable_(readable), writable_(writable) {
  if (id != nullptr) {
    id_ = *id;
    idKnown_ = true;
  }
}

PosixFileHandle::~PosixFileHandle() {
  head_.reset();
  if (fd_ >= 0) ::close(fd_);  // releases every OFD lock of this handle
}

// Reaching the end of the file is not an error: reading 8 bytes at offset 6 of a 10-byte file
// returns kOk with got set to 4. Callers that need all n bytes must compare got, which also holds
// the bytes read before a failure.
OsError PosixFileHandle::readAt(uint64_t offset, void* buffer, size_t n, size_t* got) {
  if (got) *got = 0;
  if (!mode_.canRead() || !readable_) return os_error::kAccessDenied;
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got) *got = done;
      return osErrorFromErrno(errno, OsOperation::kRead);
    }
    if (r == 0) break;  // end of file
    done += static_cast<size_t>(r);
  }
  if (got) *got = done;
  return os_error::kOk;
}

// The handle owns the view. A request for more than the mapped length replaces the mapping, even
// if the new one fails, so earlier pointers from this call are then invalid. A null result is not
// remembered, and the next call tries again.
HeadView* PosixFileHandle::viewHead(size_t length) {
  if (!mode_.canRead() || !readable_) return nullptr;
  if (head_ == nullptr || head_->length() < length) head_ = mapFileHead(fd_, length);
  return head_.get();
}

// Returns kOk only when all n bytes are written; after an error, part of the data may already be
// in the file.
OsError PosixFileHandle::writeAt(uint64_t offset, const void* data, size_t n) {
  if (!mode_.canWrite() || !writable_) return os_error::kAccessDenied;
  size_t done = 0;
  const auto* in = static_cast<const char*>(data);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return osErrorFromErrno(errno, OsOperation::kWrite);
    }
    if (r == 0) return os_error::kDiskFull;
    done += static_cast<size_t>(r);
  }
  return os_error::kOk;
}

OsError PosixFileHandle::size(uint64_t* out) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return osErrorFromErrno(errno, OsOperation::kOther);
  *out = static_cast<uint64_t>(st.st_size);
  return os_error::kOk;
}

// A newSize beyond the current end extends the file, and the added part reads as zeros.
OsError PosixFileHandle::truncate(uint64_t newSize) {
  if (!mode_.canWrite() || !writable_) return os_error::kAccessDenied;
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(newSize));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? os_error::kOk : osErrorFromErrno(errno, OsOperation::kWrite);
}

OsError PosixFileHandle::flush() {
  int rc;
  do {
    // fdatasync flushes the data and the metadata needed to read it back, such as the size, but
    // may leave out timestamps.
    rc = ::fdatasync(fd_);
  } while (rc != 0 && errno == EINTR);
  // A file system without sync support (EINVAL) has nothing more to make durable.
  if (rc != 0 && errno != EINVAL) return osErrorFromErrno(errno, OsOperation::kFlush);
  return os_error::kOk;
}

// Call with locksMutex_ held. The handle's own list is needed because OFD locks on one open file
// description never conflict with each other, so the kernel would grant an overlap.
OsError PosixFileHandle::checkLockRange(uint64_t offset, uint64_t length) {
  // Subtracting instead of adding offset and length avoids overflow. Each recorded range has
  // passed this test, so the sums in the loop cannot wrap either.
  if (length == 0 || offset >= share_locks::kReservedBase ||
      length > share_locks::kReservedBase - offset) {
    return os_error::kInvalidParameter;
  }
  // Ranges are half-open: with 10 to 15 held, a request for 2 bytes at 14 overlaps and fails,
  // while one at 15 passes.
  for (const auto& [start, len] : heldRanges_) {
    // A handle cannot lock over its own lock on Windows either.
    if (offset < start + len && start < offset + length) return os_error::kLockViolation;
  }
  return os_error::kOk;
}

OsError PosixFileHandle::placeLock(uint64_t offset, uint64_t length, bool wait) {
  struct flock fl {};
  // A descriptor that cannot be written (the file itself is read-only) can only take
  // shared locks; nobody can write such a file through this runtime anyway.
  fl.l_type = writable_ ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  // OFD lock commands require l_pid to be 0 and otherwise fail with EINVAL.
  fl.l_pid = 0;
  int rc;
  do {
    rc = ::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? os_error::kOk : osErrorFromErrno(errno, OsOperation::kLock);
}

// The mutex stays held from check to record, so two threads calling this on one handle cannot both
// pass the check for the same range.
OsError PosixFileHandle::tryLock(uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> guard(locksMutex_);
  OsError e = checkLockRange(offset, length);
  if (e == os_error::kOk) e = placeLock(offset, length, false);
  if (e == os_error::kOk) heldRanges_.emplace_back(offset, length);
  return e;
}

// A negative timeout waits without limit, and 0 makes a single try.
OsError PosixFileHandle::lockWait(uint64_t offset, uint64_t length, int64_t timeoutMillis) {
  if (timeoutMillis < 0) {
    {
      std::lock_guard<std::mutex> guard(locksMutex_);
      OsError e = checkLockRange(offset, length);
      if (e != os_error::kOk) return e;
    }
    // Block in the kernel without holding the record's mutex.
    OsError e = placeLock(offset, length, true);
    if (e == os_error::kOk) {
      std::lock_guard<std::mutex> guard(locksMutex_);
      heldRanges_.emplace_back(offset, length);
    }
    return e;
  }
  // A bounded wait retries on the runtime's monotonic clock, backing off from 1 ms to
  // 50 ms between tries.
  Clock& clock = Clock::current();
  int64_t start = clock.monotonicMillis();
  int64_t pause = 1;
  for (;;) {
    OsError e = tryLock(offset, length);
    if (e != os_error::kLockViolation) return e;
    {
      std::lock_guard<std::mutex> guard(locksMutex_);
      // Tells the two kinds of violation apart: a clash with this handle's own list ends the call
      // at once, and only a lock held elsewhere is waited for.
      if (checkLockRange(offset, length) != os_error::kOk) return os_error::kLockViolation;
    }
    int64_t waited = clock.monotonicMillis() - start;
    if (waited >= timeoutMillis) return os_error::kLockViolation;
    // Never sleeps past the deadline. With a timeout of 10 and exact sleeps, the pauses are 1, 2,
    // 4 and then 3 instead of 8, followed by one last try.
    clock.sleepMillis(std::min(pause, timeoutMillis - waited));
    pause = std::min<int64_t>(pause * 2, 50);
  }
}

OsError PosixFileHandle::unlock(uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> guard(locksMutex_);
  // Only the exact pair given when locking matches: with (0, 10) held, unlocking (0, 5) gives
  // kNotLocked.
  auto it = std::find(heldRanges_.begin(), heldRanges_.end(), std::make_pair(offset, length));
  if (it == heldRanges_.end()) return os_error::kNotLocked;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return osErrorFromErrno(errno, OsOperation::kLock);
  heldRanges_.erase(it);
  return os_error::kOk;
}

// Device and inode stay fixed while the file is open, so one fstat is enough and later calls use
// the stored value.
OsError PosixFileHandle::identity(FileId* out) {
  if (!idKnown_) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return osErrorFromErrno(errno, OsOperation::kOther);
    id_.device = static_cast<uint64_t>(st.st_dev);
    id_.inode = static_cast<uint64_t>(st.st_ino);
    idKnown_ = true;
  }
  *out = id_;
  return os_error::kOk;
}

OsError PosixFileHandle::times(FileTimes* out) {
  struct stat st {};
  // Asks through the descriptor, so the answer is right even after the file was renamed or
  // deleted.
  if (::fstat(fd_, &st) != 0) return osErrorFromErrno(errno, OsOperation::kOther);
  out->modifiedSeconds = st.st_mtim.tv_sec;
  out->modifiedNanos = static_cast<int32_t>(st.st_mtim.tv_nsec);
  out->accessedSeconds = st.st_atim.tv_sec;
  out->changedSeconds = st.st_ctim.tv_sec;
  out->changedNanos = static_cast<int32_t>(st.st_ctim.tv_nsec);
  return os_error::kOk;
}

}  // namespace qv::platform
