// BUILD of one key over 200 000 and over a million rows, beside the reference engine's
// CREATE INDEX over the same rows in the same run.
//
// Both stores are files in the temporary directory, loaded once; each iteration builds
// a new key (ours: the next key number, marked incomplete from row 1) or a new index.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/env.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/key_file_tree.h"
#include "store/quorvane/key_statistics.h"

namespace qv::quorvane {
namespace {

// Times building a key on 20-byte names in the Quorvane store and creating an index on the same
// names in SQLite. Both loaders take their names from makeName, so row i has the same name in each
// store. A store is loaded on first request for a row count and then kept in a static map, outside
// the timed loop. Iterations add keys or indexes to that store, and its temporary file is deleted
// when the map is destroyed.
constexpr uint32_t kNameSize = 20;
constexpr uint32_t kRecordLength = kNameSize + 4;

// The row i: a 20-letter pseudo-random name and a number.
void makeName(uint32_t i, char* out) {
  // Adding 1 keeps row 0 from starting at zero, a state the shifts and multiplications below would
  // never leave, giving a name of all 'a'.
  uint64_t x = (uint64_t{i} + 1) * 0x9E3779B97F4A7C15ull;
  for (uint32_t c = 0; c < kNameSize; ++c) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    // The top five bits give 0 to 31, and the remainder folds 26 to 31 back onto 'a' to 'f': 27
    // becomes 'b'.
    out[c] = static_cast<char>('a' + (x >> 59) % 26);
  }
}

struct QuorvaneRows {
  std::string path;
  std::unique_ptr<QuorvaneFile> file;
  std::unique_ptr<FileKeyTree> tree;
  KeyTable table;
  bool ready = false;

  bool load(uint32_t rows) {
    std::unique_ptr<platform::FileHandle> handle;
    if (platform::Env::current().createTempFile("", "qvbench_keys", &path, &handle) != 0) return false;
    // The temporary file only reserves a unique path; its handle is closed before the store opens
    // that path itself.
    handle.reset();
    if (!QuorvaneFile::open(path, 0x22 | kAccessCreate, "", &file).isOk()) return false;
    if (!file->beginUpdate().isOk() || file->acquire(true) != kAcquired) return false;
    tree = std::make_unique<FileKeyTree>(file.get());
    table.tree = tree.get();
    table.recordLength = kRecordLength;
    uint8_t number[4];
    if (!file->issueNumber(number).isOk()) return false;
    std::memcpy(table.tableNumber.data(), number, 4);
    // A 9-byte prefix comes before the row: table number in bytes 0 to 3, kind in byte 4, row
    // number in bytes 5 to 8. With the 24-byte row the record is 33 bytes.
    std::string record(9 + kRecordLength, '\0');
    std::memcpy(record.data(), number, 4);
    record[4] = static_cast<char>(kKindDataRecord);
    for (uint32_t i = 0; i < rows; ++i) {
      if (!file->issueNumber(reinterpret_cast<uint8_t*>(record.data() + 5)).isOk()) return false;
      makeName(i, record.data() + 9);
      std::memcpy(record.data() + 9 + kNameSize, &i, 4);
      if (!tree->insert(record, 9).isOk()) return false;
      // Committing at 400 dirty pages bounds what one commit has to write; the commit after the
      // loop covers the remainder.
      if (file->dirtyPageCount() >= 400 && !file->commit().isOk()) return false;
    }
    ready = file->commit().isOk();
    return ready;
  }

  ~QuorvaneRows() {
    // The tree was built on the file's raw pointer, so it goes first, and the file is closed
    // before its path is deleted.
    tree.reset();
    file.reset();
    if (!path.empty()) platform::Env::current().deleteFile(path);
  }
};

// One loaded file per size, kept for the run.
QuorvaneRows& quorvaneRows(uint32_t count) {
  static std::map<uint32_t, QuorvaneRows> loaded;
  // Map entries stay in place as other sizes are added, so the returned reference remains valid.
  QuorvaneRows& rows = loaded[count];
  if (!rows.ready) rows.load(count);
  return rows;
}

void BM_QuorvaneBuildKey(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  QuorvaneRows& rows = quorvaneRows(count);
  if (!rows.ready) {
    state.SkipWithError("loading the rows failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Taken before the push, the old size is the new key's index: 0, 1 and 2 over three
    // iterations.
    const size_t k = rows.table.keys.size();
    KeyDescriptor key;
    key.flags = kKeyDup;
    KeyComponent name;
    name.field = {"T:NAME", key_type::kString, 0, kNameSize};
    key.components.push_back(name);
    rows.table.keys.push_back(std::move(key));
    // Incomplete from row 1.
    if (!writeKeyStatistics(rows.table, k, {0, 1}).isOk()) {
      state.SkipWithError("writing the key's statistics failed");
      return;
    }
    state.ResumeTiming();
    const StoreStatus s = buildOneKey(rows.table, k);
    if (!s.isOk()) state.SkipWithError("BUILD failed");
  }
  state.SetItemsProcessed(int64_t{state.iterations()} * count);
}

struct SqliteRows {
  std::string path;
  sqlite3* db = nullptr;
  bool ready = false;
  // Kept with the database so that index names never repeat: i0, i1, i2. A repeated name would
  // make CREATE INDEX fail.
  int indexes = 0;

  bool load(uint32_t rows) {
    std::unique_ptr<platform::FileHandle> handle;
    if (platform::Env::current().createTempFile("", "qvbench_sqlite", &path, &handle) != 0) return false;
    handle.reset();
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    if (sqlite3_exec(db, "CREATE TABLE t(name TEXT, num INTEGER); BEGIN;", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      return false;
    }
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr) != SQLITE_OK) {
      return false;
    }
    char name[kNameSize];
    for (uint32_t i = 0; i < rows; ++i) {
      makeName(i, name);
      // The explicit length is needed because makeName writes no terminator. The buffer is bound
      // in place and refilled only after the step has used it.
      sqlite3_bind_text(insert, 1, name, kNameSize, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 2, i);
      if (sqlite3_step(insert) != SQLITE_DONE) return false;
      sqlite3_reset(insert);
    }
    // A connection with an unfinalized statement refuses sqlite3_close, so the insert is released
    // here.
    sqlite3_finalize(insert);
    ready = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    return ready;
  }

  ~SqliteRows() {
    if (db) sqlite3_close(db);
    if (!path.empty()) platform::Env::current().deleteFile(path);
  }
};

SqliteRows& sqliteRows(uint32_t count) {
  static std::map<uint32_t, SqliteRows> loaded;
  SqliteRows& rows = loaded[count];
  if (!rows.ready) rows.load(count);
  return rows;
}

void BM_SqliteCreateIndex(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  SqliteRows& rows = sqliteRows(count);
  if (!rows.ready) {
    state.SkipWithError("loading the rows failed");
    return;
  }
  for (auto _ : state) {
    const std::string sql = "CREATE INDEX i" + std::to_string(rows.indexes++) + " ON t(name);";
    if (sqlite3_exec(rows.db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("CREATE INDEX failed");
    }
  }
  state.SetItemsProcessed(int64_t{state.iterations()} * count);
}

// Each iteration leaves another key behind, so the fixed count of three also limits how far the
// file grows. Real time includes waiting on the disk, which CPU time would leave out.
BENCHMARK(BM_QuorvaneBuildKey)->Arg(200000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCreateIndex)->Arg(200000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv::quorvane

BENCHMARK_MAIN();
