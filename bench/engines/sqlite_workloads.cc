// The same workloads on SQLite, the reference: a table TEST(NAME, PHONE) with an index on
// NAME in Polish order without regard to case (an ICU collation, as the other engine's
// "WINDOWS" order comes from ICU), texts in UTF-8, prepared statements throughout, and a
// page cache as large as the other engine's.
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/engines/polish_rows.h"
#include "bench/engines/workloads.h"

namespace qv::bench {
namespace {

// Polish order, case ignored (secondary strength: letters and their accents count, case does
// not), as "POLISH".
int comparePolish(void* collator, int lengthA, const void* a, int lengthB, const void* b) {
  UErrorCode status = U_ZERO_ERROR;
  // SQLite passes the two texts with byte lengths and no promise of a terminator, so the lengths
  // go on to ICU. Only the sign of the result matters to SQLite. A result of 0 makes two names
  // equal for the index, which is how a lookup matches a name that differs only in case.
  const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(a),
                                              lengthA, static_cast<const char*>(b), lengthB, &status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// SQLite calls this when the connection closes, so the collator lives as long as the index
// comparisons that use it.
void closeCollator(void* collator) { ucol_close(static_cast<UCollator*>(collator)); }

// Owns one connection and the statements prepared on it. Callers get raw statement pointers that
// stay valid until close(), and must not finalize them. The destructor closes too, so a workload
// can return early at any point.
class Database {
 public:
  ~Database() { close(); }
  bool open(const std::string& path) {
    // sqlite3_open normally hands back a handle even when it fails. report() reads the message
    // from it, and close() still has to release it.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) return report("open");
    // A statement that meets another connection's lock retries for up to 60 seconds before it
    // fails as busy. The processes of sharedWork() work on one file and depend on this wait.
    sqlite3_busy_timeout(db_, 60000);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("pl", &status);
    if (U_FAILURE(status)) return report("ucol_open");
    // The order inside the index depends on this strength, so a file has to be read with the same
    // setting it was written with.
    ucol_setStrength(collator, UCOL_SECONDARY);
    // A collation belongs to the connection and is not stored in the file. Without this call,
    // statements that name POLISH would not prepare, even on a file that already has the index.
    if (sqlite3_create_collation_v2(db_, "POLISH", SQLITE_UTF8, collator, comparePolish, closeCollator) !=
        SQLITE_OK) {
      // Unlike SQLite's other registration calls, this one does not run the destructor when it
      // fails, so the collator is closed by hand. After a success it belongs to SQLite.
      ucol_close(collator);
      return report("create collation");
    }
    // A negative cache_size counts KiB and a positive one counts pages. Here 128 * 1024 gives
    // -131072, or 128 MiB. The setting lasts only for this connection, so each open() repeats it.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(kCacheBudgetKb);
    return exec(cache.c_str());
  }
  void close() {
    // The statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    statements_.clear();
    if (db_ != nullptr) sqlite3_close(db_);
    // The null handle makes a second close() harmless, as when load() closes and the destructor
    // follows.
    db_ = nullptr;
  }
  bool exec(const char* sql) {
    // sqlite3_exec runs every statement in the text, so kCreate can hold two. Result rows are
    // dropped, and report() supplies the false.
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || report(sql);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      report(sql);
      return nullptr;
    }
    statements_.push_back(s);
    return s;
  }
  bool report(const char* what) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, db_ ? sqlite3_errmsg(db_) : "no database");
    return false;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// SQLite can use keyname only where a query compares or sorts with the same collation, which is
// why the lookup and the ordered scans repeat COLLATE POLISH.
constexpr const char* kCreate =
    "CREATE TABLE test(name TEXT, phone TEXT);"
    "CREATE INDEX keyname ON test(name COLLATE POLISH);";
constexpr const char* kInsert = "INSERT INTO test(name, phone) VALUES(?1, ?2)";
constexpr const char* kLookup = "SELECT rowid, name, phone FROM test WHERE name = ?1 COLLATE POLISH LIMIT 1";

// Runs a statement with two texts bound (nullptr: none) to its end; false on an error.
bool run(sqlite3_stmt* s, const std::string* a = nullptr, const std::string* b = nullptr) {
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the strings must stay
  // unchanged until the statement has finished. Callers pass elements of vectors that outlive the
  // call.
  if (a) sqlite3_bind_text(s, 1, a->data(), static_cast<int>(a->size()), SQLITE_STATIC);
  if (b) sqlite3_bind_text(s, 2, b->data(), static_cast<int>(b->size()), SQLITE_STATIC);
  int rc;
  // Rows are stepped over and discarded. A lookup that finds nothing also ends in SQLITE_DONE and
  // counts as success.
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  // The reset lets the statement be bound again, since binding one that is still active is
  // refused. The result was saved in rc beforehand.
  sqlite3_reset(s);
  return rc == SQLITE_DONE;
}

std::vector<PolishRow> rowsOf(uint64_t first, uint64_t count, uint64_t salt = 0) {
  std::vector<PolishRow> rows;
  rows.reserve(count);
  for (uint64_t i = first; i < first + count; ++i) rows.push_back(polishRow(i, salt));
  return rows;
}

bool load(const ChildArgs& args, Figures* out) {
  const int64_t rows = args.number("rows");
  const std::vector<PolishRow> data = rowsOf(0, rows);
  markInputReady(out);
  const bool streamed = args.workload == Workload::LoadStreamed;
  // The timed part runs from opening the file to closing it, so creating the table and maintaining
  // the index row by row are included.
  const double start = nowSeconds();
  Database db;
  if (!db.open(args.path) || !db.exec(kCreate)) return false;
  // commit-every=K: durable commits (synchronous=NORMAL) after every K rows, the points
  // where Quorvane's STREAM policy committed; without it the whole load is one
  // transaction, with synchronous=OFF when streamed.
  const int64_t commitEvery = args.number("commit-every");
  const char* sync = commitEvery > 0 ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF";
  // This has to come before BEGIN, because SQLite does not change the synchronous level inside a
  // transaction. A plain load without commit-every keeps the connection's default.
  if ((streamed || commitEvery > 0) && !db.exec(sync)) return false;
  sqlite3_stmt* insert = db.prepare(kInsert);
  if (insert == nullptr || !db.exec("BEGIN")) return false;
  int64_t inBatch = 0;
  for (const PolishRow& row : data) {
    if (!run(insert, &row.nameUtf8, &row.phoneUtf8)) return db.report("INSERT");
    // With K = 1000 and 2500 rows, this commits after rows 1000 and 2000, and the COMMIT below the
    // loop takes the last 500. If K divides the row count, that last COMMIT closes an empty
    // transaction.
    if (commitEvery > 0 && ++inBatch == commitEvery) {
      inBatch = 0;
      if (!db.exec("COMMIT") || !db.exec("BEGIN")) return false;
    }
  }
  if (!db.exec("COMMIT")) return false;
  // Closing here, not in the destructor, puts the cost of closing inside the measured time.
  db.close();
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(rows);
  return true;
}

bool durableCommits(const ChildArgs& args, Figures* out) {
  const int64_t commits = args.number("commits");
  const std::vector<PolishRow> data = rowsOf(0, commits);
  markInputReady(out);
  Database db;
  if (!db.open(args.path)) return false;
  const std::string mode = "PRAGMA journal_mode=" + args.text("journal", "delete");
  if (!db.exec(mode.c_str()) || !db.exec("PRAGMA synchronous=FULL") || !db.exec(kCreate)) return false;
  sqlite3_stmt* insert = db.prepare(kInsert);
  if (insert == nullptr) return false;
  // Opening, creating and preparing stay outside the clock. There is no BEGIN, so each INSERT
  // commits on its own and the time divided by ops is the cost of one commit.
  const double start = nowSeconds();
  for (const PolishRow& row : data) {
    if (!run(insert, &row.nameUtf8, &row.phoneUtf8)) return db.report("INSERT");
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(commits);
  return true;
}

bool keyOrderScan(const ChildArgs& args, Figures* out) {
  Database db;
  if (!db.open(args.path)) return false;
  const double start = nowSeconds();
  sqlite3_stmt* scan = db.prepare("SELECT rowid, name, phone FROM test ORDER BY name COLLATE POLISH");
  if (scan == nullptr) return false;
  int64_t rows = 0;
  uint64_t check = 0;
  char record[kRecordLength];
  while (sqlite3_step(scan) == SQLITE_ROW) {
    // Copy the row out, as the other engine fills its record buffer.
    const int n = std::min(sqlite3_column_bytes(scan, 1), static_cast<int>(kNameSize));
    std::copy_n(reinterpret_cast<const char*>(sqlite3_column_text(scan, 1)), n, record);
    const int p = std::min(sqlite3_column_bytes(scan, 2), static_cast<int>(kPhoneSize));
    std::copy_n(reinterpret_cast<const char*>(sqlite3_column_text(scan, 2)), p, record + kNameSize);
    // checkStep() ignores trailing spaces, so the p bytes copied here give the same value as a
    // field padded with blanks.
    check = checkStep(check, record + kNameSize, static_cast<size_t>(p));
    ++rows;
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(rows);
  (*out)["check"] = checkFigure(check);
  // A step that fails ends the loop just as the last row does, and then shows up here as a wrong
  // count.
  if (rows != args.number("rows")) {
    std::fprintf(stderr, "sqlite: scan saw %lld rows\n", static_cast<long long>(rows));
    return false;
  }
  return true;
}

bool keyLookups(const ChildArgs& args, Figures* out) {
  const int64_t rows = args.number("rows");
  const int64_t lookups = args.number("lookups");
  // The fixed seed repeats the same sequence of names in every run. `rows` should match the number
  // of rows loaded, or names are drawn that the table lacks and the run fails below.
  Random random(42);
  std::vector<std::string> names;
  names.reserve(lookups);
  for (int64_t i = 0; i < lookups; ++i) names.push_back(polishRow(random.below(rows)).nameUtf8);
  markInputReady(out);
  Database db;
  if (!db.open(args.path)) return false;
  sqlite3_stmt* lookup = db.prepare(kLookup);
  if (lookup == nullptr) return false;
  // A program that reads many rows at once reads them in one transaction: "transaction=1".
  const bool inTransaction = args.number("transaction") != 0;
  int64_t found = 0;
  const double start = nowSeconds();
  // Without BEGIN each lookup is a read transaction of its own. With it, the first lookup starts
  // one that lasts until COMMIT.
  if (inTransaction && !db.exec("BEGIN")) return false;
  for (const std::string& name : names) {
    sqlite3_bind_text(lookup, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    // One step is enough, as the query has LIMIT 1. The reset must come before the next name is
    // bound.
    if (sqlite3_step(lookup) == SQLITE_ROW) ++found;
    sqlite3_reset(lookup);
  }
  if (inTransaction && !db.exec("COMMIT")) return false;
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(lookups);
  if (found != lookups) {
    std::fprintf(stderr, "sqlite: %lld of %lld lookups found\n", static_cast<long long>(found),
                 static_cast<long long>(lookups));
    return false;
  }
  return true;
}

bool openFirstPage(const ChildArgs& args, Figures* out) {
  const int64_t opens = args.number("opens");
  const double start = nowSeconds();
  for (int64_t i = 0; i < opens; ++i) {
    // The connection is made inside the loop, so each pass pays for opening, registering the
    // collation, preparing, reading 20 rows and closing. The table needs at least 20 rows.
    Database db;
    if (!db.open(args.path)) return false;
    sqlite3_stmt* page =
        db.prepare("SELECT rowid, name, phone FROM test ORDER BY name COLLATE POLISH LIMIT 20");
    if (page == nullptr) return false;
    int rows = 0;
    while (sqlite3_step(page) == SQLITE_ROW) ++rows;
    if (rows != 20) return db.report("first page");
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(opens);
  return true;
}

bool updatesAndDeletes(const ChildArgs& args, Figures* out) {
  const int64_t updates = args.number("updates");
  const int64_t batch = args.number("batch", 100);
  Database db;
  if (!db.open(args.path)) return false;
  std::vector<int64_t> rowids;
  sqlite3_stmt* all = db.prepare("SELECT rowid FROM test");
  if (all == nullptr) return false;
  while (sqlite3_step(all) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(all, 0));
  Random random(7);
  // A shuffle from the top down with a fixed seed, so equal files give the same choice of rows.
  // The resize then keeps the first `updates` of them, or all if the table has fewer.
  for (size_t i = rowids.size(); i > 1; --i) std::swap(rowids[i - 1], rowids[random.below(i)]);
  rowids.resize(std::min<size_t>(rowids.size(), updates));
  const std::vector<PolishRow> replacements = rowsOf(0, rowids.size(), 99);
  markInputReady(out);
  sqlite3_stmt* update = db.prepare("UPDATE test SET name = ?1, phone = ?2 WHERE rowid = ?3");
  sqlite3_stmt* remove = db.prepare("DELETE FROM test WHERE rowid = ?1");
  if (update == nullptr || remove == nullptr) return false;
  const double start = nowSeconds();
  for (size_t i = 0; i < rowids.size(); ++i) {
    // With a batch of 100 and 250 rows, BEGIN runs at i = 0, 100 and 200, and COMMIT after i = 99,
    // 199 and 249. The batch must not be zero, because it is the divisor here.
    if (i % batch == 0 && !db.exec("BEGIN")) return false;
    if (i % 2 == 0) {
      // run() binds only texts 1 and 2, so the rowid is bound here first. For the DELETE, run()
      // gets no texts and leaves parameter 1 as set.
      sqlite3_bind_int64(update, 3, rowids[i]);
      if (!run(update, &replacements[i].nameUtf8, &replacements[i].phoneUtf8)) return db.report("UPDATE");
    } else {
      sqlite3_bind_int64(remove, 1, rowids[i]);
      if (!run(remove)) return db.report("DELETE");
    }
    if (((i + 1) % batch == 0 || i + 1 == rowids.size()) && !db.exec("COMMIT")) return false;
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(rowids.size());
  return true;
}

bool sharedWork(const ChildArgs& args, Figures* out) {
  const bool writer = args.text("role") == "writer";
  const int64_t rows = args.number("rows");
  const int64_t startAt = args.number("start_ms");
  const int64_t stopAt = startAt + args.number("millis");
  Random random(static_cast<uint64_t>(args.number("seed")));
  std::vector<PolishRow> pool;
  for (int i = 0; i < kSharedPool; ++i) {
    // Writers take row numbers past the loaded ones, in ranges 10,000,000 apart by seed. With
    // 100,000 rows and seed 2 these are 20,100,000 to 20,149,999, so writers with different seeds
    // never share a number. Readers draw from the loaded rows.
    const uint64_t n = writer ? rows + args.number("seed") * 10000000ull + i : random.below(rows);
    pool.push_back(polishRow(n));
  }
  markInputReady(out);
  // The coordinator set the journal mode before the processes started.
  Database db;
  if (!db.open(args.path)) return false;
  if (!db.exec("PRAGMA synchronous=FULL")) return false;
  sqlite3_stmt* s = db.prepare(writer ? kInsert : kLookup);
  if (s == nullptr) return false;
  sleepUntilWallMillis(startAt);
  const double cpuAtStart = cpuSeconds();
  int64_t ops = 0, failures = 0;
  size_t next = 0;
  while (wallMillis() < stopAt) {
    // The clock is read once per ten operations, so a process can run past stopAt. The seconds
    // reported are therefore taken from the actual end.
    for (int i = 0; i < 10; ++i) {
      // The pool wraps around, so a fast writer inserts the same rows again, which the non-unique
      // index allows.
      const PolishRow& row = pool[next++ % pool.size()];
      if (run(s, &row.nameUtf8, writer ? &row.phoneUtf8 : nullptr)) {
        ++ops;
      } else {
        ++failures;
      }
    }
  }
  (*out)["ops"] = static_cast<double>(ops);
  (*out)["failures"] = static_cast<double>(failures);
  (*out)["cpu"] = cpuSeconds() - cpuAtStart;
  (*out)["seconds"] = (wallMillis() - startAt) / 1000.0;
  return true;
}

}  // namespace

bool setSqliteJournalMode(const std::string& path, const std::string& mode) {
  Database db;
  const std::string pragma = "PRAGMA journal_mode=" + mode;
  return db.open(path) && db.exec(pragma.c_str());
}

bool runSqlite(const ChildArgs& args, Figures* out) {
  switch (args.workload) {
    case Workload::LoadInTransaction:
    case Workload::LoadStreamed:
      return load(args, out);
    case Workload::DurableCommits:
      return durableCommits(args, out);
    case Workload::KeyOrderScan:
      return keyOrderScan(args, out);
    case Workload::KeyLookups:
      return keyLookups(args, out);
    case Workload::OpenFirstPage:
      return openFirstPage(args, out);
    case Workload::UpdatesAndDeletes:
      return updatesAndDeletes(args, out);
    case Workload::SharedWriters:
      return sharedWork(args, out);
  }
  return false;
}

}  // namespace qv::bench
