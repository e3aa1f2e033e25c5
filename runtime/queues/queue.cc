// Queue operations: ADD, GET, PUT, DELETE, SORT and FREE over the current order, with
// every keyed order kept in step.

#include "runtime/queues/queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/queues/queue_store.h"
#include "runtime/values/standard_date_time.h"

namespace qv {
namespace {

// Moves records between a buffer and stored entries, with the store behind them made on first use.
// One entry can be referenced from several orders at once, so an operation puts it into or takes
// it out of each order concerned before releasing anything. Positions count from 1 at the
// interface and from 0 inside, where SIZE_MAX means no known index. Methods that take a position
// call ensureSorted before indexing, because an order may hold entries not yet sorted in. A
// successful change ends in touch().
constexpr uint32_t kCompressFrom = 128;
constexpr uint32_t kChangeSeedFactor = 25781083;

// Element 0 stands for the whole record, so the check starts at 1 and a layout without further
// elements fails. With recordSize 200, a field at offset 190 of total size 20 ends at 210 and
// fails too.
bool layoutFits(const std::vector<FieldLayout>& layout, uint32_t recordSize) {
  if (layout.size() < 2) return false;
  for (size_t i = 1; i < layout.size(); ++i) {
    if (layout[i].offset + layout[i].totalSize() > recordSize) return false;
  }
  return true;
}

}  // namespace

// A 127-byte record is stored plain; from 128 bytes the layout decides between the two compressed
// forms. The test reads layout_ because the parameter has been moved from, so layout_ must be
// declared ahead of storage_.
Queue::Queue(uint8_t* buffer, uint32_t recordSize, std::vector<FieldLayout> layout)
    : buffer_(buffer),
      recordSize_(recordSize),
      layout_(std::move(layout)),
      storage_(recordSize < kCompressFrom        ? QueueStorage::Plain
               : layoutFits(layout_, recordSize) ? QueueStorage::CompressedTailed
                                                 : QueueStorage::Compressed),
      // Every queue starts its change count somewhere else.
      changes_(static_cast<uint32_t>(CLOCK()) * kChangeSeedFactor) {}

// Defined here, where QueueStore is a complete type, as destroying store_ requires.
Queue::~Queue() = default;

// The size comes from element 0 or, when that is 0, from the furthest field end: fields at 0 (4
// bytes) and 4 (20 bytes) give 24. Returns null when the size exceeds 32 bits or an allocation
// fails.
std::unique_ptr<Queue> Queue::newQueue(std::vector<FieldLayout> layout) {
  uint64_t size = layout.empty() ? 0 : layout[0].size;
  if (size == 0) {
    for (size_t i = 1; i < layout.size(); ++i) size = std::max(size, layout[i].offset + layout[i].totalSize());
  }
  if (size > UINT32_MAX) return nullptr;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size == 0 ? 1 : size]());
  if (buffer == nullptr) return nullptr;
  std::unique_ptr<Queue> q(new (std::nothrow) Queue(buffer.get(), static_cast<uint32_t>(size), std::move(layout)));
  if (q == nullptr) return nullptr;
  // The queue already points at these bytes; moving the owner keeps their address, and until here
  // a failure frees them.
  q->ownBuffer_ = std::move(buffer);
  return q;
}

// The store is assembled in a local and published only when complete, so a failure leaves store_
// null and the next call tries again.
bool Queue::ensureStore() {
  if (store_ != nullptr) return true;
  std::unique_ptr<QueueStore> store(new (std::nothrow) QueueStore(*this));
  if (store == nullptr) return false;
  store->orders[0] = std::unique_ptr<Order>(new (std::nothrow) Order());
  if (store->orders[0] == nullptr) return false;
  store->orderCount = 1;
  store->current = store->orders[0].get();
  store_ = std::move(store);
  return true;
}

uint32_t Queue::records() const { return store_ == nullptr ? 0 : static_cast<uint32_t>(store_->current->refs.size()); }

