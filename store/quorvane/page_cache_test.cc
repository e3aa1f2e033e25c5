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

}  // namespace
}  // namespace qv::quorvane
