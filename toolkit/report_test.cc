/*
 * Takes one small report definition through loading, binding, printing and closing, and checks
 * what comes out at each stage. The fixture registers the module, binds item 4 to a string and
 * names page files inside a fresh temporary directory. Bands printed by a test gather into pages,
 * the pages become text files that can be compared line by line, and close either hands the pages
 * to the headless view or drops them. A last test, outside the fixture, feeds raw bytes to the
 * image size reader.
 */
#include "toolkit/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/env.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

// Detail area 1000 high: three bands of 300 fit a page.
constexpr const char* kModule = R"(
report "P1$REPORT" {
  page 8500 11000
  font "Arial CE" 8
  area 1000 1500 6000 1000
  header 2 at 1000 1000 6000 400 { string 3 at 0 20 6000 220 text "Wydruk z pliku test" center }
  detail 1 size 6000 300 {
    string 4 at 50 50 2900 170 use "NAME"
    line 5 at 50 280 5900 0
  }
  footer 6 at 1000 9000 6000 200 { string 7 at 5250 30 700 135 picture "pStrona <<<#p" pagenumber right }
}
)";

// Stands in for a program variable: a test sets value directly, and the report reads it through
// format() when the band is printed.
class Text : public UseBinding {
 public:
  std::string value;
  std::string format() override { return value; }
  bool deformat(std::string_view t) override {
    value = std::string(t);
    return true;
  }
};

// Keeps the page names in the order they arrive, so that names[0] is page 1.
class Names : public PageSink {
 public:
  std::vector<std::string> names;
  void addPage(std::string_view name) override { names.emplace_back(name); }
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerModule("test$TEST003", kModule);
    // mkdtemp replaces the six X characters in place, so after the call the pattern itself holds
    // the directory's name.
    std::string pattern = platform::tempDirectory() + "/qv_report_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ASSERT_EQ(report.load("test$TEST003", "P1$REPORT"), kOk);
    ASSERT_EQ(report.bindUse(4, &name), kOk);
    report.setPageNamer([this](int n) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d", n);
      // Names come with "\" between directories, as programs write them.
      return dir + "\\page" + buf + ".wmf";
    });
  }
  // Whatever a test leaves behind is deleted first, because the directory has to be empty before
  // it can be removed. Only plain files are expected in it.
  void TearDown() override {
    std::vector<std::string> left;
    EXPECT_EQ(platform::Env::current().listDirectory(dir, &left), 0);
    for (const std::string& f : left) EXPECT_EQ(platform::Env::current().deleteFile(dir + "/" + f), 0);
    EXPECT_EQ(platform::Env::current().removeDirectory(dir), 0);
  }
  // Gives the same name as the page namer but with "/" before the file, for direct file access:
  // file(2) ends in "/page0002.wmf".
  std::string file(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/page%04d.wmf", n);
    return dir + buf;
  }
  // Each failing step returns its own marker instead of data, so a failed comparison shows which
  // step went wrong.
  std::string read(const std::string& path) {
    uint64_t size = 0;
    if (platform::Env::current().fileSize(path, &size) != 0) return "(missing)";
    std::unique_ptr<platform::FileHandle> f;
    platform::OpenMode mode;
    mode.access = platform::Access::kRead;
    if (platform::Env::current().open(path, mode, &f) != 0) return "(unopened)";
    std::string data(size, '\0');
    size_t got = 0;
    if (f->readAt(0, data.data(), data.size(), &got) != 0) return "(unread)";
    return data;
  }
  // The three trailing blanks are deliberate: the expected page text shows the value without them.
  // A failed ASSERT here leaves only this helper, not the test that called it.
  void printRows(int count) {
    for (int i = 1; i <= count; ++i) {
      name.value = "Nazwisko " + std::to_string(i) + "   ";
      ASSERT_EQ(report.print(1), kOk);
    }
  }

  // Declared ahead of the report, so it is constructed before it and destroyed after it.
  HeadlessView view;
  std::string dir;
  Report report;
  Text name;
  Names preview;
};

