// Orders of a queue: sorting, key positions, choosing the order of a key, and the
// hash index that takes over exact-match lookups on busy keys.
//
// A keyed order takes new entries at its end and merges them into place when it is
// next read, so that a run of keyed ADDs costs one merge instead of one array shift
// per entry.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/queues/queue_store.h"

namespace qv {
namespace {

// Ranges of up to this many entries are sorted by insertion, which ends the recursion of
// sortRange.
constexpr size_t kInsertionRange = 8;
// Both limits must be exceeded before an index is built: at the earliest on the 65th counted use,
// with 33 or more entries in the order.
constexpr uint32_t kHashAfterUses = 64;
constexpr uint32_t kHashAfterRecords = 32;
// Merging a few waiting entries one by one is cheaper than a sort and merge.
constexpr size_t kFewWaiting = 8;
// The longest single key field a sort copies out of the entries.
constexpr size_t kMaxCopiedField = 64;

}  // namespace

QueueStore::QueueStore(Queue& q) : queue(q), codec(q.recordSize(), q.storage(), q.layout()) {}

QueueStore::~QueueStore() { releaseEntries(); }

// The orders share the same entry pointers, so each entry is released once, through the current
// order, before the orders themselves go. Releasing through a second order would free the entries
// twice.
void QueueStore::releaseEntries() {
  if (current != nullptr) {
    for (size_t i = 0; i < current->refs.size(); ++i) EntryCodec::release(current->refs[i]);
  }
  for (auto& o : orders) o.reset();
  orderCount = 0;
  current = nullptr;
}

// The entries are viewed in different slots; with one slot the second decode would overwrite the
// first.
int QueueStore::compareEntries(Order& o, EntryRef a, EntryRef b) {
  uint32_t end = o.comparator->keyEnd();
  return o.comparator->compare(codec.view(a, 0, end), codec.view(b, 1, end));
}

int QueueStore::compareRecord(Order& o, const uint8_t* record, EntryRef entry) {
  return compareRecordWith(*o.comparator, record, entry);
}

// The entry is decoded into slot 1, so record must not point into that slot. Callers pass the
// buffer, a copy or another record.
int QueueStore::compareRecordWith(KeyComparator& k, const uint8_t* record, EntryRef entry) {
  return k.compare(record, codec.view(entry, 1, k.keyEnd()));
}

// The index of the first entry greater than the record, or hi when there is none; the range must
// be sorted. For keys 10, 20, 20, 30 and a record of 20 it gives 3, where lowerBound gives 1.
size_t QueueStore::upperBoundWith(KeyComparator& k, const EntryRef* refs, const uint8_t* record, size_t lo,
                                  size_t hi) {
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (compareRecordWith(k, record, refs[mid]) < 0) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

uint32_t QueueStore::hashEntry(Order& o, EntryRef entry) {
  return o.comparator->hash(codec.view(entry, 0, o.comparator->keyEnd()));
}

size_t QueueStore::upperBound(Order& o, const uint8_t* record, size_t lo, size_t hi) {
  return upperBoundWith(*o.comparator, o.refs.data(), record, lo, hi);
}

// The first entry that is not less than the record, hence the first of a run of equal keys.
// Exact-match lookups and positionOf rely on that.
size_t QueueStore::lowerBound(Order& o, const uint8_t* record, size_t lo, size_t hi) {
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (compareRecord(o, record, o.refs[mid]) <= 0) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Entries from lo up to from must be sorted already; each later one is put in by binary search.
// Passing the sorted count as from merges waiting entries without extra memory.
void QueueStore::insertionSort(Order& o, size_t lo, size_t hi, size_t from) {
  EntryRef* refs = o.refs.data();
  for (size_t i = std::max(lo + 1, from); i < hi; ++i) {
    EntryRef x = refs[i];
    // After the last entry that does not compare greater.
    size_t a = lo, b = i;
    while (a < b) {
      size_t mid = a + (b - a) / 2;
      if (compareEntries(o, x, refs[mid]) < 0) b = mid;
      else a = mid + 1;
    }
    if (a != i) {
      std::memmove(refs + a + 1, refs + a, (i - a) * sizeof(EntryRef));
      refs[a] = x;
    }
  }
}

// Merges the sorted neighbours lo..mid and mid..hi. temp must hold the left run. An entry from the
// right goes first only when it is strictly less, so equal keys keep their sequence, which ADD
// after equal keys depends on.
void QueueStore::mergeRuns(Order& o, size_t lo, size_t mid, size_t hi, EntryRef* temp) {
  EntryRef* refs = o.refs.data();
  if (lo == mid || mid == hi) return;
  // Skip the left prefix that is not greater than the right run's first entry.
  size_t a = lo, b = mid;
  while (a < b) {
    size_t m = a + (b - a) / 2;
    if (compareEntries(o, refs[mid], refs[m]) < 0) b = m;
    else a = m + 1;
  }
  size_t start = a;
  // The whole left run is no greater than the right run's first entry, so the runs are in order as
  // they stand.
  if (start == mid) return;
  size_t leftCount = mid - start;
  std::memcpy(temp, refs + start, leftCount * sizeof(EntryRef));
  // k stays behind j by the number of entries still in temp, so no unread entry of the right run
  // is overwritten. When temp runs out first, the rest of the right run is already in place.
  size_t i = 0, j = mid, k = start;
  while (i < leftCount && j < hi) {
    if (compareEntries(o, refs[j], temp[i]) < 0) refs[k++] = refs[j++];
    else refs[k++] = temp[i++];
  }
  while (i < leftCount) refs[k++] = temp[i++];
}

// A stable merge sort. Each level merges with half its range as the left run, so a temp as long as
// the range is ample.
void QueueStore::sortRange(Order& o, size_t lo, size_t hi, EntryRef* temp) {
  if (hi - lo <= kInsertionRange) {
    insertionSort(o, lo, hi, lo);
    return;
  }
  size_t mid = lo + (hi - lo) / 2;
  sortRange(o, lo, mid, temp);
  sortRange(o, mid, hi, temp);
  mergeRuns(o, lo, mid, hi, temp);
}

// Restores the rule that a keyed order's first o.sorted references are in key order, while those
// after them wait in the order they were added. Call it before any binary search or positional
// read; with nothing waiting it costs next to nothing.
void QueueStore::ensureSorted(Order& o) {
  size_t n = o.refs.size();
  if (!o.keyed || o.sorted >= n) {
    o.sorted = n;
    return;
  }
  size_t waiting = n - o.sorted;
  const KeyComparator& k = *o.comparator;
  const bool singleField = k.components() == 1 && k.fieldSize() <= kMaxCopiedField;
  // Both faster sorts leave the references untouched when they return false, so the next way
  // starts from the same state. The key prefix is tried first, then copied fields for a single
  // short component.
  if (waiting > kFewWaiting && (sortByKeyPrefix(o) || (singleField && sortBySingleField(o)))) {
    o.sorted = n;
    // The entries have moved, so the remembered index is stale; currentPosition looks the entry up
    // again when asked.
    if (o.currentEntry != nullptr) o.currentIndex = SIZE_MAX;
    return;
  }
  // The space must fit the larger left run: half the waiting entries while they are sorted, then
  // the whole sorted part in the last merge. When it cannot be had, the insertion below does the
  // same job more slowly.
  EntryRef* temp = waiting > kFewWaiting
                       ? static_cast<EntryRef*>(std::malloc(std::max(waiting, o.sorted) * sizeof(EntryRef)))
                       : nullptr;
  if (temp != nullptr) {
    sortRange(o, o.sorted, n, temp);
    mergeRuns(o, 0, o.sorted, n, temp);
    std::free(temp);
  } else {
    // Each waiting entry goes after the equal keys before it; needs no memory.
    insertionSort(o, 0, n, o.sorted);
  }
  o.sorted = n;
  if (o.currentEntry != nullptr) o.currentIndex = SIZE_MAX;
}

// Copies the key field of every entry into one block and sorts pointers into it, so that a
// comparison need not decode entries. Returns false with the order unchanged when memory is short.
bool QueueStore::sortBySingleField(Order& o) {
  struct Keyed {
    const uint8_t* field;
    EntryRef entry;
  };
  KeyComparator& k = *o.comparator;
  const size_t n = o.refs.size();
  const size_t size = k.fieldSize();
  const uint32_t offset = k.firstOffset();
  Keyed* keyed = static_cast<Keyed*>(std::malloc(n * sizeof(Keyed)));
  uint8_t* fields = static_cast<uint8_t*>(std::malloc(std::max<size_t>(1, n * size)));
  if (keyed == nullptr || fields == nullptr) {
    std::free(keyed);
    std::free(fields);
    return false;
  }
  EntryRef* refs = o.refs.data();
  for (size_t i = 0; i < n; ++i) {
    uint8_t* copy = fields + i * size;
    // The view may lie in scratch slot 0, which the next entry's decode overwrites, so the field
    // is copied at once. The decode stops at the end of the field.
    std::memcpy(copy, codec.view(refs[i], 0, offset + static_cast<uint32_t>(size)) + offset, size);
    keyed[i] = Keyed{copy, refs[i]};
  }
  const auto less = [&k](const Keyed& a, const Keyed& b) { return k.compareSingleField(a.field, b.field) < 0; };
  // Stable, and the sorted part's entries first among equals, as in sortByKeyPrefix.
  std::stable_sort(keyed + o.sorted, keyed + n, less);
  std::inplace_merge(keyed, keyed + o.sorted, keyed + n, less);
  for (size_t i = 0; i < n; ++i) refs[i] = keyed[i].entry;
  std::free(fields);
  std::free(keyed);
  return true;
}

// Finds the place of this very entry, not just of its key: equal keys are told apart by pointer.
// Returns SIZE_MAX when the order does not hold it. May sort the order first, so indexes taken
// earlier can be out of date.
size_t QueueStore::positionOf(Order& o, EntryRef entry) {
  size_t n = o.refs.size();
  if (o.keyed) {
    ensureSorted(o);
    uint32_t end = o.comparator->keyEnd();
    // The entry's own bytes are the search key; copy them out of the view slot the
    // comparisons reuse.
    std::vector<uint8_t> key(codec.view(entry, 0, end), codec.view(entry, 0, end) + end);
    size_t first = lowerBound(o, key.data(), 0, n);
    // A long run of equal keys is bounded by a second search.
    size_t last = n;
    if (n - first > 15) last = upperBound(o, key.data(), first, n);
    for (size_t i = first; i < last; ++i) {
      if (o.refs[i] == entry) return i;
    }
    // Not where its key says: the order was resorted under a changed comparison.
  }
  // Keyless orders come straight here; a keyed one does when the search by key failed.
  for (size_t i = 0; i < n; ++i) {
    if (o.refs[i] == entry) return i;
  }
  return SIZE_MAX;
}

// currentIndex is a cached guess, trusted when the reference there is still the current entry and
// looked up again otherwise. Sorting comes first because it moves entries.
size_t QueueStore::currentPosition(Order& o) {
  if (o.currentEntry == nullptr) return SIZE_MAX;
  ensureSorted(o);
  if (o.currentIndex >= o.refs.size() || o.refs[o.currentIndex] != o.currentEntry) {
    o.currentIndex = positionOf(o, o.currentEntry);
  }
  // An entry the order no longer holds cannot stay current, so the order is left without one.
  if (o.currentIndex == SIZE_MAX) o.currentEntry = nullptr;
  return o.currentIndex;
}

// Makes the order keyless with its references in the sequence they have at this moment. sorted is
// set to the full count because a keyless order has nothing waiting.
void QueueStore::dropKey(Order& o) {
  o.keyed = false;
  o.key = QueueKey{};
  o.comparator.reset();
  o.hash.reset();
  o.sorted = o.refs.size();
  o.keyedUses = 0;
}

// Finds the order kept for this key, or makes one from the current order. It does not make that
// order current. out is set on QueueOk alone. An order found here may still have waiting entries,
// so its readers sort it themselves.
int QueueStore::orderFor(const QueueKey& key, Order*& out) {
  for (int i = 0; i < orderCount; ++i) {
    Order& o = *orders[static_cast<size_t>(i)];
    if (o.keyed && o.key == key) {
      o.lastUse = ++useClock;
      out = &o;
      return QueueOk;
    }
  }
  auto comparator = std::make_unique<KeyComparator>();
  // The key is checked before any order is touched, so a bad field number costs neither a free
  // place nor the least recently used order.
  int status = comparator->build(key, queue.layout(), queue.buffer());
  if (status != QueueOk) return status;

  // The sorts are stable, so equal keys in the new order follow the sequence of the current one;
  // that sequence must therefore be settled before it is copied.
  ensureSorted(*current);
  Order* target = nullptr;
  bool fresh = orderCount < static_cast<int>(orders.size());
  if (fresh) {
    orders[static_cast<size_t>(orderCount)] = std::make_unique<Order>();
    target = orders[static_cast<size_t>(orderCount)].get();
  } else {
    // Reuse the least recently used order that is not current.
    for (int i = 0; i < orderCount; ++i) {
      Order* o = orders[static_cast<size_t>(i)].get();
      // The current order is the source of the copy and the one positions refer to, so it must not
      // be reused.
      if (o == current) continue;
      if (target == nullptr || o->lastUse < target->lastUse) target = o;
    }
  }
  if (!target->refs.copyFrom(current->refs)) {
    // orderCount is raised after the copy has succeeded, so on failure the fresh order is dropped
    // and the places below orderCount all hold orders.
    if (fresh) orders[static_cast<size_t>(orderCount)].reset();
    return QueueNoMemory;
  }
  if (fresh) ++orderCount;
  target->keyed = true;
  target->key = key;
  target->comparator = std::move(comparator);
  target->hash.reset();
  target->keyedUses = 0;
  target->sorted = 0;  // everything waits: the first read sorts it
  target->currentEntry = current->currentEntry;
  // The current entry is carried over, but its position under the new key is not known yet.
  target->currentIndex = SIZE_MAX;
  target->lastUse = ++useClock;
  ensureSorted(*target);
  out = target;
  return QueueOk;
}

// ----- hash index -----

uint32_t QueueStore::hashRecord(Order& o, const uint8_t* record) {
  // For a single-byte key the byte itself is the slot number, so no hash is worked out.
  if (o.hash->direct) return record[o.comparator->firstOffset()];
  return o.comparator->hash(record);
}

// Returns the slot that holds the record's key, or the empty slot where the search ended, or
// SIZE_MAX when every probe failed. A direct slot is returned without a comparison, so the caller
// must check what it holds.
size_t QueueStore::hashSlotOf(Order& o, const uint8_t* record, uint32_t hash) {
  HashIndex& h = *o.hash;
  size_t mask = h.slots.size() - 1;
  if (h.direct) return hash & 0xFF;
  // The mask works because the slot count is a power of two: it starts at 256 and grows by
  // doubling.
  size_t i = hash & mask;
  for (size_t probes = 0; probes < h.slots.size(); ++probes) {
    const HashIndex::Slot& s = h.slots[i];
    if (s.entry == nullptr) return i;
    // A tombstone is passed over, not taken as the end, because keys placed after a collision may
    // lie beyond it. The stored hash is compared first, which spares decoding most entries that
    // cannot match.
    if (s.entry != HashIndex::tombstone() && s.hash == hash && compareRecord(o, record, s.entry) == 0) return i;
    i = (i + HashIndex::kProbeStep) & mask;
  }
  return SIZE_MAX;
}

// Moves the live slots into a table of the given size, a power of two, and leaves the tombstones
// behind. The stored hashes are reused, so no entry is decoded, and as each key has one slot
// nothing needs comparing.
bool QueueStore::hashRehash(Order& o, size_t capacity) {
  HashIndex& h = *o.hash;
  std::vector<HashIndex::Slot> old;
  old.swap(h.slots);
  h.slots.assign(capacity, HashIndex::Slot{});
  h.used = h.dead = 0;
  size_t mask = capacity - 1;
  for (const HashIndex::Slot& s : old) {
    if (s.entry == nullptr || s.entry == HashIndex::tombstone()) continue;
    size_t i = s.hash & mask;
    while (h.slots[i].entry != nullptr) i = (i + HashIndex::kProbeStep) & mask;
    h.slots[i] = s;
    ++h.used;
  }
  return true;
}

// Sorting first means that the first entry inserted for a key is the first in the order, which is
// the one a lookup must give. The table gets at least two slots per entry: 300 entries take 1024
// slots.
bool QueueStore::buildHash(Order& o) {
  ensureSorted(o);
  o.hash = std::make_unique<HashIndex>();
  HashIndex& h = *o.hash;
  h.direct = o.comparator->singleByte();
  size_t capacity = 256;
  if (!h.direct) {
    while (capacity < o.refs.size() * 2) capacity *= 2;
  }
  h.slots.assign(capacity, HashIndex::Slot{});
  for (size_t i = 0; i < o.refs.size(); ++i) hashInsert(o, o.refs[i]);
  return true;
}

void QueueStore::hashInsert(Order& o, EntryRef entry) {
  HashIndex& h = *o.hash;
  // Used and dead slots together stay within half the table, which keeps probe runs short and
  // leaves empty slots to end them.
  if (!h.direct && (h.used + h.dead + 1) * 2 > h.slots.size()) {
    // Grows when the live keys need it, otherwise clears tombstones at the same size. In 256
    // slots, 128 live keys lead to 512, while 40 live and 88 dead are rehashed into 256.
    hashRehash(o, h.used * 2 + 2 > h.slots.size() ? h.slots.size() * 2 : h.slots.size());
  }
  uint32_t end = o.comparator->keyEnd();
  const uint8_t* view = codec.view(entry, 0, end);
  keyCopy.assign(view, view + end);
  uint32_t hash = hashRecord(o, keyCopy.data());
  size_t i = hashSlotOf(o, keyCopy.data(), hash);
  if (i == SIZE_MAX) return;
  HashIndex::Slot& s = h.slots[i];
  if (s.entry != nullptr) {
    // An added entry is placed after its equals when it is merged, so the entry already in the
    // slot remains the first of its key.
    if (!h.direct) return;  // the key is there with its first entry already
    // Direct slots hold the first entry of the byte value.
    return;
  }
  s.entry = entry;
  s.hash = hash;
  ++h.used;
}

// Must run while the entry is still readable and still in the order, because the replacement is
// searched among the references by the entry's key.
void QueueStore::hashRemove(Order& o, EntryRef entry) {
  HashIndex& h = *o.hash;
  uint32_t end = o.comparator->keyEnd();
  std::vector<uint8_t> record(codec.view(entry, 0, end), codec.view(entry, 0, end) + end);
  uint32_t hash = hashRecord(o, record.data());
  size_t i = hashSlotOf(o, record.data(), hash);
  // An entry that is not the first of its key has no slot of its own, so the index stays as it is.
  if (i == SIZE_MAX || h.slots[i].entry != entry) return;
  // The next entry with the same key (if any) becomes the slot's first entry.
  ensureSorted(o);
  size_t n = o.refs.size();
  size_t first = lowerBound(o, record.data(), 0, n);
  EntryRef replacement = nullptr;
  for (size_t k = first; k < n && compareRecord(o, record.data(), o.refs[k]) == 0; ++k) {
    if (o.refs[k] != entry) {
      replacement = o.refs[k];
      break;
    }
  }
  if (replacement != nullptr) {
    // The replacement has an equal key, so it takes over the slot and its stored hash, and lookups
    // find it along the same probes.
    h.slots[i].entry = replacement;
  } else if (h.direct) {
    // Direct slots are not probed past, so this one can simply become empty.
    h.slots[i].entry = nullptr;
    --h.used;
  } else {
    // Emptying the slot would cut off keys stored further along the probe path, so it is marked
    // dead and counted until the next rehash.
    h.slots[i].entry = HashIndex::tombstone();
    --h.used;
    ++h.dead;
  }
}

// Exchanges one stored entry for another with an equal key. The slot is found by the old entry's
// key, so that entry must still be readable, and the stored hash is kept. Nothing happens when the
// slot belongs to another entry.
void QueueStore::hashSwap(Order& o, EntryRef entry, EntryRef replacement) {
  uint32_t end = o.comparator->keyEnd();
  const uint8_t* view = codec.view(entry, 0, end);
  std::vector<uint8_t> record(view, view + end);
  size_t i = hashSlotOf(o, record.data(), hashRecord(o, record.data()));
  if (i != SIZE_MAX && o.hash->slots[i].entry == entry) o.hash->slots[i].entry = replacement;
}

// Counts a keyed lookup and builds the index once it should pay off. Uses go on counting while the
// order is small, so a busy key gets its index at the first counted use after the order passes 32
// entries.
void QueueStore::countKeyedUse(Order& o) {
  if (o.hash != nullptr || !o.keyed) return;
  ++o.keyedUses;
  if (o.keyedUses <= kHashAfterUses || o.refs.size() <= kHashAfterRecords) return;
  const KeyComparator& c = *o.comparator;
  // A single field of up to 4 bytes or a key of more than 16 bytes gets an index. Keys between,
  // such as two Longs of 8 bytes together, stay with the binary search.
  bool smallSingle = c.components() == 1 && c.keySize() < 5;
  if (smallSingle || c.keySize() > 16) buildHash(o);
}

// Returns the first entry in key order that equals the record, or null. The index is asked first
// when there is one.
EntryRef QueueStore::findFirstEqual(Order& o, const uint8_t* record) {
  if (o.hash != nullptr) {
    ensureSorted(o);
    uint32_t hash = hashRecord(o, record);
    size_t i = hashSlotOf(o, record, hash);
    if (i != SIZE_MAX) {
      EntryRef e = o.hash->slots[i].entry;
      // The slot may be empty, and a direct slot comes back uncompared, so the entry is checked
      // against the record before it is given out.
      if (e != nullptr && e != HashIndex::tombstone() && compareRecord(o, record, e) == 0) return e;
    }
    // A miss is final only if equal keys must hash alike. Otherwise an equal key may sit under
    // another hash, and the binary search below decides.
    if (o.comparator->hashExact()) return nullptr;
  }
  ensureSorted(o);
  size_t n = o.refs.size();
  size_t i = lowerBound(o, record, 0, n);
  if (i < n && compareRecord(o, record, o.refs[i]) == 0) return o.refs[i];
  return nullptr;
}

// ----- entries across orders -----

bool QueueStore::insertIntoKeyedOrders(EntryRef entry, Order* skip) {
  for (int i = 0; i < orderCount; ++i) {
    Order& o = *orders[static_cast<size_t>(i)];
    // Keyless orders are left to the caller, as is the order named by skip, because the entry's
    // place in them does not come from a key.
    if (&o == skip || !o.keyed) continue;
    if (!o.refs.append(entry)) {
      // Undo: the entry must be in every order or in none.
      for (int k = 0; k < i; ++k) {
        // Only the orders before the failing one took the entry, so the undo stops there. The
        // entry itself is not freed here and remains the caller's.
        Order& back = *orders[static_cast<size_t>(k)];
        if (&back == skip || !back.keyed) continue;
        removeFromOrder(back, entry);
      }
      return false;
    }
    // The entry is indexed at once although it still waits at the end of the references; lookups
    // sort the order before they use the index.
    if (o.hash != nullptr) hashInsert(o, entry);
    o.currentEntry = entry;
    o.currentIndex = SIZE_MAX;
  }
  return true;
}

// Takes the reference out of one order without freeing the entry. The index goes first, since
// hashRemove needs the entry still among the references to find the next one with its key.
void QueueStore::removeFromOrder(Order& o, EntryRef entry) {
  if (o.hash != nullptr) hashRemove(o, entry);
  size_t i = positionOf(o, entry);
  if (i == SIZE_MAX) return;
  o.refs.erase(i);
  // The sorted part loses a member when the removed reference lay inside it; without this, sorted
  // would count one reference too many.
  if (o.sorted > i) --o.sorted;
  if (o.currentEntry == entry) {
    o.currentEntry = nullptr;
    o.currentIndex = SIZE_MAX;
  } else if (o.currentIndex != SIZE_MAX && o.currentIndex > i) {
    // The current entry stood behind the removed one and has moved down: index 7 becomes 6 when
    // position 3 is erased.
    --o.currentIndex;
  }
}

}  // namespace qv
