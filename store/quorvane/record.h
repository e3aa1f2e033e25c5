// A record of the data file: a byte string whose first keyLength bytes are its
// key part. All records of a file are ordered by their key parts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace qv::quorvane {

// The largest record total length a page can hold.
inline constexpr size_t kMaxRecordLength = 15093;

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// A record where it lies (in a page, or in a Record): its bytes and its key length.
struct RecordView {
  ByteView bytes;
  uint16_t keyLength = 0;

  RecordView() = default;
  RecordView(const uint8_t* data, size_t size, uint16_t key) : bytes(data, size), keyLength(key) {}

  ByteView key() const { return bytes.first(keyLength); }
  ByteView data() const { return bytes.subspan(keyLength); }
  size_t size() const { return bytes.size(); }
};

struct Record {
  Bytes bytes;
  uint16_t keyLength = 0;

  Record() = default;
  Record(Bytes b, size_t key) : bytes(std::move(b)), keyLength(uint16_t(key)) {}
  Record(ByteView key, ByteView data) : bytes(key.begin(), key.end()), keyLength(uint16_t(key.size())) {
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  // A copy of a record seen in place.
  Record(RecordView v) : bytes(v.bytes.begin(), v.bytes.end()), keyLength(v.keyLength) {}
  Record& operator=(RecordView v) {
    bytes.assign(v.bytes.begin(), v.bytes.end());
    keyLength = v.keyLength;
    return *this;
  }
  operator RecordView() const { return RecordView(bytes.data(), bytes.size(), keyLength); }

  ByteView key() const { return ByteView(bytes.data(), keyLength); }
  ByteView data() const { return ByteView(bytes.data() + keyLength, bytes.size() - keyLength); }
  size_t size() const { return bytes.size(); }
  bool operator==(const Record&) const = default;
};

// The index of the first byte where a[0..n) and b[0..n) differ, else n. Records and
// keys are short and neighbours share long prefixes, so the bytes are compared eight at
// a time here rather than through a library call; every search of a page runs on this.
inline size_t firstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const uint64_t d = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(d) : std::countl_zero(d);
      return i + size_t(bit >> 3);
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Orders key parts: unsigned bytes over the common length, then the shorter first.
inline int compareKeys(ByteView a, ByteView b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const size_t i = firstDifference(a.data(), b.data(), n);
  if (i < n) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool keysEqual(ByteView a, ByteView b) { return compareKeys(a, b) == 0; }

}  // namespace qv::quorvane
