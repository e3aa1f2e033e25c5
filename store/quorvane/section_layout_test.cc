/*
 * Runs the slot functions on a FileHeader in memory, with a map in the mover as the pages of the
 * file. The functions move pages through the mover while they change the header, so the map must
 * be right at each call: a page leaves it before freeSlot and enters it only after allocateSlot
 * has returned its unit. expectLayoutHolds then compares header and map.
 */
#include "store/quorvane/section_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace qv::quorvane {
namespace {

// Pages as ids at unit numbers; a move must go from a page to a free slot.
class FakeMover : public PageMover {
 public:
  StoreStatus movePage(int32_t from, int32_t to, int sizeClass) override {
    auto it = pages.find(from);
    EXPECT_NE(it, pages.end()) << "no page at " << from;
    EXPECT_EQ(it->second.second, sizeClass);
    EXPECT_EQ(pages.count(to), 0u) << "slot " << to << " taken";
    auto page = it->second;
    pages.erase(it);
    pages[to] = page;
    ++moves;
    return StoreStatus::ok();
  }
  std::map<int32_t, std::pair<int, int>> pages;  // unit -> (id, class)
  int moves = 0;
};

// The header's page total must match the map, and each page must start in the section of its own
// class, so a page lost or left behind by a move shows up.
void expectLayoutHolds(const FileHeader& h, const FakeMover& m, size_t pageCount) {
  ASSERT_TRUE(h.sectionsConsistent());
  EXPECT_EQ(m.pages.size(), pageCount);
  size_t inSections = 0;
  for (int c = 1; c < kSectionCount; ++c) inSections += h.pagesIn(c);
  EXPECT_EQ(inSections, pageCount);
  for (const auto& [unit, page] : m.pages) EXPECT_EQ(h.sizeClassOf(unit), page.second) << "page at " << unit;
}

TEST(SectionLayoutTest, FreeingMovesTheLastPageIntoTheSlot) {
  FileHeader h = FileHeader::fresh();
  FakeMover m;
  for (int i = 0; i < 3; ++i) {
    int32_t unit = 0;
    ASSERT_TRUE(allocateSlot(h, 2, m, unit).isOk());
    m.pages[unit] = {i, 2};
  }
  ASSERT_EQ(h.end[2] - h.start[2], 6u);
  const int32_t first = int32_t(h.start[2]);
  // The slot must be empty first, since freeSlot moves the section's last page into it.
  m.pages.erase(first);
  m.moves = 0;
  ASSERT_TRUE(freeSlot(h, first, 2, m).isOk());
  EXPECT_EQ(m.moves, 1);
  EXPECT_EQ(m.pages.at(first).first, 2);  // the last page moved in
  expectLayoutHolds(h, m, 2);
}

// A section of two or more pages rises only by whole pages: to open one unit, class 3 moves its
// first page past its end and gains 3 units.
TEST(SectionLayoutTest, SmallerClassGrowsBySlidingSectionsAbove) {
  FileHeader h = FileHeader::fresh();
  FakeMover m;
  int id = 0;
  for (int c : {3, 3, 3, 5}) {
    int32_t unit = 0;
    ASSERT_TRUE(allocateSlot(h, c, m, unit).isOk());
    m.pages[unit] = {id++, c};
  }
  int32_t unit = 0;
  ASSERT_TRUE(allocateSlot(h, 1, m, unit).isOk());
  m.pages[unit] = {id++, 1};
  EXPECT_EQ(unit, 0);
  expectLayoutHolds(h, m, 5);
  ASSERT_TRUE(compactSections(h, m).isOk());
  expectLayoutHolds(h, m, 5);
  // Whole-page moves can leave up to c - 1 units below a section, so a gap need not be zero.
  for (int c = 2; c < kSectionCount; ++c) EXPECT_LT(h.start[c] - h.end[c - 1], uint32_t(c)) << "class " << c;
}

TEST(SectionLayoutTest, RandomPlacementKeepsEveryPageAndPacksTheFile) {
  std::mt19937 random(7);
  FileHeader h = FileHeader::fresh();
  FakeMover m;
  int id = 0;
  for (int step = 0; step < 400; ++step) {
    if (!m.pages.empty() && random() % 3 == 0) {
      auto it = m.pages.begin();
      std::advance(it, random() % m.pages.size());
      const int32_t unit = it->first;
      const int c = it->second.second;
      m.pages.erase(it);
      ASSERT_TRUE(freeSlot(h, unit, c, m).isOk());
    } else {
      // Mostly classes 1 to 6, now and then 51 to 56, which leaves many empty sections in between.
      const int c = int(random() % 6) + 1 + (random() % 10 == 0 ? 50 : 0);
      int32_t unit = 0;
      ASSERT_TRUE(allocateSlot(h, c, m, unit).isOk());
      ASSERT_EQ(m.pages.count(unit), 0u);
      m.pages[unit] = {id++, c};
    }
    expectLayoutHolds(h, m, m.pages.size());
  }
  ASSERT_TRUE(compactSections(h, m).isOk());
  expectLayoutHolds(h, m, m.pages.size());
  // After compaction no gap below a section could hold one of its pages.
  for (int c = 2; c < kSectionCount; ++c) EXPECT_LT(h.start[c] - h.end[c - 1], uint32_t(c)) << "class " << c;
}

// Each request is refused before a page moves: a class past the last section, a unit that is not
// in section 2, and a section of 1 unit where pages take 3.
TEST(SectionLayoutTest, InconsistentRequestsAre1781) {
  FileHeader h = FileHeader::fresh();
  FakeMover m;
  int32_t unit = 0;
  EXPECT_EQ(allocateSlot(h, 60, m, unit), StoreStatus::corruption(kSectionGrowthInconsistent));
  EXPECT_EQ(freeSlot(h, 4, 2, m), StoreStatus::corruption(kSectionGrowthInconsistent));
  h.start[3] = 10;
  h.end[3] = 11;  // not a whole page of class 3
  EXPECT_EQ(allocateSlot(h, 3, m, unit), StoreStatus::corruption(kSectionGrowthInconsistent));
}

}  // namespace
}  // namespace qv::quorvane
