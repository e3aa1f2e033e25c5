// A page's encoded records read where they lie, without decoding the page: a body is checked
// once when its page is read, then searched record by record, and only the records a search
// lands on are decoded. A record shares up to 63 leading bytes with the one before it, so a
// search walks from the first record on; most records it passes on their headers alone, and
// none of their bytes is copied until a search hands out the records it ended between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/byte_order.h"
#include "store/quorvane/record.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

inline constexpr uint8_t kHasTotalLength = 0x80;
inline constexpr uint8_t kHasKeyLength = 0x40;
inline constexpr uint8_t kSharedMask = 0x3f;

// One record's header in a page body.
struct RecordHeader {
  size_t shared = 0;
  size_t total = 0;
  size_t key = 0;
};

// Reads the header of record i at body[pos], checked against the body and the record
// before it (whose total length is `previousTotal`); the lengths it omits carry over
// in `h`. False when the body is broken there.
inline bool readRecordHeader(const uint8_t* body, size_t size, size_t i, size_t previousTotal, size_t& pos,
                             RecordHeader& h) {
  if (pos >= size) return false;
  const uint8_t flag = body[pos++];
  h.shared = flag & kSharedMask;
  if (flag & kHasTotalLength) {
    if (size - pos < 2) return false;
    h.total = loadU16(body + pos);
    pos += 2;
  } else if (i == 0) {
    return false;
  }
  if (flag & kHasKeyLength) {
    if (size - pos < 2) return false;
    h.key = loadU16(body + pos);
    pos += 2;
  } else if (i == 0) {
    return false;
  }
  if (h.key > h.total || h.total > kMaxRecordLength) return false;
  const size_t available = i == 0 ? 0 : previousTotal;
  if (h.shared > h.total || h.shared > available) return false;
  return size - pos >= h.total - h.shared;
}

// Reads the header at body[pos] of a record of a body checkEncodedRecords accepted: its
// headers need no checks again.
inline void readCheckedHeader(const uint8_t* body, size_t& pos, RecordHeader& h) {
  const uint8_t flag = body[pos++];
  h.shared = flag & kSharedMask;
  if (flag & kHasTotalLength) {
    h.total = loadU16(body + pos);
    pos += 2;
  }
  if (flag & kHasKeyLength) {
    h.key = loadU16(body + pos);
    pos += 2;
  }
}

// Checks that exactly `count` records fill `size` bytes and that their key parts stand in
// strictly ascending order (1602 otherwise), and sums their lengths into `decodedBytes`.
StoreStatus checkEncodedRecords(const uint8_t* body, size_t size, size_t count, size_t* decodedBytes);

// Where the bytes of the record a walk is at lie, without copying them: a stack of the
// records whose own bytes it still shows, each from its shared count on, up to where the
// entry above starts. Shared counts rise from the bottom (the last record that shared
// nothing) to the top (the record itself), so the stack never holds more than 64 entries,
// and a step pops what the new record's own bytes cover.
class EncodedOwners {
 public:
  // Where the record on top has its byte at `position` (when it has one), and how many
  // entries stay when the record after it shares `position` bytes: those sharing less.
  size_t find(size_t position, size_t* keep) const {
    size_t t = top_;
    while (entries_[t].shared > int32_t(position)) --t;
    *keep = entries_[t].shared == int32_t(position) ? t - 1 : t;
    return entries_[t].own + position - size_t(entries_[t].shared);
  }
  // Makes the record after the one on top, sharing `shared` bytes and with its own bytes at
  // `own`, the one on top; `keep` is what find(shared) said.
  void push(size_t keep, size_t shared, size_t own) {
    top_ = keep + 1;
    entries_[top_] = Entry{int32_t(shared), uint32_t(own)};
  }
  // Copies the first n bytes of the record on top (n at most its length) to `to`.
  void copy(const uint8_t* body, size_t n, uint8_t* to) const;

 private:
  struct Entry {
    int32_t shared;
    uint32_t own;
  };
  // entries_[0] stands below every record (it shares less than any), so that searches down
  // the stack need no bound.
  Entry entries_[kSharedMask + 2] = {Entry{-1, 0}};
  size_t top_ = 0;
};

// A search of a body checkEncodedRecords accepted: the index of the first record whose key
// part is not smaller than `key` (greater, for an upper bound), and the records on either
// side of it. Most records are passed on their headers alone: one that shares more with the
// record before than that record had in common with `key` stands where it stood.
class EncodedSearch {
 public:
  EncodedSearch(const uint8_t* body, size_t count, ByteView key, bool upper);

  size_t index() const { return index_; }
  // The record before index() and the one at it (present when index() is within the page).
  bool hasBefore() const { return index_ > 0; }
  bool hasAt() const { return index_ < count_; }
  size_t beforeSize() const { return before_.total; }
  size_t atSize() const { return at_.total; }
  uint16_t beforeKeyLength() const { return uint16_t(before_.key); }
  uint16_t atKeyLength() const { return uint16_t(at_.key); }
  // Copies the record's bytes to `to` (room for its size).
  void copyBefore(uint8_t* to) const;
  void copyAt(uint8_t* to) const;

 private:
  struct Place {
    size_t shared = 0, total = 0, key = 0;
    size_t own = 0;  // where its own bytes (those after the shared ones) start in the body
  };
  const uint8_t* body_;
  size_t count_;
  size_t index_ = 0;
  Place before_, at_;
  EncodedOwners owners_;  // of the record before index()
};

}  // namespace qv::quorvane
