// Deferred moves, another thread's target window and column resizing on the desktop:
// the same cases as the headless back end's window_parts_test.cc.
#include <string>

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/window_parts_cases.h"

namespace qv::tk::qt {
namespace {

class DesktopWindowParts : public ::testing::Test {
 protected:
  void TearDown() override {
    setSystemProperty(kPropDeferMove, "0");
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  QtDriver user{&qtView()};
};

TEST_F(DesktopWindowParts, DeferredMovesAreShownTogether) {
  cases::deferredMovesAreShownTogether(user, [] { return static_cast<int>(qtView().traffic().calls); });
}
TEST_F(DesktopWindowParts, ATargetWindowOfAnotherThreadIsReadAndTheToolBoxClosesWithIt) {
  cases::aTargetWindowOfAnotherThreadIsReadAndTheToolBoxClosesWithIt(user);
}
TEST_F(DesktopWindowParts, ColumnResizeKeepsTheNewWidth) {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  cases::columnResizeKeepsTheNewWidth(user, dir + "/toolkit_column_resized.png");
}

}  // namespace
}  // namespace qv::tk::qt
