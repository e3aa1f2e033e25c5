#include "platform/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/env.h"

namespace qv::platform {
namespace {

// Each directory holds this file, locked by its owner for the directory's life. The
// kernel drops the lock when the owner goes, however it goes, so a directory whose lock
// can be taken has been left behind.
constexpr const char* kOwnerFile = ".owner";
// A directory without its owner file is only taken for left behind when it is this old.
constexpr time_t kUnownedAge = 3600;

struct Owned {
  std::string path;
  int lockFd = -1;
};

struct Registry {
  std::mutex mutex;
  std::vector<Owned> dirs;
};

// Never destroyed: the exit handler below may run after other statics are gone.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

bool lockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

OsError removeTree(const std::string& path) {
  int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return errno == ENOENT ? os_error::kOk : osErrorFromErrno(errno, OsOperation::kOther);
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    int e = errno;
    ::close(dirFd);
    return osErrorFromErrno(e, OsOperation::kOther);
  }
  OsError first = os_error::kOk;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
      // A directory someone made inside: removed when empty, never entered.
      if (errno != EISDIR || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
        if (first == os_error::kOk) first = osErrorFromErrno(errno, OsOperation::kOther);
    }
  }
  ::closedir(dir);
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT && first == os_error::kOk)
    first = osErrorFromErrno(errno, OsOperation::kOther);
  return first;
}

void removeLeftovers() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const Owned& d : r.dirs) {
    removeTree(d.path);
    if (d.lockFd >= 0) ::close(d.lockFd);
  }
  r.dirs.clear();
}

bool usableParent(const char* dir) {
  if (!dir || !*dir) return false;
  struct stat st {};
  return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0;
}

// Removes the directories "<parent>/<prefix>..." of this user that their owners left
// behind (killed processes). A directory whose owner still runs is never touched.
void sweep(const std::string& parent, const std::string& prefix) {
  DIR* dir = ::opendir(parent.c_str());
  if (!dir) return;
  std::vector<std::string> candidates;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      candidates.push_back(parent + "/" + name);
  }
  ::closedir(dir);
  const uid_t me = ::geteuid();
  const time_t now = std::time(nullptr);
  for (const std::string& path : candidates) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    int fd = ::open((path + "/" + kOwnerFile).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // No owner file: one being made this moment, or left by a program too old to lock.
      if (errno == ENOENT && now - st.st_mtime > kUnownedAge) (void)removeTree(path);
      continue;
    }
    if (lockWhole(fd)) (void)removeTree(path);  // the owner is gone
    ::close(fd);
  }
}

}  // namespace

std::string privateDirectoryParent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (usableParent(runtime)) return runtime;
  return tempDirectory();
}

OsError makePrivateDirectory(std::string_view prefix, std::string* path, const std::string& parent) {
  if (prefix.empty() || prefix.find('/') != std::string_view::npos) return os_error::kInvalidName;
  const std::string where = parent.empty() ? privateDirectoryParent() : parent;
  sweep(where, std::string(prefix));
  std::string pattern = where + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    int e = errno;
    return e == ENOENT || e == ENOTDIR ? os_error::kPathNotFound : osErrorFromErrno(e, OsOperation::kOther);
  }
  Owned owned;
  owned.path = name.data();
  // The owner file is made and locked under another name and only then put in place: a
  // sweep in another process that found it unlocked, between its making and its lock,
  // would take the new directory for left behind and remove it.
  const std::string owner = owned.path + "/" + kOwnerFile;
  const std::string making = owner + ".new";
  owned.lockFd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (owned.lockFd < 0 || !lockWhole(owned.lockFd) || ::rename(making.c_str(), owner.c_str()) != 0) {
    int e = errno;
    if (owned.lockFd >= 0) ::close(owned.lockFd);
    (void)removeTree(owned.path);
    return osErrorFromErrno(e, OsOperation::kLock);
  }
  *path = owned.path;
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(removeLeftovers); });
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.dirs.push_back(std::move(owned));
  return os_error::kOk;
}

OsError removePrivateDirectory(const std::string& path) {
  OsError e = removeTree(path);
  if (e == os_error::kOk) {
    // Forgotten only once gone: one that could not be removed is tried again at exit.
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto it = r.dirs.begin(); it != r.dirs.end(); ++it) {
      if (it->path != path) continue;
      if (it->lockFd >= 0) ::close(it->lockFd);
      r.dirs.erase(it);
      break;
    }
  }
  return e;
}

}  // namespace qv::platform
