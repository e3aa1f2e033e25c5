// The Quorvane engine against SQLite on the TEST layout (NAME, PHONE, a NOCASE DUP key on
// NAME), on the same Polish names in the same run: eight workloads, the engines alternating
// over the repetitions, medians reported as a table and as JSON.
//
//   bench_engines [--rows=N] [--stream-rows=N] [--commits=N] [--lookups=N] [--updates=N] [--batch=N]
//                 [--opens=N] [--shared-seconds=N] [--reps=N] [--only=1,2,...]
//                 [--dir=PATH] [--json=FILE]
//
// Each option may also come from the environment as QV_BENCH_<NAME> (upper case, "-" as "_").
// Every run is a child process of its own, started cold, and its peak resident memory is read
// when it ends, less what the run's own input rows took. Flushes per durable commit are counted
// through the platform layer for Quorvane and with strace for SQLite.
//
// Both engines read with the same page budget (kCacheBudgetKb) and in the same order: Polish,
// case ignored, from ICU on both sides. The key-order scans of the two engines must yield the
// same rows in the same order (their checks are compared), or the run fails.
//
// The streamed load (2) runs twice against SQLite: as one transaction at synchronous=OFF
// (what STREAM promises a user at most), and as 2n with durable commits
// (synchronous=NORMAL) at the row counts where Quorvane's STREAM policy committed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/engines/child_run.h"
#include "bench/engines/workloads.h"
#include "platform/process.h"

namespace qv::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  // Values stay text until they are used. The keys are also the list of accepted names: an entry
  // added here is at once a command-line option and an environment variable.
  std::map<std::string, std::string> values = {
      {"rows", "200000"}, {"stream-rows", "10000"}, {"commits", "200"}, {"lookups", "100000"}, {"updates", "10000"},
      {"batch", "100"},   {"opens", "50"},         {"shared-seconds", "2"}, {"reps", "3"},
      {"only", ""},        {"dir", ""},         {"json", ""},
  };
  // Text that does not start with a number gives 0, so callers that divide by a value or loop on
  // it clamp it first. A key that is not in the map throws.
  int64_t number(const std::string& key) const { return std::strtoll(values.at(key).c_str(), nullptr, 10); }
  const std::string& text(const std::string& key) const { return values.at(key); }
  bool wants(int workload) const {
    // An empty list selects every workload. Items are read with atoi, which stops at the first
    // non-digit, so "3a" selects workload 3 as a whole and not just its first line.
    if (text("only").empty()) return true;
    std::stringstream list(text("only"));
    std::string item;
    while (std::getline(list, item, ',')) {
      if (std::atoi(item.c_str()) == workload) return true;
    }
    return false;
  }
};

bool parseOptions(int argc, char** argv, Options* options) {
  for (auto& [key, value] : options->values) {
    // "shared-seconds" becomes QV_BENCH_SHARED_SECONDS. The environment is read before the
    // arguments, so an option on the command line overrides it.
    std::string env = "QV_BENCH_" + key;
    for (char& c : env) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const char* v = std::getenv(env.c_str())) value = v;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    // The test for a missing "=" must come before the lookup, which uses its position. For
    // "--rows=500" the sign is at 6, so the key is the 4 characters from 2 on. Only the first "="
    // splits, so a value may contain others.
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos || !options->values.count(arg.substr(2, eq - 2))) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return false;
    }
    options->values[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
  }
  return true;
}

// Takes a copy because sorting would lose the run order in which the samples are later written to
// the JSON. An even count averages the middle two: 1, 2, 4, 10 gives 3. No samples give 0, which
// ratio() treats as no figure.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One line of the table: a figure per engine (medians of the samples) and the ratio, which is
// above 1 when Quorvane is ahead.
struct Line {
  Line(std::string id, std::string label, std::string unit, bool higherIsBetter = false)
      : id(std::move(id)), label(std::move(label)), unit(std::move(unit)), higherIsBetter(higherIsBetter) {}
  std::string id;
  std::string label;
  std::string unit;           // of the figures shown
  bool higherIsBetter = false;
  std::vector<double> quorvane, sqlite;
  long quorvanePeakKb = 0, sqlitePeakKb = 0;
  double quorvaneFailures = 0, sqliteFailures = 0;  // operations that failed (shared runs)
  double q() const { return median(quorvane); }
  double s() const { return median(sqlite); }
  double ratio() const {
    if (q() == 0 || s() == 0) return 0;
    return higherIsBetter ? q() / s() : s() / q();
  }
};

