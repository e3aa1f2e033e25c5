// Reports on the desktop back end (offscreen): pages printed into a PDF file when there
// is no printer, and screenshots of the progress window, the preview's grid and a page
// at 200 % that are saved under the test output for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "framework/data/settings_file.h"
#include "framework/reports/preview_window.h"
#include "framework/reports/print_target.h"
#include "framework/reports/report_test_support.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/process.h"
#include "runtime/values/value_factory.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"

namespace qv::framework {
namespace {

using testing::PhoneBook;
using testing::PhoneReport;
using testing::ReportFiles;
using testing::ScriptedPreview;

// A failure to create the directory is passed over, so one that is already there does no harm.
std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  (void)platform::Env::current().makeDirectory(dir);
  return dir;
}

// The standard output of a command.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Brings the screen up to date before a picture: the pending changes are flushed first, then the
// view is synchronised so that it has taken them in.
void show() {
  tk::core::flushChanges();
  tk::qt::qtView().sync();
}

// Presses OK on the next message box (the report's thread shows it); false when none came.
bool pressOkOnTheNextBox(const std::string& screenshot) {
  int64_t deadline = platform::Clock::system().monotonicMillis() + 30000;
  while (platform::Clock::system().monotonicMillis() < deadline) {
    tk::qt::qtView().sync();
    // A picture that can be saved is the sign that a box is up, and only then is its button
    // pressed; until then the loop polls, for 30 seconds at most.
    if (tk::qt::qtView().saveMessageBoxScreenshot(screenshot)) return tk::qt::qtView().pressMessageBoxButton("OK");
  }
  return false;
}

TEST(ReportOnTheDesktop, PrintsIntoAPdfFileWhenThereIsNoPrinter) {
  if (tk::installedView()->printerInstalled()) GTEST_SKIP() << "a printer is installed: the pages would go to it";
  store::testing::ScratchDir dir;
  std::string out = outputDir();
  std::string pdf = out + "/report_test.pdf";
  (void)platform::Env::current().deleteFile(pdf);
  SettingsFile settings;
  settings.setUp(dir.file("test.INI"));
  // With a name already kept, pdfFile() returns it at once without looking at HOME, so the pages
  // land in the output directory.
  ASSERT_EQ(settings.writeValue(kPrintSection, kPrintFileKey, pdf), 0);
  std::string path = dir.file("TEST");
  std::string progressShot = out + "/report_progress.png";
  int response = 0;
  std::vector<std::string> pages;
  // The report runs on a thread of its own because this one must stay free to answer the message
  // box that follows the printing.
  tk::startThread(
      [&] {
        ReportFiles files;
        if (!files.setUp(path, 45)) return;
        ScriptedPreview preview;  // answers "print every page"
        PrintTarget target(&settings);
        {
          // The inner block destroys the report before the page names are copied and the files are
          // torn down.
          PhoneReport report(files, &preview);
          report.PRINTTARGET = &target;
          report.processor.hook = [&](const std::string& name) {
            if (name == PhoneBook::nameOf(20)) {
              show();
              (void)tk::qt::qtView().saveScreenshot(report.window, progressShot);
            }
            return 0;
          };
          response = report.run();
        }
        pages = preview.pages;
        files.tearDown();
      },
      0);
  std::string boxShot = out + "/report_pdf_message.png";
  // The box is answered before joinThreads(), since the report's thread cannot finish while its
  // box waits for OK.
  EXPECT_TRUE(pressOkOnTheNextBox(boxShot));  // "Brak drukarki. Wydruk zapisano w pliku ..."
  tk::joinThreads();
  EXPECT_EQ(response, ResponseCompleted);
  ASSERT_EQ(pages.size(), 3u);
  // Named after the back end's page format.
  EXPECT_EQ(pages[0].substr(pages[0].rfind('/') + 1), "page0001.svg");
  EXPECT_EQ(settings.readValue(kPrintSection, kPrintFileKey), pdf);
  // Three pages in the PDF, with the report's title and its rows.
  std::string images = out + "/report_test_page";
  (void)run("rm -f '" + images + "'-*.png");
  // pdftoppm writes one picture per page, named by the given prefix, a dash and the page number.
  // Pictures of earlier runs were removed above because the loop below counts every file with that
  // prefix.
  ASSERT_EQ(std::system(("pdftoppm -r 50 -png '" + pdf + "' '" + images + "'").c_str()), 0);
  std::vector<std::string> made;
  ASSERT_EQ(platform::Env::current().listDirectory(out, &made), 0);
  int count = 0;
  for (const std::string& name : made)
    if (name.rfind("report_test_page-", 0) == 0) ++count;
  EXPECT_EQ(count, 3);
  std::string text = run("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Wydruk z pliku test wg klucza TEST:Keyname"), std::string::npos) << text;
  EXPECT_NE(text.find("Nazwisko 000045"), std::string::npos);
  EXPECT_NE(text.find("Strona   3"), std::string::npos);  // the picture fills its "<" cells with spaces
  settings.tearDown();
}

