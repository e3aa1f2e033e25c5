/*
 * Draws random but repeatable plans of statements on one or more data files, and runs them. The
 * plan maker applies each drawn action to its own copy of the rows, so a plan also holds the rows
 * expected before and after each step. A runner then performs the steps on tables that must be
 * open first, with a file named by its place in the list of paths. The free functions create the
 * starting files, put a write through each, and read rows back for comparison with a planned
 * state.
 */
#include "tests/torture/workload.h"

#include <algorithm>
#include <random>
#include <set>

#include "platform/env.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/transactions.h"

namespace qv::torture {
namespace {

// Steps must be drawn in order from one maker: each depends on the rows, name counter and random
// state the earlier ones left.
class PlanMaker {
 public:
  PlanMaker(uint64_t seed, const FileStates& start, const std::string& prefix)
      : random_(seed), prefix_(prefix), state_(start) {}

  // Builds have fixed places so that a plan long enough has them whatever the seed: with 20 steps,
  // the key build is step 10 and the file build step 15. With 2 steps both fall on index 1 and the
  // key build wins.
  Step draw(int index, int steps, bool withFileBuild) {
    Step step;
    const int files = int(state_.size());
    if (index == steps / 2) {
      step.kind = Step::kBuildKey;
      step.file = pick(files);
      return step;
    }
    if (withFileBuild && index == steps * 3 / 4) {
      step.kind = Step::kBuildFile;
      step.file = pick(files);
      return step;
    }
    const int dice = pick(100);
    // Of 100 throws, 60 give a single action, 15 a transaction of 2 to 4 actions on one file, 17 a
    // transaction with 1 or 2 actions on every file, and 8 a rolled back one.
    if (dice < 60) {
      step.actions.push_back(action(pick(files)));
    } else if (dice < 75) {
      step.kind = Step::kTransaction;
      const int file = pick(files);
      for (int n = 2 + pick(3); n > 0; --n) step.actions.push_back(action(file));
    } else if (dice < 92) {
      step.kind = Step::kTransaction;
      for (int file = 0; file < files; ++file) {
        for (int n = 1 + pick(2); n > 0; --n) step.actions.push_back(action(file));
      }
    } else {
      step.kind = Step::kRolledBack;
      // Later actions of the step must see the earlier ones, so they are applied and then undone
      // by this copy. The name and version counters are not set back, so a row that wrongly
      // survived the rollback can't pass for a later one.
      const RowSet kept = state_[0];
      for (int n = 1 + pick(3); n > 0; --n) step.actions.push_back(action(0));
      state_[0] = kept;
    }
    return step;
  }

  // A step of a streaming plan.
  Step drawStreaming(int index, int steps) {
    Step step;
    const int files = int(state_.size());
    const int dice = pick(100);
    // The last step flushes every file (-1), so a streaming plan ends with nothing left unflushed.
    // Otherwise throws 0 to 4 flush all files and 5 to 14 just one.
    if (index == steps - 1 || dice < 15) {
      step.kind = Step::kFlush;
      step.file = index == steps - 1 || dice < 5 ? -1 : pick(files);
      return step;
    }
    step.actions.push_back(action(pick(files)));
    return step;
  }

  const FileStates& state() const { return state_; }

 private:
  // Gives 0 to n - 1; n must be above 0. Plain modulo is used because the standard distributions
  // may give other values in another library, and a seed would then not replay the same plan.
  int pick(int n) { return int(random_() % uint64_t(n)); }

  // An action on `file`, applied to the state at once.
  Action action(int file) {
    RowSet& rows = state_[size_t(file)];
    Action a;
    a.file = file;
    const int dice = pick(100);
    // Below five rows the action is an add, which also keeps the pick of an existing row below
    // from dividing by zero. Otherwise 45 in 100 add, 30 change and 25 delete.
    a.op = rows.size() < 5 || dice < 45 ? Action::kAdd : dice < 75 ? Action::kChange : Action::kDelete;
    if (a.op == Action::kAdd) {
      // The prefix must not yield names the start rows already have, since the map would overwrite
      // a row where the table has a unique key.
      a.row.name = prefix_ + std::to_string(++names_);
    } else {
      auto it = rows.begin();
      std::advance(it, pick(int(rows.size())));
      a.row.name = it->first;
    }
    // Each action takes a fresh id, the first being 1000001, so two versions of one row differ
    // even when their group is the same.
    a.row.id = ++versions_;
    a.row.group = pick(7);
    if (a.op == Action::kDelete) {
      rows.erase(a.row.name);
    } else {
      rows[a.row.name] = a.row;
    }
    return a;
  }

