// The workloads on the Quorvane engine, through the file layer's statements exactly as the
// programs use them, on a declaration of the TEST layout.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/engines/polish_rows.h"
#include "bench/engines/workloads.h"
#include "platform/codepage.h"
#include "platform/forwarding_env.h"
#include "store/declarations.h"
#include "store/declared_table_test_util.h"
#include "store/field_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/locale_tables.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/quorvane/file_registry.h"
#include "store/transactions.h"

namespace qv::bench {
namespace {

// Counts the flushes (fdatasync) the engine asks of the platform layer.
std::atomic<uint64_t> gFlushes{0};

// Each flush is counted before it is forwarded, so one that fails counts too. Relaxed order is
// enough because the counter guards no other data.
class CountingHandle : public platform::ForwardingFileHandle {
 public:
  using ForwardingFileHandle::ForwardingFileHandle;
  platform::OsError flush() override {
    gFlushes.fetch_add(1, std::memory_order_relaxed);
    return inner().flush();
  }
};

class CountingEnv : public platform::ForwardingEnv {
 public:
  CountingEnv() : ForwardingEnv(&platform::Env::system()) {}

 protected:
  // The counting handle takes ownership of the inner one, so the underlying file lives exactly as
  // long as its wrapper.
  std::unique_ptr<platform::FileHandle> wrap(std::unique_ptr<platform::FileHandle> inner) override {
    return std::make_unique<CountingHandle>(std::move(inner));
  }
};

// The TEST layout: NAME and PHONE, STRING(30) each, KEY(+NAME),DUP,NOCASE.
struct TestTable : store::testing::DeclaredTable {
  // Field 0 is the group that spans the whole record, so the key component +1 names TEST:NAME.
  // NAME fills bytes 0 to 29 and PHONE bytes 30 to 59 of the 60-byte record.
  explicit TestTable(const std::string& name)
      : DeclaredTable(name, store::testing::TableLayout{
          .label = "TEST",
          .fields = {{.label = "TEST:RECORD", .typeCode = store::TypeGroup, .size = kRecordLength, .level = 0,
                      .groupFieldCount = 2},
                     {.label = "TEST:NAME", .typeCode = store::TypeString, .offset = 0, .size = kNameSize,
                      .picture = "@s30", .level = 1},
                     {.label = "TEST:PHONE", .typeCode = store::TypeString, .offset = kNameSize, .size = kPhoneSize,
                      .picture = "@s30", .level = 1}},
          .keys = {{"TEST:KEYNAME", store::KeyDup | store::KeyNoCase, {+1}}}}) {}

  store::KeyDeclaration& key() { return keys[0]; }

