// Views over a million rows beside SQLite's equivalent queries in the same run: opening a view
// in name order and reading its first page of 20 rows, and a filtered scan of every row.
//
// Ours: a Quorvane file with a case-insensitive name key with duplicates (as the programs'
// files have it), read through a view. SQLite: the same rows in a file with an index on the
// name without case. QV_BENCH_VIEW_ROWS sets another number of rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "query/bind_scope.h"
#include "query/view_engine.h"
#include "query/view_state.h"
#include "runtime/values/value_factory.h"
#include "store/declarations.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv {
namespace {

constexpr uint32_t kNameSize = 20;
constexpr uint32_t kRecordLength = kNameSize + 4;
constexpr int kPage = 20;

// An unset variable, text that does not start with a number, zero and negative values all give
// 1,000,000; "5000" gives 5000. Both stores are loaded with this count.
uint32_t rowCount() {
  const char* text = std::getenv("QV_BENCH_VIEW_ROWS");
  const long rows = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return rows > 0 ? static_cast<uint32_t>(rows) : 1000000u;
}

// The row i: a pseudo-random name of letters in both cases, and the number i.
void makeName(uint32_t i, char* out) {
  uint64_t x = (uint64_t{i} + 1) * 0x9E3779B97F4A7C15ull;
  for (uint32_t c = 0; c < kNameSize; ++c) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    const char letter = static_cast<char>('a' + (x >> 59) % 26);
    // Bit 8 chooses the case while the top five bits choose the letter. Mixed case is what makes
    // the case-insensitive key and the NOCASE collation do real work.
    out[c] = (x & 0x100) != 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
}

struct Rows {
  std::string directory;
  // Ours.
  store::FieldDeclaration fields[3] = {
      {.label = "T:RECORD", .typeCode = TypeGroup, .size = kRecordLength, .level = 0, .groupFieldCount = 2},
      {.label = "T:NAME", .typeCode = TypeString, .offset = 0, .size = kNameSize, .level = 1},
      {.label = "T:ID", .typeCode = TypeLong, .offset = kNameSize, .size = 4, .level = 1},
  };
  // The key's one component, given as an index into the fields: 1 is T:NAME.
  int32_t byName[1] = {1};
  store::KeyDeclaration keys[1];
  // The one record buffer of the file. Loading writes rows here, reading leaves records here, and
  // the bound variables refer to its bytes.
  uint8_t buffer[kRecordLength];
  std::string path;
  store::FileDeclaration file;
  // Owns the references given to bindVariable, so that they live as long as the rows they
  // describe.
  std::vector<std::unique_ptr<ValueRef>> bound;
  const uint8_t allFields[3] = {0xFF, 0xFF, 0x00};
  ViewLevelFile level;
  // SQLite.
  sqlite3* db = nullptr;
  bool ready = false;

