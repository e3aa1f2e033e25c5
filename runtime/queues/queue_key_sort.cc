// Sorting a keyed order on its keys' leading bytes: the bytes are read out of each
// entry once, as one number, a radix sort orders the numbers, and only entries whose
// numbers tie are compared as keys.

#include <algorithm>
#include <cstdlib>

#include "runtime/queues/prefix_sort.h"
#include "runtime/queues/queue_store.h"
#include "runtime/values/locale_tables.h"

namespace qv {

bool QueueStore::sortByKeyPrefix(Order& o) {
  KeyComparator& k = *o.comparator;
  KeyComparator::Prefix prefix;
  if (!k.prefix(localeTables(), prefix)) return false;
  const size_t n = o.refs.size();
  const size_t sorted = o.sorted;
  auto* items = static_cast<PrefixedEntry*>(std::malloc(std::max<size_t>(1, n) * sizeof(PrefixedEntry)));
  if (items == nullptr) return false;
  const uint32_t end = k.keyEnd();
  EntryRef* refs = o.refs.data();
  // The entries lie wherever they were allocated: ask for the next ones early, so that
  // their reads overlap.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(refs[i + kAhead]);
    items[i] = PrefixedEntry{prefix.of(codec.view(refs[i], 0, end)), refs[i]};
  }
  if (!sortByPrefix(items + sorted, n - sorted)) {
    std::free(items);
    return false;
  }
  const bool decides = prefix.decides();
  const auto less = [&](const PrefixedEntry& a, const PrefixedEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return !decides && compareEntries(o, a.entry, b.entry) < 0;
  };
  if (!decides) {
    // Entries whose numbers tie go into key order among themselves; equal keys keep
    // their order.
    for (size_t i = sorted; i < n;) {
      size_t j = i + 1;
      while (j < n && items[j].prefix == items[i].prefix) ++j;
      if (j - i > 1) std::stable_sort(items + i, items + j, less);
      i = j;
    }
  }
  // The sorted part's entries come first among equals: each waiting entry lands after
  // the equal keys before it, as the merge of records does.
  if (sorted > 0) std::inplace_merge(items, items + sorted, items + n, less);
  for (size_t i = 0; i < n; ++i) refs[i] = items[i].entry;
  std::free(items);
  return true;
}

}  // namespace qv
