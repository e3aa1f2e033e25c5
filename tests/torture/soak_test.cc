// Concurrency soak: several processes, each with several threads, and several
// threads of this process add, change, delete, hold and read rows of one shared
// file for a set time. Afterwards the file holds exactly the rows each worker
// says it left, the shared counter row counts every increment any worker made
// (no update was lost), the integrity check passes, and no reader ever met a
// torn row, nor any other version of a row of its own than the one it left.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/scratch_dir_test_util.h"
#include "tests/torture/crash_point_env.h"
#include "tests/torture/torture_child.h"
#include "tests/torture/torture_integrity.h"
#include "tests/torture/torture_settings.h"
#include "tests/torture/workload.h"

namespace qv::torture {
namespace {

const char* const kCounter = "counter";

// What a worker reports: its figures, then one entry per row it left.
struct WorkerReport {
  enum Kind : int32_t { kFigures, kRow };
  int32_t kind = kFigures;
  char name[24] = {};
  int32_t id = 0, group = 0;
  int64_t operations = 0, increments = 0, rowsRead = 0, torn = 0, stale = 0, unexpected = 0;
  int32_t firstUnexpected = 0;
};

struct WorkerResult {
  RowSet own;
  int64_t operations = 0, increments = 0, rowsRead = 0, torn = 0, stale = 0, unexpected = 0;
  int32_t firstUnexpected = 0;
  std::string firstTorn, firstStale;
};

// One worker: random statements on its own rows, increments of the counter row
// under HOLD and WATCH, and reads of everybody's rows, until the deadline.
WorkerResult runWorker(const std::string& path, const std::string& prefix, uint64_t seed,
                       std::chrono::steady_clock::time_point deadline) {
  WorkerResult out;
  DriverTable t(path);
  auto unexpected = [&out](int32_t r) {
    if (out.unexpected++ == 0) out.firstUnexpected = r;
  };
  int32_t r = store::openFile(t.file);
  if (r != 0) {
    unexpected(r);
    return out;
  }
  std::mt19937_64 random(seed);
  auto pick = [&random](int n) { return int(random() % uint64_t(n)); };
  int32_t names = 0, versions = int32_t(seed % 1000) * 1000000;
  while (std::chrono::steady_clock::now() < deadline) {
    ++out.operations;
    const int dice = pick(100);
    if (dice < 25 || (dice < 50 && out.own.empty())) {
      const Row row{prefix + std::to_string(++names), ++versions, pick(7)};
      r = addRow(t, row);
      if (r == 0) {
        out.own[row.name] = row;
      } else {
        unexpected(r);
      }
    } else if (dice < 50) {
      auto it = out.own.begin();
      std::advance(it, pick(int(out.own.size())));
      if (dice < 40) {
        const Row row{it->first, ++versions, pick(7)};
        r = changeRow(t, row);
        if (r == 0) it->second = row;
      } else {
        r = deleteRow(t, it->first);
        if (r == 0) out.own.erase(it);
      }
      if (r != 0) unexpected(r);
    } else if (dice < 75) {
      // One increment, retried until it lands: another process may hold the row
      // (43, or 5 for its PUT), another thread of this one may change it first (89).
      for (;;) {
        store::leaveInErrorState(store::holdRecord(t.file, 1));
        store::leaveInErrorState(store::watchRecord(t.file));
        t.set(kCounter, 0, 0);
        r = store::getByKey(t.file, t.keys[0]);
        if (r == store::ErrRecordAlreadyHeld) continue;
        if (r != 0) {
          unexpected(r);
          break;
        }
        Row counter;
        std::string problem;
        if (!takeRow(t, &counter, &problem)) {
          if (out.torn++ == 0) out.firstTorn = problem;
        }
        loadRow(t, Row{kCounter, counter.id + 1, counter.group});
        r = store::putRecord(t.file);
        if (r == 0) {
          ++out.increments;
          break;
        }
        store::leaveInErrorState(store::releaseRecord(t.file));
        if (r != store::ErrRecordChanged && r != store::ErrAccessDenied) {
          unexpected(r);
          break;
        }
      }
    } else {
      r = pick(2) == 0 ? store::setKey(t.keys[size_t(pick(2))]) : store::setFile(t.file);
      for (int n = pick(30); r == 0 && n > 0; --n) {
        r = pick(4) == 0 ? store::previousRecord(t.file) : store::nextRecord(t.file);
        if (r != 0) break;
        Row row;
        std::string problem;
        ++out.rowsRead;
        if (!takeRow(t, &row, &problem)) {
          if (out.torn++ == 0) out.firstTorn = problem;
          continue;
        }
        // Only this worker changes its rows, and each change was committed before
        // this read began: an old version, or a row it deleted, came from a page
        // cached across another process's commit that was no longer current.
        if (row.name.compare(0, prefix.size(), prefix) != 0) continue;
        auto own = out.own.find(row.name);
        if (own == out.own.end() || own->second.id != row.id) {
          if (out.stale++ == 0) {
            out.firstStale = row.name + " version " + std::to_string(row.id) + ", left " +
                             (own == out.own.end() ? std::string("deleted") : std::to_string(own->second.id));
          }
        }
      }
      if (r != 0 && r != store::ErrRecordNotAvailable) unexpected(r);
    }
  }
  r = store::closeFile(t.file);
  if (r != 0) unexpected(r);
  return out;
}

// Runs `threads` workers side by side in this process.
std::vector<WorkerResult> runWorkers(const std::string& path, const std::string& prefix, int threads,
                                     uint64_t seed, std::chrono::steady_clock::time_point deadline) {
  std::vector<WorkerResult> results(static_cast<size_t>(threads));
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&, i] {
      results[size_t(i)] = runWorker(path, prefix + "t" + std::to_string(i) + "-", seed * 31 + uint64_t(i), deadline);
    });
  }
  for (std::thread& th : running) th.join();
  return results;
}

