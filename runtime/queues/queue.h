#pragma once
// The in-memory table behind list controls and framework lists: a record buffer owned
// by the program, a record layout, and any number of stored entries (copies of the
// buffer) seen through up to 16 orders. One order is current: positions, POINTER,
// positional GET/ADD and DELETE refer to it. Orders with a key stay sorted as entries
// come and go; repeated exact-match lookups through a key switch on a hash index.
//
// Every operation returns a status: 0, or the error code the caller posts to the
// error state (QueueEntryNotFound for a bad position or no current entry,
// QueueBadKeyField for a key naming a field beyond the layout, QueueNoMemory when an
// entry or order cannot be allocated). A failed operation leaves the buffer unchanged.
//
// Thread rule: a queue is plain memory without locks, used by one thread at a time.
// Sorting works in a per-call area, so queues on different threads never share one.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/queues/queue_key.h"
#include "runtime/values/field_layout.h"

namespace qv {

enum QueueStatus : int {
  QueueOk = 0,
  QueueMissing = 7,         // "Memory Corrupted": no queue was given
  QueueNoMemory = 8,        // "Insufficient Memory"
  QueueEntryNotFound = 30,  // "Entry Not Found"
  QueueBadKeyField = 75,    // "Invalid Field Type Descriptor"
};

// How entries are kept.
enum class QueueStorage : uint8_t {
  Plain = 0,              // records below 128 bytes: a plain copy
  Compressed = 1,         // run-length coded as they stand
  CompressedTailed = 2,   // text tails evened out first, then coded
};

struct QueueStore;

class Queue {
 public:
  // A queue over the program's buffer of recordSize bytes. layout holds the entries of
  // the structure descriptor: entry 0 the structure itself, entries 1..n its fields
  // (key field numbers count them from 1). An empty layout is allowed; keys then
  // cannot be used and large records are coded without the text tail filling.
  Queue(uint8_t* buffer, uint32_t recordSize, std::vector<FieldLayout> layout);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // A dynamic queue with its own zeroed buffer, sized by layout entry 0 (or by the
  // fields' extent when entry 0 gives no size). nullptr when memory is short.
  static std::unique_ptr<Queue> newQueue(std::vector<FieldLayout> layout);
  // Frees a dynamic queue's store and the queue itself.
  static void disposeQueue(std::unique_ptr<Queue>& queue) { queue.reset(); }

  // ADD: append to the current order (and at the key position of every keyed order).
  int add();
  // ADD at a 1-based position of the current order; beyond the end appends.
  int addAt(int64_t position);
  // ADD at the key position (after equal keys) of the current order.
  int addByKey(const QueueKey& key);
  // GET the entry at a 1-based position of the current order into the buffer.
  int get(int64_t position);
  // GET the first entry whose key fields equal the buffer's; the current order stays,
  // POINTER then gives the entry's position in it.
  int getByKey(const QueueKey& key);
  // PUT the buffer over the current entry; keyed orders move it to its new place.
  int put();
  int putByKey(const QueueKey& key);
  // DELETE the current entry from every order.
  int remove();
  // SORT by key and make that order current (a keyless current order is discarded).
  int sort(const QueueKey& key);
  // FREE every entry and order; the buffer is left as it is.
  int free();

  uint32_t records() const;
  // The 1-based position of the current entry in the current order; 0 when none.
  uint32_t pointer();
  uint32_t numChanges() const { return changes_; }

  uint8_t* buffer() const { return buffer_; }
  uint32_t recordSize() const { return recordSize_; }
  const std::vector<FieldLayout>& layout() const { return layout_; }
  QueueStorage storage() const { return storage_; }

  // Copies the entry at a 1-based position of the current order into out (recordSize
  // bytes) without touching the buffer or the current entry: for showing rows. With
  // upTo, only the first upTo bytes are sure to be filled (a row's columns lead it).
  int readEntry(int64_t position, uint8_t* out, uint32_t upTo = UINT32_MAX);

  // For tests and diagnostics: the current order's reference capacity, the number of
  // orders, and whether the order of key has a hash index.
  size_t currentCapacity() const;
  int orderCount() const;
  bool hasOrder(const QueueKey& key) const;
  bool hasHashIndex(const QueueKey& key) const;
  // The stored size of the entry at a position (plain size, or the coded length word
  // plus data), 0 when there is none.
  size_t storedSize(int64_t position);

 private:
  friend struct QueueStore;
  bool ensureStore();
  void touch() { ++changes_; }

  uint8_t* buffer_;
  uint32_t recordSize_;
  std::vector<FieldLayout> layout_;
  QueueStorage storage_;
  std::unique_ptr<uint8_t[]> ownBuffer_;
  std::unique_ptr<QueueStore> store_;
  uint32_t changes_;
};

}  // namespace qv
