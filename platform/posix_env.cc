// The real Env over POSIX calls.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/env.h"
#include "platform/posix_file.h"
#include "platform/share_locks.h"

namespace qv::platform {
namespace {

// Works on the text alone: "f" gives ".", "/f" gives "/" and "/a/f" gives "/a". The result is
// never empty, so it can go straight to stat.
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT is "file not found" when the directory exists, else "path not found".
OsError pathError(int errnum, const std::string& path, OsOperation op) {
  if (errnum == ENOENT) {
    struct stat st {};
    // This stat may overwrite errno, which is why the caller's value arrives as a parameter.
    if (::stat(parentOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return os_error::kPathNotFound;
    }
    return os_error::kFileNotFound;
  }
  return osErrorFromErrno(errnum, op);
}

// Repeats an open that a signal interrupted. On failure errno is still that of the last open, and
// callers read it right after.
int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Loops because write may accept only part of the data. A failure partway leaves the earlier bytes
// in the file; copyFile then deletes its target, while appendToFile keeps what was written.
OsError writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return osErrorFromErrno(errno, OsOperation::kWrite);
    }
    // Zero bytes accepted without an error would make the loop spin forever, so it counts as a
    // full disk.
    if (w == 0) return os_error::kDiskFull;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return os_error::kOk;
}

class PosixEnv : public Env {
 public:
  // Opens the descriptor, refuses directories, takes the share locks and only then empties the
  // file if asked. On any failure the descriptor is closed and out stays null; on success the
  // handle owns it.
  OsError open(const std::string& path, OpenMode mode, std::unique_ptr<FileHandle>* out) override {
    out->reset();
    if (path.empty()) return os_error::kInvalidName;
    int create = 0;
    switch (mode.disposition) {
      case Disposition::kOpenExisting: break;
      case Disposition::kOpenOrCreate:
      case Disposition::kCreateAlways: create = O_CREAT; break;
      case Disposition::kCreateNew: create = O_CREAT | O_EXCL; break;
    }
    // The descriptor is read/write whenever the file allows it: byte-range locks need a
    // writable descriptor even on handles the caller opened read-only.
    bool readable = true, writable = true;
    // O_TRUNC is left out even for kCreateAlways, because the share locks that may refuse this
    // open are not held yet.
    int fd = openRetrying(path.c_str(), O_RDWR | O_CLOEXEC | create, 0666);
    // Only a permission failure leads to a narrower descriptor, and only when the caller asked for
    // one direction. A request for both reading and writing fails with the first error.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      if (mode.access == Access::kRead) {
        writable = false;
        fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | create, 0666);
      } else if (mode.access == Access::kWrite) {
        readable = false;
        fd = openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | create, 0666);
      }
    }
    if (fd < 0) return pathError(errno, path, OsOperation::kOpen);
    struct stat st {};
    // Opening a directory read/write already fails with EISDIR, but the read-only retry can
    // succeed on one, so the type is checked here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return os_error::kAccessDenied;
    }
    // Must come before ftruncate: an open that another handle's sharing mode denies may not wipe
    // that handle's data.
    OsError e = share_locks::acquire(fd, readable, writable, mode);
    if (e == os_error::kOk && mode.disposition == Disposition::kCreateAlways && st.st_size != 0 &&
        ::ftruncate(fd, 0) != 0) {
      e = osErrorFromErrno(errno, OsOperation::kWrite);
    }
    if (e != os_error::kOk) {
      ::close(fd);
      return e;
    }
    const FileId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    *out = std::make_unique<PosixFileHandle>(fd, path, mode, readable, writable, &id);
    return os_error::kOk;
  }

  OsError deleteFile(const std::string& path) override {
    // unlink would succeed on a file that is open elsewhere, so the share check has to refuse
    // first.
    if (OsError e = share_locks::checkNotInUse(path.c_str())) return e;
    if (::unlink(path.c_str()) != 0) return pathError(errno, path, OsOperation::kOther);
    return os_error::kOk;
  }

  OsError renameFile(const std::string& from, const std::string& to,
                     bool replaceExisting) override {
    if (OsError e = share_locks::checkNotInUse(from.c_str())) return e;
    if (replaceExisting) {
      // The target matters only when it may be replaced; otherwise an existing target makes the
      // rename itself fail.
      if (OsError e = share_locks::checkNotInUse(to.c_str())) return e;
    }
    // With RENAME_NOREPLACE the kernel tests for the target and renames in one step, so no file
    // created in between is overwritten.
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                         replaceExisting ? 0 : RENAME_NOREPLACE);
    if (rc != 0 && !replaceExisting && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without RENAME_NOREPLACE: check, then rename.
      struct stat st {};
      // lstat rather than stat, so that a dangling symbolic link at the target also counts as
      // existing.
      if (::lstat(to.c_str(), &st) == 0) return os_error::kFileExists;
      rc = ::rename(from.c_str(), to.c_str());
    }
    if (rc == 0) return os_error::kOk;
    if (errno == EXDEV) {
      OsError e = copyFile(from, to, !replaceExisting);
      if (e != os_error::kOk) return e;
      if (::unlink(from.c_str()) != 0) {
        OsError u = osErrorFromErrno(errno, OsOperation::kOther);
        ::unlink(to.c_str());
        return u;
      }
      return os_error::kOk;
    }
    // Saved first because fileExists calls stat, which can change errno. ENOENT may concern either
    // path: with the source present and "/x" missing, a rename to "/x/f" is judged by the target
    // and gives kPathNotFound.
    int failure = errno;
    return pathError(failure, failure == ENOENT && !fileExists(from) ? from : to,
                     OsOperation::kOther);
  }

  // Copies contents, permission bits and times. The target is opened, and thereby emptied, only
  // after the identity, existence and share checks have passed. A failure after that point removes
  // the target, so no partial copy stays behind.
  OsError copyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    int in = openRetrying(from.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return pathError(errno, from, OsOperation::kOpen);
    struct stat src {};
    if (::fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
      ::close(in);
      return os_error::kAccessDenied;
    }
    struct stat dst {};
    if (::stat(to.c_str(), &dst) == 0) {
      // Compares device and inode, not names, so a hard link or a symbolic link to the source is
      // caught too. Without this, O_TRUNC below would empty the source before it is read.
      if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        ::close(in);
        return os_error::kOk;  // a file copied onto itself stays as it is
      }
      if (failIfExists) {
        ::close(in);
        return os_error::kFileExists;
      }
      if (OsError e = share_locks::checkNotInUse(to.c_str())) {
        ::close(in);
        return e;
      }
    }
    // The mode applies only when the file is created here, and the process umask still narrows it;
    // an existing target keeps its own permissions.
    int out = openRetrying(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                           src.st_mode & 0777);
    if (out < 0) {
      OsError e = pathError(errno, to, OsOperation::kOpen);
      ::close(in);
      return e;
    }
    OsError e = os_error::kOk;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t r = ::read(in, buffer.data(), buffer.size());
      if (r < 0) {
        if (errno == EINTR) continue;
        e = osErrorFromErrno(errno, OsOperation::kRead);
        break;
      }
      if (r == 0) break;
      e = writeAll(out, buffer.data(), static_cast<size_t>(r));
      if (e != os_error::kOk) break;
    }
    // Set after the last write, since each write moves the modification time. The values come from
    // the fstat taken before reading, so the access time is the one from before this copy.
    if (e == os_error::kOk) {
      struct timespec times[2] = {src.st_atim, src.st_mtim};
      ::futimens(out, times);
    }
    ::close(in);
    // Some file systems report a failed write only at close, so this result counts, though an
    // earlier error takes precedence.
    if (::close(out) != 0 && e == os_error::kOk) e = osErrorFromErrno(errno, OsOperation::kWrite);
    if (e != os_error::kOk) ::unlink(to.c_str());
    return e;
  }

  // O_APPEND makes the kernel move to the end before each write, so appends from several
  // descriptors do not overwrite one another. A missing file is created, but a missing directory
  // is an error.
  OsError appendToFile(const std::string& path, std::string_view data) override {
    int fd = openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return pathError(errno, path, OsOperation::kOpen);
    OsError e = writeAll(fd, data.data(), data.size());
    ::close(fd);
    return e;
  }

  // True for a directory as well. stat follows symbolic links, so a dangling link gives false, as
  // does a path that cannot be examined.
  bool fileExists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  bool isDirectory(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  OsError fileSize(const std::string& path, uint64_t* out) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return pathError(errno, path, OsOperation::kOther);
    *out = static_cast<uint64_t>(st.st_size);
    return os_error::kOk;
  }

  OsError fileTimes(const std::string& path, FileTimes* out) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return pathError(errno, path, OsOperation::kOther);
    out->modifiedSeconds = st.st_mtim.tv_sec;
    out->modifiedNanos = static_cast<int32_t>(st.st_mtim.tv_nsec);
    out->accessedSeconds = st.st_atim.tv_sec;
    // ctime moves when the contents or the metadata change; it is not the creation time.
    out->changedSeconds = st.st_ctim.tv_sec;
    out->changedNanos = static_cast<int32_t>(st.st_ctim.tv_nsec);
    return os_error::kOk;
  }

  // Inode numbers are unique only within one file system, so the device belongs to the identity.
  OsError fileIdentity(const std::string& path, FileId* out) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return pathError(errno, path, OsOperation::kOther);
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    return os_error::kOk;
  }

  OsError makeDirectory(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) != 0) return pathError(errno, path, OsOperation::kOther);
    return os_error::kOk;
  }

  // rmdir removes only an empty directory; one with entries gives kDirNotEmpty.
  OsError removeDirectory(const std::string& path) override {
    if (::rmdir(path.c_str()) != 0) return pathError(errno, path, OsOperation::kOther);
    return os_error::kOk;
  }

  // Returns bare names, subdirectories included, without "." and "..". The list is cleared first,
  // so it is empty when the directory cannot be opened.
  OsError listDirectory(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return pathError(errno, path, OsOperation::kOther);
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir promises no order; sorting by bytes makes the result repeatable, with "B" before
    // "a".
    std::sort(names->begin(), names->end());
    return os_error::kOk;
  }

  OsError currentDirectory(std::string* out) override {
    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size())) return osErrorFromErrno(errno, OsOperation::kOther);
    *out = buffer.data();
    return os_error::kOk;
  }

  // Creates the file and opens it in one step, so no other process can take the name in between.
  // path is set only on success, and an empty dir means tempDirectory().
  OsError createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                         std::unique_ptr<FileHandle>* out) override {
    out->reset();
    std::string pattern = (dir.empty() ? tempDirectory() : dir) + "/" + prefix + "XXXXXX";
    // mkostemp writes the chosen name over the six X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return pathError(errno, pattern, OsOperation::kOpen);
    OpenMode mode{Access::kReadWrite, Share::kDenyNone, Disposition::kCreateNew};
    if (OsError e = share_locks::acquire(fd, true, true, mode)) {
      ::close(fd);
      ::unlink(name.data());
      return e;
    }
    *path = name.data();
    *out = std::make_unique<PosixFileHandle>(fd, *path, mode, true, true);
    return os_error::kOk;
  }
};

