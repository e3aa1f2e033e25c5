// The ordered tree of all records of a data file. Leaves hold the records;
// each index page holds one separator per child (a copy of the key part of the
// child's first record). Pages split by size and are never merged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "store/quorvane/page_image.h"
#include "store/quorvane/record.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

// Where the tree gets its pages; implemented by the data file.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual StoreStatus page(int32_t number, Page** out) = 0;
  // The page when it is cached, else null; never reads.
  virtual Page* cachedPage(int32_t number) = 0;
  // A new empty page with a temporary number, cached and dirty.
  virtual Page* newPage(uint8_t level) = 0;
  virtual void markDirty(Page& page) = 0;
  // An emptied page leaves the tree: its slot is given back.
  virtual StoreStatus dropPage(Page& page) = 0;
  // The root page number, or false when the tree has no page yet.
  virtual bool root(int32_t* number) const = 0;
  virtual void setRoot(int32_t number) = 0;
  // A number that changes whenever a page object may have been freed or reused; a
  // source without one answers false, and the tree then keeps no page pointers.
  virtual bool pageGeneration(uint64_t* out) const {
    (void)out;
    return false;
  }
  // A page the tree reached through a pointer it kept while the generation held, as
  // page() would have returned it: counts as a use of it.
  virtual void pageUsed(Page& page) { (void)page; }
};

// The split thresholds: above kSplitHard always, above kSplitSoft when the
// page holds more than kSplitSoftRecords records.
inline constexpr uint32_t kSplitHard = 15094;
inline constexpr uint32_t kSplitSoft = 4096;
inline constexpr size_t kSplitSoftRecords = 20;

class RecordTree {
 public:
  explicit RecordTree(PageSource& source) : source_(source) {}

  // The record whose key part equals `key`.
  StoreStatus findExact(ByteView key, Record* out, bool* found);
  // The first record whose key part is greater than `key`.
  StoreStatus findNext(ByteView key, Record* out, bool* found);
  // The last record whose key part is smaller than `key`; never the empty record.
  StoreStatus findPrevious(ByteView key, Record* out, bool* found);

  // Inserts a record; 706 when its key part is present, 824 when too long.
  // A tree without pages first gets a root leaf holding the empty record.
  // The record's bytes are copied into its page.
  StoreStatus insert(RecordView record);
  // Replaces the record with the same key part (its data may change length).
  StoreStatus replace(RecordView record);
  // Adds `delta` to the little-endian count in the first 4 bytes of the data part of
  // the record with this key part, in its leaf, in one descent. `adjusted` is false
  // (and nothing changes) without such a record or when its data part is shorter
  // than a statistics record's 8 bytes.
  StoreStatus addToCount(ByteView key, uint32_t delta, bool* adjusted);
  // Deletes the record whose key part equals `key`; 780 when there is none.
  StoreStatus remove(ByteView key);

  // Forgets the leaves remembered from earlier operations. Needed when the cache
  // keeps pages across a commit of another process: they may have left the tree.
  void forgetHints() {
    hasHint_ = false;
    hintPage_ = nullptr;
    leafHints_.fill(nullptr);
  }

  // Gives a moved page its new number in its parent (or as the root):
  // 1891/1894 when no parent links to it.
  StoreStatus relink(const Page& page, int32_t oldNumber, int32_t newNumber);

 private:
  struct Step {
    Page* page;
    size_t index;  // the child taken (index pages) or the record position (leaf)
  };

  StoreStatus descend(ByteView key, uint8_t toLevel, std::vector<Step>& path);
  // The same from the root numbered `root`, for callers that asked the source for it.
  StoreStatus descendFrom(int32_t root, ByteView key, uint8_t toLevel, std::vector<Step>& path);
  StoreStatus createRoot();
  // `inserted`: where a record just went into the page when it continued a run of inserts
  // in key order (kNoRun otherwise), the point the page then splits at.
  static constexpr size_t kNoRun = size_t(-1);
  StoreStatus splitIfNeeded(Page* page, size_t inserted = kNoRun);
  // Whether a record inserted at `index` of `page` follows the last one inserted at that
  // level, and remembers it as the last one.
  bool continuesRun(const Page& page, size_t index);
  StoreStatus insertSeparator(Page* child);
  StoreStatus leftmostLeaf(int32_t number, Page** out);
  StoreStatus rightmostLeaf(int32_t number, Page** out);
  // A recently used leaf whose first and last records enclose `key`: the leaf a descent
  // would reach, since leaves hold contiguous runs of the record order. Null when none is.
  // `tries` bounds how many of the most recent leaves are looked at.
  Page* hintedLeaf(ByteView key, size_t tries = kLeafHints);
  // The leaf for `key`: a hinted one, else the end of a descent (then remembered).
  StoreStatus leafFor(ByteView key, Page** out);
  void rememberLeaf(Page* leaf);
  // The leaf a findNext or findPrevious answered from, for the next step of its scan.
  void rememberScanLeaf(Page& leaf);
  // That leaf when it is still cached and a leaf of the tree, else null.
  const Page* scanLeaf();

  PageSource& source_;
  // The leaf the last findNext or findPrevious ended in: a scan's next step (either
  // way) usually stays in it and then needs no descent.
  int32_t hintLeaf_ = 0;
  size_t hintIndex_ = 0;  // where in that leaf the last step answered
  // That leaf's page object, in the generation hintPageGeneration_: found without a look-up.
  Page* hintPage_ = nullptr;
  uint64_t hintPageGeneration_ = 0;
  bool hasHint_ = false;
  // The descent of the last search, kept so that searches allocate no path.
  std::vector<Step> searchPath_;
  // The descent of the last change; used only until the change's next descent.
  std::vector<Step> changePath_;
  // Leaves the last point operations ended in, most recent first, valid while the
  // source's page generation is hintGeneration_. A row's insert and the updates of
  // its table's statistics go to the same few leaves operation after operation.
  static constexpr size_t kLeafHints = 4;
  std::array<Page*, kLeafHints> leafHints_{};
  uint64_t hintGeneration_ = 0;
  // The key parts of the last records inserted at each of the lowest levels: inserts in key
  // order (a load, a key's build) split their pages where the run goes on, not in the
  // middle, so the pages they leave behind are full rather than half full. A few are kept,
  // as a row's insert comes with those of its key entries, each a run of its own.
  static constexpr size_t kRunLevels = 8;
  static constexpr size_t kRuns = 4;
  struct Runs {
    std::array<Bytes, kRuns> keys;
    size_t next = 0;  // the oldest, replaced next
  };
  std::array<Runs, kRunLevels> lastInserted_;
  // The root page object of the last descent, in the generation rootGeneration_.
  Page* rootPage_ = nullptr;
  uint64_t rootGeneration_ = 0;
};

Record separatorOf(RecordView first);
// Index of the last record whose key part is not greater than `key` (0 when none is).
size_t lastNotGreater(const Page& page, ByteView key);
// Index of the first record whose key part is not smaller than `key`.
size_t lowerBound(const Page& page, ByteView key);

}  // namespace qv::quorvane
