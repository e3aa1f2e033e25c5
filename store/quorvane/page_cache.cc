#include "store/quorvane/page_cache.h"

#include <algorithm>

namespace qv::quorvane {
namespace {

constexpr size_t kTrimFloor = 20;    // fewer clean pages are never trimmed
constexpr size_t kTrimCeiling = 100;  // at this many the oldest always goes
constexpr uint64_t kIdleFactor = 4;
constexpr size_t kSparePages = 8;  // dropped page objects kept for the next reads

}  // namespace

void PageCache::touch(Entry& e) {
  e.usedAt = ++clock_;
  if (!e.page->dirty) clean_.splice(clean_.end(), clean_, e.lru);
}

Page* PageCache::find(int32_t number) {
  auto it = entries_.find(number);
  if (it == entries_.end()) return nullptr;
  touch(it->second);
  return it->second.page.get();
}

Page* PageCache::add(std::unique_ptr<Page> page) {
  const int32_t number = page->number;
  Entry& e = entries_[number];
  e.page = std::move(page);
  e.cachedAt = e.usedAt = ++clock_;
  if (e.page->dirty) {
    ++dirtyCount_;
  } else {
    e.lru = clean_.insert(clean_.end(), number);
  }
  return e.page.get();
}

void PageCache::renumber(Page& page, int32_t newNumber) {
  auto it = entries_.find(page.number);
  Entry e = std::move(it->second);
  entries_.erase(it);
  page.number = newNumber;
  if (!page.dirty) *e.lru = newNumber;
  entries_[newNumber] = std::move(e);
}

void PageCache::erase(int32_t number) {
  auto it = entries_.find(number);
  if (it == entries_.end()) return;
  if (it->second.page->dirty) {
    --dirtyCount_;
  } else {
    clean_.erase(it->second.lru);
  }
  keepSpare(std::move(it->second.page));
  entries_.erase(it);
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
  for (auto& [number, e] : entries_) keepSpare(std::move(e.page));
  entries_.clear();
  clean_.clear();
  dirtyCount_ = 0;
}

void PageCache::markDirty(Page& page) {
  if (page.dirty) return;
  Entry& e = entries_.at(page.number);
  clean_.erase(e.lru);
  page.dirty = true;
  ++dirtyCount_;
}

void PageCache::markClean(Page& page) {
  if (!page.dirty) return;
  Entry& e = entries_.at(page.number);
  page.dirty = false;
  --dirtyCount_;
  e.lru = clean_.insert(clean_.end(), page.number);
}

std::vector<Page*> PageCache::dirtyPages() const {
  std::vector<Page*> out;
  out.reserve(dirtyCount_);
  for (const auto& [number, e] : entries_) {
    if (e.page->dirty) out.push_back(e.page.get());
  }
  // A fixed order keeps the file layout independent of the hash table.
  std::sort(out.begin(), out.end(), [](const Page* a, const Page* b) { return a->number < b->number; });
  return out;
}

void PageCache::trim() {
  while (clean_.size() >= kTrimFloor) {
    Entry& oldest = entries_.at(clean_.front());
    if (clean_.size() < kTrimCeiling) {
      const uint64_t idle = clock_ - oldest.usedAt;
      const uint64_t age = clock_ - oldest.cachedAt;
      if (idle < kIdleFactor * (age / clean_.size())) break;
    }
    erase(clean_.front());
  }
}

}  // namespace qv::quorvane
