// Sessions over the reports and their preview.
#include <string>

#include "apps/orvik/procedures.h"
#include "apps/orvik/session_fixture.h"
#include "toolkit/report_page.h"

namespace qv::orvik::testing {
namespace {

using tk::WindowId;

class ReportSessionTest : public SessionTest {};

TEST_F(ReportSessionTest, AnEmptyFileClosesTheProgressWindowWithoutAMessage) {
  ASSERT_NE(tk::startThread(classicReportTest, kProcedureStack), 0);
  tk::joinThreads();
  EXPECT_TRUE(view.messages().empty());
  EXPECT_TRUE(view.printed().empty());
  EXPECT_TRUE(view.openWindows().empty());
}

TEST_F(ReportSessionTest, EveryRecordIsPrintedInKeyOrderAfterThePreviewAsksToPrint) {
  std::vector<std::pair<std::string, std::string>> records;
  for (int i = 60; i-- > 0;) {
    char name[16];
    std::snprintf(name, sizeof name, "person %02d", i);
    records.emplace_back(name, std::to_string(1000 + i));
  }
  addTest(records);
  ASSERT_EQ(store::closeFile(dictionary::TEST), 0);
  view.answerMessages({tk::kButtonYes});
  ASSERT_NE(tk::startThread(classicReportTest, kProcedureStack), 0);
  WindowId preview = windowCaptioned("Report Preview");
  ASSERT_NE(preview, 0);
  tk::WindowState state;
  ASSERT_TRUE(eventually([&] { return view.window(preview, &state) && state.statusTexts.size() >= 3 &&
                                      state.statusTexts[2] == "No Zoom"; }));
  ASSERT_TRUE(view.window(preview, &state));
  const std::string pages = state.statusTexts[1];
  EXPECT_EQ(pages.rfind("Page 1 of ", 0), 0u) << pages;
  EXPECT_TRUE(control(preview, preview::kPrevious).disabled);

  view.click(preview, preview::kPrint);
  tk::joinThreads();
  ASSERT_EQ(view.messages().size(), 1u);
  EXPECT_EQ(view.messages()[0].lines.at(0), "Do you want to print the report?");
  const std::vector<tk::PageImage> printed = view.printed();
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(pages, "Page 1 of " + std::to_string(printed.size()));
  std::string all;
  for (const tk::PageImage& page : printed) all += tk::describePage(page);
  EXPECT_NE(all.find("Print the test File by TEST:Keyname"), std::string::npos);
  EXPECT_NE(all.find("Page"), std::string::npos) << "the page number in the footer";
  size_t last = 0;
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "person %02d", i);
    const size_t at = all.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name << " is printed in key order";
    last = at;
  }
}

TEST_F(ReportSessionTest, ExitingThePreviewPrintsNothing) {
  addTest({{"one", "1"}});
  ASSERT_NE(tk::startThread(classicReportTest, kProcedureStack), 0);
  WindowId preview = windowCaptioned("Report Preview");
  ASSERT_NE(preview, 0);
  view.click(preview, preview::kExit);
  tk::joinThreads();
  EXPECT_TRUE(view.printed().empty());
  EXPECT_TRUE(view.messages().empty());
}

}  // namespace
}  // namespace qv::orvik::testing