class Bench {
 public:
  // Keeps a reference, so the options must outlive this object. The module path is the program
  // itself, which is started again for each child run.
  explicit Bench(const Options& options) : o_(options), self_(platform::modulePath()) {}

  int run() {
    std::string base = o_.text("dir");
    if (base.empty()) base = fs::temp_directory_path().string();
    // mkdtemp replaces the X's in place, so it needs a writable string. Since the directory is new
    // and belongs to this run, removing it whole at the end touches nothing else.
    std::string pattern = base + "/qvbench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir_ = pattern;
    reps_ = std::max<int64_t>(1, o_.number("reps"));
    // A failed child does not stop the run: the remaining workloads still execute and the report
    // is printed, but the exit code becomes 1. Printing after the directory is gone works because
    // the report uses only figures held in memory.
    const bool ok = runAll();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    print();
    return ok ? 0 : 1;
  }

 private:
  const Options& o_;
  std::string self_;
  std::string dir_;
  int64_t reps_ = 3;
  std::vector<Line> lines_;
  std::map<std::string, double> sizes_;    // file size after the load, bytes
  std::map<std::string, double> flushes_;  // flushes per durable commit
  bool failed_ = false;
  double streamCommits_ = 0;  // the durable commits Quorvane's STREAM load made

  std::string path(const std::string& stem, bool quorvane) const {
    return dir_ + "/" + stem + (quorvane ? ".QVN" : ".sqlite");
  }
  static void removeData(const std::string& p) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(p + suffix, ignored);
  }
  std::vector<std::string> common(int workload, bool quorvane, const std::string& file) const {
    return {std::to_string(workload), quorvane ? "quorvane" : "sqlite", file,
            "rows=" + o_.text("rows"), "commits=" + o_.text("commits"), "lookups=" + o_.text("lookups"),
            "updates=" + o_.text("updates"), "batch=" + o_.text("batch"), "opens=" + o_.text("opens")};
  }
  ChildResult runChild(std::vector<std::string> args, const std::string& strace = "") {
    Child child(self_, args, strace);
    ChildResult r = child.wait();
    if (!r.ok) {
      std::fprintf(stderr, "run failed: workload %s on %s\n", args[0].c_str(), args[1].c_str());
      failed_ = true;
    }
    withoutInput(&r);
    return r;
  }
  // The peak without the memory the run's input rows took before the clock started.
  static void withoutInput(ChildResult* r) {
    r->peakKilobytes -= static_cast<long>(r->figures.count("input_kb") ? r->figures.at("input_kb") : 0);
  }
  static void progress(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
  }

  // Runs `sample` for Quorvane and SQLite in turn, reps times; `sample` returns the figure.
  void alternate(Line& line, const std::function<double(bool quorvane, int rep, long* peakKb)>& sample) {
    for (int rep = 0; rep < reps_; ++rep) {
      // Taking the engines in turn within each repetition spreads slow changes in the machine's
      // state over both, where running one engine's repetitions in a block would charge them to
      // that engine.
      for (bool quorvane : {true, false}) {
        long peak = 0;
        const double v = sample(quorvane, rep, &peak);
        (quorvane ? line.quorvane : line.sqlite).push_back(v);
        long& kept = quorvane ? line.quorvanePeakKb : line.sqlitePeakKb;
        kept = std::max(kept, peak);
      }
    }
  }

  // Workload 2 again with SQLite committing durably where Quorvane's STREAM policy did
  // (every 40 dirty pages or 5 000 operations): the same rows at the same commit points,
  // SQLite at synchronous=NORMAL. Quorvane's figures are line 2's.
  void streamAgainstDurableCommits(const Line& streamed) {
    if (streamCommits_ <= 0) return;
    const int64_t rows = std::max<int64_t>(1, o_.number("stream-rows"));
    const int64_t every = std::max<int64_t>(1, int64_t(std::ceil(double(rows) / streamCommits_)));
    progress("2n: streamed load against durable commits at the same points");
    Line line{"2n",
              "load " + o_.text("stream-rows") + " rows, STREAM/FLUSH | NORMAL, COMMIT every " +
                  std::to_string(every) + " rows",
              "s"};
    line.quorvane = streamed.quorvane;
    line.quorvanePeakKb = streamed.quorvanePeakKb;
    for (int rep = 0; rep < reps_; ++rep) {
      const std::string p = path("load", false);
      removeData(p);
      std::vector<std::string> args = common(2, false, p);
      args.push_back("rows=" + o_.text("stream-rows"));
      args.push_back("commit-every=" + std::to_string(every));
      ChildResult r = runChild(args);
      removeData(p);
      line.sqlite.push_back(seconds(r));
      line.sqlitePeakKb = std::max(line.sqlitePeakKb, r.peakKilobytes);
    }
    lines_.push_back(line);
  }

  // Looks the figure up without inserting it, so a child that reported none yields 0.
  double seconds(const ChildResult& r) { return r.figures.count("seconds") ? r.figures.at("seconds") : 0; }

  bool runAll() {
    for (int w = 1; w <= 2; ++w) {
      if (!o_.wants(w)) continue;
      progress(w == 1 ? "1: load in one transaction" : "2: streamed load");
      Line line{std::to_string(w),
                (w == 1 ? "load " + o_.text("rows") + " rows, one transaction (LOGOUT/COMMIT | BEGIN/COMMIT)"
                        : "load " + o_.text("stream-rows") + " rows, STREAM/FLUSH | synchronous=OFF"),
                "s"};
      alternate(line, [&](bool q, int rep, long* peak) {
        // The first load in a transaction stays as the data set of the workloads that read.
        const std::string stem = (w == 1 && rep == 0) ? "data" : "load";
        const std::string p = path(stem, q);
        removeData(p);
        std::vector<std::string> args = common(w, q, p);
        if (w == 2) args.push_back("rows=" + o_.text("stream-rows"));
        ChildResult r = runChild(args);
        *peak = r.peakKilobytes;
        if (q && r.figures.count("commits")) streamCommits_ = r.figures.at("commits");
        std::error_code ec;
        sizes_[std::string(q ? "quorvane" : "sqlite") + (w == 1 ? "_transaction" : "_stream")] =
            static_cast<double>(fs::file_size(p, ec));
        if (stem != "data") removeData(p);
        return seconds(r);
      });
      lines_.push_back(line);
      if (w == 2) streamAgainstDurableCommits(line);
    }
    if (!fs::exists(path("data", true)) || !fs::exists(path("data", false))) {
      progress("preparing the data set");
      for (bool q : {true, false}) {
        removeData(path("data", q));
        runChild(common(1, q, path("data", q)));
      }
    }
    if (o_.wants(3)) durableCommits();
    if (o_.wants(4)) {
      progress("4: full scan in key order");
      Line line{"4", "full scan in key order", "s"};
      std::set<double> checks[2];
      alternate(line, [&](bool q, int, long* peak) {
        ChildResult r = runChild(common(4, q, path("data", q)));
        *peak = r.peakKilobytes;
        if (r.ok) checks[q].insert(r.figures["check"]);
        return seconds(r);
      });
      if (checks[0] != checks[1] || checks[0].size() != 1) {
        std::fprintf(stderr, "the engines' key-order scans differ (check %.0f against %.0f)\n",
                     checks[1].empty() ? 0.0 : *checks[1].begin(), checks[0].empty() ? 0.0 : *checks[0].begin());
        failed_ = true;
      }
      lines_.push_back(line);
    }
    if (o_.wants(5)) {
      progress("5: random lookups by key");
      // SQLite both ways: each SELECT its own read transaction, and all of them in one.
      Line own{"5", "random lookups by key (GET | SELECT, autocommit)", "us/op"};
      Line one{"5t", "random lookups by key (GET | SELECT, one read transaction)", "us/op"};
      for (int rep = 0; rep < reps_; ++rep) {
        ChildResult q = runChild(common(5, true, path("data", true)));
        const double qus = seconds(q) * 1e6 / std::max(1.0, q.figures["ops"]);
        for (Line* line : {&own, &one}) {
          line->quorvane.push_back(qus);
          line->quorvanePeakKb = std::max(line->quorvanePeakKb, q.peakKilobytes);
          std::vector<std::string> args = common(5, false, path("data", false));
          args.push_back(line == &one ? "transaction=1" : "transaction=0");
          ChildResult s = runChild(args);
          line->sqlite.push_back(seconds(s) * 1e6 / std::max(1.0, s.figures["ops"]));
          line->sqlitePeakKb = std::max(line->sqlitePeakKb, s.peakKilobytes);
        }
      }
      lines_.push_back(own);
      lines_.push_back(one);
    }
    if (o_.wants(6)) {
      progress("6: open and read the first page");
      // Warm: Quorvane keeps a closed file's pages for a while, so every open after the first
      // finds them. Cold: they are dropped after each close, as a first open after a while
      // finds them. SQLite keeps nothing after a close; the OS cache is warm for both.
      for (const bool cold : {false, true}) {
        Line line{cold ? "6c" : "6", std::string("open + first 20 rows in key order, ") + (cold ? "cold" : "warm"),
                  "ms/open"};
        alternate(line, [&](bool q, int, long* peak) {
          std::vector<std::string> args = common(6, q, path("data", q));
          args.push_back(cold ? "cold=1" : "cold=0");
          ChildResult r = runChild(args);
          *peak = r.peakKilobytes;
          return seconds(r) * 1e3 / std::max(1.0, r.figures["ops"]);
        });
        lines_.push_back(line);
      }
    }
    if (o_.wants(7)) {
      progress("7: random updates and deletes");
      Line line{"7", "random PUT/DELETE, " + o_.text("batch") + " per transaction", "s"};
      alternate(line, [&](bool q, int, long* peak) {
        const std::string p = path("work", q);
        removeData(p);
        fs::copy_file(path("data", q), p, fs::copy_options::overwrite_existing);
        ChildResult r = runChild(common(7, q, p));
        removeData(p);
        *peak = r.peakKilobytes;
        return seconds(r);
      });
      lines_.push_back(line);
    }
    if (o_.wants(8)) shared();
    return !failed_;
  }

  void durableCommits() {
    progress("3: single-row durable commits");
    // Used as a divisor below, so it must be at least 1.
    const int64_t commits = std::max<int64_t>(1, o_.number("commits"));
    Line journal{"3a", "durable single-row commits vs rollback journal", "ms/commit"};
    Line wal{"3b", "durable single-row commits vs WAL", "ms/commit"};
    double quorvaneFlushes = 0;
    for (int rep = 0; rep < reps_; ++rep) {
      const std::string q = path("commits", true);
      removeData(q);
      ChildResult r = runChild(common(3, true, q));
      removeData(q);
      const double ms = seconds(r) * 1e3 / commits;
      // One Quorvane run serves as the sample for both lines, because only SQLite has two journal
      // modes to compare with. With 200 commits, 0.4 s gives 2 ms per commit.
      journal.quorvane.push_back(ms);
      wal.quorvane.push_back(ms);
      journal.quorvanePeakKb = wal.quorvanePeakKb = std::max(journal.quorvanePeakKb, r.peakKilobytes);
      // Overwritten on each repetition, so the count from the last one is reported rather than a
      // median.
      quorvaneFlushes = r.figures["flushes"] / commits;
      for (Line* line : {&journal, &wal}) {
        const std::string s = path("commits", false);
        removeData(s);
        std::vector<std::string> args = common(3, false, s);
        args.push_back(line == &wal ? "journal=wal" : "journal=delete");
        ChildResult sr = runChild(args);
        removeData(s);
        line->sqlite.push_back(seconds(sr) * 1e3 / commits);
        line->sqlitePeakKb = std::max(line->sqlitePeakKb, sr.peakKilobytes);
      }
    }
    lines_.push_back(journal);
    lines_.push_back(wal);
    flushes_["quorvane"] = quorvaneFlushes;
    // SQLite's flushes: an strace'd run with the commits less one without them.
    for (const char* mode : {"delete", "wal"}) {
      // Index 0 holds the calls of the run without commits, index 1 those with them. The
      // difference removes the flushes of opening and setting up: 12 and 412 calls over 200
      // commits give 2 per commit.
      long calls[2] = {0, 0};
      for (int withCommits = 0; withCommits < 2; ++withCommits) {
        const std::string s = path("strace", false);
        removeData(s);
        std::vector<std::string> args = common(3, false, s);
        args.push_back(std::string("journal=") + mode);
        // Comes after the "commits=" from common() and is meant to override it.
        if (!withCommits) args.push_back("commits=0");
        ChildResult r = runChild(args, dir_ + "/strace.txt");
        removeData(s);
        calls[withCommits] = straceCalls(r.strace);
        if (r.strace.empty()) std::fprintf(stderr, "strace gave no summary (is it installed?)\n");
      }
      // strcmp returns non-zero when the texts differ, so "delete" is filed under sqlite_journal
      // and "wal" under sqlite_wal.
      flushes_[std::string("sqlite_") + (std::strcmp(mode, "wal") ? "journal" : "wal")] =
          static_cast<double>(calls[1] - calls[0]) / commits;
    }
  }

  // Operations per second of one shared run: all processes, the writers, the readers.
  struct SharedRate {
    double all = 0, writers = 0, readers = 0;
    double failures = 0;  // operations that failed, over all processes
  };

  // The four processes of one shared run; ops/s over all of them and per role, the peak of
  // the largest.
  SharedRate sharedRun(bool q, const std::string& journal, long* peak) {
    const int64_t millis = o_.number("shared-seconds") * 1000;
    const std::string p = path("shared", q);
    removeData(p);
    fs::copy_file(path("data", q), p, fs::copy_options::overwrite_existing);
    if (!q && !setSqliteJournalMode(p, journal)) failed_ = true;
    const int64_t start = wallMillis() + 1500;
    std::vector<std::unique_ptr<Child>> children;
    int seed = 1;
    for (const char* role : {"writer", "writer", "reader", "reader"}) {
      std::vector<std::string> args = common(8, q, p);
      args.push_back(std::string("role=") + role);
      args.push_back("seed=" + std::to_string(seed++));
      args.push_back("start_ms=" + std::to_string(start));
      args.push_back("millis=" + std::to_string(millis));
      args.push_back("journal=" + journal);
      children.push_back(std::make_unique<Child>(self_, args));
    }
    double writerOps = 0, readerOps = 0, secs = 0, failures = 0;
    for (size_t i = 0; i < children.size(); ++i) {
      ChildResult r = children[i]->wait();
      if (!r.ok) failed_ = true;
      withoutInput(&r);
      failures += r.figures["failures"];
      (i < 2 ? writerOps : readerOps) += r.figures["ops"];
      secs = std::max(secs, r.figures["seconds"]);
      *peak = std::max(*peak, r.peakKilobytes);
    }
    removeData(p);
    SharedRate rate;
    if (secs > 0) rate = {(writerOps + readerOps) / secs, writerOps / secs, readerOps / secs, 0};
    rate.failures = failures;
    return rate;
  }

  void shared() {
    progress("8: two writers and two readers");
    const std::string what = "2 writer + 2 reader processes, " + o_.text("shared-seconds") + " s";
    // Per mode: all operations, then the writers' and the readers' share of them.
    Line journal[3] = {{"8a", what + ", vs rollback journal", "ops/s", true},
                       {"8a.w", "  of them by the writers (ADD | INSERT)", "ops/s", true},
                       {"8a.r", "  of them by the readers (GET | SELECT)", "ops/s", true}};
    Line wal[3] = {{"8b", what + ", vs WAL", "ops/s", true},
                   {"8b.w", "  of them by the writers (ADD | INSERT)", "ops/s", true},
                   {"8b.r", "  of them by the readers (GET | SELECT)", "ops/s", true}};
    auto add = [](Line* lines, bool quorvane, const SharedRate& rate, long peak) {
      const double figures[3] = {rate.all, rate.writers, rate.readers};
      for (int i = 0; i < 3; ++i) {
        (quorvane ? lines[i].quorvane : lines[i].sqlite).push_back(figures[i]);
        long& kept = quorvane ? lines[i].quorvanePeakKb : lines[i].sqlitePeakKb;
        kept = std::max(kept, peak);
      }
      (quorvane ? lines[0].quorvaneFailures : lines[0].sqliteFailures) += rate.failures;
    };
    for (int rep = 0; rep < reps_; ++rep) {
      long peak = 0;
      const SharedRate q = sharedRun(true, "", &peak);
      for (Line* lines : {journal, wal}) {
        add(lines, true, q, peak);
        long sqlitePeak = 0;
        const SharedRate s = sharedRun(false, lines == wal ? "wal" : "delete", &sqlitePeak);
        add(lines, false, s, sqlitePeak);
      }
    }
    for (Line* lines : {journal, wal}) lines_.insert(lines_.end(), lines, lines + 3);
  }

  void print() const {
    std::printf("\npage cache of each engine: %lld MiB (Quorvane's clean-page budget; SQLite cache_size=-%lld)\n",
                static_cast<long long>(kCacheBudgetKb / 1024), static_cast<long long>(kCacheBudgetKb));
    std::printf("\n%-4s %-62s %12s %12s %7s  %s\n", "", "workload", "Quorvane", "SQLite", "ratio",
                "peak MB (Q/S)");
    for (const Line& l : lines_) {
      std::printf("%-4s %-62s %12.4g %12.4g %7.2f  %.0f/%.0f  [%s]", l.id.c_str(), l.label.c_str(), l.q(), l.s(),
                  l.ratio(), l.quorvanePeakKb / 1024.0, l.sqlitePeakKb / 1024.0, l.unit.c_str());
      if (l.higherIsBetter && l.id.find('.') == std::string::npos) {
        std::printf("  failed operations %.0f/%.0f", l.quorvaneFailures, l.sqliteFailures);
      }
      std::printf("\n");
    }
    std::printf("peak MB: the child's resident peak less what its input rows took before the clock started\n");
    if (!sizes_.empty()) {
      std::printf("\nfile size after the load (MB):");
      for (const auto& [k, v] : sizes_) std::printf("  %s %.1f", k.c_str(), v / 1048576.0);
      std::printf("\n");
    }
    if (!flushes_.empty()) {
      std::printf("flushes per durable commit:");
      for (const auto& [k, v] : flushes_) std::printf("  %s %.2f", k.c_str(), v);
      std::printf("\n");
    }
    std::printf("ratio: SQLite's figure over Quorvane's (ops/s: the other way round); above 1, Quorvane is ahead\n");
    const std::string json = toJson();
    std::printf("\n%s\n", json.c_str());
    if (!o_.text("json").empty()) {
      if (FILE* f = std::fopen(o_.text("json").c_str(), "w")) {
        std::fputs(json.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
      }
    }
  }

  static std::string number(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
  }
  static std::string list(const std::vector<double>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + number(v[i]);
    return s + "]";
  }

  std::string toJson() const {
    std::string j = "{\"options\":{";
    bool first = true;
    for (const auto& [k, v] : o_.values) {
      if (k == "dir" || k == "json") continue;
      j += (first ? "\"" : ",\"") + k + "\":\"" + v + "\"";
      first = false;
    }
    j += "},\"cache_budget_kb\":" + std::to_string(kCacheBudgetKb) + ",\"workloads\":[";
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& l = lines_[i];
      j += (i ? "," : "");
      j += "{\"id\":\"" + l.id + "\",\"name\":\"" + l.label + "\",\"unit\":\"" + l.unit +
           "\",\"quorvane\":" + number(l.q()) + ",\"sqlite\":" + number(l.s()) + ",\"ratio\":" + number(l.ratio()) +
           ",\"quorvane_samples\":" + list(l.quorvane) + ",\"sqlite_samples\":" + list(l.sqlite) +
           ",\"quorvane_peak_kb\":" + std::to_string(l.quorvanePeakKb) +
           ",\"sqlite_peak_kb\":" + std::to_string(l.sqlitePeakKb) +
           ",\"quorvane_failures\":" + number(l.quorvaneFailures) + ",\"sqlite_failures\":" + number(l.sqliteFailures) +
           "}";
    }
    j += "],\"file_bytes\":{";
    first = true;
    for (const auto& [k, v] : sizes_) {
      j += (first ? "\"" : ",\"") + k + "\":" + number(v);
      first = false;
    }
    j += "},\"flushes_per_commit\":{";
    first = true;
    for (const auto& [k, v] : flushes_) {
      j += (first ? "\"" : ",\"") + k + "\":" + number(v);
      first = false;
    }
    return j + "}}";
  }
};

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) {
  // Must come before the options are parsed: "--child" has no "=" and would be refused as unknown.
  // The child gets its arguments without the program name and this flag.
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return qv::bench::childMain(argc - 2, argv + 2);
  qv::bench::Options options;
  // Exit code 2 stands for a bad option, as distinct from 1 for a failed run.
  if (!qv::bench::parseOptions(argc, argv, &options)) return 2;
  return qv::bench::Bench(options).run();
}
