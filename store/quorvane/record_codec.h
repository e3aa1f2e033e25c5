// Encoding of a page's records: each record shares up to 63 leading bytes with
// the one before it and repeats its lengths only when they change.
#pragma once

#include <vector>

#include "store/quorvane/page_records.h"
#include "store/quorvane/record.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

inline constexpr size_t kMaxSharedBytes = 63;

// Number of leading bytes `next` may take from `previous`.
size_t sharedPrefixLength(RecordView previous, RecordView next);

// Appends the encoded records, in order, to `out`.
void encodeRecords(const PageRecords& records, Bytes& out);
void encodeRecords(const std::vector<Record>& records, Bytes& out);

// Decodes exactly `count` records that must fill `size` bytes; anything else
// (records stopping short, running past the end, impossible lengths) is 1602.
StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, PageRecords& out);
StoreStatus decodeRecords(const uint8_t* body, size_t size, size_t count, std::vector<Record>& out);

}  // namespace qv::quorvane
