#include "platform/share_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform::share_locks {
namespace {

constexpr uint64_t kGate = kReservedBase;
constexpr uint64_t kHasRead = kReservedBase + 1;
constexpr uint64_t kHasWrite = kReservedBase + 2;
constexpr uint64_t kDeniesRead = kReservedBase + 3;
constexpr uint64_t kDeniesWrite = kReservedBase + 4;

int ofd(int fd, int cmd, short type, uint64_t offset, uint64_t length = 1) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  int rc;
  do {
    rc = fcntl(fd, cmd, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when another open file description holds a lock on a byte of the range.
bool heldByOther(int fd, uint64_t offset, bool* failed, uint64_t length = 1) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    *failed = true;
    return false;
  }
  return fl.l_type != F_UNLCK;
}

bool deniesRead(Share s) { return s == Share::kDenyAll || s == Share::kDenyRead; }
bool deniesWrite(Share s) { return s == Share::kDenyAll || s == Share::kDenyWrite; }

// The sharing bytes of `wanted` (bit i: byte kReservedBase + i) as runs of
// adjacent bytes, so that each run costs one call: (first byte, length).
struct Run {
  uint64_t first;
  uint64_t length;
};
int runsOf(unsigned wanted, Run* runs) {
  int n = 0;
  for (unsigned bit = 1; bit <= 4; ++bit) {
    if ((wanted & (1u << bit)) == 0) continue;
    if (n > 0 && runs[n - 1].first + runs[n - 1].length == kReservedBase + bit) {
      ++runs[n - 1].length;
    } else {
      runs[n++] = Run{kReservedBase + bit, 1};
    }
  }
  return n;
}

unsigned bitOf(uint64_t byte) { return 1u << (byte - kReservedBase); }

}  // namespace

OsError acquire(int fd, bool readable, bool writable, const OpenMode& mode) {
  // The gate serialises check-and-take between openers; it needs a writable descriptor.
  // A descriptor that cannot be written (a read-only file) checks without the gate.
  bool gated = writable && ofd(fd, F_OFD_SETLKW, F_WRLCK, kGate) == 0;
  // Nobody may deny the access asked for, nor hold one this opener's sharing denies.
  unsigned conflicting = 0;
  if (mode.canRead()) conflicting |= bitOf(kDeniesRead);
  if (mode.canWrite()) conflicting |= bitOf(kDeniesWrite);
  if (deniesRead(mode.share)) conflicting |= bitOf(kHasRead);
  if (deniesWrite(mode.share)) conflicting |= bitOf(kHasWrite);
  Run runs[4];
  bool failed = false;
  bool conflict = false;
  for (int i = 0, n = runsOf(conflicting, runs); i < n && !conflict && !failed; ++i) {
    conflict = heldByOther(fd, runs[i].first, &failed, runs[i].length);
  }
  OsError result = os_error::kOk;
  if (failed) {
    result = osErrorFromErrno(errno, OsOperation::kLock);
  } else if (conflict) {
    result = os_error::kSharingViolation;
  } else {
    // Shared locks need a readable descriptor; a write-only one takes exclusive ones.
    short type = readable ? F_RDLCK : F_WRLCK;
    unsigned own = 0;
    if (mode.canRead()) own |= bitOf(kHasRead);
    if (mode.canWrite()) own |= bitOf(kHasWrite);
    if (deniesRead(mode.share)) own |= bitOf(kDeniesRead);
    if (deniesWrite(mode.share)) own |= bitOf(kDeniesWrite);
    for (int i = 0, n = runsOf(own, runs); i < n && result == os_error::kOk; ++i) {
      if (ofd(fd, F_OFD_SETLK, type, runs[i].first, runs[i].length) != 0) {
        result = errno == EAGAIN || errno == EACCES ? os_error::kSharingViolation
                                                    : osErrorFromErrno(errno, OsOperation::kLock);
      }
    }
  }
  if (gated) ofd(fd, F_OFD_SETLK, F_UNLCK, kGate);
  return result;
}

OsError checkNotInUse(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error::kOk;  // nothing to check; the caller's call reports
  bool failed = false;
  bool inUse = heldByOther(fd, kHasRead, &failed) || heldByOther(fd, kHasWrite, &failed);
  ::close(fd);
  return inUse ? os_error::kSharingViolation : os_error::kOk;
}

}  // namespace qv::platform::share_locks