uint32_t Queue::pointer() {
  if (store_ == nullptr) return 0;
  size_t i = store_->currentPosition(*store_->current);
  return i == SIZE_MAX ? 0 : static_cast<uint32_t>(i + 1);
}

// ----- helpers shared by ADD and PUT -----

bool QueueStore::fitsAt(Order& o, size_t i, EntryRef entry) {
  size_t n = o.refs.size();
  // Equal keys are accepted before the entry but not after it. Among A B B C a new B fits only at
  // index 3; at index 2 it would precede an equal key.
  if (i > 0 && compareEntries(o, o.refs[i - 1], entry) > 0) return false;
  // A new entry belongs after equal keys.
  return i >= n || compareEntries(o, entry, o.refs[i]) < 0;
}

// Takes the entry out, then searches the other n - 1 references, which must already be in key
// order. If 10 in 10 20 30 40 becomes 35, the search over 20 30 40 gives 2 and the result is 20 30
// 35 40.
void QueueStore::reposition(Order& o, size_t i) {
  EntryRef* refs = o.refs.data();
  size_t n = o.refs.size();
  EntryRef entry = refs[i];
  std::memmove(refs + i, refs + i + 1, (n - i - 1) * sizeof(EntryRef));
  uint32_t end = o.comparator->keyEnd();
  const uint8_t* view = codec.view(entry, 0, end);
  // The key bytes are copied so that the search works on bytes of its own, not on a view into the
  // codec.
  std::vector<uint8_t> key(view, view + end);
  size_t j = upperBoundWith(*o.comparator, refs, key.data(), 0, n - 1);
  std::memmove(refs + j + 1, refs + j, (n - 1 - j) * sizeof(EntryRef));
  refs[j] = entry;
  // The shift may have moved the current entry, so its index is marked unknown while currentEntry
  // still identifies it.
  if (o.currentEntry != nullptr) o.currentIndex = SIZE_MAX;
}

// Prefers the comparator of an order with this key, else keeps a single ad hoc one. The store owns
// the result, and a later call with another key can replace it, so callers must not hold on to it.
KeyComparator* QueueStore::comparatorFor(const QueueKey& key, int& status) {
  status = QueueOk;
  for (int i = 0; i < orderCount; ++i) {
    Order& o = *orders[static_cast<size_t>(i)];
    if (o.keyed && o.key == key) return o.comparator.get();
  }
  if (adhoc == nullptr || !(adhocKey == key)) {
    adhoc = std::make_unique<KeyComparator>();
    status = adhoc->build(key, queue.layout(), queue.buffer());
    if (status != QueueOk) {
      // adhocKey still names the previous key here; a comparator left behind after a failed build
      // would be taken for that key's.
      adhoc.reset();
      return nullptr;
    }
    adhocKey = key;
  }
  return adhoc.get();
}

// ----- ADD -----

int Queue::add() { return addAt(INT64_MAX); }

int Queue::addAt(int64_t position) {
  if (!ensureStore()) return QueueNoMemory;
  QueueStore& s = *store_;
  Order& c = *s.current;
  s.ensureSorted(c);
  size_t n = c.refs.size();
  // With 5 entries, position 0 gives index 0, position 3 gives 2, and INT64_MAX is cut to 5, the
  // end.
  size_t index = position < 1 ? 0 : static_cast<size_t>(std::min<int64_t>(position - 1, static_cast<int64_t>(n)));
  EntryRef entry = s.codec.make(buffer_);
  if (entry == nullptr) return QueueNoMemory;
  // The current order is passed as the one to leave out, since it takes the entry at the requested
  // index below.
  if (!s.insertIntoKeyedOrders(entry, &c)) {
    EntryCodec::release(entry);
    return QueueNoMemory;
  }
  // A keyed current order that takes an entry out of key order becomes plain.
  if (c.keyed && !s.fitsAt(c, index, entry)) s.dropKey(c);
  if (!c.refs.insert(index, entry)) {
    // The other keyed orders already refer to the entry, so it must leave them before it is
    // released.
    for (int i = 0; i < s.orderCount; ++i) {
      Order& o = *s.orders[static_cast<size_t>(i)];
      if (&o != &c && o.keyed) s.removeFromOrder(o, entry);
    }
    EntryCodec::release(entry);
    return QueueNoMemory;
  }
  if (c.keyed) {
    // ensureSorted ran above and the entry fits its neighbours, so the whole order counts as
    // sorted.
    c.sorted = c.refs.size();
    if (c.hash != nullptr) s.hashInsert(c, entry);
  }
  c.currentEntry = entry;
  c.currentIndex = index;
  touch();
  return QueueOk;
}

