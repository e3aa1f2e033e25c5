// The scripted sessions of `test` on the Qt desktop (offscreen), unchanged from the
// headless run. main() runs the tests as the program runs: the GUI on the process's main
// thread, the tests as the user on thread number 1.
#include <gtest/gtest.h>

#include "store/scratch_dir_test_util.h"
#include "tests/e2e/test_program/session_cases.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_view.h"

namespace qv::testapp::e2e {
namespace {

struct DesktopScreen {
  tk::qt::QtDriver user{tk::qt::QtView::running()};
};

using DesktopSession = sessions::SessionOn<DesktopScreen>;
QV_TEST_PROGRAM_SESSIONS(DesktopSession)

// On the desktop the reports are printed for real: the PDF file is there, and is a PDF.
TEST_F(DesktopSession, TheReportsAreWrittenIntoTheirPdfFile) {
  sessions::bothReportsGoThroughThePreviewIntoAPdfInPolishOrder(program);
  const std::string pdf = store::testing::readWhole(program.file("wydruk.pdf"));
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << pdf.substr(0, 16);
  EXPECT_GT(pdf.size(), 1000u);
}

}  // namespace
}  // namespace qv::testapp::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return qv::tk::qt::QtView::runApplication([] { return RUN_ALL_TESTS(); });
}
