// The record browser against the fastest paging a SQL program can do, on TEST files of
// Polish names (NAME, PHONE, a NOCASE DUP key on NAME) of 10 000, 100 000 and 1 000 000
// rows, in the same run. Ours: a RecordBrowser in a list window on the headless back end,
// driven by key and thumb input through the event loop. The reference: SQLite with an
// index on name COLLATE NOCASE, keyset queries through prepared statements
// (WHERE (name, rowid) > (?, ?) ORDER BY name, rowid LIMIT n, and the reverse).
//
//   bench_browser [--rows=10000,100000,1000000] [--reps=5] [--dir=PATH]
//
// Each engine runs in child processes of its own, started cold, the engines taking turns
// over three rounds, so a child's peak resident memory is that of browsing alone. Times
// are medians over the rounds of each child's median over its repetitions, per step (a
// 1 000 ScrollDown run and a 100 PageDown run are given per key).
//
// Peak memory is each child's peak resident size. Ours also gives the decoded sizes of the
// file's pages the engine keeps in memory at the end (its cache holds what the steps read,
// far below its budget; at 1 000 000 rows each row scrolled past lies on a page of its own)
// and the peak less them: the list, the program and the rest. SQLite's own page cache has a
// budget of its own (2 MB by default) and is inside its peak.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/engines/polish_rows.h"
#include "framework/windows/phone_list_test_util.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "store/quorvane/file_registry.h"
#include "toolkit/headless/headless_view.h"

