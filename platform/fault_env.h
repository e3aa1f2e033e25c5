#pragma once
// An Env for tests that counts, fails and forgets.
//
// It wraps another Env (normally Env::system()) and
//  - counts reads, writes and flushes per file (by the path as opened), so tests can
//    check that a page costs one OS read and one write;
//  - fails the Nth read, write, flush, truncation, open or creation (or every one from
//    the Nth on) with a chosen error, or makes the Nth read come back short;
//  - records every write and truncation since the file's last flush, and simulates a
//    crash that keeps none, all or a seeded random choice of them, torn at 512-byte
//    sectors.
//
// A crash model: a flush makes everything written to the file so far durable, through
// any handle. At a crash each 512-byte sector touched since the last flush ends in one
// of its states: before the first unflushed change (kDropAll), after the last one
// (kKeepAll), or, with kRandom, a state chosen per sector by a seeded generator — so
// writes are torn at sector edges and later writes may survive while earlier ones are
// lost. The file's length follows the sectors that survive.
//
// Thread-safe: one mutex guards the counters, rules and logs.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/env.h"

namespace qv::platform {

class FaultInjectingEnv : public Env {
 public:
  // kOpen counts every open; kCreate only those that create or empty a file (a
  // create-always or create-new open, an open-or-create of a missing file, a
  // temporary file), which fail before anything is created.
  enum class Op { kOpen, kRead, kWrite, kFlush, kTruncate, kCreate };

  struct Fault {
    Op op = Op::kWrite;
    // Only operations on paths containing this text count toward nth (empty: all).
    std::string pathContains;
    // The first matching operation is number 1.
    uint64_t nth = 1;
    // true: this and every later matching operation fails.
    bool andAfter = false;
    // The error returned (kWriteFault, kDiskFull, kReadFault, ...).
    OsError error = os_error::kWriteFault;
    // For kRead: instead of failing, return only half of the bytes (at least one
    // fewer than asked) with no error.
    bool shortRead = false;
  };

  struct Counters {
    uint64_t opens = 0;
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t flushes = 0;
    uint64_t truncates = 0;
    uint64_t creates = 0;
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
  };

  enum class CrashMode { kDropAll, kKeepAll, kRandom };

  explicit FaultInjectingEnv(Env* base = &Env::system());
  ~FaultInjectingEnv() override;

  void addFault(const Fault& fault);
  void clearFaults();

  // Counters of one path (as passed to open), and of all files together.
  Counters counters(const std::string& path) const;
  Counters totals() const;
  void resetCounters();

  // Unflushed writes (and truncations) recorded for a path, in order.
  size_t unflushedWriteCount(const std::string& path) const;

  // Simulates a crash: every handle opened through this Env dies (its operations fail
  // with kInvalidHandle and its locks are gone, as with a killed process), then every
  // file with unflushed changes is rewritten as the mode says. seed drives kRandom.
  // Returns the first error met while rewriting files.
  [[nodiscard]] OsError simulateCrash(CrashMode mode, uint64_t seed = 0);

  // Forgets the unflushed-write logs, as if everything had been flushed.
  void forgetUnflushed();

  // Env
  [[nodiscard]] OsError open(const std::string& path, OpenMode mode, std::unique_ptr<FileHandle>* out) override;
  [[nodiscard]] OsError deleteFile(const std::string& path) override;
  [[nodiscard]] OsError renameFile(const std::string& from, const std::string& to,
                     bool replaceExisting) override;
  [[nodiscard]] OsError copyFile(const std::string& from, const std::string& to, bool failIfExists) override;
  [[nodiscard]] OsError appendToFile(const std::string& path, std::string_view data) override;
  bool fileExists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  [[nodiscard]] OsError fileSize(const std::string& path, uint64_t* out) override;
  [[nodiscard]] OsError fileTimes(const std::string& path, FileTimes* out) override;
  [[nodiscard]] OsError fileIdentity(const std::string& path, FileId* out) override;
  [[nodiscard]] OsError makeDirectory(const std::string& path) override;
  [[nodiscard]] OsError removeDirectory(const std::string& path) override;
  [[nodiscard]] OsError listDirectory(const std::string& path, std::vector<std::string>* names) override;
  [[nodiscard]] OsError currentDirectory(std::string* out) override;
  [[nodiscard]] OsError createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                         std::unique_ptr<FileHandle>* out) override;

  // Internal: the shared state of this Env and its handles.
  struct State;

 private:
  Env* base_;
  std::shared_ptr<State> state_;
};

}  // namespace qv::platform
