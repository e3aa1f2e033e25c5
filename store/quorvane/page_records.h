// The records of one page in memory: their bytes in one buffer, in front of it a slot per
// record (where its bytes lie, its total and key lengths) in key order. A page of a big
// transaction thus costs its records' bytes and sixteen bytes each.
//
// A search runs on the slots alone as far as it can: all keys of a page share a prefix (a
// row page's keys differ only in their record numbers), which the records keep, and each
// slot holds the eight key bytes after it as a number that orders as the bytes do. A probe
// thus reads one slot and no record bytes unless two keys agree on those eight bytes; pages
// visited at random (a scan in key order fetches its rows so) cost a few cache lines each.
//
// A page read from its file is not decoded at once: it keeps its encoded records as they were
// stored, its first search walks them in place, and only the records that search lands on
// (and the first) are decoded. The page is decoded whole when it is searched again, asked
// for another record, or changed: a page used once (opening a file and reading a few rows
// passes many such) costs a walk of its headers, not the decoding of every record of it.
// While most pages read lately were searched again (a scan of a large file), pages are
// decoded as they are read instead. Either way a view of a record stays valid until the
// records next change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "store/quorvane/record.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

// An allocator whose value-initialisation does nothing: a vector of bytes grown with it
// is not cleared first, for buffers whose new bytes are written at once.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class PageRecords {
 public:
  size_t size() const { return encoded_ ? image_->count : slots_.size(); }
  bool empty() const { return size() == 0; }
  RecordView operator[](size_t i) const {
    if (encoded_) [[unlikely]]
      return encodedRecord(i);
    const Slot& s = slots_[i];
    return RecordView(arena_.data() + s.offset, s.size, s.keyLength);
  }
  RecordView front() const { return (*this)[0]; }
  RecordView back() const { return (*this)[size() - 1]; }
  // The bytes of record i, to change its data part in place (same length).
  uint8_t* mutableBytes(size_t i) {
    decodeWhole();
    return arena_.data() + slots_[i].offset;
  }

  // Reading a page in without decoding it: its body (the encoded records, unpacked) is
  // written to the `size` bytes startEncoded returns, and adoptEncoded then checks that
  // `count` records fill it exactly, in key order (1602 otherwise, leaving no records).
  uint8_t* startEncoded(size_t size);
  StoreStatus adoptEncoded(size_t count);
  // Whether the records are still read from their encoded body. A page read while most
  // pages read lately on this thread were searched again is decoded at once.
  bool encoded() const { return encoded_; }
  // Forgets how this thread's pages read lately were used, as a new thread starts.
  static void forgetReadPageUse();
  // Decodes them all now (nothing when they are).
  void decodeWhole() const;

  // `record` may not lie in this page's own buffer.
  void insert(size_t at, RecordView record);
  void push_back(RecordView record) { insert(size(), record); }
  void replace(size_t at, RecordView record);
  void erase(size_t at);
  void clear();
  // Moves the records from index `from` on into `to`, which must be empty.
  void moveTailTo(size_t from, PageRecords& to);
  // Reading a page in: replaces the records by `records` records, each then placed in
  // order with fillSlot (where its bytes lie in `bytes` given to finishFill, which copies
  // them in and makes the records searchable).
  void startSlots(size_t records);
  void fillSlot(size_t i, size_t offset, size_t size, uint16_t keyLength) {
    slots_[i] = Slot{0, uint32_t(offset), uint16_t(size), keyLength};
  }
  void finishFill(const uint8_t* bytes, size_t size);
  // Room for `records` records of `bytes` bytes in all.
  void reserve(size_t records, size_t bytes);
  // Takes the prefix all keys share afresh from the first and last keys, and the slots'
  // windows after it: after the records were read in, or after a split left fewer of them.
  void settlePrefix();

  // Index of the first record whose key part is not smaller (greater, for upperBound) than `key`.
  size_t lowerBound(ByteView key) const;
  size_t upperBound(ByteView key) const;

  bool operator==(const PageRecords& other) const;
  PageRecords& operator=(const std::vector<Record>& records);

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RecordView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = RecordView;
    Iterator() = default;
    Iterator(const PageRecords* records, size_t i) : records_(records), i_(i) {}
    RecordView operator*() const { return (*records_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const Iterator& other) const { return i_ == other.i_; }

   private:
    const PageRecords* records_ = nullptr;
    size_t i_ = 0;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  struct Slot {
    uint64_t window;  // the key's eight bytes after the shared prefix, big-endian, zero-padded
    uint32_t offset;
    uint16_t size;
    uint16_t keyLength;
  };
  // The longest shared prefix kept; keys sharing more are told apart past it all the same.
  static constexpr size_t kMaxPrefix = 16;
  static constexpr size_t kWindow = 8;

  uint64_t windowOf(ByteView key) const;
  // Compares record i's key with `key`, whose window is `window` and which has the prefix.
  int compareAt(size_t i, ByteView key, uint64_t window) const;
  // Where `key` stands against the prefix: -1 before every key, 1 after every key, 0 sharing it.
  int againstPrefix(ByteView key) const;
  // Shortens the prefix to what `key` shares of it, rewriting every window when it shrinks.
  void admit(ByteView key);
  void setPrefix(ByteView key, size_t length);
  template <bool kUpper>
  size_t bound(ByteView key) const;
  // Appends `n` bytes of `from` to the buffer; returns where they start.
  uint32_t append(const uint8_t* from, size_t n);
  // Makes room for `n` more bytes, growing by a quarter at least.
  void ensureRoom(size_t n);
  // Rewrites the buffer with the live records only, in key order.
  void compact();
  void dropped(size_t bytes);

  using Arena = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

  // The records as read, while they are not decoded.
  static constexpr size_t kMaxPicks = 4;        // records decoded one by one, at most
  static constexpr unsigned kEncodedSearches = 1;  // searches in place before a page is decoded whole
  struct Picked {
    uint32_t index;
    uint32_t offset;  // in arena_
    uint16_t size;
    uint16_t keyLength;
  };
  struct Encoded {
    Arena body;  // the encoded records as stored
    size_t count = 0;
    size_t decodedBytes = 0;  // the records' summed lengths
    unsigned searches = 0;
    std::array<Picked, kMaxPicks> picked{};
    size_t pickedCount = 0;
  };

  RecordView encodedRecord(size_t i) const;
  void noteSearchOfReadPage() const;
  template <bool kUpper>
  size_t encodedBound(ByteView key) const;
  // Keeps a record a search decoded, for operator[] to find; false when as many are kept as
  // may be (the page is then decoded whole when another is asked for).
  bool pick(size_t index, size_t size, uint16_t keyLength, uint8_t*& to) const;
  const Picked* picked(size_t index) const;

  // Decoding happens in const accessors, as a cache is filled: hence `mutable`. A page is
  // used by one operation at a time (its file's operation lock).
  mutable std::vector<Slot> slots_;
  mutable Arena arena_;  // every byte is copied in right after the buffer grows
  mutable size_t garbage_ = 0;  // bytes of the buffer no slot points to
  // The leading key bytes every record's key has (each key is at least this long).
  mutable uint8_t prefix_[kMaxPrefix] = {};
  mutable uint8_t prefixLength_ = 0;
  mutable bool encoded_ = false;
  // For a page read from its file: 1 + the searches it had, until its second (then 0).
  mutable uint8_t readSearches_ = 0;
  // Picked records lie at the front of arena_, which the first pick reserves for the whole
  // decoded page: decoding whole keeps them as the page's own and moves no view taken before.
  mutable std::unique_ptr<Encoded> image_;
};

}  // namespace qv::quorvane
