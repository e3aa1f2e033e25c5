/*
 * Runs the shared control cases against the headless back end, with a driver playing the user on
 * the same view that the toolkit shows its windows on. The fixture registers the window
 * definitions before a test and closes whatever windows are left after it. Two tests go beyond the
 * shared cases and look at the view's own records: one scripts the answers to message boxes and
 * popups in advance, the other checks which standard actions were passed to the view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls_cases.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

using cases::CountingSource;
constexpr const char* kModule = cases::kControls;

class ControlsTest : public ::testing::Test {
 protected:
  // The shared cases register this module again themselves; the scripted test below relies on this
  // registration.
  void SetUp() override { registerModule("test$CONTROLS", kModule); }
  // A failed ASSERT leaves a case before it closes its windows, and some cases leave theirs open
  // on purpose. The loop runs until the thread has no current window, while the view still exists.
  void TearDown() override {
    while (currentWindow()) closeWindow();
  }
  HeadlessView view;
};

// The cases the user drives, shared with the desktop back end's tests.
class UserControlsTest : public ControlsTest {
 protected:
  // Points at the base fixture's view, which is constructed before this member and destroyed after
  // it.
  headless::HeadlessDriver user{&view};
};

TEST_F(UserControlsTest, ListScrollsAHundredThousandRowsThroughTheProgram) { cases::listScrollsAHundredThousandRowsThroughTheProgram(user); }

TEST_F(UserControlsTest, LettersLeaveTheSelectionToTheProgram) { cases::lettersLeaveTheSelectionToTheProgram(user); }

TEST_F(UserControlsTest, ListKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything) { cases::listKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything(user); }

TEST_F(UserControlsTest, CtrlFOnAListAsksToLocate) { cases::ctrlFOnAListAsksToLocate(user); }

TEST_F(UserControlsTest, PropertiesByNumber) { cases::propertiesByNumber(user); }

TEST_F(UserControlsTest, CreatesAndDestroysControlsAtRunTime) { cases::createsAndDestroysControlsAtRunTime(user); }

TEST_F(UserControlsTest, CheckItemsMadeAtRunTimeFollowTheirVariables) { cases::checkItemsMadeAtRunTimeFollowTheirVariables(user); }

// The headless view's own script of answers, and its log of what was shown.
TEST_F(ControlsTest, ScriptedAnswersForMessageBoxesAndPopups) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "PAGE", &w), kOk);
  // Answers are queued before the boxes are asked for, since message() runs on this same thread
  // and nobody else could answer. They are used in order.
  view.answerMessages({kButtonNo, 2});
  EXPECT_EQ(message("Na pewno?|Druga linia", "Potwierd\x9F", kIconQuestion, kButtonYes | kButtonNo, kButtonYes),
            kButtonNo);
  EXPECT_EQ(messageWithCaptions("Czy drukowa\xE6?", "Pytanie ", kIconQuestion, "NIE|Tak", 1), 2);
  // Both scripted answers are spent, so the view answers by itself, with OK here.
  EXPECT_EQ(message("x", "y", kIconNone, kButtonOk | kButtonCancel, 0), kButtonOk);  // no script left
  std::vector<headless::ShownMessage> shown = view.messages();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].lines, (std::vector<std::string>{"Na pewno?", "Druga linia"}));
  EXPECT_EQ(shown[0].caption, "Potwierdź");
  EXPECT_EQ(shown[1].captions, (std::vector<std::string>{"NIE", "Tak"}));
  EXPECT_EQ(shown[1].lines[0], "Czy drukować?");
  EXPECT_EQ(shown[0].owner, w);
  view.answerPopups({3});
  // The separator is not counted, so 3 is "&Delete", although it is items[3] in the log, counted
  // from 0.
  EXPECT_EQ(popup("&Insert|~&Change|-|&Delete"), 3);
  ASSERT_EQ(view.popups().size(), 1u);
  EXPECT_EQ(view.popups()[0].items[3].text, "&Delete");
}

TEST_F(UserControlsTest, MessageBoxesAndPopupsAsTheUserAnswersThem) {
  cases::messageBoxesAndPopupsAsTheUserAnswersThem(user);
}

TEST_F(UserControlsTest, HelpActionsSayThatNoHelpIsInstalled) {
  cases::helpActionsSayThatNoHelpIsInstalled(user);
  // The two help actions ended in message boxes; cut is the one action logged as passed on to the
  // view.
  EXPECT_EQ(view.messages().size(), 2u);
  ASSERT_EQ(view.standardActions().size(), 1u);
  EXPECT_EQ(view.standardActions()[0].second, kStdCut);
}

TEST_F(UserControlsTest, ShowsTheHaltBoxAndEndsTheProcessWithTheCode) { cases::haltShowsItsBoxAndEndsTheProcessWithTheCode(user); }

}  // namespace
}  // namespace qv::tk
