/*
 * Checks which page numbers a list text names, and that dropping the pages it leaves out deletes
 * their files and shortens the vector of names to match. The first test asks page by page and
 * joins the hits into a readable string; the second works on real files in a directory object of
 * the toolkit.
 */
#include "framework/reports/page_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "toolkit/page_directory.h"

namespace qv::framework {
namespace {

std::string listed(const std::string& list, int pages) {
  std::string out;
  for (int n = 1; n <= pages; ++n)
    if (pageListed(list, n)) out += std::to_string(n) + " ";
  return out;
}

TEST(PageListTest, ItemsAndRanges) {
  struct Case { const char* list; const char* pages; } cases[] = {
      {"1-3,5", "1 2 3 5 "},
      {"1-6", "1 2 3 4 5 6 "},
      {"", ""},
      {"4", "4 "},
      {"6,1", "1 6 "},
      {" 2 , 4-5 ", "2 4 5 "},
      {"3-2", ""},          // a range must run upwards
      {"0-2", ""},          // and start at 1
      {"0", ""},
      {"x,2,a-b,-3,3-,1-2-3", "2 "},  // what is neither a number nor a range is ignored
      {",,5,,", "5 "},
      {"99999999999999,1", "1 "},
      {"2-99999", "2 3 4 5 6 "},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.list, 6), c.pages) << '"' << c.list << '"';
  EXPECT_EQ(allPages(6), "1-6");
  EXPECT_EQ(listed(allPages(6), 6), "1 2 3 4 5 6 ");
}

TEST(PageListTest, UnlistedPagesLoseTheirFilesAndEntries) {
  tk::PageDirectory dir;
  std::vector<std::string> images;
  for (int n = 1; n <= 6; ++n) {
    images.push_back(dir.pageFile(n, "txt"));
    std::ofstream(images.back()) << "page " << n;
  }
  // Copied before the call because the vector shrinks, so every original page can still be looked
  // up by its number afterwards.
  std::vector<std::string> before = images;
  EXPECT_EQ(dropUnlistedPages("1-3,5", &images), 2);
  ASSERT_EQ(images.size(), 4u);
  // Once page 4's name is gone, the old page 5 stands at index 3.
  EXPECT_EQ(images[3], before[4]);
  for (int n : {1, 2, 3, 5}) EXPECT_TRUE(platform::Env::current().fileExists(before[n - 1])) << n;
  for (int n : {4, 6}) EXPECT_FALSE(platform::Env::current().fileExists(before[n - 1])) << n;
  // Four names remain, so 5 is now past the end; 0 lies below the first page.
  EXPECT_FALSE(dropPageImage(5, &images));
  EXPECT_FALSE(dropPageImage(0, &images));
}

}  // namespace
}  // namespace qv::framework
