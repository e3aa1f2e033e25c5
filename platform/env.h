#pragma once
// The runtime's one road to the file system.
//
// Everything above platform/ reaches files through an Env, never through the C library,
// so that tests can swap in a FaultInjectingEnv (fault_env.h) or count operations.
// Paths are POSIX paths ("/" separators); turning a program's file name into a path is
// the file layer's business. Every call returns an OsError (os_error.h): 0 or a Windows
// extended error number.
//
// Thread rule: an Env and its FileHandles may be used from several threads at once;
// one FileHandle must not be used by two threads at the same moment (the record store
// holds its per-file mutex for that). Env::setCurrent is for test set-up only: call it
// while no other thread uses the platform.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace qv::platform {

// Bits 0-1 of the access byte.
enum class Access : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

// Bits 4-6 of the access byte. Compatibility mode behaves as deny none.
enum class Share : uint8_t {
  kCompatibility = 0,
  kDenyAll = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4,
};

enum class Disposition : uint8_t {
  kOpenExisting,  // fails with kFileNotFound / kPathNotFound when missing
  kOpenOrCreate,  // opens, or creates an empty file
  kCreateAlways,  // creates, or empties an existing file (after the sharing check passed)
  kCreateNew,     // creates; fails with kFileExists when present
};

struct OpenMode {
  Access access = Access::kReadWrite;
  Share share = Share::kDenyNone;
  Disposition disposition = Disposition::kOpenExisting;

  // Decodes an access byte (42h = read/write, deny none). Returns false for the
  // undefined values (access 3, sharing 5-7); the caller reports kInvalidAccess.
  static bool fromAccessByte(uint8_t accessByte, Disposition disposition, OpenMode* out);
  bool canRead() const { return access != Access::kWrite; }
  bool canWrite() const { return access != Access::kRead; }
};

// A file's identity: two spellings, links or handles name the same file exactly when
// their FileIds are equal.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

struct FileTimes {
  int64_t modifiedSeconds = 0;  // calendar seconds (Unix epoch, UTC)
  int32_t modifiedNanos = 0;
  int64_t accessedSeconds = 0;
  // The last change of contents, size, name or attributes, which no program can set
  // back: a file whose change time stayed the same has not been written, truncated or
  // copied over meanwhile. Zero where the file system has none to give.
  int64_t changedSeconds = 0;
  int32_t changedNanos = 0;
};

// Offset at and above which lock ranges live; data never reaches it.
inline constexpr uint64_t kLockRegionBase = 0x80000000ull;

// Waiting without limit.
inline constexpr int64_t kWaitForever = -1;

// A read-only look at the head of an open file that shows every write to those bytes,
// through any handle of any process, as soon as it is made, without a system call per
// look (a shared mapping of the file's pages). Its handle owns it.
class HeadView {
 public:
  virtual ~HeadView() = default;
  // Copies n bytes at offset (offset + n within the length viewed). False when they
  // cannot be read at this moment (the file was cut short meanwhile); the caller then
  // reads them with readAt.
  virtual bool copy(size_t offset, void* out, size_t n) = 0;
  virtual size_t length() const = 0;
};

// An open file. Closing = destroying it; close releases every lock the handle holds
// (and only those: locks belong to one handle, as on Windows).
class FileHandle {
 public:
  virtual ~FileHandle() = default;

