#pragma once
// A stable sort of (number, entry) pairs on the number alone: a least-significant-digit
// radix sort, one pass per byte of the number that is not the same in every pair.
//
// A sort by key lays each entry's leading key bytes out as the number, so the passes
// order almost everything and the key comparison is left for pairs whose numbers tie.

#include <cstddef>
#include <cstdint>

namespace qv {

struct PrefixedEntry {
  uint64_t prefix;
  uint8_t* entry;
};

// Sorts items[0, count) by prefix; equal prefixes keep their order. False when the
// working copy cannot be allocated (the items are then as they were).
bool sortByPrefix(PrefixedEntry* items, size_t count);

}  // namespace qv