// If the current order has this key, or can take it, the entry goes in through the keyed orders.
// Otherwise a comparator finds the place and addAt inserts there, which can cost a current order
// keyed differently its key.
int Queue::addByKey(const QueueKey& key) {
  if (!ensureStore()) return QueueNoMemory;
  QueueStore& s = *store_;
  Order& c = *s.current;
  // An empty keyless current order takes the key: its entries arrive in key order.
  if (!c.keyed && c.refs.size() == 0) {
    bool taken = false;
    // Two orders must not share a key, because lookups by key stop at the first match.
    for (int i = 0; i < s.orderCount; ++i) taken |= s.orders[static_cast<size_t>(i)]->keyed && s.orders[static_cast<size_t>(i)]->key == key;
    if (!taken) {
      auto comparator = std::make_unique<KeyComparator>();
      // Built before the order is altered, so a bad key leaves it keyless and unchanged.
      int status = comparator->build(key, layout_, buffer_);
      if (status != QueueOk) return status;
      c.keyed = true;
      c.key = key;
      c.comparator = std::move(comparator);
      c.sorted = 0;
      c.lastUse = ++s.useClock;
    }
  }
  if (c.keyed && c.key == key) {
    EntryRef entry = s.codec.make(buffer_);
    if (entry == nullptr) return QueueNoMemory;
    // Null leaves no order out: here the current order is keyed and receives the entry like the
    // others.
    if (!s.insertIntoKeyedOrders(entry, nullptr)) {
      EntryCodec::release(entry);
      return QueueNoMemory;
    }
    // An ADD looks nothing up, so it does not count towards a hash index: one kept up
    // during a run of ADDs would cost a probe per entry and serve none of them.
    touch();
    return QueueOk;
  }

  int status = QueueOk;
  KeyComparator* k = s.comparatorFor(key, status);
  if (k == nullptr) return status;
  s.ensureSorted(c);
  size_t index = s.upperBoundWith(*k, c.refs.data(), buffer_, 0, c.refs.size());
  // addAt counts from 1, so index 2 is passed as 3 and becomes 2 again.
  return addAt(static_cast<int64_t>(index) + 1);
}

// ----- GET -----

int Queue::get(int64_t position) {
  if (store_ == nullptr) return QueueEntryNotFound;
  QueueStore& s = *store_;
  Order& c = *s.current;
  if (position < 1 || position > static_cast<int64_t>(c.refs.size())) return QueueEntryNotFound;
  s.ensureSorted(c);
  size_t index = static_cast<size_t>(position - 1);
  s.codec.read(c.refs[index], buffer_);
  c.currentEntry = c.refs[index];
  c.currentIndex = index;
  return QueueOk;
}

// The buffer supplies the key values and, on a match, receives the record; a miss returns before
// it is written. The current order stays the same even when another order served the lookup.
int Queue::getByKey(const QueueKey& key) {
  if (!ensureStore()) return QueueNoMemory;
  QueueStore& s = *store_;
  Order* o = nullptr;
  int status = s.orderFor(key, o);
  if (status != QueueOk) return status;
  s.countKeyedUse(*o);
  EntryRef entry = s.findFirstEqual(*o, buffer_);
  if (entry == nullptr) return QueueEntryNotFound;
  s.codec.read(entry, buffer_);
  o->currentEntry = entry;
  // The lookup yields an entry, not a place, so both orders remember the entry with its index
  // unknown.
  o->currentIndex = SIZE_MAX;
  s.current->currentEntry = entry;
  s.current->currentIndex = SIZE_MAX;
  return QueueOk;
}

