#pragma once
// Env and FileHandle that pass every call on to another one.
//
// Test and measuring Envs (fault points, hooks, counters) derive from these and override
// only the calls they step into, so that a call added to the interface later reaches the
// real file system through them without each wrapper having to learn it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace qv::platform {

class ForwardingFileHandle : public FileHandle {
 public:
  explicit ForwardingFileHandle(std::unique_ptr<FileHandle> inner) : inner_(std::move(inner)) {}

  [[nodiscard]] OsError readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    return inner_->readAt(offset, buffer, n, got);
  }
  [[nodiscard]] OsError writeAt(uint64_t offset, const void* data, size_t n) override { return inner_->writeAt(offset, data, n); }
  [[nodiscard]] OsError size(uint64_t* out) override { return inner_->size(out); }
  [[nodiscard]] OsError truncate(uint64_t newSize) override { return inner_->truncate(newSize); }
  [[nodiscard]] OsError flush() override { return inner_->flush(); }
  [[nodiscard]] OsError tryLock(uint64_t offset, uint64_t length) override { return inner_->tryLock(offset, length); }
  [[nodiscard]] OsError lockWait(uint64_t offset, uint64_t length, int64_t timeoutMillis) override {
    return inner_->lockWait(offset, length, timeoutMillis);
  }
  [[nodiscard]] OsError unlock(uint64_t offset, uint64_t length) override { return inner_->unlock(offset, length); }
  [[nodiscard]] OsError identity(FileId* out) override { return inner_->identity(out); }
  [[nodiscard]] OsError times(FileTimes* out) override { return inner_->times(out); }
  const std::string& path() const override { return inner_->path(); }
  OpenMode mode() const override { return inner_->mode(); }
  // The view shows the real file: a wrapper that changes what readAt gives must
  // override this to give none.
  HeadView* viewHead(size_t length) override { return inner_->viewHead(length); }

 protected:
  FileHandle& inner() { return *inner_; }

 private:
  std::unique_ptr<FileHandle> inner_;
};

// Passes every call to `base`; the handles it opens or creates go through wrap().
class ForwardingEnv : public Env {
 public:
  explicit ForwardingEnv(Env* base) : base_(base) {}

  [[nodiscard]] OsError open(const std::string& path, OpenMode mode, std::unique_ptr<FileHandle>* out) override;
  [[nodiscard]] OsError deleteFile(const std::string& path) override { return base_->deleteFile(path); }
  [[nodiscard]] OsError renameFile(const std::string& from, const std::string& to, bool replaceExisting) override {
    return base_->renameFile(from, to, replaceExisting);
  }
  [[nodiscard]] OsError copyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    return base_->copyFile(from, to, failIfExists);
  }
  [[nodiscard]] OsError appendToFile(const std::string& path, std::string_view data) override {
    return base_->appendToFile(path, data);
  }
  bool fileExists(const std::string& path) override { return base_->fileExists(path); }
  bool isDirectory(const std::string& path) override { return base_->isDirectory(path); }
  [[nodiscard]] OsError fileSize(const std::string& path, uint64_t* out) override { return base_->fileSize(path, out); }
  [[nodiscard]] OsError fileTimes(const std::string& path, FileTimes* out) override { return base_->fileTimes(path, out); }
  [[nodiscard]] OsError fileIdentity(const std::string& path, FileId* out) override { return base_->fileIdentity(path, out); }
  [[nodiscard]] OsError makeDirectory(const std::string& path) override { return base_->makeDirectory(path); }
  [[nodiscard]] OsError removeDirectory(const std::string& path) override { return base_->removeDirectory(path); }
  [[nodiscard]] OsError listDirectory(const std::string& path, std::vector<std::string>* names) override {
    return base_->listDirectory(path, names);
  }
  [[nodiscard]] OsError currentDirectory(std::string* out) override { return base_->currentDirectory(out); }
  [[nodiscard]] OsError createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                         std::unique_ptr<FileHandle>* out) override;

 protected:
  Env& base() { return *base_; }
  // The handle callers get for one the base opened; by default the base's own.
  virtual std::unique_ptr<FileHandle> wrap(std::unique_ptr<FileHandle> inner) { return inner; }

 private:
  Env* base_;
};

}  // namespace qv::platform
