#pragma once
// The real FileHandle: a POSIX descriptor with OFD byte-range locks.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace qv::platform {

class PosixFileHandle : public FileHandle {
 public:
  // Takes ownership of fd. writable/readable: what the descriptor itself allows (it is
  // opened read/write whenever the file permits, so that exclusive locks work on
  // handles the caller opened read-only).
  // id: the descriptor's identity when the opener already has it (it never changes).
  PosixFileHandle(int fd, std::string path, OpenMode mode, bool readable, bool writable,
                  const FileId* id = nullptr);
  ~PosixFileHandle() override;

  [[nodiscard]] OsError readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override;
  [[nodiscard]] OsError writeAt(uint64_t offset, const void* data, size_t n) override;
  [[nodiscard]] OsError size(uint64_t* out) override;
  [[nodiscard]] OsError truncate(uint64_t newSize) override;
  [[nodiscard]] OsError flush() override;
  [[nodiscard]] OsError tryLock(uint64_t offset, uint64_t length) override;
  [[nodiscard]] OsError lockWait(uint64_t offset, uint64_t length, int64_t timeoutMillis) override;
  [[nodiscard]] OsError unlock(uint64_t offset, uint64_t length) override;
  [[nodiscard]] OsError identity(FileId* out) override;
  [[nodiscard]] OsError times(FileTimes* out) override;
  const std::string& path() const override { return path_; }
  OpenMode mode() const override { return mode_; }
  HeadView* viewHead(size_t length) override;

 private:
  // Checks the range and this handle's own record; kOk when the OS may be asked.
  [[nodiscard]] OsError checkLockRange(uint64_t offset, uint64_t length);
  [[nodiscard]] OsError placeLock(uint64_t offset, uint64_t length, bool wait);

  int fd_;
  std::string path_;
  OpenMode mode_;
  bool readable_;
  bool writable_;
  FileId id_;
  bool idKnown_ = false;
  std::mutex locksMutex_;
  std::vector<std::pair<uint64_t, uint64_t>> heldRanges_;  // (offset, length)
  // Unmapped before the descriptor closes: a mapping keeps the open file description
  // alive, and with it the OFD locks that closing must release.
  std::unique_ptr<HeadView> head_;
};

}  // namespace qv::platform
