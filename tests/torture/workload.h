#pragma once
// The mixed workload of the crash simulation: a plan of steps over three data
// files (adds, changes, deletes, LOGOUT transactions over one file and over all
// three, a transaction rolled back, a key BUILD), the rows every file must hold
// after each step, and a runner that carries the steps out through the file layer.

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
  enum Kind { kSingle, kTransaction, kRolledBack, kBuildKey, kBuildFile };
  Kind kind = kSingle;
  std::vector<Action> actions;
  int file = 0;  // the file a BUILD works on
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

// Tables over the data files, carrying out steps.
class WorkloadRunner {
 public:
  explicit WorkloadRunner(const std::vector<std::string>& paths);
  // Opens every table shared (read/write, deny none): 0 or the first error.
  int32_t open();
  // Runs one step: 0 when it completed, else the first error. A failed
  // transaction is rolled back.
  int32_t run(const Step& step);
  DriverTable& table(int file) { return *tables_[size_t(file)]; }

 private:
  int32_t apply(const Action& action);
  std::vector<std::unique_ptr<DriverTable>> tables_;
};

// Creates the tables of `paths` (dropping old files) with the rows of `start`.
// 0 or the first error.
int32_t createFiles(const std::vector<std::string>& paths, const FileStates& start);

// A write operation on every file (a row added and deleted again), so that a writer
// completes or discards whatever a crash left pending. Problems, or an empty text.
std::string settleFiles(const std::vector<std::string>& paths);

// Reads every table of `paths`; problems as readTable gives them, prefixed by the file.
std::string readFiles(const std::vector<std::string>& paths, FileStates* out);

}  // namespace qv::torture