TEST(ConcurrencySoak, ProcessesAndThreadsLoseNoUpdateAndSeeNoTornRow) {
  const uint64_t seed = tortureSeed(777);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with QV_TORTURE_SEED=" + std::to_string(seed) + ")");
  store::testing::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Flushes that wait for the disk would only slow the workers down: the soak is
  // about what processes and threads see of each other, not about durability.
  CrashPointEnv noSync(&platform::Env::system(), false);
  platform::ScopedEnv scoped(&noSync);
  const std::string path = dir.file("SHARED.QVN");
  FileStates start(1);
  start[0][kCounter] = Row{kCounter, 0, 3};
  for (int n = 0; n < 50; ++n) {
    const Row row{"base-" + std::to_string(100 + n), n, n % 5};
    start[0][row.name] = row;
  }
  ASSERT_EQ(createFiles({path}, start), 0);

  const int processes = longRun() ? 3 : 2;
  const int threads = longRun() ? 3 : 2;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(tortureSeconds(3.0) * 1000));
  // The processes first (no thread runs yet when they are forked), then the threads here.
  std::vector<std::unique_ptr<TortureChild>> children;
  for (int p = 1; p <= processes; ++p) {
    children.push_back(std::make_unique<TortureChild>([&, p](int report) {
      for (const WorkerResult& w : runWorkers(path, "p" + std::to_string(p), threads, seed + uint64_t(p), deadline)) {
        for (const auto& [name, row] : w.own) {
          WorkerReport entry;
          entry.kind = WorkerReport::kRow;
          std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
          entry.id = row.id;
          entry.group = row.group;
          TortureChild::report(report, entry);
        }
        WorkerReport figures;
        figures.operations = w.operations;
        figures.increments = w.increments;
        figures.rowsRead = w.rowsRead;
        figures.torn = w.torn;
        figures.stale = w.stale;
        figures.unexpected = w.unexpected;
        figures.firstUnexpected = w.firstUnexpected;
        TortureChild::report(report, figures);
      }
    }));
    ASSERT_TRUE(children.back()->started());
  }
  std::vector<WorkerResult> results = runWorkers(path, "p0", threads, seed, deadline);
  for (auto& child : children) {
    WorkerResult merged;
    for (const WorkerReport& e : child->readAll<WorkerReport>()) {
      if (e.kind == WorkerReport::kRow) {
        merged.own[e.name] = Row{e.name, e.id, e.group};
        continue;
      }
      merged.operations += e.operations;
      merged.increments += e.increments;
      merged.rowsRead += e.rowsRead;
      merged.torn += e.torn;
      merged.stale += e.stale;
      if (e.unexpected != 0 && merged.unexpected == 0) merged.firstUnexpected = e.firstUnexpected;
      merged.unexpected += e.unexpected;
    }
    EXPECT_EQ(child->wait(), 0);
    results.push_back(merged);
  }

  RowSet expected = start[0];
  int64_t operations = 0, increments = 0, rowsRead = 0, torn = 0;
  for (const WorkerResult& w : results) {
    EXPECT_EQ(w.unexpected, 0) << "first unexpected error " << w.firstUnexpected;
    EXPECT_EQ(w.torn, 0) << w.firstTorn;
    EXPECT_EQ(w.stale, 0) << w.firstStale;
    for (const auto& [name, row] : w.own) expected[name] = row;
    operations += w.operations;
    increments += w.increments;
    rowsRead += w.rowsRead;
    torn += w.torn;
  }
  expected[kCounter].id = int32_t(increments);
  EXPECT_EQ(integrityProblems(path), "");
  FileStates seen;
  EXPECT_EQ(readFiles({path}, &seen), "");
  EXPECT_EQ(describeDifference(expected, seen[0]), "");
  reportFigure("soak workers", uint64_t((processes + 1) * threads));
  reportFigure("soak statements", uint64_t(operations));
  reportFigure("soak counter increments", uint64_t(increments));
  reportFigure("soak rows read and checked", uint64_t(rowsRead));
  reportFigure("soak torn rows seen", uint64_t(torn));
}

}  // namespace
}  // namespace qv::torture