// Null stands for the system Env, so current() works before anything is installed.
std::atomic<Env*> g_current{nullptr};
std::atomic<uint64_t> g_installs{0};

}  // namespace

// Access sits in bits 0 and 1, sharing in bits 4 to 6: 0x42 gives access 2 and share 4. Access 3
// and shares 5 to 7 have no enum value and are refused before the casts, leaving out untouched.
bool OpenMode::fromAccessByte(uint8_t accessByte, Disposition disposition, OpenMode* out) {
  uint8_t access = accessByte & 0x03;
  uint8_t share = (accessByte >> 4) & 0x07;
  if (access == 3 || share > 4) return false;
  out->access = static_cast<Access>(access);
  out->share = static_cast<Share>(share);
  out->disposition = disposition;
  return true;
}

Env& Env::system() {
  static PosixEnv* env = new PosixEnv();  // never destroyed: used until the process ends
  return *env;
}

Env& Env::current() {
  Env* env = g_current.load(std::memory_order_acquire);
  return env ? *env : system();
}

// Returns the Env that was in effect, so a caller can put it back later; null goes back to the
// system one. Ownership is not taken, so env must outlive its use. The count rises on each call,
// even when the same Env is installed again.
Env* Env::setCurrent(Env* env) {
  g_installs.fetch_add(1, std::memory_order_acq_rel);
  Env* previous = g_current.exchange(env, std::memory_order_acq_rel);
  return previous ? previous : &system();
}

uint64_t Env::installCount() { return g_installs.load(std::memory_order_acquire); }

std::string tempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset; otherwise temporary files would land in the
  // root directory.
  return dir && *dir ? std::string(dir) : std::string("/tmp");
}

}  // namespace qv::platform
