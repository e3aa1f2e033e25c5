#include "store/quorvane/record_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/byte_order.h"

namespace qv::quorvane {
namespace {

constexpr uint8_t kHasTotalLength = 0x80;
constexpr uint8_t kHasKeyLength = 0x40;
constexpr uint8_t kSharedMask = 0x3f;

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

namespace {

// One record's header in a page body.
struct RecordHeader {
  size_t shared = 0;
  size_t total = 0;
  size_t key = 0;
};

// Reads the header of record i at body[pos], checked against the body and the record
// before it (whose total length is `previousTotal`); the lengths it omits carry over
// in `h`. False when the body is broken there.
bool readHeader(const uint8_t* body, size_t size, size_t i, size_t previousTotal, size_t& pos, RecordHeader& h) {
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

}  // namespace

StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, PageRecords& out) {
  const StoreStatus bad = StoreStatus::corruption(kRecordsShortOfPage);
  out.clear();
  // A first pass checks the body and sums the records' sizes, so that the records are
  // then copied into buffers reserved once, at their exact sizes. Every record takes at
  // least its flag byte: a count beyond the body fails here before anything is reserved.
  size_t pos = 0;
  size_t bytes = 0;
  RecordHeader h;
  for (size_t i = 0; i < count; ++i) {
    const size_t previousTotal = h.total;
    if (!readHeader(body, size, i, previousTotal, pos, h)) return bad;
    pos += h.total - h.shared;
    bytes += h.total;
  }
  if (pos != size) return bad;
  uint8_t* to = out.startFill(count, bytes);
  pos = 0;
  h = RecordHeader();
  size_t at = 0, previous = 0;
  for (size_t i = 0; i < count; ++i) {
    readHeader(body, size, i, h.total, pos, h);
    // The shared bytes come from the record before, which ends where this one starts.
    if (h.shared != 0) std::memcpy(to + at, to + previous, h.shared);
    if (h.total != h.shared) std::memcpy(to + at + h.shared, body + pos, h.total - h.shared);
    out.fillSlot(i, at, h.total, uint16_t(h.key));
    pos += h.total - h.shared;
    previous = at;
    at += h.total;
  }
  out.finishFill();
  return StoreStatus::ok();
}

StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, std::vector<Record>& out) {
  PageRecords records;
  const StoreStatus s = decodeRecords(body, size, count, records);
  out.clear();
  for (RecordView r : records) out.emplace_back(r);
  return s;
}

}  // namespace qv::quorvane
