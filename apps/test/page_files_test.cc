// The report procedures' page-file naming routine.
#include "apps/test/page_files.h"

#include <gtest/gtest.h>

#include "apps/test/app_globals.h"
#include "platform/env.h"
#include "toolkit/headless/headless_view.h"

namespace qv::testapp {
namespace {

// One report is asked for five pages out of order, so the name must follow from the page number
// and not from how many calls came before. Page 10000 shows that four digits are a minimum: it
// gets five and is not cut.
TEST(PageFiles, NamesPageNInTheReportsOwnDirectoryAndLeavesAnEmptyFile) {
  tk::headless::HeadlessView view;
  tk::Report report;
  struct Case {
    int page;
    const char* part;
  } cases[] = {{3, "/page0003."}, {1, "/page0001."}, {12, "/page0012."}, {9999, "/page9999."}, {10000, "/page10000."}};
  std::string directory;
  for (const Case& c : cases) {
    const std::string name = namePageFile(report, c.page);
    ASSERT_FALSE(name.empty()) << c.page;
    EXPECT_NE(name.find(c.part), std::string::npos) << name;
    EXPECT_EQ(pageFileName, name);
    // Starts at 1, so the check for 0 proves that fileSize wrote the value.
    uint64_t size = 1;
    ASSERT_EQ(platform::Env::current().fileSize(name, &size), 0) << name;
    EXPECT_EQ(size, 0u);
    const std::string dir = name.substr(0, name.rfind('/'));
    if (directory.empty()) directory = dir;
    EXPECT_EQ(dir, directory);  // one directory per report
  }
  EXPECT_EQ(directory, report.pageDirectory());
  // A second report writes elsewhere, so two reports never share page files.
  tk::Report other;
  const std::string name = namePageFile(other, 3);
  EXPECT_NE(name.substr(0, name.rfind('/')), directory);
}

// Asks for page 2 twice, with four bytes written in between. A size of 4 afterwards shows that the
// second call neither emptied nor extended the file.
TEST(PageFiles, ANameAlreadyFilledIsLeftAsItIs) {
  tk::headless::HeadlessView view;
  tk::Report report;
  const std::string name = namePageFile(report, 2);
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(platform::Env::current().appendToFile(name, "page"), 0);
  EXPECT_EQ(namePageFile(report, 2), name);
  uint64_t size = 0;
  ASSERT_EQ(platform::Env::current().fileSize(name, &size), 0);
  EXPECT_EQ(size, 4u);
}

}  // namespace
}  // namespace qv::testapp