namespace qv::bench {
namespace {

namespace fs = std::filesystem;
using framework::testing::PhoneBook;
using framework::testing::PhoneList;

constexpr int kPage = 10;  // rows on show
const char* const kSteps[] = {"open", "ScrollDown", "PageDown", "ScrollBottom", "locate K", "thumb 37%"};
constexpr int kStepCount = 6;
constexpr int kDowns = 1000;
constexpr int kPages = 100;
constexpr int kRounds = 3;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string ansi(const std::string& utf8) {
  std::string out;
  platform::ansiCodePage().fromUtf8(utf8, &out);
  return out;
}

// ---- Building the files -------------------------------------------------------------

bool buildQuorvane(const std::string& path, int64_t rows) {
  PhoneBook book(path);
  store::FileDeclaration& f = book.mine();
  if (book.declared != 0 || store::createFile(f) != 0 || store::openFile(f) != 0 || store::streamFile(f) != 0) return false;
  for (int64_t i = 0; i < rows; ++i) {
    const PolishRow row = polishRow(static_cast<uint64_t>(i));
    book.set(ansi(row.nameUtf8), ansi(row.phoneUtf8));
    if (store::addRecord(f) != 0) return false;
  }
  return store::flushFile(f) == 0 && store::closeFile(f) == 0;
}

bool buildSqlite(const std::string& path, int64_t rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db,
                         "PRAGMA synchronous=OFF; CREATE TABLE test(name TEXT, phone TEXT);"
                         "CREATE INDEX keyname ON test(name COLLATE NOCASE); BEGIN;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO test(name, phone) VALUES(?1, ?2)", -1, &insert, nullptr) == SQLITE_OK;
  for (int64_t i = 0; ok && i < rows; ++i) {
    const PolishRow row = polishRow(static_cast<uint64_t>(i));
    sqlite3_bind_text(insert, 1, row.nameUtf8.data(), static_cast<int>(row.nameUtf8.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, row.phoneUtf8.data(), static_cast<int>(row.phoneUtf8.size()), SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// ---- Ours -----------------------------------------------------------------------------

// The decoded sizes of the pages the engine holds of the open file at `path` (its cache
// keeps every page it read, up to a budget far above these runs): what of the peak is the
// file's pages rather than the list.
long cachedPageKilobytes(const std::string& path) {
  quorvane::QuorvaneFile* file = nullptr;
  if (!quorvane::openShared(path + ".QVN", 0x40, "", &file).isOk()) return -1;
  const long kb = static_cast<long>(file->cachedBytes() / 1024);
  return quorvane::closeShared(file).isOk() ? kb : -1;
}

long g_cachedKb = 0;  // the largest figure seen after a repetition

// One repetition of the steps; seconds per step.
bool browseQuorvane(const std::string& path, std::vector<std::vector<double>>* times, int reps) {
  tk::headless::HeadlessView view;
  framework::ErrorReporter reporter;
  reporter.initialize();
  PhoneBook book(path);
  if (book.declared != 0) return false;
  framework::FileHandler files;
  files.setUp(book.file, reporter);
  files.declareKey(book.keys[0], "T:KEYNAME");
  framework::RelationHandler relations;
  relations.setUp(files, true);
  framework::testing::registerListModule("bench$BROWSE", kPage);
  bool ok = true;
  for (int rep = 0; rep < reps && ok; ++rep) {
    PhoneList list(book, files, relations, "bench$BROWSE");
    list.withScale = true;
    auto key = [&](int code, int character = 0) {
      view.pressKey(list.window, PhoneList::kList, code, character);
      framework::testing::settle(list);
    };
    double t = now();
    ok = list.setUp() == 0 && framework::testing::settle(list) && list.browser.rows() == kPage;
    (*times)[0].push_back(now() - t);
    if (const char* profile = std::getenv("QV_BENCH_PROFILE_JUMPS")) {
      // For a profiler: only jumps between the ends, as many as asked.
      for (int i = std::atoi(profile); i > 0; --i) key(i % 2 ? tk::kKeyEnd + tk::kKeyCtrl : tk::kKeyHome + tk::kKeyCtrl);
    }
    if (const char* profile = std::getenv("QV_BENCH_PROFILE_LOCATES")) {
      // Locator jumps between two letters, then thumb drags between two places.
      for (int i = std::atoi(profile); i > 0; --i) key(i % 2 ? 'K' : 'M', i % 2 ? 'k' : 'm');
      for (int i = std::atoi(profile); i > 0; --i) {
        view.dragThumb(list.window, PhoneList::kList, i % 2 ? 37 : 63);
        framework::testing::settle(list);
      }
    }
    t = now();
    for (int i = 0; i < kDowns; ++i) key(tk::kKeyDown);
    (*times)[1].push_back((now() - t) / kDowns);
    t = now();
    for (int i = 0; i < kPages; ++i) key(tk::kKeyPageDown);
    (*times)[2].push_back((now() - t) / kPages);
    t = now();
    key(tk::kKeyEnd + tk::kKeyCtrl);
    (*times)[3].push_back(now() - t);
    t = now();
    key('K', 'k');
    (*times)[4].push_back(now() - t);
    ok = ok && book.name()[0] == 'K';
    t = now();
    view.dragThumb(list.window, PhoneList::kList, 37);
    framework::testing::settle(list);
    (*times)[5].push_back(now() - t);
    ok = ok && list.browser.rows() == kPage;
    g_cachedKb = std::max(g_cachedKb, cachedPageKilobytes(path));
    tk::closeWindow(list.window);
    (void)list.tearDown();
  }
  relations.tearDown();
  files.tearDown();
  reporter.shutdown();
  return ok;
}

// ---- The reference ---------------------------------------------------------------------

struct SqlRow {
  int64_t rowid;
  std::string name, phone;
};

class SqlList {
 public:
  bool open(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
    const char* cols = "SELECT rowid, name, phone FROM test ";
    const char* up = "ORDER BY name COLLATE NOCASE, rowid LIMIT ?3";
    const char* down = "ORDER BY name COLLATE NOCASE DESC, rowid DESC LIMIT ?3";
    return prepare(&first_, std::string(cols) + up) && prepare(&last_, std::string(cols) + down) &&
           prepare(&after_, std::string(cols) + "WHERE (name COLLATE NOCASE, rowid) > (?1, ?2) " + up) &&
           prepare(&before_, std::string(cols) + "WHERE (name COLLATE NOCASE, rowid) < (?1, ?2) " + down) &&
           prepare(&from_, std::string(cols) + "WHERE name COLLATE NOCASE >= ?1 " + up);
  }
  ~SqlList() {
    for (sqlite3_stmt* s : {first_, last_, after_, before_, from_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  // The page and the selection as the user sees them.
  std::vector<SqlRow> page;
  int selected = 0;

  void top() {
    page = fetch(first_, nullptr, kPage);
    selected = 0;
  }
  void bottom() {
    page = fetch(last_, nullptr, kPage);
    std::reverse(page.begin(), page.end());
    selected = static_cast<int>(page.size()) - 1;
  }
  void down() {
    if (selected + 1 < static_cast<int>(page.size())) {
      ++selected;
      return;
    }
    std::vector<SqlRow> more = fetch(after_, &page.back(), 1);
    if (more.empty()) return;
    page.erase(page.begin());
    page.push_back(std::move(more[0]));
  }
  void pageDown() {
    std::vector<SqlRow> more = fetch(after_, &page.back(), kPage);
    const int n = static_cast<int>(more.size());
    if (n == kPage) {
      page = std::move(more);
      return;
    }
    for (SqlRow& r : more) page.push_back(std::move(r));
    page.erase(page.begin(), page.begin() + n);
    selected = std::min(selected + (kPage - n), kPage - 1);
  }
  void from(const std::string& value) {
    SqlRow probe{0, value, ""};
    page = fetch(from_, &probe, kPage, true);
    if (static_cast<int>(page.size()) < kPage) bottom();
    selected = 0;
  }

 private:
  bool prepare(sqlite3_stmt** s, const std::string& text) {
    return sqlite3_prepare_v2(db_, text.c_str(), -1, s, nullptr) == SQLITE_OK;
  }
  std::vector<SqlRow> fetch(sqlite3_stmt* s, const SqlRow* at, int n, bool valueOnly = false) {
    if (at != nullptr) {
      sqlite3_bind_text(s, 1, at->name.data(), static_cast<int>(at->name.size()), SQLITE_TRANSIENT);
      if (!valueOnly) sqlite3_bind_int64(s, 2, at->rowid);
    }
    sqlite3_bind_int(s, 3, n);
    std::vector<SqlRow> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      rows.push_back({sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 2))});
    }
    sqlite3_reset(s);
    return rows;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt *first_ = nullptr, *last_ = nullptr, *after_ = nullptr, *before_ = nullptr, *from_ = nullptr;
};

bool browseSqlite(const std::string& path, std::vector<std::vector<double>>* times, int reps) {
  bool ok = true;
  for (int rep = 0; rep < reps && ok; ++rep) {
    double t = now();
    SqlList list;
    ok = list.open(path);
    list.top();
    ok = ok && list.page.size() == kPage;
    (*times)[0].push_back(now() - t);
    t = now();
    for (int i = 0; i < kDowns; ++i) list.down();
    (*times)[1].push_back((now() - t) / kDowns);
    t = now();
    for (int i = 0; i < kPages; ++i) list.pageDown();
    (*times)[2].push_back((now() - t) / kPages);
    t = now();
    list.bottom();
    (*times)[3].push_back(now() - t);
    t = now();
    list.from("K");
    (*times)[4].push_back(now() - t);
    t = now();
    list.from("GRE");  // the value at 37 % of a three-letter scale, as ours positions
    (*times)[5].push_back(now() - t);
    ok = ok && list.page.size() == kPage;
  }
  return ok;
}

// ---- Runs ------------------------------------------------------------------------------

// Child: "--child engine path reps"; prints the medians (microseconds) and the peak.
int child(const std::string& engine, const std::string& path, int reps) {
  std::vector<std::vector<double>> times(kStepCount);
  const bool ok = engine == "quorvane" ? browseQuorvane(path, &times, reps) : browseSqlite(path, &times, reps);
  if (!ok) {
    std::fprintf(stderr, "%s: browsing failed\n", engine.c_str());
    return 1;
  }
  for (const auto& step : times) std::printf("%.3f ", median(step) * 1e6);
  std::printf("%ld %ld\n", peakKilobytes(), g_cachedKb);
  return 0;
}

struct Result {
  bool ok = false;
  std::vector<double> micros;
  long kb = 0;
  long cachedKb = 0;  // ours: the engine's cached pages at the end of the run
};

Result runChild(const std::string& engine, const std::string& path, int reps) {
  Result r;
  const std::string command = platform::modulePath() + " --child " + engine + " " + path + " " + std::to_string(reps);
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return r;
  r.micros.resize(kStepCount);
  int read = 0;
  for (double& m : r.micros) read += std::fscanf(out, "%lf", &m);
  read += std::fscanf(out, "%ld %ld", &r.kb, &r.cachedKb);
  r.ok = ::pclose(out) == 0 && read == kStepCount + 2;
  return r;
}

int run(const std::vector<int64_t>& sizes, int reps, const std::string& dir) {
  std::map<int64_t, Result> ours, theirs;
  for (int64_t rows : sizes) {
    const std::string base = dir + "/" + std::to_string(rows);
    fs::create_directories(base);
    const std::string qvn = base + "/TEST", sql = base + "/test.sqlite";
    if (!fs::exists(qvn + ".QVN") && !buildQuorvane(qvn, rows)) return std::fprintf(stderr, "build failed\n"), 1;
    if (!fs::exists(sql) && !buildSqlite(sql, rows)) return std::fprintf(stderr, "sqlite build failed\n"), 1;
    // The engines take turns, a child each per round, so that a change in the machine's
    // load falls on both alike; each child's figures are medians of its repetitions.
    std::vector<std::vector<double>> a(kStepCount), b(kStepCount);
    Result& mine = ours[rows];
    Result& reference = theirs[rows];
    for (int round = 0; round < kRounds; ++round) {
      const Result x = runChild("quorvane", qvn, reps);
      const Result y = runChild("sqlite", sql, reps);
      if (!x.ok || !y.ok) return std::fprintf(stderr, "a run failed\n"), 1;
      for (int step = 0; step < kStepCount; ++step) {
        a[step].push_back(x.micros[step]);
        b[step].push_back(y.micros[step]);
      }
      mine.kb = std::max(mine.kb, x.kb);
      mine.cachedKb = std::max(mine.cachedKb, x.cachedKb);
      reference.kb = std::max(reference.kb, y.kb);
    }
    mine.ok = reference.ok = true;
    for (int step = 0; step < kStepCount; ++step) {
      mine.micros.push_back(median(a[step]));
      reference.micros.push_back(median(b[step]));
    }
  }
  std::printf("Record browser, %d rows on show, %d rounds of %d runs, microseconds per step\n", kPage, kRounds, reps);
  std::printf("%-13s", "step");
  for (int64_t rows : sizes) std::printf(" | %9lld rows: ours  sqlite  ratio", static_cast<long long>(rows));
  std::printf(" | flat (largest/smallest, ours)\n");
  for (int s = 0; s < kStepCount; ++s) {
    std::printf("%-13s", kSteps[s]);
    for (int64_t rows : sizes) {
      const double a = ours[rows].micros[s], b = theirs[rows].micros[s];
      std::printf(" | %15.1f %7.1f %6.2f", a, b, a > 0 ? b / a : 0);
    }
    std::printf(" | %.2f\n", ours[sizes.back()].micros[s] / std::max(ours[sizes.front()].micros[s], 1e-3));
  }
  std::printf("%-13s", "peak KB");
  for (int64_t rows : sizes) std::printf(" | %15ld %7ld %6s", ours[rows].kb, theirs[rows].kb, "");
  std::printf(" | %.2f\n", static_cast<double>(ours[sizes.back()].kb) / std::max(ours[sizes.front()].kb, 1L));
  // The peak less the file's pages the engine keeps: the list's own memory and the rest.
  std::printf("%-13s", "less pages KB");
  for (int64_t rows : sizes) std::printf(" | %15ld %7s %6s", ours[rows].kb - ours[rows].cachedKb, "", "");
  std::printf(" | %.2f\n", static_cast<double>(ours[sizes.back()].kb - ours[sizes.back()].cachedKb) /
                               std::max(ours[sizes.front()].kb - ours[sizes.front()].cachedKb, 1L));
  std::printf("%-13s", "pages KB");
  for (int64_t rows : sizes) std::printf(" | %15ld %7s %6s", ours[rows].cachedKb, "", "");
  std::printf("\n");
  std::printf("ratio = sqlite / ours (at or above 1: ours as fast or faster)\n");
  return 0;
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "--child") return qv::bench::child(argv[2], argv[3], std::atoi(argv[4]));
  std::vector<int64_t> sizes = {10000, 100000, 1000000};
  int reps = 5;
  std::string dir = (std::filesystem::temp_directory_path() / "bench_browser").string();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--rows=", 0) == 0) {
      sizes.clear();
      std::stringstream list(arg.substr(7));
      for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::atoll(item.c_str()));
    } else if (arg.rfind("--reps=", 0) == 0) {
      reps = std::atoi(arg.c_str() + 7);
    } else if (arg.rfind("--dir=", 0) == 0) {
      dir = arg.substr(6);
    } else {
      std::fprintf(stderr, "usage: bench_browser [--rows=N,N,...] [--reps=N] [--dir=PATH]\n");
      return 2;
    }
  }
  return qv::bench::run(sizes, reps, dir);
}
