// The pages of one data file held in memory. Dirty pages stay until they are
// written or discarded; clean pages are trimmed in least-recently-used order.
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
  // Takes ownership of `page`, keyed by its number (which must be free).
  Page* add(std::unique_ptr<Page> page);
  // Moves a cached page to another number (which must be free).
  void renumber(Page& page, int32_t newNumber);
  void erase(int32_t number);
  void clear();

  void markDirty(Page& page);
  void markClean(Page& page);

  std::vector<Page*> dirtyPages() const;
  size_t dirtyCount() const { return dirtyCount_; }
  size_t size() const { return entries_.size(); }

  // Drops clean pages as the trimming policy asks. Callers must hold no page
  // pointers across a trim.
  void trim();

  // A page object to read into: one left by a dropped page when there is one (its
  // records keep their capacity, so reading a page need not allocate), else a new one.
  // Its contents are stale; the reader overwrites them.
  std::unique_ptr<Page> spare();

 private:
  struct Entry {
    std::unique_ptr<Page> page;
    uint64_t cachedAt = 0;
    uint64_t usedAt = 0;
    std::list<int32_t>::iterator lru;  // valid while clean
  };

  void touch(Entry& e);
  void keepSpare(std::unique_ptr<Page> page);

  std::unordered_map<int32_t, Entry> entries_;
  std::list<int32_t> clean_;  // least recently used first
  size_t dirtyCount_ = 0;
  uint64_t clock_ = 0;
  std::vector<std::unique_ptr<Page>> spares_;  // dropped pages kept for reuse
};

}  // namespace qv::quorvane
