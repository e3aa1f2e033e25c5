// One million keyed ADDs, GETs by key and a SORT on a queue, each beside the standard
// containers doing the same work on the same data: std::multimap for the keyed adds
// and lookups, std::stable_sort for the sort.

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

// Built once and shared by all the benchmarks. The fixed seed gives the same records in every run.
// A million ids are drawn from 0 to 3,999,999, so some repeat and the keyed containers have to
// hold duplicates.
const std::vector<Record>& data() {
  static const std::vector<Record> records = [] {
    std::vector<Record> r(kEntries);
    std::mt19937 random(42);
    for (int i = 0; i < kEntries; ++i) {
      r[static_cast<size_t>(i)].id = static_cast<int32_t>(random() % (kEntries * 4));
      std::memset(r[static_cast<size_t>(i)].name, ' ', 16);
      uint32_t n = random();
      // Each 4 bits of the number make one letter from a to p, lowest bits first: 0x21 gives b, c
      // and then six letters a. The last eight places keep their spaces.
      for (int k = 0; k < 8; ++k) r[static_cast<size_t>(i)].name[k] = static_cast<char>('a' + (n >> (k * 4)) % 16);
    }
    return r;
  }();
  return records;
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

// Each record goes through the caller's buffer, from which the queue takes it. The queue keeps
// using that buffer afterwards, so it must outlive the queue.
std::unique_ptr<qv::Queue> filledQueue(uint8_t* buffer) {
  auto q = std::make_unique<qv::Queue>(buffer, kRecordSize, layout());
  for (const Record& r : data()) {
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
      // Just the id is set, as it is the key looked up. Each id comes from the data the queue was
      // filled with, so every lookup has an entry to find.
      std::memcpy(buffer, &r.id, 4);
      found += q->getByKey(qv::QueueKey{1}) == qv::QueueOk;
    }
    benchmark::DoNotOptimize(found);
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
        // Copying the record out makes the lookup pay for reading the entry as well as for finding
        // it.
        out = it->second;
        ++found;
      }
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(out.id);
  }
}

void QueueSort(benchmark::State& state) {
  uint8_t buffer[kRecordSize];
  auto q = filledQueue(buffer);
  // As in the keyed add, this puts every entry in its key place before timing, so the first sort
  // is not charged for work left over from filling.
  q->get(1);
  for (auto _ : state) {
    q->sort(qv::QueueKey{2});
    state.PauseTiming();
    q->sort(qv::QueueKey{1});
    q->free();  // a fresh sequence each time, so the sort is not a lookup of a kept order
    q = filledQueue(buffer);
    q->get(1);
    state.ResumeTiming();
  }
}

void StableSort(benchmark::State& state) {
  std::vector<Record> records = data();
  // Starts from id order, the order in which the queue holds its entries before its own sort.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  for (auto _ : state) {
    state.PauseTiming();
    // The list is made anew from the id order each time, since sorting an already sorted list
    // would cost less. Pointers are sorted, so no 20-byte record is moved.
    std::vector<const Record*> refs;
    for (const Record& r : records) refs.push_back(&r);
    state.ResumeTiming();
    std::stable_sort(refs.begin(), refs.end(), [](const Record* a, const Record* b) {
      // Both lengths are given because the names fill their 16 bytes with trailing spaces and have
      // no terminating null.
      return qv::compareText(a->name, 16, b->name, 16) < 0;
    });
    benchmark::DoNotOptimize(refs.front());
  }
}

BENCHMARK(QueueKeyedAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MultimapKeyedAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueGetByKey)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MultimapFind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueSort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StableSort)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
