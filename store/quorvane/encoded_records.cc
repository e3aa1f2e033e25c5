#include "store/quorvane/encoded_records.h"

#include <algorithm>
#include <cstring>

namespace qv::quorvane {
namespace {

// Scratch records for the rare comparisons that need whole keys rebuilt.
thread_local uint8_t tBefore[kMaxRecordLength];
thread_local uint8_t tRecord[kMaxRecordLength];

// Compares a and b as compareKeys does, and tells how many leading bytes they share.
int compareCounting(ByteView a, ByteView b, size_t* common) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  *common = i;
  if (i < n) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Rebuilds the key of the record after the one on top of `owners` (`h`, its own bytes at
// `own`) in tRecord.
ByteView rebuildKey(const EncodedOwners& owners, const uint8_t* body, const RecordHeader& h, size_t own) {
  const size_t fromBefore = std::min(h.shared, h.key);
  owners.copy(body, fromBefore, tRecord);
  std::memcpy(tRecord + fromBefore, body + own, h.key - fromBefore);
  return ByteView(tRecord, h.key);
}

[[gnu::noinline]] int compareRebuiltWith(const EncodedOwners& owners, const uint8_t* body, const RecordHeader& h,
                                         size_t own, ByteView key, size_t* common) {
  return compareCounting(rebuildKey(owners, body, h, own), key, common);
}

// Compares the key of the record after the one on top of `owners` with that one's key
// (previousKey bytes long), both rebuilt: the rare case the first own byte leaves open.
[[gnu::noinline]] int compareRebuilt(const EncodedOwners& owners, const uint8_t* body, size_t previousKey,
                                     const RecordHeader& h, size_t own) {
  owners.copy(body, previousKey, tBefore);
  return compareKeys(rebuildKey(owners, body, h, own), ByteView(tBefore, previousKey));
}

}  // namespace

void EncodedOwners::copy(const uint8_t* body, size_t n, uint8_t* to) const {
  for (size_t k = 1; k <= top_ && size_t(entries_[k].shared) < n; ++k) {
    const size_t from = size_t(entries_[k].shared);
    const size_t end = k < top_ ? std::min(size_t(entries_[k + 1].shared), n) : n;
    std::memcpy(to + from, body + entries_[k].own, end - from);
  }
}

StoreStatus checkEncodedRecords(const uint8_t* body, size_t size, size_t count, size_t* decodedBytes) {
  const StoreStatus bad = StoreStatus::corruption(kRecordsShortOfPage);
  // Every record takes at least its flag byte.
  if (count > size) return bad;
  EncodedOwners owners;
  size_t pos = 0, sum = 0, keep = 0;
  RecordHeader h;
  for (size_t i = 0; i < count; ++i) {
    const size_t previousKey = h.key;
    if (!readRecordHeader(body, size, i, h.total, pos, h)) return bad;
    const size_t before = owners.find(h.shared, &keep);
    if (i > 0) {
      // Out of key order, records would send searches astray. Keys that part within what
      // the record shares are told apart by the first byte it has of its own.
      int c = 0;
      if (h.shared < std::min(h.key, previousKey) && body[pos] != body[before]) {
        c = body[pos] < body[before] ? -1 : 1;
      } else {
        c = compareRebuilt(owners, body, previousKey, h, pos);
      }
      if (c <= 0) return bad;
    }
    owners.push(keep, h.shared, pos);
    pos += h.total - h.shared;
    sum += h.total;
  }
  if (pos != size) return bad;
  *decodedBytes = sum;
  return StoreStatus::ok();
}

EncodedSearch::EncodedSearch(const uint8_t* body, size_t count, ByteView key, bool upper)
    : body_(body), count_(count) {
  // Every record passed is smaller
  // than `key` (or equal, for an upper bound); `common` is how many leading bytes the last
  // one passed shares with it, which is fewer than the key has.
  size_t pos = 0, common = 0, previousKey = 0;
  bool passedEqual = false;
  RecordHeader h;
  for (size_t i = 0; i < count; ++i) {
    readCheckedHeader(body, pos, h);
    int c;
    size_t nowCommon = common;
    if (passedEqual) {
      c = 1;  // key parts are unique: all after an equal one are greater
    } else if (h.shared <= common) {
      // Its shared bytes are the key's: its own bytes decide.
      if (h.key <= h.shared) {
        c = h.key < key.size() ? -1 : 0;  // its key, all shared, is a beginning of `key`
        nowCommon = h.key;
      } else {
        c = compareCounting(ByteView(body + pos, h.key - h.shared), key.subspan(h.shared), &nowCommon);
        nowCommon += h.shared;
      }
    } else if (common < previousKey) {
      // It shares the byte where the record before fell short of the key: it falls short there too.
      c = -1;
      nowCommon = std::min(common, h.key);
    } else {
      // The record before was a beginning of the key, and this one shares bytes past its key.
      c = compareRebuiltWith(owners_, body, h, pos, key, &nowCommon);
    }
    if (upper ? c > 0 : c >= 0) {
      index_ = i;
      at_ = Place{h.shared, h.total, h.key, pos};
      return;
    }
    passedEqual = c == 0;
    common = nowCommon;
    previousKey = h.key;
    size_t keep = 0;
    (void)owners_.find(h.shared, &keep);
    owners_.push(keep, h.shared, pos);
    before_ = Place{h.shared, h.total, h.key, pos};
    pos += h.total - h.shared;
  }
  index_ = count;
}

void EncodedSearch::copyAt(uint8_t* to) const {
  // Its shared bytes are the record before's, the rest its own.
  owners_.copy(body_, at_.shared, to);
  if (at_.total > at_.shared) std::memcpy(to + at_.shared, body_ + at_.own, at_.total - at_.shared);
}

void EncodedSearch::copyBefore(uint8_t* to) const { owners_.copy(body_, before_.total, to); }

}  // namespace qv::quorvane
