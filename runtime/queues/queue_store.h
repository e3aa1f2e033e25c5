#pragma once
// The inside of a queue: entry coding, key comparison, orders and their hash indexes.

#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/queues/prefix_sort.h"
#include "runtime/queues/queue.h"
#include "runtime/queues/reference_array.h"
#include "runtime/values/field_layout.h"
#include "runtime/values/value_ref.h"

namespace qv {

struct LocaleTables;
using EntryRef = uint8_t*;

// Makes, reads and views stored entries.
class EntryCodec {
 public:
  EntryCodec(uint32_t recordSize, QueueStorage storage, const std::vector<FieldLayout>& layout);

  // A new stored entry for record; nullptr when memory is short.
  EntryRef make(const uint8_t* record);
  static void release(EntryRef entry) { std::free(entry); }
  // The whole record into out; with upTo, at least its first upTo bytes (the rest of out
  // is then left undefined).
  void read(EntryRef entry, uint8_t* out, uint32_t upTo = UINT32_MAX) const;
  // The record's first upTo bytes, straight from the entry when it is not coded, else
  // decoded into scratch slot (0 or 1).
  const uint8_t* view(EntryRef entry, int slot, uint32_t upTo);
  size_t storedSize(EntryRef entry) const;

 private:
  struct TextField {
    uint32_t offset;
    uint32_t size;
    bool pstring;
  };
  uint32_t recordSize_;
  QueueStorage storage_;
  std::vector<TextField> textFields_;
  std::vector<uint8_t> tailed_;
  std::vector<uint8_t> coded_;
  std::array<std::vector<uint8_t>, 2> scratch_;
};

// Compares two records under a key, and hashes a record's key fields.
class KeyComparator {
 public:
  // QueueOk or QueueBadKeyField. record is any record of the layout (the queue's buffer).
  int build(const QueueKey& key, const std::vector<FieldLayout>& layout, uint8_t* record);

  int compare(const uint8_t* a, const uint8_t* b);
  uint32_t hash(const uint8_t* record);
  // One past the last byte any key field reads.
  uint32_t keyEnd() const { return keyEnd_; }
  uint32_t keySize() const { return keySize_; }
  int components() const { return static_cast<int>(components_.size()); }
  // Single field of one byte: its offset (the direct hash table's index byte).
  bool singleByte() const { return components_.size() == 1 && keySize_ == 1; }
  uint32_t firstOffset() const { return components_.empty() ? 0 : components_[0].offset; }
  // Equal keys always have equal bytes-derived hashes (no fuzzy equality).
  bool hashExact() const;
  // One integer field (BYTE, SHORT, USHORT, LONG, ULONG): equal keys are equal
  // numbers, which the hash then mixes.
  bool integerKey() const;
  // The key of such a record as a number, negated when descending.
  int64_t integerOf(const uint8_t* record) const;
  // A key of one field: compares the field's bytes at a and b (not whole records),
  // descending included, as compare would compare records holding them.
  int compareSingleField(const uint8_t* a, const uint8_t* b);
  uint32_t fieldSize() const { return components_.empty() ? 0 : components_[0].size; }

  // The key as bytes that order as compare orders records: the components one after
  // the other, each laid out so that its bytes order as it compares (texts as collation
  // weights, padded with spaces and digraphs expanded; numbers big-endian with signed
  // ones' sign bit flipped; descending ones inverted). Records whose bytes differ order
  // as their first differing byte does. Equal bytes mean equal keys when decides();
  // otherwise (a component compared through its value, such as a picture, or a text
  // with digraphs, where texts of equal weights still differ) compare settles them.
  class Prefix {
   public:
    // Bytes [from, from + 8) as a number, the first in the high byte; zeros past the end.
    uint64_t of(const uint8_t* record, uint32_t from = 0) const;
    uint32_t length() const { return length_; }
    bool decides() const { return decides_; }

   private:
    friend class KeyComparator;
    struct Step {
      uint8_t kind;
      bool descending;
      uint32_t offset;
      uint32_t size;
      uint32_t start;   // of its bytes in the key's
      uint32_t length;  // its bytes
    };
    // The step's bytes [a, b) (at most 8) as a number.
    uint64_t bytesOf(const Step& s, const uint8_t* record, uint32_t a, uint32_t b) const;
    uint64_t weights(const uint8_t* text, size_t length, uint32_t a, uint32_t b) const;
    std::array<Step, QueueKey::kMaxComponents> steps_{};
    int count_ = 0;
    uint32_t length_ = 0;
    bool decides_ = false;
    const LocaleTables* tables_ = nullptr;
  };
  // The prefix of this key under tables (which must outlive it); false when the first
  // component has no byte form.
  bool prefix(const LocaleTables& tables, Prefix& out) const;

 private:
  enum class Kind : uint8_t { Byte, Short, UShort, Long, ULong, Date, Time, String, CString, PString, Generic };
  struct Component {
    Kind kind;
    bool descending;
    uint32_t offset;
    uint32_t size;
    std::unique_ptr<ValueRef> a;  // the field over a record, moved per comparison
    std::unique_ptr<ValueRef> b;
  };
  int compareComponent(Component& c, const uint8_t* a, const uint8_t* b);
  // The component's comparison on its field's bytes.
  int compareFieldBytes(Component& c, const uint8_t* a, const uint8_t* b);

