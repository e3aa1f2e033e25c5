// The query dialog as a person sees it, drawn by Qt (offscreen in the test run). The
// pictures go to the test output folder; look at them after a change to the dialog. The
// tests run as a program does: the GUI on the main thread, the tests on thread 1.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "framework/data/error_reporter.h"
#include "framework/data/settings_file.h"
#include "framework/windows/query_dialog_layout.h"
#include "framework/windows/query_filter.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/test_support.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using namespace query_dialog;

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

bool await(const std::function<bool()>& ready) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(QueryDialogScreenTest, TheDialogWithItsLinesAndARefusal) {
  tk::qt::QtView& view = tk::qt::qtView();
  tk::registerModule("test$QUERYPROBE", "window \"PROBE\" { caption \"Proba\" size 50 20 }");
  // Window numbers are handed out in order: the dialog is the next window after a probe.
  tk::WindowId probe = 0;
  ASSERT_EQ(tk::openStructure("test$QUERYPROBE", "PROBE", &probe), tk::kOk);
  tk::closeWindow(probe);
  tk::WindowId dialog = probe + 1;

  ErrorReporter reporter;
  reporter.initialize();
  platform::testing::ScratchDir scratch;
  SettingsFile settings;
  settings.setUp(scratch.file("test.INI"));
  QueryFilter query;
  query.setUp(&reporter, "Browsetest", &settings);
  query.addField("UPPER(TEST:NAME)", "Nazwisko", "S30")->MIDDLE = "^kow*";
  query.addField("TEST:PHONE", "Telefon", "S20")->MIDDLE = "*22";
  QueryFieldRow* count = query.addField("TEST:COUNT", "Liczba", "N6");
  count->LOW = "10";
  count->HIGH = "dwadzie\x9C\x63ia";  // not a number: refused
  query.addField("TEST:DAY", "Data urodzenia", "D6")->MIDDLE = "<>31.12.2026";

  std::atomic<int> result{-1};
  tk::startThread([&] { result = query.editQuery(1); }, 50000);
  std::string dir = outputDir();
  ASSERT_TRUE(await([&] { return view.saveScreenshot(dialog, dir + "/query_dialog.png"); }));
  tk::Input ok;
  ok.kind = tk::kEventAccepted;
  ok.window = dialog;
  ok.control = kOkButton;
  tk::postInput(ok);
  ASSERT_TRUE(await([&] { return view.saveMessageBoxScreenshot(dir + "/query_dialog_refusal.png"); }));
  ASSERT_TRUE(view.pressMessageBoxButton("OK"));
  // Every line is filled by now: the dialog took the OK after it had shown them.
  view.sync();
  ASSERT_TRUE(view.saveScreenshot(dialog, dir + "/query_dialog.png"));
  QImage shot(QString::fromStdString(dir + "/query_dialog.png"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), shot.height());
  // The dialog stays open after the refusal. With the bound corrected, "Zapisz jako…"
  // asks for a name in a window of its own, the next one opened.
  tk::Input corrected;
  corrected.kind = tk::kInputText;
  corrected.window = dialog;
  corrected.control = rowControl(2, kHigh);
  corrected.hasText = true;
  corrected.text = "20";
  tk::postInput(corrected);
  tk::Input save = ok;
  save.control = kSaveButton;
  tk::postInput(save);
  ASSERT_TRUE(await([&] { return view.saveScreenshot(dialog + 1, dir + "/query_dialog_name.png"); }));
  tk::Input noName;
  noName.kind = tk::kEventAccepted;
  noName.window = dialog + 1;
  noName.control = kNameCancel;
  tk::postInput(noName);
  // Cancelling ends the dialog and keeps the conditions as they were.
  tk::Input cancel = ok;
  cancel.control = kCancelButton;
  tk::postInput(cancel);
  tk::joinThreads();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(query.findField("TEST:COUNT")->HIGH, "dwadzie\x9C\x63ia");
  settings.tearDown();
  reporter.shutdown();
}

}  // namespace
}  // namespace qv::framework

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return qv::tk::qt::QtView::runApplication([] { return RUN_ALL_TESTS(); });
}
