// Sorting a keyed order on its keys' bytes (KeyComparator::Prefix): each entry's leading
// eight key bytes are read out once, as one number, a radix sort orders the numbers,
// and entries whose numbers tie are ordered on their next eight bytes, and so on. Keys
// are compared only where the bytes cannot settle them.

#include <algorithm>
#include <cstdlib>

#include "runtime/queues/prefix_sort.h"
#include "runtime/queues/queue_store.h"
#include "runtime/values/locale_tables.h"

namespace qv {
namespace {

// The entries lie wherever they were allocated: the reads ask for the next ones this
// far ahead, so that they overlap.
constexpr size_t kAhead = 16;

}  // namespace

void QueueStore::settleTies(Order& o, const KeyComparator::Prefix& prefix, PrefixedEntry* items, size_t count,
                            uint32_t from) {
  const auto byKey = [&](const PrefixedEntry& a, const PrefixedEntry& b) {
    return compareEntries(o, a.entry, b.entry) < 0;
  };
  while (count > 1) {
    if (from >= prefix.length()) {
      // Equal bytes: equal keys, which keep their order, unless only compare can tell.
      if (!prefix.decides()) std::stable_sort(items, items + count, byKey);
      return;
    }
    const uint32_t end = o.comparator->keyEnd();
    for (size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) __builtin_prefetch(items[i + kAhead].entry);
      items[i].prefix = prefix.of(codec.view(items[i].entry, 0, end), from);
    }
    if (!sortByPrefix(items, count)) {
      std::stable_sort(items, items + count, byKey);  // the bytes before from are equal
      return;
    }
    from += 8;
    // Each run of equal numbers in turn, the longest by the loop, not a call: every call
    // then takes at most half the items, and the calls nest no deeper than log2(count).
    size_t longest = 0, longestCount = 0;
    for (size_t i = 0, j = 1; j <= count; ++j) {
      if (j < count && items[j].prefix == items[i].prefix) continue;
      if (j - i > longestCount) {
        longest = i;
        longestCount = j - i;
      }
      i = j;
    }
    for (size_t i = 0, j = 1; j <= count; ++j) {
      if (j < count && items[j].prefix == items[i].prefix) continue;
      if (j - i > 1 && i != longest) settleTies(o, prefix, items + i, j - i, from);
      i = j;
    }
    items += longest;
    count = longestCount;
  }
}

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
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(refs[i + kAhead]);
    items[i] = PrefixedEntry{prefix.of(codec.view(refs[i], 0, end)), refs[i]};
  }
  if (!sortByPrefix(items + sorted, n - sorted)) {
    std::free(items);
    return false;
  }
  for (size_t i = sorted; i < n;) {
    size_t j = i + 1;
    while (j < n && items[j].prefix == items[i].prefix) ++j;
    if (j - i > 1) {
      const uint64_t leading = items[i].prefix;
      settleTies(o, prefix, items + i, j - i, 8);
      for (size_t t = i; t < j; ++t) items[t].prefix = leading;  // for the merge below
    }
    i = j;
  }
  // The sorted part's entries come first among equals: each waiting entry lands after
  // the equal keys before it, as the merge of records does.
  if (sorted > 0) {
    const bool leadingDecides = prefix.decides() && prefix.length() <= 8;
    std::inplace_merge(items, items + sorted, items + n, [&](const PrefixedEntry& a, const PrefixedEntry& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return !leadingDecides && compareEntries(o, a.entry, b.entry) < 0;
    });
  }
  for (size_t i = 0; i < n; ++i) refs[i] = items[i].entry;
  std::free(items);
  return true;
}

}  // namespace qv
