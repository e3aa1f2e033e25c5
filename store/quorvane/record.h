// A record of the data file: a byte string whose first keyLength bytes are its
// key part. All records of a file are ordered by their key parts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace qv::quorvane {

// The largest record total length a page can hold.
inline constexpr size_t kMaxRecordLength = 15093;

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// The bytes of a text (a key or data part built as a string).
inline ByteView view(std::string_view s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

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

// Orders key parts: unsigned bytes over the common length, then the shorter first.
// Keys are short (a row's is nine bytes), so they are compared here eight bytes at a
// time, as big-endian words, rather than through a library call; every search of a
// page runs on this.
inline int compareKeys(ByteView a, ByteView b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const uint8_t* p = a.data();
  const uint8_t* q = b.data();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i) {
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool keysEqual(ByteView a, ByteView b) { return compareKeys(a, b) == 0; }

}  // namespace qv::quorvane
