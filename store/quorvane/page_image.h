// A page of the record tree in memory, and its image on disk: a 13-byte page
// header, the child list of an index page, and the (possibly run-length packed)
// encoded records, padded with B0h to a whole number of 256-byte units.
#pragma once

#include <cstdint>
#include <vector>

#include "store/quorvane/page_records.h"
#include "store/quorvane/record.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

inline constexpr size_t kUnitSize = 256;
inline constexpr size_t kPageHeaderSize = 13;
inline constexpr int kMaxSizeClass = 59;
inline constexpr size_t kMaxPageImage = kUnitSize * kMaxSizeClass;  // 15104
inline constexpr uint8_t kPadByte = 0xB0;

inline uint32_t pageAddress(int32_t pageNumber) { return 512u + uint32_t(kUnitSize) * uint32_t(pageNumber); }
inline size_t roundToUnits(size_t bytes) { return (bytes + kUnitSize - 1) / kUnitSize * kUnitSize; }

struct Page {
  // The fields every descent reads come first, on the struct's first cache line.
  int32_t number = 0;  // unit number once placed; negative while temporary
  uint8_t level = 0;   // 0 leaf, else height above the leaves
  bool dirty = false;
  bool detached = false;    // unlinked from the tree, its slot about to be given back
  bool referenced = false;  // the page cache's mark: used since its last trim looked at it
  uint32_t estimate = kPageHeaderSize;
  PageRecords records;
  std::vector<int32_t> children;  // index pages: one child page per record
  // Index pages: the child page objects descents found, by position, while the cache's
  // page generation was childPagesGeneration. Only a hint: a descent checks that the
  // object still carries the child's number.
  std::vector<Page*> childPages;
  uint64_t childPagesGeneration = 0;

  bool isIndex() const { return level > 0; }
  // The share of one record in the page's estimate.
  uint32_t recordShare(RecordView r) const { return uint32_t(r.size() + 5 + (isIndex() ? 4 : 0)); }
  void recomputeEstimate() {
    estimate = kPageHeaderSize;
    for (RecordView r : records) estimate += recordShare(r);
  }
};

// Builds the padded image of `page` stored at `ownAddress`: 1659 when the
// encoded page exceeds its estimate, 1678 when it needs more than 15104 bytes.
StoreStatus buildPageImage(const Page& page, uint32_t ownAddress, Bytes& image);
// Rewrites the own address and the child list of an image buildPageImage made of
// `page`: all that placing pages changes, so the image need not be built again.
void restampPageImage(const Page& page, uint32_t ownAddress, Bytes& image);

// Parses the image of a page read from a section of `sizeClass` units:
// 1477 when its stored size belongs to another class, 522/530 for a broken
// packed body, 1602 when the records do not fill the page exactly.
StoreStatus parsePageImage(const uint8_t* image, int sizeClass, Page& page);

}  // namespace qv::quorvane
