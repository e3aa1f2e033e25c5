#include "store/quorvane/record_codec.h"

#include <algorithm>
#include <cstring>

#include "store/quorvane/byte_order.h"

namespace qv::quorvane {
namespace {

constexpr uint8_t kHasTotalLength = 0x80;
constexpr size_t kSpareRecords = 4096;  // records kept per thread between page reads
constexpr uint8_t kHasKeyLength = 0x40;
constexpr uint8_t kSharedMask = 0x3f;

}  // namespace

size_t sharedPrefixLength(const Record& previous, const Record& next) {
  size_t limit = std::min({previous.size(), next.size(), kMaxSharedBytes});
  size_t n = 0;
  while (n < limit && previous.bytes[n] == next.bytes[n]) ++n;
  return n;
}

void encodeRecords(const std::vector<Record>& records, Bytes& out) {
  const Record* previous = nullptr;
  for (const Record& r : records) {
    size_t shared = previous ? sharedPrefixLength(*previous, r) : 0;
    uint8_t flag = uint8_t(shared);
    bool writeTotal = !previous || previous->size() != r.size();
    bool writeKey = !previous || previous->keyLength != r.keyLength;
    if (writeTotal) flag |= kHasTotalLength;
    if (writeKey) flag |= kHasKeyLength;
    out.push_back(flag);
    uint8_t word[2];
    if (writeTotal) {
      storeU16(word, uint16_t(r.size()));
      out.insert(out.end(), word, word + 2);
    }
    if (writeKey) {
      storeU16(word, r.keyLength);
      out.insert(out.end(), word, word + 2);
    }
    out.insert(out.end(), r.bytes.begin() + shared, r.bytes.end());
    previous = &r;
  }
}

StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, std::vector<Record>& out) {
  const StoreStatus bad = StoreStatus::corruption(kRecordsShortOfPage);
  // Records already in `out` are overwritten in place, and records a page has too many go to a
  // per-thread pool that the next page with too few takes from: with pages taken from the
  // cache's spares, decoding a page allocates nothing in the steady state.
  thread_local std::vector<Record> spareRecords;
  while (out.size() > count) {
    if (spareRecords.size() < kSpareRecords) spareRecords.push_back(std::move(out.back()));
    out.pop_back();
  }
  out.reserve(count);
  size_t pos = 0;
  size_t total = 0;
  size_t key = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pos >= size) return bad;
    uint8_t flag = body[pos++];
    size_t shared = flag & kSharedMask;
    if (flag & kHasTotalLength) {
      if (size - pos < 2) return bad;
      total = loadU16(body + pos);
      pos += 2;
    } else if (i == 0) {
      return bad;
    }
    if (flag & kHasKeyLength) {
      if (size - pos < 2) return bad;
      key = loadU16(body + pos);
      pos += 2;
    } else if (i == 0) {
      return bad;
    }
    if (key > total || total > kMaxRecordLength) return bad;
    size_t available = i == 0 ? 0 : out[i - 1].size();
    if (shared > total || shared > available) return bad;
    if (size - pos < total - shared) return bad;
    if (i == out.size()) {
      if (spareRecords.empty()) {
        out.emplace_back();
      } else {
        out.push_back(std::move(spareRecords.back()));
        spareRecords.pop_back();
      }
    }
    Record& r = out[i];
    r.keyLength = uint16_t(key);
    r.bytes.resize(total);
    if (shared) std::memcpy(r.bytes.data(), out[i - 1].bytes.data(), shared);
    if (total > shared) std::memcpy(r.bytes.data() + shared, body + pos, total - shared);
    pos += total - shared;
  }
  if (pos != size) return bad;
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
