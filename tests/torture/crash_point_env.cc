/*
 * Simulates a process death by gating every change to the disk on one shared flag. Handles made by
 * wrap call passPoint before each write, truncation or flush, which counts the operation and may
 * trip crashed_. Operations on whole files and directories only look at that flag, so they can be
 * refused but never trip it.
 */
#include "tests/torture/crash_point_env.h"

namespace qv::torture {
namespace {

using platform::OsError;
namespace os_error = platform::os_error;

class CrashPointHandle : public platform::ForwardingFileHandle {
 public:
  CrashPointHandle(CrashPointEnv* env, std::unique_ptr<platform::FileHandle> inner)
      : ForwardingFileHandle(std::move(inner)), env_(env) {}

  OsError writeAt(uint64_t offset, const void* data, size_t n) override {
    return env_->passPoint() ? inner().writeAt(offset, data, n) : os_error::kWriteFault;
  }
  OsError truncate(uint64_t newSize) override {
    return env_->passPoint() ? inner().truncate(newSize) : os_error::kWriteFault;
  }
  OsError flush() override {
    // The point is taken before syncing is looked at, so a given crash point means the same
    // operation with syncing on or off.
    if (!env_->passPoint()) return os_error::kWriteFault;
    return env_->syncing() ? inner().flush() : os_error::kOk;
  }

 private:
  // Not owned; the env must outlive its handles, since each write, truncation and flush calls back
  // into it.
  CrashPointEnv* env_;
};

}  // namespace

bool CrashPointEnv::passPoint() {
  if (crashed_) {
    ++points_;
    return false;
  }
  // With crashPoint_ 3, calls 1 and 2 pass, call 3 sets crashed_ and fails, and call 4 fails above
  // while points_ still rises to 4. Using >= also covers a crash point set below the current
  // count: the next call dies.
  const uint64_t n = ++points_;
  if (crashPoint_ != 0 && n >= crashPoint_) {
    crashed_ = true;
    return false;
  }
  return true;
}

OsError CrashPointEnv::open(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::FileHandle>* out) {
  // A dead process creates and empties nothing.
  if (crashed_ && (mode.disposition == platform::Disposition::kCreateAlways ||
                   mode.disposition == platform::Disposition::kCreateNew ||
                   (mode.disposition == platform::Disposition::kOpenOrCreate && !base().fileExists(path)))) {
    return os_error::kWriteFault;
  }
  return ForwardingEnv::open(path, mode, out);
}

std::unique_ptr<platform::FileHandle> CrashPointEnv::wrap(std::unique_ptr<platform::FileHandle> inner) {
  return std::make_unique<CrashPointHandle>(this, std::move(inner));
}

OsError CrashPointEnv::deleteFile(const std::string& path) {
  // Takes no number: with crash point 5, a delete between points 4 and 5 still goes through.
  return alive() ? base().deleteFile(path) : os_error::kWriteFault;
}

OsError CrashPointEnv::renameFile(const std::string& from, const std::string& to, bool replaceExisting) {
  return alive() ? base().renameFile(from, to, replaceExisting) : os_error::kWriteFault;
}

OsError CrashPointEnv::copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  return alive() ? base().copyFile(from, to, failIfExists) : os_error::kWriteFault;
}

OsError CrashPointEnv::appendToFile(const std::string& path, std::string_view data) {
  return alive() ? base().appendToFile(path, data) : os_error::kWriteFault;
}

OsError CrashPointEnv::makeDirectory(const std::string& path) {
  return alive() ? base().makeDirectory(path) : os_error::kWriteFault;
}

OsError CrashPointEnv::removeDirectory(const std::string& path) {
  return alive() ? base().removeDirectory(path) : os_error::kWriteFault;
}

OsError CrashPointEnv::createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                                      std::unique_ptr<platform::FileHandle>* out) {
  // Goes through ForwardingEnv, not base(), whose own handle would write without passing any
  // points.
  return alive() ? ForwardingEnv::createTempFile(dir, prefix, path, out) : os_error::kWriteFault;
}

}  // namespace qv::torture