TEST_F(ReportTest, LaysBandsOutOnPagesWithHeadersAndNumberedFooters) {
  report.setPreviewTarget(&preview);
  ASSERT_EQ(report.open(), kOk);
  printRows(7);  // 3 + 3 + 1
  // The third page holds a single band and is not full, so it has to be ended explicitly before
  // its file is read.
  ASSERT_EQ(report.endPage(), kOk);
  EXPECT_EQ(report.pageCount(), 3);
  ASSERT_EQ(preview.names.size(), 3u);
  EXPECT_EQ(preview.names[2], dir + "\\page0003.wmf");
  // Item positions add up from area, band and item: the first name is at 1500 + 50 = 1550, and the
  // second, one band of 300 further down, at 1850. Header and footer items add to their own band's
  // place, as in 9000 + 30 = 9030.
  EXPECT_EQ(read(file(1)),
            "PAGE 1 8500 11000\n"
            "STRING 1000 1020 6000 220 C \"Wydruk z pliku test\"\n"
            "STRING 1050 1550 2900 170 L \"Nazwisko 1\"\n"
            "LINE 1050 1780 5900 0 L\n"
            "STRING 1050 1850 2900 170 L \"Nazwisko 2\"\n"
            "LINE 1050 2080 5900 0 L\n"
            "STRING 1050 2150 2900 170 L \"Nazwisko 3\"\n"
            "LINE 1050 2380 5900 0 L\n"
            "STRING 6250 9030 700 135 R \"Strona    1\"\n");  // "<" cells fill with spaces
  std::string last = read(file(3));
  EXPECT_NE(last.find("\"Nazwisko 7\""), std::string::npos);
  EXPECT_NE(last.find("\"Strona    3\""), std::string::npos);
  // A second endPage without a band printed makes no empty page.
  EXPECT_EQ(report.endPage(), kOk);
  EXPECT_EQ(report.pageCount(), 3);
  EXPECT_EQ(report.close(), kOk);
  EXPECT_TRUE(view.printed().empty());  // the finish flag starts at 0 with a preview
  // Closing removes the page files even though nothing was printed.
  EXPECT_FALSE(platform::Env::current().fileExists(file(1)));
}

TEST_F(ReportTest, APreviewImageControlShowsAPageAtItsNaturalSize) {
  registerModule("test$PREVIEW", R"(window "PAGE" { size 200 200 image 501 at 3 3 100 130 })");
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$PREVIEW", "PAGE", &w), kOk);
  report.setPreviewTarget(&preview);
  ASSERT_EQ(report.open(), kOk);
  printRows(1);
  ASSERT_EQ(report.endPage(), kOk);
  // The page measures 8500 by 11000 thousandths of an inch and the control reports a tenth of
  // that, 850 by 1100, whatever its own size of 100 by 130.
  setProperty(501, kPropText, preview.names[0]);  // "\" between directories
  EXPECT_EQ(getPropertyInt(501, kPropImageWidth), 850);
  EXPECT_EQ(getPropertyInt(501, kPropImageHeight), 1100);
  // A file that cannot be found must bring the width back to 0 and not leave the previous page's
  // 850.
  setProperty(501, kPropText, dir + "/missing.wmf");
  EXPECT_EQ(getPropertyInt(501, kPropImageWidth), 0);
  closeWindow(w);
  EXPECT_EQ(report.close(), kOk);
}

