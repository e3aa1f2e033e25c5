/*
 * Checks the size worked out for SVG heads given as text and for files written to disk. The table
 * describes the same page in several units or by its viewBox alone, next to heads that must be
 * refused. The file test goes the whole way from name to size, with a format other than SVG and
 * two files that give no size.
 */
#include "framework/reports/page_size.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "toolkit/page_directory.h"

namespace qv::framework {
namespace {

TEST(PageSizeTest, AnSvgDrawingMeasuresAt100DotsPerInch) {
  struct Case { const char* head; bool known; int width, height; } cases[] = {
      {R"(<?xml version="1.0"?><svg width="215.9mm" height="279.4mm" viewBox="0 0 8500 11000">)", true, 850, 1100},
      {R"(<svg height="11in" width="8.5in">)", true, 850, 1100},
      {R"(<svg width="612pt" height="792pt">)", true, 850, 1100},
      {R"(<svg width="816" height="1056px">)", true, 850, 1100},
      {R"(<svg viewBox="0 0 816 1056">)", true, 850, 1100},
      {R"(<svg width="100%" height="100%" viewBox="0,0,96,192">)", true, 100, 200},
      {R"(<svg width="100%" height="100%">)", false, 0, 0},
      {R"(<svg width="-5in" height="2in">)", false, 0, 0},
      {R"(<svg viewBox="0 0 0 10">)", false, 0, 0},
      {R"(<html><body>not a drawing</body></html>)", false, 0, 0},
      {R"(<svg strokewidth="3in" width="1in" height="2in">)", true, 100, 200},  // only whole attribute names
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(svgSize(c.head, &w, &h), c.known) << c.head;
    // For a refused head only the false result is checked, not what the outputs hold.
    if (c.known) {
      EXPECT_EQ(w, c.width) << c.head;
      EXPECT_EQ(h, c.height) << c.head;
    }
  }
}

TEST(PageSizeTest, AFileIsMeasuredFromItsFirstBytes) {
  tk::PageDirectory dir;
  std::string svg = dir.pageFile(1, "svg"), page = dir.pageFile(2, "txt"), junk = dir.pageFile(3, "bin");
  // The 100000 blanks push the closing tag far beyond the bytes that are read, so the size has to
  // come from the root element alone.
  std::ofstream(svg) << R"(<svg width="8.5in" height="11in">)" << std::string(100000, ' ') << "</svg>";
  // The 11000 by 8500 written here is expected back as 1100 by 850, a tenth of each.
  std::ofstream(page) << "PAGE 2 11000 8500\n";
  std::ofstream(junk) << "nothing to measure";
  int w = 0, h = 0;
  ASSERT_TRUE(pageNaturalSize(svg, &w, &h));
  EXPECT_EQ(w, 850);
  ASSERT_TRUE(pageNaturalSize(page, &w, &h));
  EXPECT_EQ(w, 1100);  // a landscape page
  EXPECT_EQ(h, 850);
  EXPECT_FALSE(pageNaturalSize(junk, &w, &h));
  EXPECT_FALSE(pageNaturalSize(dir.pageFile(4, "svg"), &w, &h));  // missing
}

}  // namespace
}  // namespace qv::framework