  std::vector<Component> components_;
  uint32_t keyEnd_ = 0;
  uint32_t keySize_ = 0;
};

// Exact-match index of a keyed order: each distinct key maps to its first entry in
// the order. Open addressing with a probe step of 10007 over a power-of-two table, or a
// direct table of 256 slots for a key of one 1-byte field.
struct HashIndex {
  struct Slot {
    EntryRef entry = nullptr;  // nullptr: never used; tombstone(): removed
    uint32_t hash = 0;
  };
  static EntryRef tombstone() { return reinterpret_cast<EntryRef>(static_cast<uintptr_t>(1)); }
  static constexpr size_t kProbeStep = 10007;

  bool direct = false;
  std::vector<Slot> slots;
  size_t used = 0;
  size_t dead = 0;
};

struct Order {
  ReferenceArray refs;
  bool keyed = false;
  QueueKey key;
  std::unique_ptr<KeyComparator> comparator;
  size_t sorted = 0;           // refs[0, sorted) are in key order, the rest wait
  EntryRef currentEntry = nullptr;
  size_t currentIndex = SIZE_MAX;  // SIZE_MAX: not known yet
  uint64_t lastUse = 0;
  uint32_t keyedUses = 0;
  std::unique_ptr<HashIndex> hash;
};

struct QueueStore {
  explicit QueueStore(Queue& q);
  ~QueueStore();

  Queue& queue;
  EntryCodec codec;
  std::array<std::unique_ptr<Order>, 16> orders;
  int orderCount = 0;
  Order* current = nullptr;
  uint64_t useClock = 0;

  // Comparing entries and records under an order's key.
  int compareEntries(Order& o, EntryRef a, EntryRef b);
  int compareRecord(Order& o, const uint8_t* record, EntryRef entry);
  int compareRecordWith(KeyComparator& k, const uint8_t* record, EntryRef entry);
  size_t upperBoundWith(KeyComparator& k, const EntryRef* refs, const uint8_t* record, size_t lo, size_t hi);
  uint32_t hashEntry(Order& o, EntryRef entry);

  // Merges the waiting tail of a keyed order; false when memory is short (the order
  // is then merged entry by entry, which needs none).
  void ensureSorted(Order& o);
  // The same for a key with a byte form (KeyComparator::Prefix): (leading key bytes,
  // entry) pairs are radix sorted, entries whose bytes tie on the next bytes, and so on;
  // keys are compared only where the byte form cannot settle them. False when the key
  // has no byte form or memory is short.
  bool sortByKeyPrefix(Order& o);
  // Orders count items whose key bytes before from are all equal.
  void settleTies(Order& o, const KeyComparator::Prefix& prefix, PrefixedEntry* items, size_t count, uint32_t from);
  // The same for another key of one short field: the fields' bytes are copied side by
  // side once, and the sort compares those copies. False when memory is short.
  bool sortBySingleField(Order& o);
  void sortRange(Order& o, size_t lo, size_t hi, EntryRef* temp);
  void mergeRuns(Order& o, size_t lo, size_t mid, size_t hi, EntryRef* temp);
  // Binary insertion of [from, hi) into the sorted [lo, from).
  void insertionSort(Order& o, size_t lo, size_t hi, size_t from);
  // First index whose entry compares greater than record (the key position).
  size_t upperBound(Order& o, const uint8_t* record, size_t lo, size_t hi);
  size_t lowerBound(Order& o, const uint8_t* record, size_t lo, size_t hi);
  // Index of entry in the order (SIZE_MAX when absent).
  size_t positionOf(Order& o, EntryRef entry);
  size_t currentPosition(Order& o);

  // The order of a key: an existing one, or a new sorted copy of the current order.
  int orderFor(const QueueKey& key, Order*& out);
  void dropKey(Order& o);
  void countKeyedUse(Order& o);
  EntryRef findFirstEqual(Order& o, const uint8_t* record);
  // Hash index upkeep; the index is dropped (lookups fall back to binary search) when
  // memory for it runs short.
  bool buildHash(Order& o);
  uint32_t hashRecord(Order& o, const uint8_t* record);
  size_t hashSlotOf(Order& o, const uint8_t* record, uint32_t hash);
  void hashInsert(Order& o, EntryRef entry);
  void hashRemove(Order& o, EntryRef entry);
  // Points the slot held by entry at replacement, an entry with an equal key.
  void hashSwap(Order& o, EntryRef entry, EntryRef replacement);
  bool hashRehash(Order& o, size_t capacity);

  // Moves the entry at index i of a keyed order to its key position when its key no
  // longer fits between its neighbours.
  void reposition(Order& o, size_t i);
  // True when a new entry may stand at index i of a keyed order: not after a greater
  // entry nor before an equal one.
  bool fitsAt(Order& o, size_t i, EntryRef entry);
  // A comparator for a key that is not an order's (ADD and PUT by key); nullptr with
  // status set when the key names a bad field.
  KeyComparator* comparatorFor(const QueueKey& key, int& status);
  std::unique_ptr<KeyComparator> adhoc;
  QueueKey adhocKey;
  // An entry's key bytes copied out of the view slots the comparisons reuse.
  std::vector<uint8_t> keyCopy;

  // Places entry into every keyed order other than skip (at the key position).
  bool insertIntoKeyedOrders(EntryRef entry, Order* skip);
  void removeFromOrder(Order& o, EntryRef entry);
  void releaseEntries();
};

}  // namespace qv