TEST_F(ReportTest, PrintsOnlyThePagesWhoseFilesThePreviewKept) {
  report.setPreviewTarget(&preview);
  ASSERT_EQ(report.open(), kOk);
  // Nine rows fill exactly three pages of three bands.
  printRows(9);
  ASSERT_EQ(report.endPage(), kOk);
  ASSERT_EQ(platform::Env::current().deleteFile(file(2)), 0);  // the user left page 2 out
  // Asks close to print after the preview; with the flag at 0 the first test gets no printed
  // pages.
  report.setFinishPreview(1);
  setPrintFile(dir + "/out.pdf");
  EXPECT_EQ(report.close(), kOk);
  setPrintFile("");
  std::vector<PageImage> printed = view.printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].number, 1);
  // The pages that remain keep their own numbers; page 3 is not renumbered to close the gap.
  EXPECT_EQ(printed[1].number, 3);
  EXPECT_EQ(view.printedTo(), dir + "/out.pdf");
  EXPECT_FALSE(platform::Env::current().fileExists(file(3)));
}

TEST_F(ReportTest, DirectPrintingAndItsFailures) {
  struct Case {
    const char* name;
    bool failPrinter;
    bool namer;
    int want;
    size_t printed;
  } cases[] = {
      {"prints at close", false, true, kOk, 2},
      {"temporary page files", false, false, kOk, 2},
      {"printer refuses", true, true, kReportPrint, 0},
  };
  for (const Case& c : cases) {
    HeadlessView fresh;  // counts from nothing
    Report r;
    ASSERT_EQ(r.load("test$TEST003", "P1$REPORT"), kOk);
    if (c.namer) r.setPageNamer([this](int n) { return file(n); });
    fresh.failPrinting(c.failPrinter);
    ASSERT_EQ(r.open(), kOk) << c.name;
    // Four bands make one full page and one begun page. No endPage follows, so close has to finish
    // the second page for the count of 2 to hold. Item 4 has no variable bound here, and printing
    // still succeeds.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(r.print(1), kOk) << c.name;
    // The names are taken while the report is open, then used to check that close deleted the
    // files, also when the printer refused.
    std::vector<std::string> files = r.pageFiles();
    EXPECT_EQ(r.close(), c.want) << c.name;
    EXPECT_EQ(fresh.printed().size(), c.printed) << c.name;
    for (const std::string& f : files) EXPECT_FALSE(platform::Env::current().fileExists(f)) << c.name;
  }
}

TEST_F(ReportTest, RefusesWhatIsNotThere) {
  Report empty;
  EXPECT_EQ(empty.open(), kReportNotLoaded);
  EXPECT_EQ(empty.load("test$TEST003", "P1$NOREPORT"), kResourceNoWindow);
  EXPECT_EQ(report.print(1), kReportNotOpen);
  EXPECT_EQ(report.close(), kReportNotOpen);
  EXPECT_EQ(report.bindUse(99, &name), kNoControl);
  ASSERT_EQ(report.open(), kOk);
  EXPECT_EQ(report.print(99), kNoControl);
  report.setPageNamer([](int) { return std::string("/no/such/directory/page.wmf"); });
  // Printing a band succeeds even with an impossible file name; the failure appears only when the
  // page is ended.
  EXPECT_EQ(report.print(1), kOk);
  EXPECT_EQ(report.endPage(), kReportPageFile);
}

TEST(ImageSize, ReadsTheHeadersOfImageFiles) {
  // The lengths are given explicitly because the data holds zero bytes, at which a plain C string
  // would stop.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x03\x52\0\0\x04\x4c", 24);
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x20\x00\x40\x03", 18);
  std::string gif("GIF89a\x10\x00\x08\x00", 10);
  struct Case {
    const char* name;
    std::string data;
    bool ok;
    int width, height;
  } cases[] = {
      {"png", png, true, 850, 1100},
      {"jpeg", jpeg, true, 64, 32},
      {"gif", gif, true, 16, 8},
      {"page description", "PAGE 3 8500 11000\n", true, 850, 1100},
      {"truncated png", png.substr(0, 20), false, 0, 0},
      {"jpeg without a frame", jpeg.substr(0, 8), false, 0, 0},
      {"text", "hello", false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(imageSize(c.data, &w, &h), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.name;
      EXPECT_EQ(h, c.height) << c.name;
    }
  }
}

}  // namespace
}  // namespace qv::tk
