#include "platform/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/env.h"

namespace qv::platform {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::string> paths;
};

// Never destroyed: the exit handler below may run after other statics are gone.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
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
  for (const std::string& p : r.paths) removeTree(p);
  r.paths.clear();
}

bool usableParent(const char* dir) {
  if (!dir || !*dir) return false;
  struct stat st {};
  return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0;
}

}  // namespace

std::string privateDirectoryParent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (usableParent(runtime)) return runtime;
  return tempDirectory();
}

OsError makePrivateDirectory(std::string_view prefix, std::string* path, const std::string& parent) {
  if (prefix.find('/') != std::string_view::npos) return os_error::kInvalidName;
  std::string pattern = (parent.empty() ? privateDirectoryParent() : parent) + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    int e = errno;
    return e == ENOENT || e == ENOTDIR ? os_error::kPathNotFound : osErrorFromErrno(e, OsOperation::kOther);
  }
  *path = name.data();
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(removeLeftovers); });
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.paths.push_back(*path);
  return os_error::kOk;
}

OsError removePrivateDirectory(const std::string& path) {
  OsError e = removeTree(path);
  if (e == os_error::kOk) {
    // Forgotten only once gone: one that could not be removed is tried again at exit.
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.paths.erase(std::remove(r.paths.begin(), r.paths.end(), path), r.paths.end());
  }
  return e;
}

}  // namespace qv::platform