// Records the grid, then a page at 200 %, then the page with its vertical bar dragged
// half-way by the user, then closes.
class ShotPreview : public PreviewWindow {
 public:
  // The window is opened and drawn before its picture is taken. The zoom choice is only posted, so
  // it is handled by the event loop after this method has returned.
  void openWindow() override {
    PreviewWindow::openWindow();
    show();
    gridSaved = tk::qt::qtView().saveScreenshot(window(), grid);
    tk::post(tk::kEventAccepted, 206);  // "200%" of the zoom menu
  }
  int onAccepted() override {
    // The base handles the choice first, so that the picture shows the page at its new size; its
    // status is returned unchanged.
    int status = PreviewWindow::onAccepted();
    if (tk::accepted() == 206) {
      show();
      pageSaved = tk::qt::qtView().saveScreenshot(window(), page);
      tk::qt::QtDriver user(&tk::qt::qtView());
      dragged = user.dragThumb(window(), 501, 50);
      tk::ControlState shown;
      if (user.read(window(), 501, &shown)) {
        drawn = shown;
        halfSaved = tk::qt::qtView().saveScreenshot(window(), half);
      }
      tk::post(tk::kEventTimer + 9);  // once the program has heard of the scroll
    }
    return status;
  }
  int dispatchEvent() override {
    if (tk::event() == tk::kEventTimer + 9) {
      // Reads the position as the program knows it, to be compared with the drawn one, and asks
      // for the window to close only afterwards, while the control still exists.
      programScrollY = tk::getPropertyInt(501, tk::kPropScrollY);
      tk::post(tk::kEventCloseWindow);
      return kEventHandled;
    }
    return PreviewWindow::dispatchEvent();
  }
  std::string grid, page, half;
  bool gridSaved = false, pageSaved = false, halfSaved = false, dragged = false;
  tk::ControlState drawn;
  int programScrollY = -1;
};