  bool load() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qvbench_view_XXXXXX";
    // mkdtemp replaces the X letters in place, which is why the pattern is a writable string. The
    // directory is recorded after success, so it names a directory made here or stays empty.
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    directory = pattern;
    path = directory + "/TEST";
    // Taking the address of the file is enough at this point; the file's own declaration is filled
    // in just below and points back to this key.
    keys[0] = store::KeyDeclaration{.label = store::declaredText("T:KEYNAME"),
                                    .flags = store::KeyDup | store::KeyNoCase,
                                    .componentCount = 1,
                                    .components = byName,
                                    .file = &file};
    file = store::FileDeclaration{.name = store::declaredText(path.c_str()),
                                  .attributes = store::AttributeCreate,
                                  .keyCount = 1,
                                  .recordLength = kRecordLength,
                                  .fields = fields,
                                  .keys = keys,
                                  .recordBuffer = buffer,
                                  .label = "T",
                                  .driverName = "QUORVANE",
                                  .fieldCount = 3};
    // Registered before the file is declared, because the declaration chooses its driver by name.
    quorvane::registerQuorvaneDriver();
    // Each step needs the one before it, and the first nonzero result ends the load.
    if (store::declareFile(file) != 0 || store::createFile(file) != 0 || store::openFile(file) != 0) return false;
    if (store::streamFile(file) != 0) return false;
    if (sqlite3_open((directory + "/reference.db").c_str(), &db) != SQLITE_OK) return false;
    // As the file is streamed, the SQLite rows are loaded in one transaction, so neither side
    // commits row by row.
    if (sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); BEGIN;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      return false;
    }
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr) != SQLITE_OK) return false;
    const uint32_t rows = rowCount();
    for (uint32_t i = 0; i < rows; ++i) {
      // The name is written straight into the record buffer, and SQLite is bound to the same
      // bytes, so both stores get identical rows.
      makeName(i, reinterpret_cast<char*>(buffer));
      const int32_t id = static_cast<int32_t>(i);
      std::memcpy(buffer + kNameSize, &id, 4);
      if (store::addRecord(file) != 0) return false;
      sqlite3_bind_int64(insert, 1, i);
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the record buffer stays free for
      // reuse.
      sqlite3_bind_text(insert, 2, reinterpret_cast<const char*>(buffer), kNameSize, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) return false;
      sqlite3_reset(insert);
      // A commit now and then keeps the batch of a stream small.
      if (i % 20000 == 19999 && (store::flushFile(file) != 0 || store::streamFile(file) != 0)) return false;
    }
    sqlite3_finalize(insert);
    // Writes out the rows added since the last flush in the loop: with 50,000 rows, those come
    // after 20,000 and 40,000, and this one covers the final 10,000.
    if (store::flushFile(file) != 0) return false;
    // NOCASE matches the key's KeyNoCase flag. The id is the rowid, which ends each index entry,
    // so the index alone yields the order by name and then id that the queries ask for.
    if (sqlite3_exec(db, "COMMIT; CREATE INDEX t_name ON t(name COLLATE NOCASE);", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      return false;
    }
    // The views name their fields as text, so T:NAME and T:ID must be bound to their places in the
    // record buffer before a view is opened. The scope is pushed first so that the bindings land
    // in it.
    pushBindScope(false);
    bound.push_back(makeValueRef(buffer, TypeString, kNameSize));
    bound.push_back(makeValueRef(buffer + kNameSize, TypeLong));
    if (bindVariable("T:NAME", *bound[0]) != 0 || bindVariable("T:ID", *bound[1]) != 0) return false;
    level.file = &file;
    ready = true;
    return true;
  }

  // The declaration points at this object's file, level and field list, so it must not outlive the
  // object. An empty order or filter string stands for none.
  ViewDeclaration view(const char* order, const char* filter) {
    ViewDeclaration v;
    v.primary = &file;
    v.structure = allFields;
    v.structureLength = sizeof allFields;
    v.levels = &level;
    v.levelCount = 1;
    v.order = order;
    v.filter = filter;
    return v;
  }

  ~Rows() {
    if (db != nullptr) sqlite3_close(db);
    if (file.driverState != nullptr) {
      if (store::closeFile(file) != 0) std::fprintf(stderr, "bench_view: CLOSE failed\n");
      store::dropDriverState(file);
    }
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

// Loaded on first use and destroyed at exit, which removes the folder of both engines' files.
Rows& rows() {
  static Rows loaded;
  static const bool ready = [] {
    if (!loaded.load()) std::fprintf(stderr, "bench_view: loading the rows failed\n");
    return true;
  }();
  (void)ready;
  return loaded;
}

// Passes one operation to the view engine; zero is success, as the callers test it.
int32_t operation(const ViewDeclaration& view, store::DriverOperation op, int32_t integer = 0) {
  store::OperationArgs args;
  args.integer = integer;
  return performViewOperation(view, op, args);
}

// Reads the view to its end (or `limit` records); the number read.
int64_t readView(const ViewDeclaration& view, int64_t limit) {
  // The limit is tested before Next, so a first page asks for 20 records and not for a 21st. Any
  // nonzero result of Next ends the count.
  int64_t count = 0;
  // Places the view at its start before the first Next; a failure gives -1, which then shows up in
  // the rows counter.
  if (operation(view, store::DriverOperation::SetView, 0) != 0) return -1;
  while (count < limit && operation(view, store::DriverOperation::Next) == 0) ++count;
  return count;
}

int64_t readQuery(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return -1;
  int64_t count = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // Fetching the name and keeping it from the optimizer makes each row cost a read of its text;
    // stepping alone would leave that out.
    benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
    ++count;
  }
  sqlite3_finalize(statement);
  return count;
}