  // Puts a text into a field of the record buffer in the ANSI code page, padded with spaces.
  void setField(uint32_t offset, uint32_t size, const std::string& utf8) {
    // The size is taken after conversion, because a Polish letter of two bytes in UTF-8 can be one
    // byte in the code page. A text that is too long is cut at the field's size, so the next field
    // is never overwritten.
    std::string ansi;
    platform::ansiCodePage().fromUtf8(utf8, &ansi);
    const size_t used = std::min<size_t>(ansi.size(), size);
    std::memcpy(buffer + offset, ansi.data(), used);
    std::memset(buffer + offset + used, ' ', size - used);
  }
  void setRow(const PolishRow& row) {
    setField(0, kNameSize, row.nameUtf8);
    setField(kNameSize, kPhoneSize, row.phoneUtf8);
  }
};

// Always returns false, so that a workload can report an error and give up in one return
// statement.
bool fail(const char* what, int32_t error) {
  std::fprintf(stderr, "quorvane: %s failed with %d\n", what, error);
  return false;
}

// Precomputed rows in the ANSI code page, so that the clock sees only the engine's work.
std::vector<std::string> ansiRows(uint64_t first, uint64_t count, uint64_t salt = 0) {
  std::vector<std::string> rows;
  rows.reserve(count);
  for (uint64_t i = first; i < first + count; ++i) {
    const PolishRow row = polishRow(i, salt);
    std::string name, phone;
    platform::ansiCodePage().fromUtf8(row.nameUtf8, &name);
    platform::ansiCodePage().fromUtf8(row.phoneUtf8, &phone);
    // Resizing cuts or pads each part to its field, which makes every row exactly kRecordLength
    // bytes; putRow copies that many without checking.
    name.resize(kNameSize, ' ');
    phone.resize(kPhoneSize, ' ');
    rows.push_back(name + phone);
  }
  return rows;
}

void putRow(TestTable& t, const std::string& row) { std::memcpy(t.buffer, row.data(), kRecordLength); }

// Serves two workloads that differ only in how the adds are grouped: between STREAM and FLUSH, or
// inside one LOGOUT and COMMIT. The clock covers everything from CREATE to CLOSE, but not the
// making of the rows.
bool load(TestTable& t, const ChildArgs& args, Figures* out) {
  const int64_t rows = args.number("rows");
  const std::vector<std::string> data = ansiRows(0, rows);
  markInputReady(out);
  const bool streamed = args.workload == Workload::LoadStreamed;
  const double start = nowSeconds();
  int32_t e = store::createFile(t.file);
  if (e != 0) return fail("CREATE", e);
  if ((e = store::openFile(t.file)) != 0) return fail("OPEN", e);
  store::FileDeclaration* files[] = {&t.file};
  if (streamed) {
    if ((e = store::streamFile(t.file)) != 0) return fail("STREAM", e);
  } else if ((e = store::logout(0, files)) != 0) {
    return fail("LOGOUT", e);
  }
  // Taken after STREAM or LOGOUT, so that flushes from creating and opening the file are not put
  // down to the adds.
  const uint64_t flushesBefore = gFlushes.load();
  for (const std::string& row : data) {
    putRow(t, row);
    if ((e = store::addRecord(t.file)) != 0) return fail("ADD", e);
  }
  if (streamed) {
    // The durable commits the stream made on its own, counted by their flushes: the
    // final FLUSH is one commit and shows how many flushes one takes. The figure lets
    // the reference commit at the same points.
    const uint64_t flushesOfAdds = gFlushes.load() - flushesBefore;
    const uint64_t beforeFlush = gFlushes.load();
    if ((e = store::flushFile(t.file)) != 0) return fail("FLUSH", e);
    // A FLUSH with nothing left to commit shows nothing: then there is no figure, and
    // no line 2n.
    const uint64_t perCommit = gFlushes.load() - beforeFlush;
    // If the final FLUSH took 2 flushes and the adds caused 10, the figure is 10 / 2 + 1 = 6
    // commits, the last one being the FLUSH itself. The division is in whole numbers, and the test
    // keeps it from dividing by zero.
    if (perCommit > 0) (*out)["commits"] = static_cast<double>(flushesOfAdds / perCommit + 1);
  } else if ((e = store::commit()) != 0) {
    return fail("COMMIT", e);
  }
  if ((e = store::closeFile(t.file)) != 0) return fail("CLOSE", e);
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(rows);
  return true;
}

// No LOGOUT or STREAM surrounds the adds, so each stands as a statement of its own. Unlike in
// load, the clock starts after OPEN and stops before CLOSE, and the flush count covers the same
// stretch.
bool durableCommits(TestTable& t, const ChildArgs& args, Figures* out) {
  const int64_t commits = args.number("commits");
  const std::vector<std::string> data = ansiRows(0, commits);
  markInputReady(out);
  int32_t e = store::createFile(t.file);
  if (e != 0) return fail("CREATE", e);
  if ((e = store::openFile(t.file)) != 0) return fail("OPEN", e);
  const uint64_t flushesBefore = gFlushes.load();
  const double start = nowSeconds();
  for (const std::string& row : data) {
    putRow(t, row);
    if ((e = store::addRecord(t.file)) != 0) return fail("ADD", e);
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(commits);
  (*out)["flushes"] = static_cast<double>(gFlushes.load() - flushesBefore);
  return store::closeFile(t.file) == 0;
}

bool keyOrderScan(TestTable& t, const ChildArgs& args, Figures* out) {
  int32_t e = store::openFile(t.file);
  if (e != 0) return fail("OPEN", e);
  const double start = nowSeconds();
  // SET by key belongs to the measured time, as does every read up to the one that ends the scan.
  if ((e = store::setKey(t.key())) != 0) return fail("SET", e);
  int64_t rows = 0;
  uint64_t check = 0;
  // The loop ends on any nonzero result, whether the end of the file or a real error. The
  // comparison of the row count below is what turns a scan that stopped early into a failed run.
  while (store::nextRecord(t.file) == 0) {
    ++rows;
    check = checkStep(check, reinterpret_cast<const char*>(t.buffer + kNameSize), kPhoneSize);
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(rows);
  (*out)["check"] = checkFigure(check);
  if (rows != args.number("rows")) {
    std::fprintf(stderr, "quorvane: scan saw %lld rows\n", static_cast<long long>(rows));
    return false;
  }
  return store::closeFile(t.file) == 0;
}

// Looks up names of rows that must already be in the file, which is why a single miss fails the
// run. The fixed seed makes every run pick the same numbers for the same row count, and rows must
// be above zero because below takes a remainder by it.
bool keyLookups(TestTable& t, const ChildArgs& args, Figures* out) {
  const int64_t rows = args.number("rows");
  const int64_t lookups = args.number("lookups");
  Random random(42);
  std::vector<std::string> names;
  names.reserve(lookups);
  // The whole row is made here, but only its first kNameSize bytes are used as the key value.
  for (int64_t i = 0; i < lookups; ++i) names.push_back(ansiRows(random.below(rows), 1)[0]);
  markInputReady(out);
  int32_t e = store::openFile(t.file);
  if (e != 0) return fail("OPEN", e);
  int64_t found = 0;
  const double start = nowSeconds();
  for (const std::string& row : names) {
    // The lookup takes its key from the record buffer, so the name has to be put back before each
    // call. The key allows duplicates, so a hit proves that a row with this name exists, not that
    // it is the very row picked.
    std::memcpy(t.buffer, row.data(), kNameSize);
    if (store::getByKey(t.file, t.key()) == 0) ++found;
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(lookups);
  if (found != lookups) {
    std::fprintf(stderr, "quorvane: %lld of %lld lookups found\n", static_cast<long long>(found),
                 static_cast<long long>(lookups));
    return false;
  }
  return store::closeFile(t.file) == 0;
}

// Repeats the whole cycle of opening, positioning on the key, reading 20 rows and closing, all
// inside the clock. The file needs at least 20 rows, since a failing NEXT ends the run.
bool openFirstPage(TestTable& t, const ChildArgs& args, Figures* out) {
  const int64_t opens = args.number("opens");
  // "cold=1": every open starts without the pages a closed file keeps for a while.
  const bool cold = args.number("cold") != 0;
  const double start = nowSeconds();
  for (int64_t i = 0; i < opens; ++i) {
    int32_t e = store::openFile(t.file);
    if (e != 0) return fail("OPEN", e);
    if ((e = store::setKey(t.key())) != 0) return fail("SET", e);
    for (int row = 0; row < 20; ++row) {
      if ((e = store::nextRecord(t.file)) != 0) return fail("NEXT", e);
    }
    if ((e = store::closeFile(t.file)) != 0) return fail("CLOSE", e);
    // Must come after CLOSE, as it is the closed file's pages that are dropped; the time this
    // takes is measured too.
    if (cold) quorvane::dropKeptFiles();
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(opens);
  return true;
}

// Changes rows in random order, updating and deleting by turns, in transactions of batch rows.
// Collecting the pointers and preparing the replacements happen before the clock starts.
bool updatesAndDeletes(TestTable& t, const ChildArgs& args, Figures* out) {
  const int64_t updates = args.number("updates");
  const int64_t batch = args.number("batch", 100);
  int32_t e = store::openFile(t.file);
  if (e != 0) return fail("OPEN", e);
  // The rows' pointers in file order, then a fixed shuffle: each row is touched once at most.
  std::vector<uint32_t> pointers;
  if ((e = store::setFile(t.file)) != 0) return fail("SET", e);
  while (store::nextRecord(t.file) == 0) {
    uint32_t p = 0;
    if ((e = store::pointerOf(t.file, p)) != 0) return fail("POINTER", e);
    pointers.push_back(p);
  }
  Random random(7);
  // A Fisher-Yates shuffle: position i - 1 is swapped with one from 0 to i - 1, so no pointer is
  // lost or repeated. That matters because a row deleted once could not be fetched again.
  for (size_t i = pointers.size(); i > 1; --i) std::swap(pointers[i - 1], pointers[random.below(i)]);
  // Cuts the list after the shuffle, so the rows kept are a random sample of the file and not its
  // beginning. With fewer rows than updates, all are used.
  pointers.resize(std::min<size_t>(pointers.size(), updates));
  // The salt 99 draws other contents than the rows numbered the same in the loaded data, which use
  // salt 0.
  const std::vector<std::string> replacements = ansiRows(0, pointers.size(), 99);
  markInputReady(out);
  store::FileDeclaration* files[] = {&t.file};
  const uint64_t flushesBefore = gFlushes.load();
  const double start = nowSeconds();
  for (size_t i = 0; i < pointers.size(); ++i) {
    // With 250 rows and a batch of 100, LOGOUT comes at i = 0, 100 and 200, and COMMIT after i =
    // 99, 199 and 249. The second half of the commit's test closes the short last batch.
    if (i % batch == 0 && (e = store::logout(0, files)) != 0) return fail("LOGOUT", e);
    // GET comes first because PUT and DELETE act on the record just read. The replacement goes
    // into the buffer only afterwards, as GET fills the same buffer.
    if ((e = store::getByPointer(t.file, pointers[i])) != 0) return fail("GET", e);
    if (i % 2 == 0) {
      putRow(t, replacements[i]);
      if ((e = store::putRecord(t.file)) != 0) return fail("PUT", e);
    } else if ((e = store::deleteRecord(t.file)) != 0) {
      return fail("DELETE", e);
    }
    if ((i + 1) % batch == 0 || i + 1 == pointers.size()) {
      if ((e = store::commit()) != 0) return fail("COMMIT", e);
    }
  }
  (*out)["seconds"] = nowSeconds() - start;
  (*out)["ops"] = static_cast<double>(pointers.size());
  (*out)["flushes"] = static_cast<double>(gFlushes.load() - flushesBefore);
  return store::closeFile(t.file) == 0;
}

// One of several processes working on the same file, as a writer that adds rows or a reader that
// looks them up. They agree on a window of wall-clock time through start_ms and millis, so that
// their work overlaps.
bool sharedWork(TestTable& t, const ChildArgs& args, Figures* out) {
  const bool writer = args.text("role") == "writer";
  const int64_t rows = args.number("rows");
  const int64_t startAt = args.number("start_ms");
  const int64_t stopAt = startAt + args.number("millis");
  Random random(static_cast<uint64_t>(args.number("seed")));
  // A pool of rows to add (new numbers) or to look up (existing rows), cycled through.
  std::vector<std::string> pool;
  for (int i = 0; i < kSharedPool; ++i) {
    // The seed gives each writer a number range of its own: with 1000000 rows, seed 3 and i = 5
    // the number is 31000005. Ranges stay apart while seeds differ and the pool is no larger than
    // 10000000.
    const uint64_t n = writer ? rows + args.number("seed") * 10000000ull + i : random.below(rows);
    pool.push_back(ansiRows(n, 1)[0]);
  }
  markInputReady(out);
  int32_t e = store::openFile(t.file);
  if (e != 0) return fail("OPEN", e);
  // The file is opened before the common start, which keeps the cost of opening out of the
  // figures; the processor time is likewise read only after the sleep.
  sleepUntilWallMillis(startAt);
  const double cpuAtStart = cpuSeconds();
  int64_t ops = 0, failures = 0;
  size_t next = 0;
  while (wallMillis() < stopAt) {
    // The clock is read once per ten operations to keep its cost small, so a run can go past
    // stopAt by the rest of a group. The seconds figure uses the real end time.
    for (int i = 0; i < 10; ++i) {
      // After the last entry the pool starts again, so a writer may add the same row more than
      // once, which the key allows through KeyDup.
      putRow(t, pool[next++ % pool.size()]);
      e = writer ? store::addRecord(t.file) : store::getByKey(t.file, t.key());
      if (e == 0) {
        ++ops;
      } else {
        // An error is counted and the loop goes on, so the outcome shows in the failures figure
        // and not in the return value.
        ++failures;
      }
    }
  }
  (*out)["ops"] = static_cast<double>(ops);
  (*out)["failures"] = static_cast<double>(failures);
  (*out)["cpu"] = cpuSeconds() - cpuAtStart;
  (*out)["seconds"] = (wallMillis() - startAt) / 1000.0;
  return store::closeFile(t.file) == 0;
}

}  // namespace

// Prepares the process and then runs the one workload asked for. The counting environment has to
// be current before any file is opened, or its flushes would go uncounted, and it is static
// because setCurrent receives only its address. The key order is set before the table is declared
// and used. A workload value outside the switch returns false.
bool runQuorvane(const ChildArgs& args, Figures* out) {
  static CountingEnv env;
  platform::Env::setCurrent(&env);
  // The programs' key order: "WINDOWS" (Polish, from ICU), as their environment file sets it.
  LocaleTables tables = localeTables();
  // Works on a local set of tables, which takes effect only through setLocaleTables on the next
  // line.
  applyWindowsLocale(tables);
  setLocaleTables(tables);
  quorvane::registerQuorvaneDriver();
  TestTable t(args.path);
  bool ok = false;
  switch (args.workload) {
    case Workload::LoadInTransaction:
    case Workload::LoadStreamed:
      ok = load(t, args, out);
      break;
    case Workload::DurableCommits:
      ok = durableCommits(t, args, out);
      break;
    case Workload::KeyOrderScan:
      ok = keyOrderScan(t, args, out);
      break;
    case Workload::KeyLookups:
      ok = keyLookups(t, args, out);
      break;
    case Workload::OpenFirstPage:
      ok = openFirstPage(t, args, out);
      break;
    case Workload::UpdatesAndDeletes:
      ok = updatesAndDeletes(t, args, out);
      break;
    case Workload::SharedWriters:
      ok = sharedWork(t, args, out);
      break;
  }
  return ok;
}

}  // namespace qv::bench
