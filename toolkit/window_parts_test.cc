#include <gtest/gtest.h>

#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"
#include "toolkit/window_parts_cases.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

// The cases the user drives, shared with the desktop back end's tests; they open the
// window themselves.
class UserWindowPartsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (currentWindow()) closeWindow();
    joinThreads();
  }
  HeadlessView view;
  headless::HeadlessDriver user{&view};
};

TEST_F(UserWindowPartsTest, DeferredMovesAreShownTogether) {
  cases::deferredMovesAreShownTogether(user, [&] { return view.batchCalls(); });
  EXPECT_EQ(view.batches(), 1);  // the batch says it holds the deferred moves
}

TEST_F(UserWindowPartsTest, ATargetWindowOfAnotherThreadIsReadAndTheToolBoxClosesWithIt) {
  cases::aTargetWindowOfAnotherThreadIsReadAndTheToolBoxClosesWithIt(user);
}

TEST_F(UserWindowPartsTest, TabChangesWaitForTheProgram) { cases::tabChangesWaitForTheProgram(user); }

TEST_F(UserWindowPartsTest, ColumnResizeKeepsTheNewWidth) { cases::columnResizeKeepsTheNewWidth(user); }

TEST_F(UserWindowPartsTest, ComboChoicesComeFromTextOrRows) { cases::comboChoicesComeFromTextOrRows(user); }

}  // namespace
}  // namespace qv::tk
