/*
 * Runs the record tree over pages held in a map and checks that the order of inserts harms neither
 * its contents nor its page sizes. Each generator yields distinct keys in one order, and the
 * parameterized test inserts them into a fresh tree. It then looks each key up, scans forward
 * through them, and walks the pages themselves to check the split limits. For orders made of
 * ascending runs it also requires well-filled leaves.
 */
#include "store/quorvane/record_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qv::quorvane {
namespace {

// Pages in memory: the tree alone, without a file under it.
class MemoryPages : public PageSource {
 public:
  // An unknown number makes at() throw instead of returning a status, so a stale link in the tree
  // ends the test at once.
  StoreStatus page(int32_t number, Page** out) override {
    *out = pages_.at(number).get();
    return StoreStatus::ok();
  }
  // Pages stay in the map until dropped, so null here means the number is not in use.
  Page* cachedPage(int32_t number) override {
    auto at = pages_.find(number);
    return at == pages_.end() ? nullptr : at->second.get();
  }
  // The map owns the page through a unique_ptr, so the returned pointer survives later inserts
  // into the map and dies only in dropPage. Numbers count up from 1 and are not reused.
  Page* newPage(uint8_t level) override {
    auto page = std::make_unique<Page>();
    page->number = next_++;
    page->level = level;
    Page* p = page.get();
    pages_[p->number] = std::move(page);
    return p;
  }
  void markDirty(Page& page) override { page.dirty = true; }
  StoreStatus dropPage(Page& page) override {
    pages_.erase(page.number);
    return StoreStatus::ok();
  }
  // Page numbers start at 1, so the initial -1 marks a tree without pages.
  bool root(int32_t* number) const override {
    *number = root_;
    return root_ >= 0;
  }
  void setRoot(int32_t number) override { root_ = number; }

  std::vector<const Page*> leaves() const {
    std::vector<const Page*> out;
    for (const auto& [number, page] : pages_) {
      if (page->level == 0) out.push_back(page.get());
    }
    return out;
  }
  // Index pages are included, and the order is that of page numbers, not of keys.
  std::vector<const Page*> all() const {
    std::vector<const Page*> out;
    for (const auto& [number, page] : pages_) out.push_back(page.get());
    return out;
  }

 private:
  std::map<int32_t, std::unique_ptr<Page>> pages_;
  int32_t next_ = 1;
  int32_t root_ = -1;
};

std::string numbered(char kind, uint32_t n) {
  std::string key = "TABL";
  key.push_back(kind);
  // High byte first, so that byte order equals numeric order: 255 ends in 00 FF and sorts before
  // 256, which ends in 01 00.
  for (int shift = 24; shift >= 0; shift -= 8) key.push_back(char((n >> shift) & 0xFF));
  return key;
}

// The keys of a table's rows and of one key's entries, in the order a program inserts them.
struct InsertOrder {
  const char* name;
  std::vector<std::string> (*keys)();
  bool fillsPages;  // inserts in runs of key order: the pages they pass stay full
};

constexpr uint32_t kRecords = 3000;

std::vector<std::string> ascending() {
  std::vector<std::string> keys;
  for (uint32_t i = 1; i <= kRecords; ++i) keys.push_back(numbered('\x01', i));
  return keys;
}
std::vector<std::string> descending() {
  std::vector<std::string> keys = ascending();
  std::reverse(keys.begin(), keys.end());
  return keys;
}
std::vector<std::string> shuffled() {
  std::vector<std::string> keys = ascending();
  // The fixed seed repeats the same permutation on each run, so a failure can be reproduced.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
  return keys;
}
// A key's build: its entries go in order in front of records already there.
std::vector<std::string> runBeforeFollowers() {
  std::vector<std::string> keys;
  for (uint32_t i = 1; i <= 200; ++i) keys.push_back(numbered('\x09', i));
  // Kind 5 sorts before kind 9, so this run never reaches the end of the tree: its last leaf is
  // followed by the 200 records inserted first.
  for (uint32_t i = 1; i <= kRecords; ++i) keys.push_back(numbered('\x05', i));
  return keys;
}
// A load: each row's record, then its key entry at a place of its own.
std::vector<std::string> twoRunsInterleaved() {
  std::vector<std::string> keys;
  for (uint32_t i = 1; i <= kRecords / 2; ++i) {
    keys.push_back(numbered('\x01', i));
    // The two kinds alternate, so neither run continues from the insert just before it; the tree
    // has to remember more than one run. The factor 7 leaves gaps, so a run means ascending keys,
    // not consecutive numbers.
    keys.push_back(numbered('\x07', i * 7));
  }
  return keys;
}

class RecordTreeOrderTest : public testing::TestWithParam<InsertOrder> {};

void PrintTo(const InsertOrder& order, std::ostream* out) { *out << order.name; }

TEST_P(RecordTreeOrderTest, EveryOrderKeepsTheSplitRuleAndFindsEveryRecord) {
  MemoryPages pages;
  RecordTree tree(pages);
  const std::vector<std::string> keys = GetParam().keys();
  const std::string data(40, 'd');
  for (const std::string& k : keys) {
    Record r(view(k), view(data));
    ASSERT_TRUE(tree.insert(r).isOk()) << "insert";
  }
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  // An ok status alone does not mean a hit, hence the separate check of found.
  for (const std::string& k : sorted) {
    bool found = false;
    Record r;
    ASSERT_TRUE(tree.findExact(view(k), &r, &found).isOk());
    ASSERT_TRUE(found) << "a record inserted";
  }
  // A scan from the start meets them all, in order.
  std::string at;
  // findNext is strictly greater, so starting from an empty key passes over the empty record that
  // the first insert put in the root leaf.
  for (const std::string& k : sorted) {
    bool found = false;
    Record r;
    ASSERT_TRUE(tree.findNext(view(at), &r, &found).isOk());
    ASSERT_TRUE(found);
    ASSERT_EQ(std::string(r.key().begin(), r.key().end()), k);
    at = k;
  }
  size_t leafBytes = 0, leafCount = 0;
  for (const Page* p : pages.all()) {
    // Above the soft limit the record count decides: an estimate of 5000 passes with 20 records
    // and fails with 21.
    EXPECT_FALSE(p->estimate > kSplitHard || (p->estimate > kSplitSoft && p->records.size() > kSplitSoftRecords))
        << "a page the split rule would split";
    if (p->level == 0) {
      leafBytes += p->estimate;
      ++leafCount;
    }
  }
  if (GetParam().fillsPages) {
    // Split in the middle, pages filled in order would stay half full.
    EXPECT_GT(leafBytes, leafCount * kSplitSoft * 8 / 10) << leafCount << " leaves";
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, RecordTreeOrderTest,
                         testing::Values(InsertOrder{"ascending", ascending, true},
                                         InsertOrder{"descending", descending, false},
                                         InsertOrder{"shuffled", shuffled, false},
                                         InsertOrder{"runBeforeFollowers", runBeforeFollowers, true},
                                         InsertOrder{"twoRunsInterleaved", twoRunsInterleaved, true}),
                         [](const testing::TestParamInfo<InsertOrder>& info) { return info.param.name; });

}  // namespace
}  // namespace qv::quorvane
