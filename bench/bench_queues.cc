// One million keyed ADDs, GETs by key and a SORT on a queue, each beside the standard
// containers doing the same work on the same data: std::multimap for the keyed adds
// and lookups, std::stable_sort for the sort.
//
// The sorts start from the same order (by id, equal ids in arrival order), compare the
// names as the queue's key does (compareText: the collation, trailing spaces ignored)
// and are both stable; std::stable_sort sorts pointers to the records, as a program
// holding the records would. Each queue sort is checked against std::stable_sort's
// order, and the run fails where they differ. The names of the second pair all begin
// with the same eight letters: the queue's sort orders on leading key bytes first, and
// there every one of them ties.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "runtime/queues/queue.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/type_codes.h"

namespace {

constexpr int kEntries = 1000000;
// 4 bytes of id and 16 of name; it must equal the size of Record, which is copied whole into the
// queue's buffer.
constexpr uint32_t kRecordSize = 20;  // LONG id, STRING name[16]

// Has no padding between its members, so its bytes match the fields that layout() describes.
struct Record {
  int32_t id;
  char name[16];
};

// Ids drawn from four times as many values as there are records; names of eight random
// letters out of sixteen, then spaces, or (tied) eight letters that every name shares,
// then the random ones.
std::vector<Record> makeData(bool tied) {
  std::vector<Record> r(kEntries);
  std::mt19937 random(42);
  for (int i = 0; i < kEntries; ++i) {
    Record& x = r[static_cast<size_t>(i)];
    x.id = static_cast<int32_t>(random() % (kEntries * 4));
    std::memset(x.name, ' ', 16);
    if (tied) std::memcpy(x.name, "Nowakows", 8);
    uint32_t n = random();
    for (int k = 0; k < 8; ++k) x.name[(tied ? 8 : 0) + k] = static_cast<char>('a' + (n >> (k * 4)) % 16);
  }
  return r;
}

const std::vector<Record>& data() {
  static const std::vector<Record> records = makeData(false);
  return records;
}

const std::vector<Record>& tiedData() {
  static const std::vector<Record> records = makeData(true);
  return records;
}

// The records in id order, equal ids in arrival order: the order both sorts start from.
std::vector<Record> byId(const std::vector<Record>& records) {
  std::vector<Record> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  return sorted;
}

// A lambda, not a function pointer, so that std::stable_sort may inline it.
constexpr auto nameLess = [](const Record* a, const Record* b) {
  return qv::compareText(a->name, 16, b->name, 16) < 0;
};

// std::stable_sort's order of the records by name, from the order by id.
std::vector<Record> sortedByName(const std::vector<Record>& records) {
  const std::vector<Record> start = byId(records);
  std::vector<const Record*> refs;
  for (const Record& r : start) refs.push_back(&r);
  std::stable_sort(refs.begin(), refs.end(), nameLess);
  std::vector<Record> out;
  for (const Record* r : refs) out.push_back(*r);
  return out;
}

// The group comes first, then its two fields. The benchmarks use key 1 for the id and key 2 for
// the name, matching the places in this list, so reordering it would change what is sorted and
// looked up.
std::vector<qv::FieldLayout> layout() {
  qv::FieldLayout structure, id, name;
  structure.type = qv::TypeGroup;
  structure.size = kRecordSize;
  id.type = qv::TypeLong;
  id.size = 4;
  id.level = 1;
  name.type = qv::TypeString;
  name.size = 16;
  name.offset = 4;
  name.level = 1;
  return {structure, id, name};
}

std::unique_ptr<qv::Queue> filledQueue(uint8_t* buffer, const std::vector<Record>& records = data()) {
  auto q = std::make_unique<qv::Queue>(buffer, kRecordSize, layout());
  for (const Record& r : records) {
    std::memcpy(buffer, &r, kRecordSize);
    q->addByKey(qv::QueueKey{1});
  }
  return q;
}

void QueueKeyedAdd(benchmark::State& state) {
  // Makes the records before the clock starts; otherwise the first iteration would pay for
  // generating them.
  data();
  for (auto _ : state) {
    uint8_t buffer[kRecordSize];
    qv::Queue q(buffer, kRecordSize, layout());
    for (const Record& r : data()) {
      std::memcpy(buffer, &r, kRecordSize);
      q.addByKey(qv::QueueKey{1});
    }
    q.get(1);  // every entry in its key place
    benchmark::DoNotOptimize(buffer[0]);
    // Emptying the queue is not part of adding, so it happens with the clock stopped; the multimap
    // below is cleared the same way.
    state.PauseTiming();
    q.free();
    state.ResumeTiming();
  }
}

void MultimapKeyedAdd(benchmark::State& state) {
  data();
  for (auto _ : state) {
    std::multimap<int32_t, Record> m;
    for (const Record& r : data()) m.emplace(r.id, r);
    benchmark::DoNotOptimize(m.begin()->second.name[0]);
    state.PauseTiming();
    m.clear();
    state.ResumeTiming();
  }
}

void QueueGetByKey(benchmark::State& state) {
  uint8_t buffer[kRecordSize];
  auto q = filledQueue(buffer);
  for (auto _ : state) {
    int found = 0;
    for (const Record& r : data()) {
      std::memcpy(buffer, &r.id, 4);
      found += q->getByKey(qv::QueueKey{1}) == qv::QueueOk;
    }
    benchmark::DoNotOptimize(found);
    if (found != kEntries) {
      state.SkipWithError("a key that was added was not found");
      break;
    }
  }
}

void MultimapFind(benchmark::State& state) {
  std::multimap<int32_t, Record> m;
  for (const Record& r : data()) m.emplace(r.id, r);
  for (auto _ : state) {
    int found = 0;
    Record out{};
    for (const Record& r : data()) {
      auto it = m.find(r.id);
      if (it != m.end()) {
        out = it->second;
        ++found;
      }
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(out.id);
    if (found != kEntries) {
      state.SkipWithError("a key that was added was not found");
      break;
    }
  }
}

// Whether the queue's current order holds expected's records in its order.
bool sameOrder(qv::Queue& q, const std::vector<Record>& expected) {
  if (q.records() != expected.size()) return false;
  Record r{};
  for (size_t i = 0; i < expected.size(); ++i) {
    if (q.readEntry(static_cast<int64_t>(i + 1), reinterpret_cast<uint8_t*>(&r)) != qv::QueueOk) return false;
    if (std::memcmp(&r, &expected[i], kRecordSize) != 0) return false;
  }
  return true;
}

void sortQueue(benchmark::State& state, const std::vector<Record>& records) {
  const std::vector<Record> expected = sortedByName(records);
  uint8_t buffer[kRecordSize];
  auto q = filledQueue(buffer, records);
  q->get(1);
  for (auto _ : state) {
    const int status = q->sort(qv::QueueKey{2});
    state.PauseTiming();
    if (status != qv::QueueOk || !sameOrder(*q, expected)) {
      state.SkipWithError("the queue's order differs from std::stable_sort's");
      state.ResumeTiming();
      break;
    }
    q->free();  // a fresh sequence each time, so the sort is not a lookup of a kept order
    q = filledQueue(buffer, records);
    q->get(1);
    state.ResumeTiming();
  }
}

void stableSort(benchmark::State& state, const std::vector<Record>& records) {
  const std::vector<Record> start = byId(records);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<const Record*> refs;
    for (const Record& r : start) refs.push_back(&r);
    state.ResumeTiming();
    std::stable_sort(refs.begin(), refs.end(), nameLess);
    benchmark::DoNotOptimize(refs.front());
  }
}

void QueueSort(benchmark::State& state) { sortQueue(state, data()); }
void StableSort(benchmark::State& state) { stableSort(state, data()); }
void QueueSortTiedLeadingBytes(benchmark::State& state) { sortQueue(state, tiedData()); }
void StableSortTiedLeadingBytes(benchmark::State& state) { stableSort(state, tiedData()); }

BENCHMARK(QueueKeyedAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MultimapKeyedAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueGetByKey)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MultimapFind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueSort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StableSort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueSortTiedLeadingBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StableSortTiedLeadingBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
