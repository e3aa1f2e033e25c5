#include "store/quorvane/page_cache.h"

#include <algorithm>

namespace qv::quorvane {
namespace {

constexpr size_t kSparePages = 8;  // dropped page objects kept for the next reads

}  // namespace

void PageCache::enterClean(Entry& e, int32_t number) {
  e.lru = clean_.insert(clean_.end(), number);
  e.page->referenced = false;
  e.bytes = e.page->estimate;
  cleanBytes_ += e.bytes;
}

void PageCache::leaveClean(Entry& e) {
  clean_.erase(e.lru);
  cleanBytes_ -= e.bytes;
  e.bytes = 0;
}

Page* PageCache::find(int32_t number) {
  auto it = entries_.find(number);
  if (it == entries_.end()) return nullptr;
  Page* page = it->second.page.get();
  used(*page);
  return page;
}

Page* PageCache::add(std::unique_ptr<Page> page) {
  const int32_t number = page->number;
  highestNumber_ = std::max(highestNumber_, number);
  Entry& e = entries_[number];
  e.page = std::move(page);
  if (e.page->dirty) {
    e.lru = dirty_.insert(dirty_.end(), number);
  } else {
    enterClean(e, number);
  }
  return e.page.get();
}

void PageCache::renumber(Page& page, int32_t newNumber) {
  ++generation_;
  auto it = entries_.find(page.number);
  Entry e = std::move(it->second);
  entries_.erase(it);
  page.number = newNumber;
  highestNumber_ = std::max(highestNumber_, newNumber);
  *e.lru = newNumber;
  entries_[newNumber] = std::move(e);
}

void PageCache::erase(int32_t number) {
  auto it = entries_.find(number);
  if (it == entries_.end()) return;
  ++generation_;
  if (it->second.page->dirty) {
    dirty_.erase(it->second.lru);
  } else {
    leaveClean(it->second);
  }
  keepSpare(std::move(it->second.page));
  entries_.erase(it);
}

void PageCache::eraseFrom(int32_t first) {
  if (highestNumber_ < first) return;
  // Few numbers to try (a file's end moving back by a page or two) go one by one;
  // otherwise every entry is looked at.
  if (size_t(highestNumber_ - first) < entries_.size()) {
    for (int32_t n = first; n <= highestNumber_; ++n) erase(n);
  } else {
    std::vector<int32_t> doomed;
    for (const auto& [number, e] : entries_) {
      if (number >= first) doomed.push_back(number);
    }
    for (int32_t n : doomed) erase(n);
  }
  highestNumber_ = first - 1;
}

void PageCache::keepSpare(std::unique_ptr<Page> page) {
  if (spares_.size() < kSparePages) spares_.push_back(std::move(page));
}

std::unique_ptr<Page> PageCache::spare() {
  if (spares_.empty()) return std::make_unique<Page>();
  std::unique_ptr<Page> page = std::move(spares_.back());
  spares_.pop_back();
  return page;
}

void PageCache::clear() {
  ++generation_;
  for (auto& [number, e] : entries_) keepSpare(std::move(e.page));
  entries_.clear();
  highestNumber_ = -1;
  clean_.clear();
  dirty_.clear();
  cleanBytes_ = 0;
}

void PageCache::markDirty(Page& page) {
  if (page.dirty) return;
  Entry& e = entries_.at(page.number);
  leaveClean(e);
  page.dirty = true;
  e.lru = dirty_.insert(dirty_.end(), page.number);
}

void PageCache::markClean(Page& page) {
  if (!page.dirty) return;
  Entry& e = entries_.at(page.number);
  page.dirty = false;
  dirty_.erase(e.lru);
  enterClean(e, page.number);
}

std::vector<Page*> PageCache::dirtyPages() const {
  std::vector<Page*> out;
  out.reserve(dirty_.size());
  for (int32_t number : dirty_) out.push_back(entries_.at(number).page.get());
  // A fixed order keeps the file layout independent of the hash table.
  std::sort(out.begin(), out.end(), [](const Page* a, const Page* b) { return a->number < b->number; });
  return out;
}

void PageCache::trim() {
  while (clean_.size() > kTrimFloor && cleanBytes_ > kCleanBudget) {
    const int32_t oldest = clean_.front();
    Entry& e = entries_.at(oldest);
    if (!e.page->referenced) {
      erase(oldest);
      continue;
    }
    // Used since it was last looked at: a second chance. Each page is moved at most
    // once before every page is unmarked, so the loop ends.
    e.page->referenced = false;
    clean_.splice(clean_.end(), clean_, e.lru);
  }
}

}  // namespace qv::quorvane
