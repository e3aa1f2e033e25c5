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

#include "platform/forwarding_env.h"

namespace qv::torture {

class CrashPointEnv : public platform::ForwardingEnv {
 public:
  explicit CrashPointEnv(platform::Env* base, bool syncing = true) : ForwardingEnv(base), syncing_(syncing) {}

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
  platform::OsError makeDirectory(const std::string& path) override;
  platform::OsError removeDirectory(const std::string& path) override;
  platform::OsError createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                                   std::unique_ptr<platform::FileHandle>* out) override;

 protected:
  std::unique_ptr<platform::FileHandle> wrap(std::unique_ptr<platform::FileHandle> inner) override;

 private:
  bool syncing_;
  std::atomic<uint64_t> crashPoint_{0};
  std::atomic<uint64_t> points_{0};
  std::atomic<bool> crashed_{false};
};

}  // namespace qv::torture