  // Reads up to n bytes at offset. A read at or past the end is no error: *got tells
  // how many bytes came (0 at the end). got may be null when the caller checks nothing.
  [[nodiscard]] virtual OsError readAt(uint64_t offset, void* buffer, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset, extending the file as needed.
  [[nodiscard]] virtual OsError writeAt(uint64_t offset, const void* data, size_t n) = 0;
  [[nodiscard]] virtual OsError size(uint64_t* out) = 0;
  // Sets the end of file (shrinks or zero-extends).
  [[nodiscard]] virtual OsError truncate(uint64_t newSize) = 0;
  // Makes the data written so far durable (fdatasync).
  [[nodiscard]] virtual OsError flush() = 0;

  // Exclusive byte-range locks. A range that overlaps one held by another handle, in
  // this process or another, fails with kLockViolation; so does a range that overlaps
  // one this handle already holds. tryLock does not wait; lockWait waits up to
  // timeoutMillis (kWaitForever: without limit) on the monotonic clock and then fails
  // with kLockViolation. unlock must name a range exactly as it was locked, else
  // kNotLocked.
  [[nodiscard]] virtual OsError tryLock(uint64_t offset, uint64_t length) = 0;
  [[nodiscard]] virtual OsError lockWait(uint64_t offset, uint64_t length, int64_t timeoutMillis) = 0;
  [[nodiscard]] virtual OsError unlock(uint64_t offset, uint64_t length) = 0;

  [[nodiscard]] virtual OsError identity(FileId* out) = 0;
  [[nodiscard]] virtual OsError times(FileTimes* out) = 0;
  virtual const std::string& path() const = 0;
  virtual OpenMode mode() const = 0;

  // A view of the first `length` bytes, owned by the handle and valid while it is open;
  // asked again, the same view. Null when this handle gives none (a handle that cannot
  // read, a file shorter than `length`, a handle type that maps nothing, as the
  // fault-injecting ones): the caller then reads with readAt.
  virtual HeadView* viewHead(size_t length) {
    (void)length;
    return nullptr;
  }
};

class Env {
 public:
  virtual ~Env() = default;

  // The real file system. Never destroyed.
  static Env& system();
  // The Env the runtime uses: system() unless a test installed another one.
  static Env& current();
  // Installs env (nullptr: back to system()) and returns the previous one. Test set-up
  // only; see the thread rule above.
  static Env* setCurrent(Env* env);
  // How many times setCurrent has been called: what was opened under one count
  // came from the Env current then (an Env object may be freed and another made
  // at its address).
  static uint64_t installCount();

  // Opens or creates a file with the access and sharing given. The sharing modes behave
  // as on Windows, between processes and between handles of one process: an open whose
  // access another open handle denies, or whose sharing denies another handle's access,
  // fails with kSharingViolation (and creates or empties nothing).
  [[nodiscard]] virtual OsError open(const std::string& path, OpenMode mode,
                       std::unique_ptr<FileHandle>* out) = 0;

  // Deletes a file. A file that some handle still has open fails with kSharingViolation.
  [[nodiscard]] virtual OsError deleteFile(const std::string& path) = 0;
  // Moves a file; a move across devices copies and then deletes. An existing target
  // fails with kFileExists unless replaceExisting. An open source fails with
  // kSharingViolation.
  [[nodiscard]] virtual OsError renameFile(const std::string& from, const std::string& to,
                             bool replaceExisting) = 0;
  // Copies contents and modification time. Copying a file onto itself succeeds and
  // changes nothing. failIfExists: an existing target fails with kFileExists.
  [[nodiscard]] virtual OsError copyFile(const std::string& from, const std::string& to,
                           bool failIfExists) = 0;
  // Appends data to a file (created when missing) in one write, so that several
  // processes can append lines to one log.
  [[nodiscard]] virtual OsError appendToFile(const std::string& path, std::string_view data) = 0;

  virtual bool fileExists(const std::string& path) = 0;  // regular file or directory
  virtual bool isDirectory(const std::string& path) = 0;
  [[nodiscard]] virtual OsError fileSize(const std::string& path, uint64_t* out) = 0;
  [[nodiscard]] virtual OsError fileTimes(const std::string& path, FileTimes* out) = 0;
  [[nodiscard]] virtual OsError fileIdentity(const std::string& path, FileId* out) = 0;

  [[nodiscard]] virtual OsError makeDirectory(const std::string& path) = 0;  // one level; exists: kFileExists
  [[nodiscard]] virtual OsError removeDirectory(const std::string& path) = 0;
  // Names in a directory, without "." and "..", sorted.
  [[nodiscard]] virtual OsError listDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  [[nodiscard]] virtual OsError currentDirectory(std::string* out) = 0;

  // Creates a new empty file "<dir>/<prefix>XXXXXX" (mkstemp) opened read/write deny
  // none; dir empty means the temporary directory ($TMPDIR, else /tmp).
  [[nodiscard]] virtual OsError createTempFile(const std::string& dir, const std::string& prefix,
                                 std::string* path, std::unique_ptr<FileHandle>* out) = 0;
};

// $TMPDIR when set and not empty, else "/tmp".
std::string tempDirectory();

// Installs an Env for the lifetime of a scope (test set-up only).
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) : previous_(Env::setCurrent(env)) {}
  ~ScopedEnv() { Env::setCurrent(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace qv::platform