// Unlike get, this leaves the current entry alone and writes to the caller's memory.
int Queue::readEntry(int64_t position, uint8_t* out, uint32_t upTo) {
  if (store_ == nullptr) return QueueEntryNotFound;
  Order& c = *store_->current;
  if (position < 1 || position > static_cast<int64_t>(c.refs.size())) return QueueEntryNotFound;
  store_->ensureSorted(c);
  store_->codec.read(c.refs[static_cast<size_t>(position - 1)], out, upTo);
  return QueueOk;
}

// ----- PUT -----

int Queue::put() { return putByKey(QueueKey{}); }

// Replaces the current entry in every order that holds it. An empty key, as put() passes, adds no
// placement of its own. The comparator and the new entry are obtained first, so failing there
// leaves the orders as they were.
int Queue::putByKey(const QueueKey& key) {
  if (store_ == nullptr) return QueueEntryNotFound;
  QueueStore& s = *store_;
  Order& c = *s.current;
  size_t index = s.currentPosition(c);
  if (index == SIZE_MAX) return QueueEntryNotFound;
  KeyComparator* placing = nullptr;
  if (key.count != 0 && !(c.keyed && c.key == key)) {
    int status = QueueOk;
    placing = s.comparatorFor(key, status);
    if (placing == nullptr) return status;
  }
  EntryRef old = c.refs[index];
  EntryRef entry = s.codec.make(buffer_);
  if (entry == nullptr) return QueueNoMemory;

  for (int i = 0; i < s.orderCount; ++i) {
    Order& o = *s.orders[static_cast<size_t>(i)];
    size_t at = &o == &c ? index : s.positionOf(o, old);
    if (at == SIZE_MAX) continue;
    // An unchanged key keeps its place and its hash slot.
    bool sameKey = o.keyed && s.compareEntries(o, old, entry) == 0;
    if (o.hash != nullptr) {
      // The hash gives up the old entry before the reference changes; a changed key is inserted
      // again only after the entry has moved.
      if (sameKey) s.hashSwap(o, old, entry);
      else s.hashRemove(o, old);
    }
    o.refs[at] = entry;
    if (o.currentEntry == old) o.currentEntry = entry;
    // A changed key moves after the entries equal to it, as an added one would.
    if (o.keyed && !sameKey && !(&o == &c && placing != nullptr)) s.reposition(o, at);
    if (o.hash != nullptr && !sameKey) s.hashInsert(o, entry);
  }
  if (placing != nullptr) {
    // The current order places the entry by the given key.
    EntryRef* refs = c.refs.data();
    size_t n = c.refs.size();
    std::memmove(refs + index, refs + index + 1, (n - index - 1) * sizeof(EntryRef));
    // The entry was made from the buffer, so the buffer can serve as the search key over the n - 1
    // others.
    size_t j = s.upperBoundWith(*placing, refs, buffer_, 0, n - 1);
    std::memmove(refs + j + 1, refs + j, (n - 1 - j) * sizeof(EntryRef));
    refs[j] = entry;
    c.currentIndex = j;
    if (c.keyed) {
      // Placed by a foreign key, the entry may break the order's own sequence. Only its two
      // neighbours need checking, and ties are accepted on either side.
      bool sorted = (j == 0 || s.compareEntries(c, refs[j - 1], entry) <= 0) &&
                    (j + 1 >= n || s.compareEntries(c, entry, refs[j + 1]) <= 0);
      if (!sorted) s.dropKey(c);
    }
  }
  c.currentEntry = entry;
  // Released last, because the loop still compares against the old entry and looks it up in each
  // order.
  EntryCodec::release(old);
  touch();
  return QueueOk;
}

// ----- DELETE, SORT, FREE -----