void runView(benchmark::State& state, const char* order, const char* filter, int64_t limit, bool recordOrder) {
  Rows& r = rows();
  if (!r.ready) {
    state.SkipWithError("rows not loaded");
    return;
  }
  int64_t read = 0;
  for (auto _ : state) {
    if (recordOrder && store::setFile(r.file) != 0) {
      state.SkipWithError("SET failed");
      return;
    }
    const ViewDeclaration view = r.view(order, filter);
    if (operation(view, store::DriverOperation::Open) != 0) {
      state.SkipWithError("OPEN failed");
      return;
    }
    read = readView(view, limit);
    operation(view, store::DriverOperation::Close);
  }
  state.counters["rows"] = static_cast<double>(read);
}

void runQuery(benchmark::State& state, const char* sql) {
  Rows& r = rows();
  if (!r.ready) {
    state.SkipWithError("rows not loaded");
    return;
  }
  int64_t read = 0;
  for (auto _ : state) read = readQuery(r.db, sql);
  state.counters["rows"] = static_cast<double>(read);
}

// The first page in name order.
void BM_ViewFirstPage(benchmark::State& state) { runView(state, "UPPER(T:NAME)", "", kPage, false); }
void BM_SqliteFirstPage(benchmark::State& state) {
  // The id breaks ties between names that differ at most in case. The 20 must be kept equal to
  // kPage.
  runQuery(state, "SELECT id, name FROM t ORDER BY name COLLATE NOCASE, id LIMIT 20");
}

// Every row tested by a filter no key can narrow, in record order.
void BM_ViewFilteredScan(benchmark::State& state) { runView(state, "", "T:ID % 100 = 7", 1 << 30, true); }
// Over a million rows the filter keeps 7, 107 and so on up to 999907, which is 10,000 rows.
void BM_SqliteFilteredScan(benchmark::State& state) { runQuery(state, "SELECT id, name FROM t WHERE id % 100 = 7"); }

// The same scan as a program's own loop of NEXT statements, one frame of the file layer for each
// record, without a view (a view reads its primary file in batches).
void BM_FileLayerFilteredScan(benchmark::State& state) {
  Rows& r = rows();
  if (!r.ready) {
    state.SkipWithError("rows not loaded");
    return;
  }
  int64_t read = 0;
  for (auto _ : state) {
    read = 0;
    if (store::setFile(r.file) != 0) {
      state.SkipWithError("SET failed");
      return;
    }
    while (store::nextRecord(r.file) == 0) {
      int32_t id;
      std::memcpy(&id, r.buffer + kNameSize, 4);
      if (id % 100 == 7) ++read;
    }
  }
  state.counters["rows"] = static_cast<double>(read);
}

// A prefix of the name: the key range limits the read.
void BM_ViewPrefixRange(benchmark::State& state) {
  // The limit of 1 << 30 is far above the default row count, so the read stops at the end of the
  // range.
  runView(state, "UPPER(T:NAME)", "SUB(T:NAME,1,2) = 'Qk'", 1 << 30, false);
}
void BM_SqlitePrefixRange(benchmark::State& state) {
  // The NOCASE range from qk up to ql admits names starting with qk, Qk, qK or QK and can be
  // answered from the index. The substr test is case-sensitive and keeps those starting with Qk.
  runQuery(state, "SELECT id, name FROM t WHERE substr(name,1,2) = 'Qk' AND name COLLATE NOCASE >= 'qk' AND "
                  "name COLLATE NOCASE < 'ql' ORDER BY name COLLATE NOCASE, id");
}

// The short reads leave the number of iterations to the library; the full scans are fixed at 3.
BENCHMARK(BM_ViewFirstPage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SqliteFirstPage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ViewFilteredScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteFilteredScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileLayerFilteredScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewPrefixRange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SqlitePrefixRange)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