  std::mt19937_64 random_;
  std::string prefix_;
  FileStates state_;
  int names_ = 0;
  int32_t versions_ = 1000000;
};

}  // namespace

// One line for a failure message, such as "transaction +a7@0 -a2@1": the mark, the row name, then
// the file.
std::string Step::describe() const {
  static const char* const kinds[] = {"single", "transaction", "rolled back", "key build", "file build", "flush"};
  std::string out = kinds[kind];
  if (kind == kFlush && file < 0) return out + " of every file";
  if (kind == kBuildKey || kind == kBuildFile || kind == kFlush) return out + " on file " + std::to_string(file);
  for (const Action& a : actions) {
    // The operation is an index into the marks, so their order must follow the enumerators of
    // Action, as the texts above follow those of Step.
    out += std::string(" ") + "+~-"[a.op] + a.row.name + "@" + std::to_string(a.file);
  }
  return out;
}

Plan makePlan(uint64_t seed, const FileStates& start, int steps, const std::string& prefix, bool withFileBuild) {
  Plan plan;
  PlanMaker maker(seed, start, prefix);
  // With the start put first, states[i] holds the rows before step i and states[i + 1] those after
  // it; there is one more state than steps.
  plan.states.push_back(start);
  for (int i = 0; i < steps; ++i) {
    plan.steps.push_back(maker.draw(i, steps, withFileBuild));
    plan.states.push_back(maker.state());
  }
  return plan;
}

Plan makeStreamPlan(uint64_t seed, const FileStates& start, int steps, const std::string& prefix) {
  Plan plan;
  PlanMaker maker(seed, start, prefix);
  plan.states.push_back(start);
  for (int i = 0; i < steps; ++i) {
    plan.steps.push_back(maker.drawStreaming(i, steps));
    plan.states.push_back(maker.state());
  }
  return plan;
}

WorkloadRunner::WorkloadRunner(const std::vector<std::string>& paths, const TableOptions& options, bool streaming)
    : streaming_(streaming) {
  for (const std::string& path : paths) tables_.push_back(makeTable(path, options));
}

// Stops at the first error, leaving the tables before it open.
int32_t WorkloadRunner::open() {
  for (auto& t : tables_) {
    int32_t r = store::openFile(t->file);
    if (r == 0 && streaming_) r = store::streamFile(t->file);
    if (r != 0) return r;
  }
  return 0;
}

// FLUSH ends STREAM; the workload streams on.
int32_t WorkloadRunner::flush(int file) {
  for (int f = 0; f < int(tables_.size()); ++f) {
    if (file >= 0 && f != file) continue;
    int32_t r = store::flushFile(table(f).file);
    if (r == 0 && streaming_) r = store::streamFile(table(f).file);
    if (r != 0) return r;
  }
  return 0;
}

int32_t WorkloadRunner::apply(const Action& a) {
  DriverTable& t = table(a.file);
  switch (a.op) {
    case Action::kAdd:
      return addRow(t, a.row);
    case Action::kChange:
      return changeRow(t, a.row);
    case Action::kDelete:
      return deleteRow(t, a.row.name);
  }
  return -1;
}

int32_t WorkloadRunner::run(const Step& step) {
  switch (step.kind) {
    case Step::kSingle:
      return apply(step.actions.front());
    case Step::kTransaction:
    case Step::kRolledBack: {
      // The set names each file once however many actions touch it: actions on files 1, 0, 1 give
      // 0, 1.
      std::set<int> involved;
      for (const Action& a : step.actions) involved.insert(a.file);
      std::vector<store::FileDeclaration*> files;
      for (int f : involved) files.push_back(&table(f).file);
      int32_t r = store::logout(1, files);
      if (r != 0) return r;
      for (const Action& a : step.actions) {
        r = apply(a);
        if (r != 0) {
          // The caller gets the error of the failed action, not the result of the rollback.
          store::leaveInErrorState(store::rollback());
          return r;
        }
      }
      return step.kind == Step::kTransaction ? store::commit() : store::rollback();
    }
    case Step::kBuildKey:
    case Step::kBuildFile: {
      // BUILD needs the file to itself.
      DriverTable& t = table(step.file);
      int32_t r = store::closeFile(t.file);
      if (r == 0) r = store::openFile(t.file, store::AccessReadWrite | store::ShareDenyAll);
      if (r != 0) return r;
      r = step.kind == Step::kBuildKey ? store::buildKey(t.keys[1]) : store::buildFile(t.file);
      // A failed BUILD's error stays the one posted: a CLOSE and OPEN that succeed would
      // clear it. Its tables are closed when the runner ends, as after any failed step.
      if (r != 0) return r;
      // Back to the ordinary open mode for the steps that follow. STREAM is not started again
      // here, and streaming plans contain no builds.
      const int32_t closed = store::closeFile(t.file);
      const int32_t reopened = store::openFile(t.file);
      return r != 0 ? r : closed != 0 ? closed : reopened;
    }
    case Step::kFlush:
      return flush(step.file);
  }
  return -1;
}

// Needs a row set in start for each path. Once a call fails, the rest are skipped through r and
// its error is returned.
int32_t createFiles(const std::vector<std::string>& paths, const FileStates& start, const TableOptions& options) {
  for (size_t f = 0; f < paths.size(); ++f) {
    platform::ignoreOsError(platform::Env::current().deleteFile(paths[f]), "a file not there is what is wanted");
    auto table = makeTable(paths[f], options);
    DriverTable& t = *table;
    int32_t r = store::createFile(t.file);
    if (r == 0) r = store::openFile(t.file);
    // The rows are added under STREAM and written out by the one flush after the loop.
    if (r == 0) r = store::streamFile(t.file);
    for (const auto& [name, row] : start[f]) {
      if (r == 0) r = addRow(t, row);
    }
    if (r == 0) r = store::flushFile(t.file);
    if (r == 0) r = store::closeFile(t.file);
    if (r != 0) return r;
  }
  return 0;
}

// Adds and deletes one row in each file, so each takes writes after its open while its rows end as
// they began. A failure in one file is noted and the next still gets its turn.
std::string settleFiles(const std::vector<std::string>& paths, const TableOptions& options) {
  std::string problems;
  WorkloadRunner writer(paths, options);
  int32_t r = writer.open();
  if (r != 0) return "OPEN gave " + std::to_string(r);
  for (size_t f = 0; f < paths.size(); ++f) {
    const Row settle{"zz-settle", 1, 1};
    r = addRow(writer.table(int(f)), settle);
    if (r == 0) r = deleteRow(writer.table(int(f)), settle.name);
    if (r != 0) problems += paths[f] + ": settling gave " + std::to_string(r) + "; ";
  }
  return problems;
}

std::string readFiles(const std::vector<std::string>& paths, FileStates* out, const TableOptions& options) {
  // One set per path from the start, so a file that fails to open leaves an empty set and the
  // others keep their index.
  out->assign(paths.size(), RowSet());
  std::string problems;
  for (size_t f = 0; f < paths.size(); ++f) {
    auto table = makeTable(paths[f], options);
    DriverTable& t = *table;
    const int32_t r = store::openFile(t.file);
    if (r != 0) {
      problems += paths[f] + ": OPEN gave " + std::to_string(r) + "; ";
      continue;
    }
    const std::string p = readTable(t, &(*out)[f]);
    if (!p.empty()) problems += paths[f] + ": " + p;
    store::leaveInErrorState(store::closeFile(t.file));
  }
  return problems;
}

}  // namespace qv::torture
