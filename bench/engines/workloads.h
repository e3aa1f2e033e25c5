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

// The clean-page budget both engines read with: Quorvane's own (PageCache::kCleanBudget), and
// SQLite's page cache set to the same size on every connection.
inline constexpr int64_t kCacheBudgetKb = 128 * 1024;

// Called once a workload's input rows are made, before the clock starts: records as
// "input_kb" how much the peak resident memory grew for them, so that the coordinator can
// report the engine's peak without the rows.
void markInputReady(Figures* out);
// The resident peak when the child started (read by markInputReady).
void markChildStart();

// An order-sensitive check over the phone numbers of a scan in key order (their text is the
// same bytes in either engine's encoding): equal checks mean the same rows in the same order.
inline uint64_t checkStep(uint64_t check, const char* phone, size_t length) {
  while (length > 0 && phone[length - 1] == ' ') --length;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<uint8_t>(phone[i])) * 1099511628211ull;
  return check * 31 + h;
}
// A check as a figure: 48 bits, which a double carries exactly.
inline double checkFigure(uint64_t check) { return static_cast<double>(check & ((uint64_t(1) << 48) - 1)); }

// Switches a SQLite file's journal mode before the processes of a shared run start, so that
// none of them races the others to switch it. False (with a message) when it failed.
bool setSqliteJournalMode(const std::string& path, const std::string& mode);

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
