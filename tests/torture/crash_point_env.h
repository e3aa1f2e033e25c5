#pragma once
// An Env that dies at a chosen point.
//
// Every write, truncation and flush of any file is one point, counted from 1 in the
// order they happen. From the chosen point on nothing more reaches the wrapped Env:
// that operation and every later one that would change the disk (writes,
// truncations, flushes, creating, deleting, moving or copying files) fails with
// kWriteFault, as if the process had died right before it. Reads still work, so the
// store keeps running into its errors instead of stopping at once; a workload stops
// at its first failed step.
//
// Wrapped around a FaultInjectingEnv, the writes before the point stay unflushed
// there, and its simulateCrash then keeps none, all or some of them.
//
// With syncing off, flushes are counted but not passed on: under a FaultInjectingEnv
// that simulates crashes itself, waiting for the real disk only costs time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace qv::torture {

class CrashPointEnv : public platform::Env {
 public:
  explicit CrashPointEnv(platform::Env* base, bool syncing = true) : base_(base), syncing_(syncing) {}

  // The point at which the process dies; 0 never.
  void setCrashPoint(uint64_t point) { crashPoint_ = point; }
  // Points met so far (the failed ones included).
  uint64_t points() const { return points_; }
  bool crashed() const { return crashed_; }

  // Counts a point; false when it is at or past the crash point.
  bool passPoint();
  // False once the process is dead.
  bool alive() const { return !crashed_; }
  bool syncing() const { return syncing_; }

  platform::OsError open(const std::string& path, platform::OpenMode mode,
                         std::unique_ptr<platform::FileHandle>* out) override;
  platform::OsError deleteFile(const std::string& path) override;
  platform::OsError renameFile(const std::string& from, const std::string& to, bool replaceExisting) override;
  platform::OsError copyFile(const std::string& from, const std::string& to, bool failIfExists) override;
  platform::OsError appendToFile(const std::string& path, std::string_view data) override;
  bool fileExists(const std::string& path) override { return base_->fileExists(path); }
  bool isDirectory(const std::string& path) override { return base_->isDirectory(path); }
  platform::OsError fileSize(const std::string& path, uint64_t* out) override { return base_->fileSize(path, out); }
  platform::OsError fileTimes(const std::string& path, platform::FileTimes* out) override {
    return base_->fileTimes(path, out);
  }
  platform::OsError fileIdentity(const std::string& path, platform::FileId* out) override {
    return base_->fileIdentity(path, out);
  }
  platform::OsError makeDirectory(const std::string& path) override;
  platform::OsError removeDirectory(const std::string& path) override;
  platform::OsError listDirectory(const std::string& path, std::vector<std::string>* names) override {
    return base_->listDirectory(path, names);
  }
  platform::OsError currentDirectory(std::string* out) override { return base_->currentDirectory(out); }
  platform::OsError createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                                   std::unique_ptr<platform::FileHandle>* out) override;

 private:
  platform::Env* base_;
  bool syncing_;
  std::atomic<uint64_t> crashPoint_{0};
  std::atomic<uint64_t> points_{0};
  std::atomic<bool> crashed_{false};
};

}  // namespace qv::torture
