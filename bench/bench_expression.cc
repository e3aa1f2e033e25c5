// A three-condition filter over one million records: parsed once and evaluated per record by
// the expression evaluator, against SQLite evaluating the same WHERE clause over an in-memory
// table, in the same run. Both must select the same records.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "query/bind_scope.h"
#include "query/expression_annotate.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "runtime/values/value_factory.h"

namespace {

// Runs one three-condition filter over a million generated records in two ways and times both. The
// records are built once and shared by both benchmarks. One copies each record into a buffer whose
// fields are bound as variables, then evaluates a filter tree parsed before timing starts. The
// other loads the records into SQLite before timing and steps a prepared count query. Each
// publishes its count as "selected", where the two results can be compared.
constexpr int kRecords = 1000000;

struct Record {
  std::int32_t number;
  char name[20];
  double real;
};

const std::vector<Record>& records() {
  static const std::vector<Record> all = [] {
    std::vector<Record> v(kRecords);
    // The fixed seed gives the same records on every run, so counts from separate runs are
    // comparable.
    std::uint32_t state = 12345;
    auto next = [&state] {
      state = state * 1103515245u + 12345u;
      // The low bits of a generator modulo 2^32 repeat with short periods, so the lowest eight are
      // dropped.
      return state >> 8;
    };
    for (Record& r : v) {
      r.number = static_cast<std::int32_t>(next() % 1000000);
      std::memset(r.name, ' ', sizeof r.name);
      // Lengths run from 3 to 12, so a name keeps at least 8 of its 20 bytes as trailing spaces
      // and has no terminator.
      const int length = 3 + static_cast<int>(next() % 10);
      for (int i = 0; i < length; ++i) r.name[i] = static_cast<char>('A' + next() % 26);
      r.real = (next() % 10000) / 10000.0;
    }
    return v;
  }();
  return all;
}

void BM_ExpressionFilter(benchmark::State& state) {
  const std::vector<Record>& all = records();
  Record buffer{};
  qv::pushBindScope(false);
  auto* base = reinterpret_cast<std::uint8_t*>(&buffer);
  // The references are made from addresses inside buffer, so copying a record over it changes what
  // the bound names yield without binding again.
  auto number = qv::makeValueRef(base + offsetof(Record, number), qv::TypeLong);
  auto name = qv::makeValueRef(base + offsetof(Record, name), qv::TypeString, sizeof buffer.name);
  auto real = qv::makeValueRef(base + offsetof(Record, real), qv::TypeReal);
  if (qv::bindVariable("T:NUMBER", *number) != 0 || qv::bindVariable("T:NAME", *name) != 0 ||
      qv::bindVariable("T:REAL", *real) != 0) {
    state.SkipWithError("variables do not bind");
    (void)qv::popBindScope();
    return;
  }
  qv::ExpressionTreePtr filter =
      qv::parseExpression("T:NUMBER >= 250000 AND T:NAME < 'M' AND T:REAL < 0.75");
  if (!filter) {
    state.SkipWithError("filter does not parse");
    return;
  }
  qv::annotateExpression(filter.get(), nullptr);
  std::int64_t selected = 0;
  for (auto _ : state) {
    // Starting over in each iteration makes the counter the result of one pass, not a sum over
    // passes.
    selected = 0;
    for (const Record& r : all) {
      std::memcpy(&buffer, &r, sizeof buffer);  // as a driver fills the record buffer
      if (qv::isTrue(filter.get())) ++selected;
    }
    benchmark::DoNotOptimize(selected);
  }
  state.counters["selected"] = static_cast<double>(selected);
  state.SetItemsProcessed(state.iterations() * kRecords);
  if (qv::popBindScope() != 0) state.SkipWithError("bind scope does not close");
}
BENCHMARK(BM_ExpressionFilter)->Unit(benchmark::kMillisecond);

void BM_SqliteWhere(benchmark::State& state) {
  const std::vector<Record>& all = records();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t(number INTEGER, name TEXT, real REAL)", nullptr, nullptr, nullptr);
  // One transaction spans all the inserts; without it each would be a transaction of its own.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
  for (const Record& r : all) {
    sqlite3_bind_int(insert, 1, r.number);
    // SQLite reads the bytes in place, which holds because the shared records outlive the
    // statement.
    sqlite3_bind_text(insert, 2, r.name, sizeof r.name, SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, r.real);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT count(*) FROM t WHERE number >= 250000 AND name < 'M' AND real < 0.75",
                     -1, &query, nullptr);
  std::int64_t selected = 0;
  for (auto _ : state) {
    // An aggregate without GROUP BY returns exactly one row, so a single step performs the whole
    // scan.
    sqlite3_step(query);
    selected = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
    benchmark::DoNotOptimize(selected);
  }
  state.counters["selected"] = static_cast<double>(selected);
  state.SetItemsProcessed(state.iterations() * kRecords);
  sqlite3_finalize(query);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteWhere)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
