/*
 * Checks the text a menu builds from its entries, the names entries receive, what a choice answers
 * and posts, and how the tool box follows its owner. Cases that need no controls use a bare menu;
 * the others use a fixture that opens a real window on a headless view, so that bound entries have
 * controls to read and press. Tests take the runtime lock for direct toolkit calls and give it up
 * before waiting for the tool box's thread. Choices that post are checked by reading the owner
 * window's own event queue afterwards.
 */
#include "framework/windows/popup_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/windows/window_test_support.h"
#include "platform/runtime_lock.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using tk::headless::HeadlessView;

// One menu and its full expected text. In that text "|" starts an entry, "{" opens a submenu, and
// "}" closes one and stands in place of the next "|", as in "|Widok{Q1|Q2}C".
struct MenuTextCase {
  const char* name;
  std::function<void(PopupMenu&)> fill;
  std::string text;
};

class MenuText : public ::testing::TestWithParam<MenuTextCase> {};

TEST_P(MenuText, IsBuiltFromTheEntries) {
  PopupMenu menu;
  menu.setUp();
  GetParam().fill(menu);
  EXPECT_EQ(menu.menuText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MenuText,
    ::testing::Values(
        MenuTextCase{"ThreeTopLevel",
                     [](PopupMenu& m) {
                       m.addEntry("A");
                       m.addEntry("B");
                       m.addEntry("-");
                     },
                     "|A|B|-"},
        MenuTextCase{"Submenu",
                     [](PopupMenu& m) {
                       m.insertSubmenu("Widok", "Q1|Q2", "");
                       m.addEntry("C");
                     },
                     "|Widok{Q1|Q2}C"},
        MenuTextCase{"SubmenuHeaderAloneThenEntriesUnderIt",
                     [](PopupMenu& m) {
                       m.addEntry("A");
                       m.insertSubmenu("Widok", "", "");
                       // Depth 2 right after a depth 1 entry is what turns "Widok" into a header;
                       // until then it is an ordinary entry.
                       m.insertEntry("Q1", "", "Widok", 2);
                       // Depth 0 takes over the depth of the entry it follows, here 2, so Q2 lands
                       // beside Q1 and not under it.
                       m.insertEntry("Q2", "", "Q1", 0);
                       m.addEntry("C");
                     },
                     "|A|Widok{Q1|Q2}C"},
        MenuTextCase{"PrefixesBecomeFlags",
                     [](PopupMenu& m) {
                       m.addEntry("~+Zaznaczone");
                       m.addEntry("-Opcja");
                       m.addEntry("+Wybrane");
                     },
                     "|~+Zaznaczone|-Opcja|+Wybrane"},
        MenuTextCase{"IconBlocksAlignTheOthers",
                     [](PopupMenu& m) {
                       m.addEntry("A");
                       // One icon anywhere gives the other entries an empty "[]" block so that
                       // their texts line up. The separator gets no block, since "-" must stay
                       // alone to count as one.
                       m.assignEntryIcon("A", "ins.ico");
                       m.addEntry("B");
                       m.addEntry("-");
                     },
                     "|[31848(~ins.ico)]A|[]B|-"},
        MenuTextCase{"NestedSubmenusCloseOneLevelAtATime",
                     [](PopupMenu& m) { m.insertSubmenu("X", "a{b{c}}|d", ""); },
                     "|X{a{b{c}d"},
        MenuTextCase{"EnableAndCheckLeaveSeparatorsAlone",
                     [](PopupMenu& m) {
                       m.addEntry("A");
                       m.addEntry("-");
                       // A separator's generated name is "Separator", so these two calls do find
                       // an entry, and it is the entry's kind that keeps it unchanged.
                       m.enableEntry("Separator", false);
                       m.checkEntry("Separator", true);
                       m.enableEntry("A", false);
                       // Unchecking does not return the entry to a plain one: it becomes a check
                       // entry without its mark, written "-". Together with "~" for unavailable
                       // this gives "~-A".
                       m.checkEntry("A", false);
                     },
                     "|~-A|-"},
        MenuTextCase{"UnknownNamesChangeNothing",
                     [](PopupMenu& m) {
                       m.addEntry("A");
                       m.enableEntry("Nikt", false);
                       m.checkEntry("Nikt", true);
                       m.removeEntry("Nikt");
                       m.assignEntryIcon("Nikt", "x.ico");
                     },
                     "|A"}),
    [](const auto& info) { return std::string(info.param.name); });

// The function returns the names its calls answered, in call order, so a case checks both the
// cleaning of a name and the number added to a repeated one.
struct NamingCase {
  const char* name;
  std::function<std::vector<std::string>(PopupMenu&)> made;
  std::vector<std::string> names;
};

class Naming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(Naming, NamesAreValidAndUnique) {
  PopupMenu menu;
  menu.setUp();
  EXPECT_EQ(GetParam().made(menu), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Naming,
    ::testing::Values(
        NamingCase{"SameTextTwice",
                   [](PopupMenu& m) { return std::vector<std::string>{m.addEntry("&Popraw"), m.addEntry("&Popraw")}; },
                   {"Popraw", "Popraw1"}},
        NamingCase{"Separators",
                   [](PopupMenu& m) {
                     return std::vector<std::string>{m.addEntry("-"), m.addEntry("-"), m.addEntry("-")};
                   },
                   {"Separator", "Separator1", "Separator2"}},
        NamingCase{"GivenNameCleaned",
                   [](PopupMenu& m) {
                     // Blanks and "!" are dropped while the underscore and digits stay, giving
                     // "Mojanazwa_1". The second name cleans to the same word, so 1 is appended,
                     // which reads as "Mojanazwa_11".
                     return std::vector<std::string>{m.addNamedEntry("x", "Moja nazwa_1!  "),
                                                     m.addNamedEntry("y", "Moja nazwa_1")};
                   },
                   {"Mojanazwa_1", "Mojanazwa_11"}},
        NamingCase{"BindToEventCreatesAMissingEntry",
                   [](PopupMenu& m) {
                     // The first call finds no "Drukuj" and adds it. The second finds it and binds
                     // it again, so the name gets no number and the count stays 1.
                     std::string a = m.bindEntryToEvent("Drukuj", tk::kEventAccepted, 5);
                     std::string b = m.bindEntryToEvent("Drukuj", tk::kEventAccepted, 6);
                     return std::vector<std::string>{a, b, std::to_string(m.entryCount())};
                   },
                   {"Drukuj", "Drukuj", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the name is made unique and loses the "&"; the text must keep it, because the text is what
// the menu shows.
TEST(PopupMenu, TwoEntriesFromOneTextKeepTheText) {
  PopupMenu menu;
  menu.setUp();
  menu.addEntry("&Popraw");
  menu.addEntry("&Popraw");
  std::vector<PopupEntry> e = menu.entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].TEXT, "&Popraw");
  EXPECT_EQ(e[1].TEXT, "&Popraw");
}

// The submenu fills positions 0 (header, depth 1) and 1 (Q1, depth 2), so the new entry is at
// position 2 and inherits depth 2 from Q1.
TEST(PopupMenu, InsertEntryWithDepthZeroStaysInTheSubmenu) {
  PopupMenu menu;
  menu.setUp();
  menu.insertSubmenu("Widok", "Q1", "");
  std::string n = menu.insertEntry("Q2", "", "Q1", 0);
  std::vector<PopupEntry> e = menu.entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].NAME, n);
  EXPECT_EQ(e[2].DEPTH, 2);
  EXPECT_EQ(e[0].DEPTH, 1);
}

// The last five of the 260 calls must leave the list as it is.
TEST(PopupMenu, HoldsAtMost255Entries) {
  PopupMenu menu;
  menu.setUp();
  for (int i = 0; i < 260; ++i) menu.addEntry("E");
  EXPECT_EQ(menu.entryCount(), 255);
}

// A window on the test thread for the menus that read controls or show themselves.
class OwnerWindow : public ::testing::Test {
 protected:
  // The lock is held only until this returns, so each test takes it again for its own toolkit
  // calls. A failed open leaves before the menu is set up.
  void SetUp() override {
    testing::registerTestModule();
    platform::RuntimeLockHold hold;
    ASSERT_EQ(tk::openStructure(testing::kTestModule, "W$OWNER", &window), tk::kOk);
    menu.setUp();
  }
  // The menu goes first: its tearDown waits for the thread of an open tool box, and this window
  // owns that box, so the window must still be there.
  void TearDown() override {
    menu.tearDown();
    platform::RuntimeLockHold hold;
    tk::closeWindow(window);
  }
  // The next event of the window that is no window event (what a choice posted).
  std::pair<int, int> nextControlEvent() {
    platform::RuntimeLockHold hold;
    tk::post(tk::kEventTimer);  // ends the wait when nothing else was posted
    tk::EventLoop loop;
    for (int e; (e = loop.next()) != 0;) {
      // The timer was posted last, so meeting it before a control's event means that no choice was
      // waiting. The pair of zeros is also what the cases without a posted event expect.
      if (e == tk::kEventTimer) return {0, 0};
      if (tk::field() != 0) {
        loop.cycle();
        return {e, tk::field()};
      }
    }
    return {0, 0};
  }

  // Declared first, so it is constructed before the menu and destroyed after it.
  HeadlessView view;
  tk::WindowId window = 0;
  PopupMenu menu;
};

TEST_F(OwnerWindow, EntryStandingForAButtonFollowsIt) {
  platform::RuntimeLockHold hold;
  menu.bindEntryToControl("Dopisz", 2, "!&Dopisz");
  menu.bindEntryToControl("Usun", 4, tk::utf8ToAnsi("!&Usuń"));
  // The caption changes after the binding, so the new text can appear only if the control is read
  // when the menu text is built.
  tk::setProperty(2, tk::kPropText, "&Nowy");
  EXPECT_EQ(menu.menuText(), "|&Nowy|" + tk::utf8ToAnsi("&Usuń"));
  tk::disable(2);
  EXPECT_EQ(menu.menuText(), "|~&Nowy|" + tk::utf8ToAnsi("&Usuń"));
  tk::enable(2);
  EXPECT_EQ(menu.menuText(), "|&Nowy|" + tk::utf8ToAnsi("&Usuń"));
  // Resolving never stores: the entry keeps its display text.
  EXPECT_EQ(menu.entries()[0].TEXT, "!&Dopisz");
  // Fixed availability no longer asks the button.
  menu.enableEntry("Dopisz", true);
  tk::disable(2);
  EXPECT_EQ(menu.menuText(), "|&Nowy|" + tk::utf8ToAnsi("&Usuń"));
}

TEST_F(OwnerWindow, EntryTakesTheButtonsIcon) {
  platform::RuntimeLockHold hold;
  menu.bindEntryToControl("Dopisz", 2, "");
  menu.addEntry("Inne");
  tk::setProperty(2, tk::kPropIcon, "ins.ico");
  EXPECT_EQ(menu.menuText(), "|[31848(~ins.ico)]&Dopisz|[]Inne");
}

struct ChoiceCase {
  const char* name;
  int answer;           // the number the user picks, 0 for none
  std::string chosen;   // the name showAndChoose answers
  int postedEvent;      // what reaches the owner (0: nothing)
  int postedControl;
};

class Choosing : public OwnerWindow, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choosing, NumbersSkipHeadersAndSeparators) {
  const ChoiceCase& c = GetParam();
  {
    platform::RuntimeLockHold hold;
    // Headers and separators take no number, so the choices are Q1 = 1, Q2 = 2, Dopisz = 3,
    // Odswiez = 4 and Koniec = 5.
    menu.insertSubmenu("Widok", "Q1|Q2", "");
    menu.addEntry("-");
    menu.bindEntryToControl("Dopisz", 2, "!&Dopisz");
    menu.bindEntryToEvent("Odswiez", tk::kEventNewSelection, 3);
    menu.addEntry("Koniec");
    // The answer has to be queued before the menu is shown, because showAndChoose waits for one.
    view.answerPopups({c.answer});
    tk::setKeyCode(tk::kMouseRightUp);
    EXPECT_EQ(menu.showAndChoose(), c.chosen);
    EXPECT_EQ(menu.lastChosenName(), c.chosen);
    // Only a choice that posts clears the key code.
    EXPECT_EQ(tk::keyCode(), c.postedEvent ? 0 : tk::kMouseRightUp);
  }
  std::vector<tk::headless::ShownPopup> shown = view.popups();
  ASSERT_EQ(shown.size(), 1u);
  // Seven entries less the "Widok" header and the separator leave five choices, which is why the
  // answer 9 chooses nothing.
  EXPECT_EQ(tk::countChoices(shown[0].items), 5);
  EXPECT_EQ(nextControlEvent(), std::make_pair(c.postedEvent, c.postedControl));
}

INSTANTIATE_TEST_SUITE_P(Cases, Choosing,
                         ::testing::Values(ChoiceCase{"Nothing", 0, "", 0, 0},
                                           ChoiceCase{"FirstInSubmenu", 1, "Q1", 0, 0},
                                           ChoiceCase{"SecondInSubmenu", 2, "Q2", 0, 0},
                                           ChoiceCase{"StandsForAButton", 3, "Dopisz", tk::kEventAccepted, 2},
                                           ChoiceCase{"PostsItsEvent", 4, "Odswiez", tk::kEventNewSelection, 3},
                                           ChoiceCase{"PlainCommand", 5, "Koniec", 0, 0},
                                           ChoiceCase{"BeyondTheEntries", 9, "", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tool box runs on its own thread, mirrors the owner's buttons and acts on the
// owner's thread.
TEST_F(OwnerWindow, ToolboxMirrorsTheOwnerAndPostsToItsThread) {
  tk::headless::HeadlessDriver user(&view);
  {
    // The block ends before the wait below, so that the tool box's thread can take the lock for
    // its own toolkit calls.
    platform::RuntimeLockHold hold;
    menu.bindEntryToControl("Dopisz", 2, "!&Dopisz");
    menu.bindEntryToControl("Popraw", 3, "!&Popraw");
    menu.addEntry("Nie w pudelku");
    tk::disable(3);
    menu.openToolbox("Operacje");
  }
  tk::WindowId box = user.waitForWindow(tk::kToolboxWindow);
  ASSERT_NE(box, 0);
  ASSERT_TRUE(user.settle());
  tk::WindowState state;
  ASSERT_TRUE(user.readWindow(box, &state));
  EXPECT_EQ(state.caption, "Operacje");
  EXPECT_EQ(state.owner, window);
  ASSERT_EQ(state.controls.size(), 2u);  // the plain entry has no button
  EXPECT_EQ(state.controls[0].text, "&Dopisz");
  EXPECT_EQ(state.controls[1].text, "&Popraw");
  EXPECT_FALSE(state.controls[0].disabled);
  EXPECT_TRUE(state.controls[1].disabled);  // as its button is, from the start
  // The buttons stand side by side without a gap: the second starts where the first ends, and the
  // window is exactly as wide as both.
  EXPECT_EQ(state.controls[1].box.x, state.controls[0].box.width);
  EXPECT_EQ(state.box.width, state.controls[0].box.width + state.controls[1].box.width);
  EXPECT_NE(menu.toolboxThread(), tk::threadNumber());

  // The timer brings the buttons up to date with the owner's.
  {
    platform::RuntimeLockHold hold;
    tk::enable(3);
    tk::disable(2);
  }
  tk::ControlState button;
  // The states are now the reverse of those at opening. The box numbers its buttons from 1, so box
  // buttons 1 and 2 mirror the owner's controls 2 and 3.
  auto updated = [&] {
    tk::ControlState first;
    return view.control(box, 1, &first) && first.disabled && view.control(box, 2, &button) && !button.disabled;
  };
  // The tick is sent by hand, so the test does not depend on how long the box's own timer takes.
  tk::Input tick;
  tick.kind = tk::kEventTimer;
  tick.window = box;
  tk::postInput(tick);
  ASSERT_TRUE(user.settle());
  EXPECT_TRUE(updated());
  tk::ControlState first;
  ASSERT_TRUE(view.control(box, 1, &first));
  EXPECT_TRUE(first.disabled);
  ASSERT_TRUE(view.control(box, 2, &button));
  EXPECT_FALSE(button.disabled);

  // A press acts on the owner's thread.
  ASSERT_TRUE(user.click(box, 2));
  ASSERT_TRUE(user.settle());
  // Box button 2 arrives as an accepted event for the owner's control 3. The queue read here
  // belongs to the test thread, which proves where the press was delivered.
  EXPECT_EQ(nextControlEvent(), std::make_pair(int{tk::kEventAccepted}, 3));
  EXPECT_EQ(menu.lastChosenName(), "Popraw");

  // Closing the tool box ends its thread.
  ASSERT_TRUE(user.closeBox(box));
  // The thread ends some time after its window is told to close, so its number is polled, for at
  // most 1000 rounds, so that a hang fails the test.
  for (int i = 0; i < 1000 && menu.toolboxThread() != 0; ++i) ASSERT_TRUE(user.settle());
  EXPECT_EQ(menu.toolboxThread(), 0);
  EXPECT_EQ(menu.INTOOLBOX, 0);
}

// Tearing the menu down while the tool box is open closes it first.
TEST_F(OwnerWindow, TearDownClosesAnOpenToolbox) {
  tk::headless::HeadlessDriver user(&view);
  {
    platform::RuntimeLockHold hold;
    menu.bindEntryToControl("Dopisz", 2, "!&Dopisz");
    menu.openToolbox("Operacje");
  }
  tk::WindowId box = user.waitForWindow(tk::kToolboxWindow);
  ASSERT_NE(box, 0);
  // No polling is needed here, because tearDown returns only after the thread has ended. The
  // fixture calls tearDown again afterwards, so a second call must do no harm.
  menu.tearDown();
  EXPECT_EQ(menu.toolboxThread(), 0);
  std::vector<tk::WindowId> open = user.windows();
  EXPECT_EQ(std::count(open.begin(), open.end(), box), 0);
}

}  // namespace
}  // namespace qv::framework
