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
  void SetUp() override { registerModule("test$CONTROLS", kModule); }
  void TearDown() override {
    while (currentWindow()) closeWindow();
  }
  HeadlessView view;
};

// The cases the user drives, shared with the desktop back end's tests.
class UserControlsTest : public ControlsTest {
 protected:
  headless::HeadlessDriver user{&view};
};

TEST_F(UserControlsTest, ListScrollsAHundredThousandRowsThroughTheProgram) { cases::listScrollsAHundredThousandRowsThroughTheProgram(user); }

TEST_F(UserControlsTest, LettersLeaveTheSelectionToTheProgram) { cases::lettersLeaveTheSelectionToTheProgram(user); }

TEST_F(UserControlsTest, ListKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything) { cases::listKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything(user); }

TEST_F(ControlsTest, CtrlFOnAListAsksToLocate) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(10);
  source.page = 10;
  bindList(1, &source);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  alert(5, 'F' + kKeyCtrl);  // on an entry Ctrl+F stays a key of the program's own
  view.pressKey(w, 1, 'F' + kKeyCtrl);
  view.pressKey(w, 1, 'F');
  view.pressKey(w, 5, 'F' + kKeyCtrl);
  EXPECT_EQ(loop.next(), kEventLocate);
  EXPECT_EQ(field(), 1);
  EXPECT_EQ(loop.next(), kEventAlertKey);
  EXPECT_EQ(field(), 5);
  EXPECT_EQ(keyCode(), 'F' + kKeyCtrl);
}

TEST_F(ControlsTest, PropertiesByNumber) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  struct Case {
    int control;
    int property;
    int index;
    std::string set;  // empty: read only
    std::string want;
  } cases[] = {
      {1, kPropType, 0, "", "14"},
      {3, kPropType, 0, "", "38"},
      {5, kPropParent, 0, "", "3"},
      {1, kPropVScroll, 0, "", "1"},
      {1, kPropVScroll, 0, "0", "0"},
      {1, kPropColumnPicture, 2, "", "@s30@"},
      {1, kPropColumnFormat, 3, "", ""},
      {1, kPropColumnColor, 2, std::to_string(kColorGrayText), std::to_string(kColorGrayText)},
      {1, kPropColumnColor, 1, "", "-1"},
      {1, kPropAlert, 252, "5", "5"},
      {1, kPropDefaultWidth, 0, "", "0"},
      {0, kPropText, 0, "\x50\x72\x7A\x65\x67\x6C\xB9\x64", "\x50\x72\x7A\x65\x67\x6C\xB9\x64"},
      {0, kPropClientWidth, 0, "", "170"},
      {0, kPropNextControl, 0, "", "1"},
      {0, kPropNextControl, 1, "", "2"},
      {0, kPropNextControl, 6, "", "0"},
      {0, kPropMinWidth, 0, "120", "120"},
      {0, kPropResize, 0, "1", "1"},
      {5, kPropVisible, 0, "", "1"},
      {6, kPropVisible, 0, "", "0"},  // on the tab not shown
      {2, kPropSelected, 0, "2", "2"},
      {6, kPropVisible, 0, "", "1"},
      {5, kPropVisible, 0, "", "0"},
      {5, kPropHide, 0, "1", "1"},
  };
  for (const Case& c : cases) {
    if (!c.set.empty()) setProperty(c.control, c.property, c.set, c.index);
    EXPECT_EQ(getProperty(c.control, c.property, c.index), c.want)
        << "control " << c.control << " property " << c.property << "[" << c.index << "]";
  }
  // The caption reaches the screen in UTF-8.
  WindowState s;
  ASSERT_TRUE(view.window(w, &s));
  EXPECT_EQ(s.caption, "Przegląd");
  EXPECT_EQ(getSystemProperty(kPropTarget), std::to_string(w));
}

