#pragma once
// One measured run of one workload on one engine, as a child process runs it.
//
// The coordinator (bench_engines.cc) starts a child per run, so that each run starts cold
// and its peak resident memory is its own. The child prints one Figures line on stdout.

#include <cstdint>
#include <map>
#include <string>

namespace qv::bench {

enum class Workload {
  LoadInTransaction = 1,  // LOGOUT/COMMIT against BEGIN/COMMIT
  LoadStreamed = 2,       // STREAM/FLUSH against synchronous=OFF inside a transaction
  DurableCommits = 3,     // one row per durable commit
  KeyOrderScan = 4,
  KeyLookups = 5,
  OpenFirstPage = 6,      // open, the first 20 rows in key order, close
  UpdatesAndDeletes = 7,  // PUT and DELETE in transactions of `batch` operations
  SharedWriters = 8,      // two writers and two readers for a fixed time (one process each)
};

// What a child is told: key=value arguments after "--child".
struct ChildArgs {
  Workload workload = Workload::LoadInTransaction;
  std::string engine;  // "quorvane" or "sqlite"
  std::string path;    // the data file
  std::map<std::string, std::string> values;

  int64_t number(const std::string& key, int64_t fallback = 0) const;
  std::string text(const std::string& key, const std::string& fallback = "") const;
};

// Rows each process of the shared workload prepares before the clock starts.
inline constexpr int kSharedPool = 50000;

// What a child reports: named figures ("seconds", "ops", "flushes", ...).
using Figures = std::map<std::string, double>;

// Runs the workload in this process. False (with a message on stderr) when it failed.
bool runQuorvane(const ChildArgs& args, Figures* out);
bool runSqlite(const ChildArgs& args, Figures* out);

// Monotonic seconds, and calendar milliseconds for the start time of the shared workload.
double nowSeconds();
// Processor time (user and system) this process has used so far.
double cpuSeconds();
int64_t wallMillis();
void sleepUntilWallMillis(int64_t when);

}  // namespace qv::bench
