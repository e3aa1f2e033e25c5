#pragma once
// Operating-system error numbers as the runtime reports them.
//
// Every platform call returns one of these numbers: 0 for success, otherwise the
// Windows extended error number that matches the POSIX failure. The file layer posts
// them as 300 + number, so the numbering is part of what users see and must stay fixed.

namespace qv::platform {

using OsError = int;

namespace os_error {
inline constexpr OsError kOk = 0;
inline constexpr OsError kInvalidFunction = 1;    // ENOSYS, EOPNOTSUPP
inline constexpr OsError kFileNotFound = 2;       // ENOENT, the directory exists
inline constexpr OsError kPathNotFound = 3;       // ENOENT in a missing directory, ENOTDIR
inline constexpr OsError kTooManyOpenFiles = 4;   // EMFILE, ENFILE
inline constexpr OsError kAccessDenied = 5;       // EACCES, EPERM, EISDIR
inline constexpr OsError kInvalidHandle = 6;      // EBADF, a closed or crashed handle
inline constexpr OsError kNotEnoughMemory = 8;    // ENOMEM
inline constexpr OsError kInvalidAccess = 12;     // an access byte with undefined bits
inline constexpr OsError kNotSameDevice = 17;     // EXDEV (rename falls back to copy)
inline constexpr OsError kWriteProtect = 19;      // EROFS
inline constexpr OsError kWriteFault = 29;        // EIO on write or flush
inline constexpr OsError kReadFault = 30;         // EIO on read
inline constexpr OsError kGeneralFailure = 31;    // anything not listed here
inline constexpr OsError kSharingViolation = 32;  // open denied by another handle's sharing mode
inline constexpr OsError kLockViolation = 33;     // byte range held by another handle (or this one)
inline constexpr OsError kSharingBufferExceeded = 36;  // ENOLCK
inline constexpr OsError kHandleEof = 38;         // read past the end where the caller needs bytes
inline constexpr OsError kDiskFull = 39;          // ENOSPC, EDQUOT, EFBIG
inline constexpr OsError kNotSupported = 50;      // ENOTSUP on a lock or flush
inline constexpr OsError kFileExists = 80;        // EEXIST
inline constexpr OsError kInvalidParameter = 87;  // EINVAL
inline constexpr OsError kInvalidName = 123;      // ENAMETOOLONG, ELOOP, an empty name
inline constexpr OsError kDirNotEmpty = 145;      // ENOTEMPTY
inline constexpr OsError kNotLocked = 158;        // unlock of a range this handle does not hold
}  // namespace os_error

// What the failing call was doing; EIO maps to a read or a write fault accordingly.
enum class OsOperation { kOpen, kRead, kWrite, kFlush, kLock, kOther };

// Maps errno to the number above. ENOENT always gives kFileNotFound here; callers that
// know the path use pathErrorFromErrno (env.h) to tell a missing directory apart.
[[nodiscard]] OsError osErrorFromErrno(int errnum, OsOperation op);

// An error its caller has nothing to do with, and says why (`why` is for the reader).
inline void ignoreOsError(OsError, const char* /*why*/) {}

}  // namespace qv::platform
