#include "store/quorvane/page_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::quorvane {
namespace {

std::unique_ptr<Page> pageNumbered(int32_t number, bool dirty) {
  auto page = std::make_unique<Page>();
  page->number = number;
  page->dirty = dirty;
  return page;
}

// A file whose end moved back drops the pages cached past it: a few numbers are
// tried one by one, a wide range by looking at every entry; both must drop the
// same pages, clean and dirty, and leave the highest number below the cut.
TEST(PageCacheTest, EraseFromDropsEveryPageFromANumberOnAndLowersTheHighest) {
  struct Case {
    const char* name;
    std::vector<int32_t> numbers;
    int32_t first;
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {"a few numbers past the cut", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"a wide range past the cut", {0, 5, 1000, 70000}, 3, {0}},
      {"nothing past the cut", {0, 5}, 6, {0, 5}},
      {"everything past the cut", {4, 5, 9}, 0, {}},
  };
  for (const Case& c : cases) {
    PageCache cache;
    size_t dirtyLeft = 0;
    for (int32_t n : c.numbers) {
      const bool dirty = n % 2 == 1;
      cache.add(pageNumbered(n, dirty));
      if (dirty && n < c.first) ++dirtyLeft;
    }
    cache.eraseFrom(c.first);
    std::vector<int32_t> left;
    for (int32_t n : c.numbers) {
      if (cache.find(n) != nullptr) left.push_back(n);
    }
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(cache.size(), c.left.size()) << c.name;
    EXPECT_EQ(cache.dirtyCount(), dirtyLeft) << c.name;
    EXPECT_LT(cache.highestNumber(), c.first) << c.name;
    EXPECT_EQ(cache.cleanCount() + cache.dirtyCount(), cache.size()) << c.name;
  }
}

// Trimming drops the least recently used clean pages: a page used all along (as the
// root is by every search) stays, while pages added long ago and not used since go
// first, and the newest stay.
TEST(PageCacheTest, TrimKeepsPagesInUseAndDropsTheOldestUnused) {
  PageCache cache;
  constexpr uint32_t kEstimate = 15000;
  const int32_t pages = int32_t(PageCache::kCleanBudget / kEstimate) + 200;
  for (int32_t n = 0; n < pages; ++n) {
    auto page = pageNumbered(n, false);
    page->estimate = kEstimate;
    cache.add(std::move(page));
    if (n % 50 == 0) {
      ASSERT_NE(cache.find(0), nullptr);
    }
  }
  cache.trim();
  EXPECT_LE(cache.cleanBytes(), PageCache::kCleanBudget);
  EXPECT_NE(cache.find(0), nullptr) << "the page in use";
  EXPECT_EQ(cache.find(1), nullptr) << "the oldest unused page";
  EXPECT_EQ(cache.find(150), nullptr);
  EXPECT_NE(cache.find(pages - 1), nullptr) << "the newest page";
  EXPECT_NE(cache.find(pages / 2), nullptr);
  // Exactly the pages just past the dropped ones remain: the order is kept apart from
  // the page in use.
  size_t kept = 0;
  for (int32_t n = 1; n < pages; ++n) kept += cache.find(n) != nullptr;
  EXPECT_EQ(kept + 1, cache.size());
  EXPECT_EQ(cache.find(int32_t(pages - kept) - 1), nullptr);
  EXPECT_NE(cache.find(int32_t(pages - kept)), nullptr);
}

// A page the tree reaches through a pointer it kept (PageCache::used, no look-up) counts
// as used just as one found: both outlast a trim that drops the pages around them.
TEST(PageCacheTest, APageMarkedUsedWithoutALookUpOutlastsATrim) {
  PageCache cache;
  constexpr uint32_t kEstimate = 15000;
  const int32_t pages = int32_t(PageCache::kCleanBudget / kEstimate) + 200;
  Page* kept = nullptr;
  for (int32_t n = 0; n < pages; ++n) {
    auto page = pageNumbered(n, false);
    page->estimate = kEstimate;
    Page* added = cache.add(std::move(page));
    if (n == 1) kept = added;
  }
  PageCache::used(*kept);
  ASSERT_NE(cache.find(3), nullptr);
  cache.trim();
  EXPECT_LE(cache.cleanBytes(), PageCache::kCleanBudget);
  EXPECT_EQ(cache.find(0), nullptr) << "unused, older than the marked page";
  EXPECT_NE(cache.find(1), nullptr) << "marked through used()";
  EXPECT_EQ(cache.find(2), nullptr) << "unused";
  EXPECT_NE(cache.find(3), nullptr) << "found";
  EXPECT_EQ(cache.find(4), nullptr) << "unused";
}

}  // namespace
}  // namespace qv::quorvane
