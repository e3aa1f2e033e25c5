#include "store/quorvane/section_layout.h"

#include "store/quorvane/page_image.h"

namespace qv::quorvane {
namespace {

uint32_t endBelow(const FileHeader& h, int c) { return c <= 1 ? 0 : h.end[c - 1]; }

// Moves section c down as far as whole-page moves allow: a section of two or
// more pages moves its last page into the gap at its front; a smaller one
// moves bodily to where the section below ends.
StoreStatus packDown(FileHeader& h, int c, PageMover& mover) {
  const uint32_t cls = uint32_t(c);
  const uint32_t floor = endBelow(h, c);
  if (h.pagesIn(c) >= 2) {
    while (h.start[c] - floor >= cls) {
      StoreStatus s = mover.movePage(int32_t(h.end[c] - cls), int32_t(h.start[c] - cls), c);
      if (!s.isOk()) return s;
      h.start[c] -= cls;
      h.end[c] -= cls;
    }
    return StoreStatus::ok();
  }
  if (h.start[c] == floor) return StoreStatus::ok();
  if (h.pagesIn(c) == 1) {
    StoreStatus s = mover.movePage(int32_t(h.start[c]), int32_t(floor), c);
    if (!s.isOk()) return s;
  }
  const uint32_t size = h.end[c] - h.start[c];
  h.start[c] = floor;
  h.end[c] = floor + size;
  return StoreStatus::ok();
}

// Makes the gap just below section c at least `need` units, shifting section c
// (and, to make room for it, the sections above) upward.
StoreStatus openGapBelow(FileHeader& h, int c, uint32_t need, PageMover& mover) {
  if (c >= kSectionCount) return StoreStatus::ok();  // past the last section: the file grows
  const uint32_t gap = h.start[c] - endBelow(h, c);
  if (gap >= need) return StoreStatus::ok();
  const uint32_t missing = need - gap;
  const uint32_t cls = uint32_t(c);
  if (h.pagesIn(c) >= 2) {
    const uint32_t moves = (missing + cls - 1) / cls;
    StoreStatus s = openGapBelow(h, c + 1, moves * cls, mover);
    if (!s.isOk()) return s;
    for (uint32_t i = 0; i < moves; ++i) {
      s = mover.movePage(int32_t(h.start[c]), int32_t(h.end[c]), c);
      if (!s.isOk()) return s;
      h.start[c] += cls;
      h.end[c] += cls;
    }
    return StoreStatus::ok();
  }
  StoreStatus s = openGapBelow(h, c + 1, missing, mover);
  if (!s.isOk()) return s;
  if (h.end[c] + missing > kMaxUnits) return StoreStatus::corruption(kSectionGrowthInconsistent);
  if (h.pagesIn(c) == 1) {
    s = mover.movePage(int32_t(h.start[c]), int32_t(h.start[c] + missing), c);
    if (!s.isOk()) return s;
  }
  h.start[c] += missing;
  h.end[c] += missing;
  return StoreStatus::ok();
}

// Where section c would start if every section below it were packed down.
uint32_t packedEndBelow(const FileHeader& h, int c) {
  uint32_t floor = 0;
  for (int d = 1; d < c; ++d) {
    const uint32_t size = h.end[d] - h.start[d];
    uint32_t start = floor;
    if (h.pagesIn(d) >= 2) start = h.start[d] - (h.start[d] - floor) / uint32_t(d) * uint32_t(d);
    floor = start + size;
  }
  return floor;
}

}  // namespace

StoreStatus freeSlot(FileHeader& h, int32_t unit, int c, PageMover& mover) {
  if (c < 1 || c >= kSectionCount || h.sizeClassOf(unit) != c) {
    return StoreStatus::corruption(kSectionGrowthInconsistent);
  }
  const int32_t last = int32_t(h.end[c] - uint32_t(c));
  if (unit != last) {
    StoreStatus s = mover.movePage(last, unit, c);
    if (!s.isOk()) return s;
  }
  h.end[c] -= uint32_t(c);
  return StoreStatus::ok();
}

StoreStatus allocateSlot(FileHeader& h, int c, PageMover& mover, int32_t& unit) {
  if (c < 1 || c >= kSectionCount || !h.sectionsConsistent()) {
    return StoreStatus::corruption(kSectionGrowthInconsistent);
  }
  const uint32_t cls = uint32_t(c);
  if (c > 1 && h.start[c] - packedEndBelow(h, c) >= cls) {
    if (h.start[c] - endBelow(h, c) < cls) {
      for (int d = 1; d < c; ++d) {
        StoreStatus s = packDown(h, d, mover);
        if (!s.isOk()) return s;
      }
    }
    if (h.start[c] - endBelow(h, c) < cls) return StoreStatus::corruption(kSectionGrowthInconsistent);
    h.start[c] -= cls;
    unit = int32_t(h.start[c]);
    return StoreStatus::ok();
  }
  StoreStatus s = openGapBelow(h, c + 1, cls, mover);
  if (!s.isOk()) return s;
  if (h.end[c] + cls > kMaxUnits) return StoreStatus::corruption(kSectionGrowthInconsistent);
  unit = int32_t(h.end[c]);
  h.end[c] += cls;
  return StoreStatus::ok();
}

StoreStatus compactSections(FileHeader& h, PageMover& mover) {
  if (!h.sectionsConsistent()) return StoreStatus::corruption(kSectionGrowthInconsistent);
  for (int c = 2; c < kSectionCount; ++c) {
    StoreStatus s = packDown(h, c, mover);
    if (!s.isOk()) return s;
  }
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
