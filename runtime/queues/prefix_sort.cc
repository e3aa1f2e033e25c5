#include "runtime/queues/prefix_sort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

// Below this a comparison sort is cheaper than clearing and reading the counts.
constexpr size_t kRadixFrom = 256;
constexpr int kDigits = 8;

}  // namespace

bool sortByPrefix(PrefixedEntry* items, size_t count) {
  if (count < kRadixFrom) {
    std::stable_sort(items, items + count,
                     [](const PrefixedEntry& a, const PrefixedEntry& b) { return a.prefix < b.prefix; });
    return true;
  }
  // The counts of every digit in one read of the items.
  auto* counts = static_cast<size_t*>(std::calloc(kDigits * 256, sizeof(size_t)));
  if (counts == nullptr) return false;
  for (size_t i = 0; i < count; ++i) {
    uint64_t p = items[i].prefix;
    for (int d = 0; d < kDigits; ++d) ++counts[d * 256 + ((p >> (d * 8)) & 0xFF)];
  }
  const uint64_t first = items[0].prefix;
  int passes[kDigits];
  int passCount = 0;
  for (int d = 0; d < kDigits; ++d) {
    // A digit that every item shares leaves the order as it is.
    if (counts[d * 256 + ((first >> (d * 8)) & 0xFF)] != count) passes[passCount++] = d;
  }
  if (passCount == 0) {
    std::free(counts);
    return true;
  }
  auto* other = static_cast<PrefixedEntry*>(std::malloc(count * sizeof(PrefixedEntry)));
  if (other == nullptr) {
    std::free(counts);
    return false;
  }
  PrefixedEntry* from = items;
  PrefixedEntry* to = other;
  for (int k = 0; k < passCount; ++k) {
    const int d = passes[k];
    const int shift = d * 8;
    size_t* starts = counts + d * 256;
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      size_t c = starts[b];
      starts[b] = sum;
      sum += c;
    }
    for (size_t i = 0; i < count; ++i) to[starts[(from[i].prefix >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != items) std::memcpy(items, from, count * sizeof(PrefixedEntry));
  std::free(other);
  std::free(counts);
  return true;
}

}  // namespace qv