// Clicks page 3 of the grid with the mouse, as a person does, and records what follows.
class ClickPreview : public PreviewWindow {
 public:
  void openWindow() override {
    PreviewWindow::openWindow();
    show();
    // The widgets belong to the GUI thread, so the search and the click are run there and not on
    // the test's thread.
    tk::qt::qtView().onGui([](tk::qt::GuiHost* host) {
      tk::WindowId id = 0;
      // Page n has control 2 * n + 499, so page 3 is 505. The window's number is not known here,
      // so the first of 1 to 99 that holds this control is taken; when none does, no click is
      // sent.
      for (tk::WindowId w = 1; w < 100 && !id; ++w)
        if (host->window(w) && host->window(w)->widgetOf(2 * 3 + 499)) id = w;
      QWidget* page = id ? host->window(id)->widgetOf(2 * 3 + 499) : nullptr;
      if (!page) return;
      QPointF at(page->width() / 2.0, page->height() / 2.0);
      QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(page, &press);
      // A click needs both halves. At the release the left button is the one that changed, but no
      // button is held down any more.
      QMouseEvent release(QEvent::MouseButtonRelease, at, page->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(page, &release);
    });
    tk::post(tk::kEventTimer + 9);  // after the click
  }
  int dispatchEvent() override {
    if (tk::event() == tk::kEventTimer + 9) {
      show();
      zone2 = tk::getProperty(0, tk::kPropStatusText, 2);
      zone3 = tk::getProperty(0, tk::kPropStatusText, 3);
      saved = tk::qt::qtView().saveScreenshot(window(), shot);
      tk::post(tk::kEventCloseWindow);
      return kEventHandled;
    }
    return PreviewWindow::dispatchEvent();
  }
  std::string shot, zone2, zone3;
  bool saved = false;
};

TEST(ReportOnTheDesktop, AClickOnAPageOfTheGridShowsItAtPageWidth) {
  store::testing::ScratchDir dir;
  PageImageList list;
  for (int n = 1; n <= 5; ++n) {
    tk::PageImage page;
    page.number = n;
    tk::PageItem title;
    title.type = tk::kTypeString;
    title.x = 1000;
    title.y = 1000;
    title.width = 6000;
    title.height = 300;
    title.align = 'C';
    title.fontName = "Arial";
    title.fontSize = 14;
    title.text = "Strona " + std::to_string(n);
    page.items.push_back(title);
    std::string path = dir.file("page000" + std::to_string(n) + ".svg");
    ASSERT_EQ(platform::Env::current().appendToFile(path, tk::installedView()->renderPage(page)), 0);
    list.names.push_back(path);
  }
  ClickPreview preview;
  preview.shot = outputDir() + "/report_preview_clicked_page.png";
  preview.setUpPreview(&list);
  // Two across and two down put pages 1 to 4 of the five on the grid, so page 3 is there to be
  // clicked.
  EXPECT_EQ(preview.showPreview(0, 1, 2, 2), 0);
  EXPECT_EQ(preview.zone2, "Strona 3 z 5");
  EXPECT_EQ(preview.zone3, "Szeroko\x9C\xE6 strony");
  EXPECT_TRUE(preview.saved);
  preview.tearDownPreview();
}

TEST(ReportOnTheDesktop, ThePreviewShowsAGridAndAPageAt200Percent) {
  tk::registerModule("test$TEST003", testing::kReportModule);
  tk::Report report;
  ASSERT_EQ(report.load("test$TEST003", "P1$REPORT"), tk::kOk);
  // The report is bound to these two values, so each print(1) below takes the text they hold at
  // that moment.
  auto name = makeValueRef(nullptr, TypeString, 30, 0, true);
  auto phone = makeValueRef(nullptr, TypeString, 30, 0, true);
  ASSERT_EQ(report.bindValue(8, name.get()), tk::kOk);
  ASSERT_EQ(report.bindValue(9, phone.get()), tk::kOk);
  PageImageList list;
  report.setPreviewTarget(&list);
  ASSERT_EQ(report.open(), tk::kOk);
  // The \x61 is the letter a: written plainly after \xB3 it would be read as one more digit of
  // that escape.
  const char* people[] = {"Kowalski Jan", "Nowak Anna", "Wi\x9Cniewska Zofia", "\xAF\xF3\xB3kiewski Stanis\xB3\x61w"};
  for (int i = 0; i < 110; ++i) {
    // For i = 5 the name is number 5 % 4 = 1, which gives "Nowak Anna 6" with the phone "22 555
    // 1005".
    name->fromText(std::string(people[i % 4]) + " " + std::to_string(i + 1));
    phone->fromText("22 555 " + std::to_string(1000 + i));
    ASSERT_EQ(report.print(1), tk::kOk);
  }
  // The page still being filled reaches the list only when it is ended here, so the pages are
  // counted after this call.
  ASSERT_EQ(report.endPage(), tk::kOk);
  ASSERT_EQ(list.names.size(), 6u);
  std::string out = outputDir();
  ShotPreview preview;
  preview.grid = out + "/report_preview_grid.png";
  preview.page = out + "/report_preview_page_200.png";
  preview.half = out + "/report_preview_page_200_half_way.png";
  preview.ALLOWUSERZOOM = true;
  preview.setUpPreview(&list);
  EXPECT_EQ(preview.showPreview(-2, 1, 3, 2), 0);
  EXPECT_TRUE(preview.gridSaved);
  EXPECT_TRUE(preview.pageSaved);
  EXPECT_TRUE(preview.halfSaved);
  // Half-way down the page drawn at twice its size, and the program knows where.
  EXPECT_TRUE(preview.dragged);
  EXPECT_GT(preview.drawn.contentHeight, 2 * preview.drawn.box.height);
  // With a content 2000 high in a box of 800, half-way is (2000 - 800) / 2 = 600 and the tolerance
  // is 800 / 20 + 12 = 52.
  EXPECT_NEAR(preview.drawn.scrollY, (preview.drawn.contentHeight - preview.drawn.box.height) / 2,
              preview.drawn.box.height / 20 + 12);
  EXPECT_EQ(preview.programScrollY, preview.drawn.scrollY);
  preview.tearDownPreview();
  // 0 says not to print, so close() ends the report without sending its pages anywhere.
  report.setFinishPreview(0);
  EXPECT_EQ(report.close(), tk::kOk);
}

}  // namespace
}  // namespace qv::framework
