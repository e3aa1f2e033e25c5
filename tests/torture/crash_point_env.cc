#include "tests/torture/crash_point_env.h"

namespace qv::torture {
namespace {

using platform::OsError;
namespace os_error = platform::os_error;

class CrashPointHandle : public platform::FileHandle {
 public:
  CrashPointHandle(CrashPointEnv* env, std::unique_ptr<platform::FileHandle> inner)
      : env_(env), inner_(std::move(inner)) {}

  OsError readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    return inner_->readAt(offset, buffer, n, got);
  }
  OsError writeAt(uint64_t offset, const void* data, size_t n) override {
    return env_->passPoint() ? inner_->writeAt(offset, data, n) : os_error::kWriteFault;
  }
  OsError size(uint64_t* out) override { return inner_->size(out); }
  OsError truncate(uint64_t newSize) override {
    return env_->passPoint() ? inner_->truncate(newSize) : os_error::kWriteFault;
  }
  OsError flush() override {
    if (!env_->passPoint()) return os_error::kWriteFault;
    return env_->syncing() ? inner_->flush() : os_error::kOk;
  }
  OsError tryLock(uint64_t offset, uint64_t length) override { return inner_->tryLock(offset, length); }
  OsError lockWait(uint64_t offset, uint64_t length, int64_t timeoutMillis) override {
    return inner_->lockWait(offset, length, timeoutMillis);
  }
  OsError unlock(uint64_t offset, uint64_t length) override { return inner_->unlock(offset, length); }
  OsError identity(platform::FileId* out) override { return inner_->identity(out); }
  OsError times(platform::FileTimes* out) override { return inner_->times(out); }
  const std::string& path() const override { return inner_->path(); }
  platform::OpenMode mode() const override { return inner_->mode(); }

 private:
  CrashPointEnv* env_;
  std::unique_ptr<platform::FileHandle> inner_;
};

}  // namespace

bool CrashPointEnv::passPoint() {
  if (crashed_) {
    ++points_;
    return false;
  }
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
                   (mode.disposition == platform::Disposition::kOpenOrCreate && !base_->fileExists(path)))) {
    return os_error::kWriteFault;
  }
  std::unique_ptr<platform::FileHandle> inner;
  OsError e = base_->open(path, mode, &inner);
  if (e != os_error::kOk) return e;
  *out = std::make_unique<CrashPointHandle>(this, std::move(inner));
  return os_error::kOk;
}

OsError CrashPointEnv::deleteFile(const std::string& path) {
  return alive() ? base_->deleteFile(path) : os_error::kWriteFault;
}

OsError CrashPointEnv::renameFile(const std::string& from, const std::string& to, bool replaceExisting) {
  return alive() ? base_->renameFile(from, to, replaceExisting) : os_error::kWriteFault;
}

OsError CrashPointEnv::copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  return alive() ? base_->copyFile(from, to, failIfExists) : os_error::kWriteFault;
}

OsError CrashPointEnv::appendToFile(const std::string& path, std::string_view data) {
  return alive() ? base_->appendToFile(path, data) : os_error::kWriteFault;
}

OsError CrashPointEnv::makeDirectory(const std::string& path) {
  return alive() ? base_->makeDirectory(path) : os_error::kWriteFault;
}

OsError CrashPointEnv::removeDirectory(const std::string& path) {
  return alive() ? base_->removeDirectory(path) : os_error::kWriteFault;
}

OsError CrashPointEnv::createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                                      std::unique_ptr<platform::FileHandle>* out) {
  if (!alive()) return os_error::kWriteFault;
  std::unique_ptr<platform::FileHandle> inner;
  OsError e = base_->createTempFile(dir, prefix, path, &inner);
  if (e != os_error::kOk) return e;
  *out = std::make_unique<CrashPointHandle>(this, std::move(inner));
  return os_error::kOk;
}

}  // namespace qv::torture
