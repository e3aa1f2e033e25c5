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

int ofd(int fd, int cmd, short type, uint64_t offset) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  fl.l_pid = 0;
  int rc;
  do {
    rc = fcntl(fd, cmd, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when another open file description holds a lock on the byte.
bool heldByOther(int fd, uint64_t offset, bool* failed) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    *failed = true;
    return false;
  }
  return fl.l_type != F_UNLCK;
}

bool deniesRead(Share s) { return s == Share::kDenyAll || s == Share::kDenyRead; }
bool deniesWrite(Share s) { return s == Share::kDenyAll || s == Share::kDenyWrite; }

}  // namespace

OsError acquire(int fd, bool writable, const OpenMode& mode) {
  // The gate serialises check-and-take between openers; it needs a writable descriptor.
  // A descriptor that cannot be written (a read-only file) checks without the gate.
  bool gated = writable && ofd(fd, F_OFD_SETLKW, F_WRLCK, kGate) == 0;
  bool failed = false;
  bool conflict = (mode.canRead() && heldByOther(fd, kDeniesRead, &failed)) ||
                  (mode.canWrite() && heldByOther(fd, kDeniesWrite, &failed)) ||
                  (deniesRead(mode.share) && heldByOther(fd, kHasRead, &failed)) ||
                  (deniesWrite(mode.share) && heldByOther(fd, kHasWrite, &failed));
  OsError result = os_error::kOk;
  if (failed) {
    result = osErrorFromErrno(errno, OsOperation::kLock);
  } else if (conflict) {
    result = os_error::kSharingViolation;
  } else {
    // Shared locks need a readable descriptor; a write-only one takes exclusive ones.
    short type = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;
    uint64_t bytes[4];
    int n = 0;
    if (mode.canRead()) bytes[n++] = kHasRead;
    if (mode.canWrite()) bytes[n++] = kHasWrite;
    if (deniesRead(mode.share)) bytes[n++] = kDeniesRead;
    if (deniesWrite(mode.share)) bytes[n++] = kDeniesWrite;
    for (int i = 0; i < n && result == os_error::kOk; ++i) {
      if (ofd(fd, F_OFD_SETLK, type, bytes[i]) != 0) {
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
