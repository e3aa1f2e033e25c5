#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

constexpr const char* kModule = R"(
window "LIST" { caption "Lista" size 170 190
  list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" vscroll
  sheet 2 at 4 4 160 162 { tab 3 text "Jeden" { entry 5 at 10 150 50 10 } tab 4 text "Dwa" { entry 6 at 10 150 50 10 } }
}
window "PAGE" { caption "Podgląd" size 300 200 resizable status 100 -1
  menubar { menu -10 text "&Widok" { item -11 text "&Następna" } } }
)";

// A source of `count` rows that counts the rows it formats. A program pages through it
// by moving `offset`: the rows on show are offset+1 .. offset+page.
class CountingSource : public ListSource {
 public:
  explicit CountingSource(int count) : count_(count) {}
  int page = 0;
  int offset = 0;
  int formatted = 0;
  int rowCount() override { return std::min(page, count_ - offset); }
  void formatRow(int row, std::vector<std::string>* cells) override {
    ++formatted;
    int n = offset + row;
    cells->push_back("name " + std::to_string(n));
    cells->push_back("phone " + std::to_string(n));
  }
  int count() const { return count_; }

 private:
  int count_;
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { registerModule("test$CONTROLS", kModule); }
  void TearDown() override {
    while (currentWindow()) closeWindow();
  }
  HeadlessView view;
};

TEST_F(ControlsTest, ListScrollsAHundredThousandRowsThroughTheProgram) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(100000);
  bindList(1, &source);
  source.page = getPropertyInt(1, kPropItems);
  ASSERT_GT(source.page, 3);
  select(1, 1);
  display(1);
  EventLoop loop;
  ControlState shown;
  ASSERT_TRUE(view.control(w, 1, &shown));
  ASSERT_EQ(shown.rows.size(), static_cast<size_t>(source.page));
  EXPECT_EQ(shown.rows[0][0], "name 1");
  EXPECT_EQ(shown.rows[0][1], "phone 1");
  std::vector<int> seen;
  // The program's side: every scroll event moves its page of rows and shows it again.
  auto handle = [&](int e) {
    seen.push_back(e);
    int page = source.page;
    switch (e) {
      case kEventScrollDown: source.offset = std::min(source.offset + 1, source.count() - page); break;
      case kEventScrollUp: source.offset = std::max(source.offset - 1, 0); break;
      case kEventPageDown: source.offset = std::min(source.offset + page, source.count() - page); break;
      case kEventPageUp: source.offset = std::max(source.offset - page, 0); break;
      case kEventScrollTop: source.offset = 0; break;
      case kEventScrollBottom: source.offset = source.count() - page; break;
      case kEventScrollDrag:
        source.offset = (source.count() - page) * getPropertyInt(1, kPropVScrollPos) / 100;
        break;
      default: return;
    }
    display(1);
  };
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.chooseRow(w, 1, source.page);
  EXPECT_EQ(loop.next(), kEventNewSelection);
  EXPECT_EQ(choice(1), source.page);
  display(1);
  // The user: down past the last row, a page down, the wheel, Ctrl+End, Ctrl+Home and
  // the thumb dragged to the middle.
  view.pressKey(w, 1, kKeyDown);
  view.pressKey(w, 1, kKeyPageDown);
  view.wheel(w, 1, false);
  view.pressKey(w, 1, kKeyEnd + kKeyCtrl);
  view.pressKey(w, 1, kKeyHome + kKeyCtrl);
  view.dragThumb(w, 1, 50);
  seen.clear();
  for (int i = 0; i < 6; ++i) handle(loop.next());
  EXPECT_EQ(seen, (std::vector<int>{kEventScrollDown, kEventPageDown, kEventScrollDown, kEventScrollBottom,
                                    kEventScrollTop, kEventScrollDrag}));
  ASSERT_TRUE(view.control(w, 1, &shown));
  int expectedFirst = (100000 - source.page) / 2 + 1;
  EXPECT_EQ(shown.rows[0][0], "name " + std::to_string(expectedFirst));
  // Only the rows on show were ever read.
  EXPECT_LE(source.formatted, source.page * 10);
}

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

TEST_F(ControlsTest, ListKeepsTheSelectedRowOnShowWhenTheSourceHoldsEverything) {
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "LIST", &w), kOk);
  CountingSource source(50);
  source.page = 50;  // the whole result set is in the list
  bindList(1, &source);
  int visible = getPropertyInt(1, kPropItems);
  setPropertyInt(1, kPropSelected, 30);
  ControlState shown;
  ASSERT_TRUE(view.control(w, 1, &shown));
  EXPECT_EQ(shown.firstRow, 30 - visible + 1);
  EXPECT_EQ(shown.rows.back()[0], "name 30");
  EXPECT_EQ(static_cast<int>(shown.rows.size()), visible);
  EXPECT_EQ(shown.rowCount, 50);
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

TEST_F(ControlsTest, CheckItemsMadeAtRunTimeFollowTheirVariables) {
  class Flag : public UseBinding {
   public:
    std::string value = "0";
    std::string format() override { return value; }
    bool deformat(std::string_view t) override {
      value = std::string(t);
      return true;
    }
  };
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$CONTROLS", "PAGE", &w), kOk);
  Flag flags[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(createControl(201 + i, kTypeMenuItem, -10), 201 + i);
    setProperty(201 + i, kPropText, i ? "75%" : "50%");
    setPropertyInt(201 + i, kPropChecked, 0);
    bindUse(201 + i, &flags[i]);
  }
  flags[1].value = "1";
  display();
  ControlState shown;
  ASSERT_TRUE(view.control(w, 202, &shown));
  EXPECT_TRUE(shown.checkItem && shown.checked);
  EXPECT_EQ(shown.parent, -10);
  EventLoop loop;
  EXPECT_EQ(loop.next(), kEventOpenWindow);
  view.toggle(w, 201, true);
  EXPECT_EQ(loop.next(), kEventAccepted);
  EXPECT_EQ(accepted(), 201);
  EXPECT_EQ(flags[0].value, "1");
}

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
