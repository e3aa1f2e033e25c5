/*
 * Keeps a growable array of references whose capacity moves along a fixed list of steps. insert
 * climbs one step when the array is full, and erase goes one step down once the size falls to a
 * threshold well below the smaller step in most cases. Thresholds are looked up by exact capacity,
 * so each capacity must be one of the steps. The array owns its block but not what the references
 * point to.
 */
#include "runtime/queues/reference_array.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv {
namespace {

constexpr size_t kSmallSteps[] = {0,     2,     4,      8,      16,     32,     64,      128,     256,    1024,
                                  2048,  4096,  8192,   16000,  32000,  65000,  130000,  250000,  500000, 1000000,
                                  2000000};
// Pairs of a capacity and the size at which it shrinks. At 256 the array drops to 128 with 96
// entries, leaving room for 32 inserts before it must grow again.
constexpr size_t kSmallThresholds[][2] = {
    {128, 48},      {256, 96},        {1024, 192},      {2048, 640},      {4096, 1536},     {8192, 3072},
    {16000, 6144},  {32000, 14000},   {65000, 28000},   {130000, 55000},  {250000, 120000}, {500000, 200000},
    {1000000, 400000}, {2000000, 800000}, {3000000, 1600000}, {4000000, 2400000}, {5000000, 3600000},
    {6000000, 4500000}, {7000000, 6000000}, {8000000, 7000000}, {9000000, 8000000}, {10000000, 9500000}};

}  // namespace

ReferenceArray::~ReferenceArray() { std::free(data_); }

ReferenceArray::ReferenceArray(ReferenceArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ReferenceArray& ReferenceArray::operator=(ReferenceArray&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

size_t ReferenceArray::nextStep(size_t capacity) {
  for (size_t step : kSmallSteps) {
    if (step > capacity) return step;
  }
  // Past the table, steps are whole millions, then tens of millions: 2000000 gives 2 + 1 = 3
  // million.
  if (capacity < 10000000) return (capacity / 1000000 + 1) * 1000000;
  if (capacity < kMaxEntries) return (capacity / 10000000 + 1) * 10000000;
  return 0;
}

// Walks up from 0 and remembers the step before capacity, so both directions follow the same list;
// 0 gives 0.
size_t ReferenceArray::previousStep(size_t capacity) {
  size_t previous = 0;
  for (size_t step = 0; step < capacity;) {
    previous = step;
    step = nextStep(step);
    if (step == 0) break;
  }
  return previous;
}

// Returns 0 for an empty array and also for a count beyond the largest step.
size_t ReferenceArray::stepFor(size_t count) {
  size_t step = 0;
  while (step < count) {
    step = nextStep(step);
    if (step == 0) return 0;
  }
  return step;
}

size_t ReferenceArray::shrinkThreshold(size_t capacity) {
  size_t listed = 0;
  for (const auto& entry : kSmallThresholds) {
    if (entry[0] == capacity) listed = entry[1];
  }
  if (capacity > 10000000) listed = capacity - 1000000;
  if (listed == 0) return 0;
  // Never shrink into a step too small for the entries.
  size_t previous = previousStep(capacity);
  return listed < previous ? listed : previous;
}

bool ReferenceArray::reallocate(size_t capacity) {
  if (capacity == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    return true;
  }
  void* grown = std::realloc(data_, capacity * sizeof(Ref));
  // A failed realloc leaves the old block valid, so data_ and capacity_ stay as they were.
  if (grown == nullptr) return false;
  data_ = static_cast<Ref*>(grown);
  capacity_ = capacity;
  return true;
}

bool ReferenceArray::insert(size_t index, Ref ref) {
  if (index > size_) index = size_;
  // Growth comes before any change, so a false return leaves the contents intact.
  if (size_ == capacity_) {
    size_t next = nextStep(capacity_);
    if (next == 0 || !reallocate(next)) return false;
  }
  std::memmove(data_ + index + 1, data_ + index, (size_ - index) * sizeof(Ref));
  data_[index] = ref;
  ++size_;
  return true;
}

void ReferenceArray::erase(size_t index) {
  if (index >= size_) return;
  std::memmove(data_ + index, data_ + index + 1, (size_ - index - 1) * sizeof(Ref));
  --size_;
  size_t threshold = shrinkThreshold(capacity_);
  if (threshold != 0 && size_ <= threshold) reallocate(previousStep(capacity_));  // a failed shrink keeps the memory
}

bool ReferenceArray::copyFrom(const ReferenceArray& other) {
  if (&other == this) return true;
  size_t capacity = stepFor(other.size_);
  if (capacity != capacity_) {
    // The new block is obtained before the old one is freed, so a failure leaves this array
    // unchanged.
    Ref* fresh = capacity == 0 ? nullptr : static_cast<Ref*>(std::malloc(capacity * sizeof(Ref)));
    if (capacity != 0 && fresh == nullptr) return false;
    std::free(data_);
    data_ = fresh;
    capacity_ = capacity;
  }
  if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_ * sizeof(Ref));
  size_ = other.size_;
  return true;
}

void ReferenceArray::clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace qv
