// The pages of one data file held in memory. Dirty pages stay until they are
// written or discarded; clean pages are trimmed, the least recently used first,
// once their decoded sizes pass a budget, so that a file read over and over
// (a scan in key order visits its row pages at random) comes from memory. The
// order is kept by second chance: a use only marks the page, and a trim moves a
// marked page it meets at the old end to the recent end, unmarked, and drops the
// first unmarked one. A use thus costs no list move and no look-up, which a
// search, passing a page of every level, would otherwise pay at each.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/quorvane/page_image.h"

namespace qv::quorvane {

class PageCache {
 public:
  // The cached page, or null. Counts as an access.
  Page* find(int32_t number);
  // Counts an access to a cached page reached without find (through a pointer kept
  // while the generation held).
  static void used(Page& page) { page.referenced = true; }
  // Takes ownership of `page`, keyed by its number (which must be free).
  Page* add(std::unique_ptr<Page> page);
  // Moves a cached page to another number (which must be free).
  void renumber(Page& page, int32_t newNumber);
  void erase(int32_t number);
  // Erases every page numbered `first` or higher.
  void eraseFrom(int32_t first);
  void clear();

  void markDirty(Page& page);
  void markClean(Page& page);

  std::vector<Page*> dirtyPages() const;
  size_t dirtyCount() const { return dirty_.size(); }
  size_t size() const { return entries_.size(); }
  // Changes whenever a page leaves the cache (its object may then be freed or reused):
  // a page pointer taken while the generation was g stays valid while it is still g.
  uint64_t generation() const { return generation_; }
  // No page was cached under a higher number since the cache was last emptied
  // (-1: none at all). An upper bound: pages that left since may have been higher.
  int32_t highestNumber() const { return highestNumber_; }
  size_t cleanCount() const { return clean_.size(); }
  // The summed size estimates of the clean pages.
  size_t cleanBytes() const { return cleanBytes_; }

  // Drops the least recently used clean pages while the clean pages' sizes pass
  // the budget (never below a floor of a few pages). Callers must hold no page
  // pointers across a trim.
  void trim();
  // The budget for clean pages, in bytes of their size estimates: enough for the
  // decoded pages of a file of a million short rows, so that a key-order scan of it
  // decodes each page once rather than once per row it holds.
  static constexpr size_t kCleanBudget = size_t(128) << 20;
  static constexpr size_t kTrimFloor = 20;

  // A page object to read into: one left by a dropped page when there is one (its
  // records keep their capacity, so reading a page need not allocate), else a new one.
  // Its contents are stale; the reader overwrites them.
  std::unique_ptr<Page> spare();

 private:
  struct Entry {
    std::unique_ptr<Page> page;
    std::list<int32_t>::iterator lru;  // its place in clean_ or, while dirty, in dirty_
    size_t bytes = 0;                  // counted in cleanBytes_ while clean
  };

  void enterClean(Entry& e, int32_t number);
  void leaveClean(Entry& e);
  void keepSpare(std::unique_ptr<Page> page);

  std::unordered_map<int32_t, Entry> entries_;
  std::list<int32_t> clean_;  // least recently used first
  std::list<int32_t> dirty_;  // the dirty pages: a commit finds them without a look at every entry
  size_t cleanBytes_ = 0;
  uint64_t generation_ = 0;
  int32_t highestNumber_ = -1;
  std::vector<std::unique_ptr<Page>> spares_;  // dropped pages kept for reuse
};

}  // namespace qv::quorvane