int Queue::remove() {
  if (store_ == nullptr) return QueueEntryNotFound;
  QueueStore& s = *store_;
  Order& c = *s.current;
  size_t index = s.currentPosition(c);
  if (index == SIZE_MAX) return QueueEntryNotFound;
  EntryRef entry = c.refs[index];
  for (int i = 0; i < s.orderCount; ++i) {
    Order& o = *s.orders[static_cast<size_t>(i)];
    if (&o != &c) s.removeFromOrder(o, entry);
  }
  // The hash entry goes while the stored record still exists; release comes after the last use.
  if (c.hash != nullptr) s.hashRemove(c, entry);
  c.refs.erase(index);
  // sorted counts the leading references in key order. With 10 sorted, erasing index 4 leaves 9,
  // while erasing index 12 leaves 10.
  if (c.sorted > index) --c.sorted;
  c.currentEntry = nullptr;
  c.currentIndex = SIZE_MAX;
  EntryCodec::release(entry);
  touch();
  return QueueOk;
}

// Makes the order for this key the current one. A keyed order that was current is kept, while a
// keyless one is removed from the list.
int Queue::sort(const QueueKey& key) {
  if (!ensureStore()) return QueueNoMemory;
  QueueStore& s = *store_;
  Order* o = nullptr;
  int status = s.orderFor(key, o);
  if (status != QueueOk) return status;
  if (o != s.current) {
    if (!s.current->keyed) {
      // The keyless order's sequence is given up.
      for (int i = 0; i < s.orderCount; ++i) {
        if (s.orders[static_cast<size_t>(i)].get() != s.current) continue;
        // Closes the gap by moving owners, so the Order objects stay where they are and o remains
        // valid. If the removed order was last, nothing shifts and the reset below destroys it.
        for (int k = i; k + 1 < s.orderCount; ++k) s.orders[static_cast<size_t>(k)] = std::move(s.orders[static_cast<size_t>(k + 1)]);
        s.orders[static_cast<size_t>(--s.orderCount)].reset();
        break;
      }
    }
    s.current = o;
  }
  s.ensureSorted(*o);
  touch();
  return QueueOk;
}

int Queue::free() {
  if (!ensureStore()) return QueueNoMemory;
  QueueStore& s = *store_;
  // Entries are released before the order that refers to them is replaced.
  s.releaseEntries();
  s.adhoc.reset();
  s.orders[0] = std::unique_ptr<Order>(new (std::nothrow) Order());
  if (s.orders[0] == nullptr) {
    // Without a first order, current would point at a destroyed one, so the whole store goes and a
    // later operation makes a new one.
    store_.reset();
    return QueueNoMemory;
  }
  s.orderCount = 1;
  s.current = s.orders[0].get();
  touch();
  return QueueOk;
}

// ----- diagnostics -----

size_t Queue::currentCapacity() const { return store_ == nullptr ? 0 : store_->current->refs.capacity(); }

int Queue::orderCount() const { return store_ == nullptr ? 0 : store_->orderCount; }

bool Queue::hasOrder(const QueueKey& key) const {
  if (store_ == nullptr) return false;
  for (int i = 0; i < store_->orderCount; ++i) {
    const Order& o = *store_->orders[static_cast<size_t>(i)];
    if (o.keyed && o.key == key) return true;
  }
  return false;
}

bool Queue::hasHashIndex(const QueueKey& key) const {
  if (store_ == nullptr) return false;
  for (int i = 0; i < store_->orderCount; ++i) {
    const Order& o = *store_->orders[static_cast<size_t>(i)];
    if (o.keyed && o.key == key) return o.hash != nullptr;
  }
  return false;
}

// Gives 0 for a position out of range. Sorting comes first so that the position means the same
// entry as in get.
size_t Queue::storedSize(int64_t position) {
  if (store_ == nullptr) return 0;
  Order& c = *store_->current;
  if (position < 1 || position > static_cast<int64_t>(c.refs.size())) return 0;
  store_->ensureSorted(c);
  return store_->codec.storedSize(c.refs[static_cast<size_t>(position - 1)]);
}

}  // namespace qv
