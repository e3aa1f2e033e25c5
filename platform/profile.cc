/*
 * Reads and writes INI settings by turning a file name into a path, loading the whole file and
 * handing its text to ProfileText. Readers load the file afresh on each call and take no lock. A
 * writer holds the lock from before its read until after the rename, since the new content is
 * built from what it read. Failures reach callers of the write as an OsError, while a file that
 * cannot be opened simply reads as having no entries.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform/profile_text.h"

namespace qv::platform {
namespace {

constexpr size_t kMaxProfileBytes = 16 * 1024 * 1024;  // larger files read as empty

// Treats a variable that is set but empty like one that is not set, so the callers' fallbacks
// apply to both.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

std::string configDirectory() {
  std::string dir = envOr("QV_CONFIG_DIR");
  if (!dir.empty()) return dir;
  std::string xdg = envOr("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg + "/orvane";
  std::string home = envOr("HOME");
  // With none of the variables set the result is relative: ./.config/orvane.
  return (home.empty() ? std::string(".") : home) + "/.config/orvane";
}

// mkdir -p
void makeDirectories(const std::string& dir) {
  // Starts at 1 so that a leading "/" is not taken as a directory to make: "/a/b" makes "/a", then
  // "/a/b". Results are ignored because existing directories are the normal case; a real failure
  // shows when the lock file is opened.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0777);
  }
}

bool readWholeFile(const std::string& path, std::string* out) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buffer, static_cast<size_t>(n));
    if (out->size() > kMaxProfileBytes) {
      out->clear();
      break;
    }
  }
  ::close(fd);
  return true;
}

ProfileText load(std::string_view fileName) {
  std::string content;
  // The result can be ignored: a file that does not open leaves content empty, which parses to no
  // lines.
  readWholeFile(resolveProfilePath(fileName), &content);
  return ProfileText::parse(content);
}

// write may take only part of the data, so done marks where the next call resumes. A call that
// makes no progress ends the loop as a full disk instead of spinning.
OsError writeAllTo(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? osErrorFromErrno(errno, OsOperation::kWrite) : os_error::kDiskFull;
    done += static_cast<size_t>(n);
  }
  return os_error::kOk;
}

// Holds the process-wide lock on "<file>.lock" (an OFD lock, so it also keeps threads
// of this process apart; the mutex spares them the descriptor).
class ProfileWriteLock {
 public:
  explicit ProfileWriteLock(const std::string& path) : guard_(mutex()) {
    // The lock sits on a file of its own because the rename replaces the profile itself; a lock on
    // the old profile would not stop someone opening the new one.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int rc;
    do {
      rc = ::fcntl(fd_, F_OFD_SETLKW, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ProfileWriteLock() {
    // Closing the descriptor releases the file lock; guard_ is destroyed after this body, so the
    // mutex is let go last.
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  static std::mutex& mutex() {
    static std::mutex* m = new std::mutex();  // never destroyed
    return *m;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

}  // namespace

std::string resolveProfilePath(std::string_view fileName) {
  if (fileName.empty()) {
    std::string winIni = envOr("QV_WIN_INI");
    return winIni.empty() ? configDirectory() + "/win.ini" : winIni;
  }
  if (fileName.find('/') != std::string_view::npos) return std::string(fileName);
  return configDirectory() + "/" + std::string(fileName);
}

std::string readProfileString(std::string_view fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  std::optional<std::string> value = load(fileName).get(section, key);
  return value ? *value : std::string(defaultValue);
}

long readProfileInt(std::string_view fileName, std::string_view section, std::string_view key,
                    long defaultValue) {
  std::optional<std::string> value = load(fileName).get(section, key);
  if (!value) return defaultValue;
  std::string_view v = *value;
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  long result = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    // Stops before a digit that could overflow and drops the rest. With a 64-bit long, twenty
    // nines give eighteen nines.
    if (result > (std::numeric_limits<long>::max() - 9) / 10) break;  // no overflow
    result = result * 10 + (v[i] - '0');
  }
  return negative ? -result : result;
}

OsError writeProfileString(std::string_view fileName, std::string_view section,
                           std::string_view key, std::optional<std::string_view> value) {
  std::string path = resolveProfilePath(fileName);
  // Only bare and empty names get their directory made; a name given as a path needs an existing
  // one.
  if (fileName.find('/') == std::string_view::npos) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeDirectories(path.substr(0, slash));
  }
  ProfileWriteLock lock(path);
  if (!lock.held()) return osErrorFromErrno(errno, OsOperation::kOpen);

  // Re-read under the lock, so that what another writer just stored is kept.
  std::string content;
  readWholeFile(path, &content);
  ProfileText profile = ProfileText::parse(content);
  profile.set(section, key, value);
  std::string output = profile.serialize();

  // Write a temporary file beside the old one, make it durable, then swap it in.
  std::string temp = path + ".XXXXXX";
  // mkostemp fills in the X's within temp itself, so temp holds the real name for the rename and
  // unlink below.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return osErrorFromErrno(errno, OsOperation::kOpen);
  // mkostemp creates the file for its owner only, so the old profile's permission bits are copied
  // over, or 0644 used when there is none.
  struct stat st {};
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644);
  OsError e = writeAllTo(fd, output);
  if (e == os_error::kOk && ::fsync(fd) != 0) e = osErrorFromErrno(errno, OsOperation::kFlush);
  ::close(fd);
  if (e == os_error::kOk && ::rename(temp.c_str(), path.c_str()) != 0) {
    e = osErrorFromErrno(errno, OsOperation::kWrite);
  }
  // On failure the old profile is still in place; only the temporary file has to go.
  if (e != os_error::kOk) ::unlink(temp.c_str());
  return e;
}

std::vector<std::string> profileSectionNames(std::string_view fileName) {
  return load(fileName).sections();
}

std::vector<std::string> profileSectionKeys(std::string_view fileName, std::string_view section) {
  return load(fileName).keys(section);
}

}  // namespace qv::platform
