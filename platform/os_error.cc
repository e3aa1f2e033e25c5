/*
 * Translates errno values into the runtime's fixed error numbers with one switch, where the
 * operation settles the codes that mean different things for a lock, a read or other work.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace qv::platform {

OsError osErrorFromErrno(int errnum, OsOperation op) {
  switch (errnum) {
    case 0: return os_error::kOk;
    case ENOENT: return os_error::kFileNotFound;
    case ENOTDIR: return os_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return os_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    // fcntl may report a conflicting lock as EACCES as well as EAGAIN, so for a lock both become a
    // violation, which a timed lockWait retries.
    case ETXTBSY: return op == OsOperation::kLock ? os_error::kLockViolation : os_error::kAccessDenied;
    case EAGAIN: return op == OsOperation::kLock ? os_error::kLockViolation : os_error::kGeneralFailure;
    case EDEADLK: return os_error::kLockViolation;
    case EBADF: return os_error::kInvalidHandle;
    case ENOMEM: return os_error::kNotEnoughMemory;
    case EXDEV: return os_error::kNotSameDevice;
    case EROFS: return os_error::kWriteProtect;
    // Only a read yields the read fault; every other operation with EIO, an open included, reports
    // the write fault.
    case EIO: return op == OsOperation::kRead ? os_error::kReadFault : os_error::kWriteFault;
    case ENOLCK: return os_error::kSharingBufferExceeded;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return os_error::kDiskFull;
    case ENOSYS: return os_error::kInvalidFunction;
    case EOPNOTSUPP: return os_error::kNotSupported;
    case EEXIST: return os_error::kFileExists;
    case EINVAL: return os_error::kInvalidParameter;
    case ENAMETOOLONG:
    case ELOOP: return os_error::kInvalidName;
    case ENOTEMPTY: return os_error::kDirNotEmpty;
    case EBUSY: return os_error::kSharingViolation;
    default: return os_error::kGeneralFailure;
  }
}

}  // namespace qv::platform