TEST_F(ControlsTest, CreatesAndDestroysControlsAtRunTime) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "PAGE", &w), kOk);
  EXPECT_EQ(createControl(500, kTypeBox), 500);
  EXPECT_EQ(createControl(501, kTypeImage), 501);
  EXPECT_EQ(createControl(501, kTypeImage), 0);  // taken
  EXPECT_EQ(createControl(0, kTypeButton), 502);
  setPosition(501, 3, 3, 90, 120);
  setPropertyInt(500, kPropColor, 255);
  Box b;
  ASSERT_TRUE(getPosition(501, &b));
  EXPECT_EQ(b.width, 90);
  ControlState shown;
  ASSERT_TRUE(view.control(w, 500, &shown));
  EXPECT_EQ(shown.color, 255);
  destroyControl(500, 501);
  EXPECT_FALSE(view.control(w, 500, &shown));
  EXPECT_FALSE(view.control(w, 501, &shown));
  EXPECT_TRUE(view.control(w, 502, &shown));
  EXPECT_FALSE(getPosition(500, &b));
  setProperty(0, kPropStatusText, "Strona 1 z 3", 2);
  WindowState s;
  ASSERT_TRUE(view.window(w, &s));
  ASSERT_EQ(s.statusTexts.size(), 2u);
  EXPECT_EQ(s.statusTexts[1], "Strona 1 z 3");
}

TEST_F(UserControlsTest, CheckItemsMadeAtRunTimeFollowTheirVariables) { cases::checkItemsMadeAtRunTimeFollowTheirVariables(user); }

TEST_F(ControlsTest, MessageBoxesAndPopups) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "PAGE", &w), kOk);
  view.answerMessages({kButtonNo, 2});
  EXPECT_EQ(message("Na pewno?|Druga linia", "Potwierd\x9F", kIconQuestion, kButtonYes | kButtonNo, kButtonYes),
            kButtonNo);
  EXPECT_EQ(messageWithCaptions("Czy drukowa\xE6?", "Pytanie ", kIconQuestion, "NIE|Tak", 1), 2);
  EXPECT_EQ(message("x", "y", kIconNone, kButtonOk | kButtonCancel, 0), kButtonOk);  // no script left
  std::vector<headless::ShownMessage> shown = view.messages();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].lines, (std::vector<std::string>{"Na pewno?", "Druga linia"}));
  EXPECT_EQ(shown[0].caption, "Potwierdź");
  EXPECT_EQ(shown[1].captions, (std::vector<std::string>{"NIE", "Tak"}));
  EXPECT_EQ(shown[1].lines[0], "Czy drukować?");
  EXPECT_EQ(shown[0].owner, w);
  view.answerPopups({3});
  EXPECT_EQ(popup("&Insert|~&Change|-|&Delete"), 3);
  ASSERT_EQ(view.popups().size(), 1u);
  EXPECT_EQ(view.popups()[0].items[3].text, "&Delete");
}

TEST_F(ControlsTest, HelpActionsSayThatNoHelpIsInstalled) {
  constexpr const char* kHelp = R"(window "H" { size 50 50 button 1 at 1 1 text "Pomoc" std help
    menubar { menu -1 text "P&omoc" { item -19 text "&Spis treści" std helpcontents item -5 text "&Wytnij" std cut } } })";
  registerModule("test$HELP", kHelp);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$HELP", "H", &w), kOk);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.click(w, 1);
  view.click(w, -19);
  view.click(w, -5);
  post(kEventTimer + 1000);
  EXPECT_EQ(loop.next(), kEventAccepted);
  EXPECT_EQ(loop.next(), kEventAccepted);
  EXPECT_EQ(loop.next(), kEventAccepted);
  EXPECT_EQ(loop.next(), kEventTimer + 1000);
  std::vector<headless::ShownMessage> shown = view.messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].lines[0], "Nie zainstalowano pliku pomocy.");
  ASSERT_EQ(view.standardActions().size(), 1u);
  EXPECT_EQ(view.standardActions()[0].second, kStdCut);
}

TEST(HaltTest, ShowsTheHaltBoxAndEndsTheProcessWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HeadlessView view;
        setHaltHook([&](int) {
          auto m = view.messages();
          std::_Exit(m.size() == 1 && m[0].caption == "Halt" && m[0].lines[0] == "Disk Error" ? 7 : 99);
        });
        halt(5, "Disk Error");
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        HeadlessView view;
        halt(5, "Disk Error");
      },
      ::testing::ExitedWithCode(5), "");
}

}  // namespace
}  // namespace qv::tk
