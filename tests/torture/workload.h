#pragma once
// The mixed workload of the crash simulation: a plan of steps over three data
// files (adds, changes, deletes, LOGOUT transactions over one file and over all
// three, a transaction rolled back, a key BUILD), the rows every file must hold
// after each step, and a runner that carries the steps out through the file layer.
// A streaming plan runs its files under STREAM instead: single changes and FLUSHes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/torture/torture_rows.h"

namespace qv::torture {

struct Action {
  enum Op { kAdd, kChange, kDelete };
  int file = 0;
  Op op = kAdd;
  Row row;  // for kDelete only the name counts
};

struct Step {
  enum Kind { kSingle, kTransaction, kRolledBack, kBuildKey, kBuildFile, kFlush };
  Kind kind = kSingle;
  std::vector<Action> actions;
  int file = 0;  // the file a BUILD or FLUSH works on; -1: FLUSH of every file
  std::string describe() const;
};

// One state per file.
using FileStates = std::vector<RowSet>;

struct Plan {
  std::vector<Step> steps;
  // states[k]: the rows of every file after the first k steps (states[0] is the start).
  std::vector<FileStates> states;
};

// A plan of `steps` steps over start.size() files, drawn from `seed`. New rows are
// named "<prefix><number>". BUILD steps come at fixed places: a key BUILD halfway and,
// with withFileBuild, a whole-file BUILD at three quarters.
Plan makePlan(uint64_t seed, const FileStates& start, int steps, const std::string& prefix,
              bool withFileBuild = false);

// A plan for files under STREAM: single adds, changes and deletes, and now and then
// a FLUSH of one file or of all; the last step flushes every file.
Plan makeStreamPlan(uint64_t seed, const FileStates& start, int steps, const std::string& prefix);

// Tables over the data files, carrying out steps.
class WorkloadRunner {
 public:
  explicit WorkloadRunner(const std::vector<std::string>& paths, const TableOptions& options = {},
                          bool streaming = false);
  // Opens every table shared (read/write, deny none), streaming puts each under
  // STREAM: 0 or the first error.
  int32_t open();
  // Runs one step: 0 when it completed, else the first error. A failed
  // transaction is rolled back.
  int32_t run(const Step& step);
  DriverTable& table(int file) { return *tables_[size_t(file)]; }

 private:
  int32_t apply(const Action& action);
  int32_t flush(int file);
  std::vector<std::unique_ptr<DriverTable>> tables_;
  bool streaming_;
};

// Creates the tables of `paths` (dropping old files) with the rows of `start`.
// 0 or the first error.
int32_t createFiles(const std::vector<std::string>& paths, const FileStates& start,
                    const TableOptions& options = {});

// A write operation on every file (a row added and deleted again), so that a writer
// completes or discards whatever a crash left pending. Problems, or an empty text.
std::string settleFiles(const std::vector<std::string>& paths, const TableOptions& options = {});

// Reads every table of `paths`; problems as readTable gives them, prefixed by the file.
std::string readFiles(const std::vector<std::string>& paths, FileStates* out, const TableOptions& options = {});

}  // namespace qv::torture
