#include "store/quorvane/record_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/byte_order.h"
#include "store/quorvane/encoded_records.h"

namespace qv::quorvane {
namespace {

// Encodes records[0..count) as `at(i)` gives them, appending to `out`. The output is
// sized once for the worst case (five header bytes per record) and cut back after, so
// that each record costs one copy and no growth check.
template <typename At>
void encodeAll(size_t count, const At& at, Bytes& out) {
  size_t bound = 0;
  for (size_t i = 0; i < count; ++i) bound += at(i).size() + 5;
  const size_t start = out.size();
  out.resize(start + bound);
  uint8_t* o = out.data() + start;
  RecordView previous;
  for (size_t i = 0; i < count; ++i) {
    const RecordView r = at(i);
    const size_t shared = i > 0 ? sharedPrefixLength(previous, r) : 0;
    const bool writeTotal = i == 0 || previous.size() != r.size();
    const bool writeKey = i == 0 || previous.keyLength != r.keyLength;
    *o++ = uint8_t(shared | (writeTotal ? kHasTotalLength : 0) | (writeKey ? kHasKeyLength : 0));
    if (writeTotal) {
      storeU16(o, uint16_t(r.size()));
      o += 2;
    }
    if (writeKey) {
      storeU16(o, r.keyLength);
      o += 2;
    }
    const size_t rest = r.size() - shared;
    if (rest > 0) std::memcpy(o, r.bytes.data() + shared, rest);  // an empty record has no bytes at all
    o += rest;
    previous = r;
  }
  out.resize(size_t(o - out.data()));
}

}  // namespace

size_t sharedPrefixLength(RecordView previous, RecordView next) {
  const size_t limit = std::min({previous.size(), next.size(), kMaxSharedBytes});
  const uint8_t* a = previous.bytes.data();
  const uint8_t* b = next.bytes.data();
  size_t n = 0;
  // Eight bytes at a time: neighbouring records of a page share most of their keys.
  for (; n + 8 <= limit; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      const uint64_t d = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(d) : std::countl_zero(d);
      return n + size_t(bit >> 3);
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

void encodeRecords(const PageRecords& records, Bytes& out) {
  encodeAll(records.size(), [&](size_t i) { return records[i]; }, out);
}

void encodeRecords(const std::vector<Record>& records, Bytes& out) {
  encodeAll(records.size(), [&](size_t i) { return RecordView(records[i]); }, out);
}

StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, PageRecords& out) {
  const StoreStatus bad = StoreStatus::corruption(kRecordsShortOfPage);
  out.clear();
  // Every record takes at least its flag byte: a count beyond the body fails before
  // anything is made for it.
  if (count > size) return bad;
  // One pass: the records are decoded into a buffer kept per thread, large enough for any
  // body of this size (a record repeats at most kMaxSharedBytes of the one before), and
  // then copied once into the page's buffer at its exact size.
  thread_local Bytes decoded;
  const size_t most = size + kMaxSharedBytes * count;
  if (decoded.size() < most) decoded.resize(most);
  uint8_t* to = decoded.data();
  out.startSlots(count);
  size_t pos = 0, at = 0, previous = 0;
  RecordHeader h;
  for (size_t i = 0; i < count; ++i) {
    if (!readRecordHeader(body, size, i, h.total, pos, h)) {
      out.clear();
      return bad;
    }
    // The shared bytes come from the record before, which ends where this one starts.
    if (h.shared != 0) std::memcpy(to + at, to + previous, h.shared);
    if (h.total != h.shared) std::memcpy(to + at + h.shared, body + pos, h.total - h.shared);
    out.fillSlot(i, at, h.total, uint16_t(h.key));
    pos += h.total - h.shared;
    previous = at;
    at += h.total;
  }
  if (pos != size) {
    out.clear();
    return bad;
  }
  out.finishFill(to, at);
  return StoreStatus::ok();
}

// On failure `out` is still replaced and holds whatever was decoded before the error.
StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, std::vector<Record>& out) {
  PageRecords records;
  const StoreStatus s = decodeRecords(body, size, count, records);
  out.clear();
  for (RecordView r : records) out.emplace_back(r);
  return s;
}

}  // namespace qv::quorvane
