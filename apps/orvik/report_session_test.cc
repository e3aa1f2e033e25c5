// Sessions over the reports and their preview.
#include <string>

#include "apps/orvik/preview_texts.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/session_fixture.h"
#include "toolkit/report_page.h"

namespace qv::orvik::testing {
namespace {

using tk::WindowId;

class ReportSessionTest : public SessionTest {};

TEST_F(ReportSessionTest, AnEmptyFileClosesTheProgressWindowWithoutAMessage) {
  ASSERT_NE(tk::startThread(classicReportTest, kProcedureStack), 0);
  // Returns only when the report's thread has ended. Nobody clicks anything here, so a window
  // waiting for the user would keep this call from returning.
  tk::joinThreads();
  EXPECT_TRUE(view.messages().empty());
  EXPECT_TRUE(view.printed().empty());
  EXPECT_TRUE(view.openWindows().empty());
}

TEST_F(ReportSessionTest, EveryRecordIsPrintedInKeyOrderAfterThePreviewAsksToPrint) {
  std::vector<std::pair<std::string, std::string>> records;
  // The test and decrement come before the body, so i runs from 59 down to 0. Records are added in
  // reverse, and a report that printed them in the order of entry would fail the order check
  // below.
  for (int i = 60; i-- > 0;) {
    const std::string name = numbered("person", i);
    records.emplace_back(name, std::to_string(1000 + i));
  }
  addTest(records);
  ASSERT_EQ(store::closeFile(dictionary::TEST), 0);
  // Queued before Print is clicked, since the question is asked on the report's thread.
  view.answerMessages({tk::kButtonYes});
  ASSERT_NE(tk::startThread(classicReportTest, kProcedureStack), 0);
  WindowId preview = windowCaptioned("Report Preview");
  ASSERT_NE(preview, 0);
  tk::WindowState state;
  // The window can be found before its status is filled, so this polls. The size is checked before
  // index 2 is read, because fewer texts may be there at first.
  ASSERT_TRUE(eventually([&] { return view.window(preview, &state) && state.statusTexts.size() >= 3 &&
                                      state.statusTexts[2] == "No Zoom"; }));
  ASSERT_TRUE(view.window(preview, &state));
  // Kept now because the preview is gone by the time the number of printed pages is known; the two
  // are compared after printing.
  const std::string pages = state.statusTexts[1];
  EXPECT_EQ(pages.rfind("Page 1 of ", 0), 0u) << pages;
  EXPECT_TRUE(control(preview, preview::kPrevious).disabled);

  view.click(preview, preview::kPrint);
  // After the Yes the preview ends and the report thread finishes, so messages and printed pages
  // can be read from here on without polling.
  tk::joinThreads();
  // Without a printer the pages go into a PDF file, and the user is told where.
  ASSERT_EQ(view.messages().size(), 2u);
  EXPECT_EQ(view.messages()[0].lines.at(0), "Do you want to print the report?");
  EXPECT_EQ(view.messages()[1].caption, "Print Report");
  EXPECT_NE(view.messages()[1].lines.at(0).find(scratch_.path() + "/test-report.pdf"), std::string::npos)
      << view.messages()[1].lines.at(0);
  EXPECT_EQ(view.printedTo(), scratch_.path() + "/test-report.pdf");
  const std::vector<tk::PageImage> printed = view.printed();
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(pages, "Page 1 of " + std::to_string(printed.size()));
  // The pages are joined in the order they were printed, so one rising position covers order
  // within a page and from page to page.
  std::string all;
  for (const tk::PageImage& page : printed) all += tk::describePage(page);
  EXPECT_NE(all.find("Print the test File by TEST:Keyname"), std::string::npos);
  EXPECT_NE(all.find("Page"), std::string::npos) << "the page number in the footer";
  size_t last = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string name = numbered("person", i);
    const size_t at = all.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    // Each name must stand strictly after the one before it, so a swapped pair or a name found at
    // the same place fails.
    EXPECT_GT(at, last) << name << " is printed in key order";
    last = at;
  }
}

// Leaving by Exit must skip the print question as well as the printing, hence the check that no
// message was shown.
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

namespace qv::orvik::testing {
namespace {

class PreviewSessionTest : public SessionTest {
 protected:
  // A report of 60 records (two pages) waiting in its preview.
  tk::WindowId previewOfTwoPages() {
    // Names run from "person 100" to "person 159", all of equal length, so text order is number
    // order. The layout's detail area is 8200 high and a row 230, which gives 35 whole rows a
    // page: 60 records fill one page and put 25 on the second.
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 0; i < 60; ++i) records.emplace_back("person " + std::to_string(100 + i), std::to_string(i));
    addTest(records);
    EXPECT_NE(tk::startThread(classicReportTest, kProcedureStack), 0);
    return windowCaptioned("Report Preview");
  }
  // Zones count from 1, so zone 2 (the pages) is statusTexts[1] and zone 3 (the zoom) is
  // statusTexts[2]. A missing window or zone gives an empty text, which lets a polling caller
  // simply try again.
  std::string status(tk::WindowId id, size_t zone) {
    tk::WindowState s;
    if (!view.window(id, &s) || s.statusTexts.size() < zone) return "";
    return s.statusTexts[zone - 1];
  }
  // Both texts must match in the same poll, so a half-updated status does not pass. On a timeout
  // the status is read again for the failure text, and the false result lets the caller's
  // ASSERT_TRUE stop the test.
  bool statusReads(tk::WindowId id, const std::string& pages, const std::string& zoom) {
    if (eventually([&] { return status(id, 2) == pages && status(id, 3) == zoom; })) return true;
    ADD_FAILURE() << "status reads '" << status(id, 2) << "' '" << status(id, 3) << "'";
    return false;
  }
  bool hasControl(tk::WindowId id, int number) {
    tk::ControlState c;
    return view.control(id, number, &c);
  }
};

TEST_F(PreviewSessionTest, ZoomPagesGridAndJumpChangeWhatIsShown) {
  tk::WindowId preview = previewOfTwoPages();
  ASSERT_NE(preview, 0);
  ASSERT_TRUE(statusReads(preview, "Page 1 of 2", "No Zoom"));
  // Page 1 of the grid is 2 * 1 + 499 = 501, the same number as kSingleImage, so the control
  // number alone does not tell the two modes apart; the status text does.
  EXPECT_TRUE(hasControl(preview, 2 * 1 + 499)) << "page 1 in the grid";

  // The popup's answer is queued before the click that opens it.
  view.answerPopups({kZoomPageWidth});
  view.click(preview, preview::kZoom);
  ASSERT_TRUE(statusReads(preview, "Page 1 of 2", "Zoom (Page Width)"));
  EXPECT_TRUE(hasControl(preview, preview::kSingleImage));
  EXPECT_EQ(view.popups().at(0).items.size(), 8u) << "seven choices and a separator";
  EXPECT_TRUE(view.popups().at(0).items.at(0).checked) << "No Zoom was the zoom";
  EXPECT_TRUE(control(preview, preview::kGrid).disabled) << "the grid is set only in grid mode";

  view.click(preview, preview::kNext);
  ASSERT_TRUE(statusReads(preview, "Page 2 of 2", "Zoom (Page Width)"));
  // Polled on its own, as the status text may change before the button does.
  EXPECT_TRUE(eventually([&] { return control(preview, preview::kNext).disabled; }));
  EXPECT_NE(control(preview, preview::kSingleImage).text.find("page0002"), std::string::npos) << "page 2 on show";

  view.answerPopups({kZoomNone});
  view.click(preview, preview::kZoom);
  // Going back to No Zoom keeps page 2 as the current page.
  ASSERT_TRUE(statusReads(preview, "Page 2 of 2", "No Zoom"));

  // A grid of 3 x 1 holds more cells than the two pages: refused until it fits.
  view.click(preview, preview::kGrid);
  tk::WindowId grid = windowCaptioned("Pages at a Time");
  ASSERT_NE(grid, 0);
  view.edit(grid, dialogs::kEntry, "3");
  view.edit(grid, dialogs::kSecondEntry, "1");
  // The beep is the only sign of the refusal, so the count is taken before the click. 3 x 1 is 3
  // cells for 2 pages and is refused, and the dialog stays open.
  const int beeps = view.beeps();
  view.click(grid, dialogs::kOk);
  ASSERT_TRUE(eventually([&] { return view.beeps() > beeps; }));
  // Only the first entry is typed again; the second still holds 1, so the grid becomes 2 x 1 and
  // fits.
  view.edit(grid, dialogs::kEntry, "2");
  view.click(grid, dialogs::kOk);
  ASSERT_TRUE(closed(grid));
  // The current page was 2, yet the grid starts at page 1 so that both cells are filled.
  ASSERT_TRUE(statusReads(preview, "Pages 1-2 of 2", "No Zoom"));
  EXPECT_TRUE(hasControl(preview, 2 * 2 + 499)) << "page 2 in the grid";

  view.click(preview, preview::kJump);
  tk::WindowId jump = windowCaptioned("Go to Page");
  ASSERT_NE(jump, 0);
  // The prompt is set once the dialog's window is open, on the preview's thread.
  EXPECT_TRUE(eventually([&] { return control(jump, dialogs::kPrompt).text == "Enter a page number from 1 to 2"; }))
      << control(jump, dialogs::kPrompt).text;
  view.edit(jump, dialogs::kEntry, "2");
  view.click(jump, dialogs::kOk);
  ASSERT_TRUE(closed(jump));
  EXPECT_TRUE(eventually([&] { return !control(preview, preview::kPrevious).disabled; }));

  view.answerMessages({tk::kButtonNo});
  view.click(preview, preview::kPrint);  // No keeps the preview open
  // Waits until the question has been asked and answered No, so that Exit reaches a preview that
  // is still open.
  ASSERT_TRUE(eventually([&] { return view.messages().size() == 1; }));
  view.click(preview, preview::kExit);
  tk::joinThreads();
  EXPECT_TRUE(view.printed().empty());
}

}  // namespace
}  // namespace qv::orvik::testing
