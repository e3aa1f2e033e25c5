// Popup menus and buttons on the desktop: the icons the program names, from the style's
// standard set, and a popup the user dismisses answering 0. Screenshots go under the
// test output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/icon_names.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk::qt {
namespace {

// The three buttons cover three outcomes: 1 has text and is given an icon, 2 has no text and shows
// an icon alone, 3 is never given an icon.
constexpr const char* kModule = R"(
window "P1$TOOLS" {
  caption "Przybornik" size 200 60
  button 1 at 4 4 60 16 text "&Dopisz"
  button 2 at 70 4 20 16
  button 3 at 100 4 60 16 text "&Zamknij"
}
)";

// The result of makeDirectory is dropped because the folder may be there from an earlier run; a
// folder that cannot be written shows up later as a failed screenshot check.
std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  (void)platform::Env::current().makeDirectory(dir);
  return dir;
}

// The popup menu on show (GUI thread).
QMenu* shownMenu() {
  // The menu is looked for among the top-level widgets because a popup is a window of its own.
  // Hidden menus are passed over, and null means that no popup is on show.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
  return nullptr;
}

TEST(DesktopIcons, StandardNamesTakeTheStyleIconsInAnyCaseAndSpelling) {
  struct Case {
    const char* name;
    bool icon;
  };
  // Letter case, a leading tilde, the .ico ending and outer blanks make no difference to a known
  // name. An empty name, a tilde alone, an unknown name and a file path give a null icon.
  const Case cases[] = {{"~delete", true}, {"Delete.ICO", true}, {"print", true}, {" ~Insert.ico ", true},
                        {"", false},       {"~", false},         {"no such icon", false}, {"c:\\x.ico", false}};
  for (const Case& c : cases) {
    bool has = false;
    qtView().onGui([&](GuiHost*) { has = !iconNamed(c.name).isNull(); });
    EXPECT_EQ(has, c.icon) << c.name;
  }
}

TEST(DesktopIcons, APopupShowsTheIconsOfItsEntriesAndADismissedOneAnswersZero) {
  QtDriver user(&qtView());
  // The bracket before an entry names its icon, or is empty for none, and the braces after Widok
  // hold its submenu. The toolkit takes ANSI text, hence the conversion.
  const std::string text = utf8ToAnsi(
      "|[31848(~insert.ico)]&Dopisz|[]&Popraw|[31848(~delete)]&Usuń|-|[31848(~view)]Widok{[31848(~query)]Q1|[]Q2}");
  int answer = -1;
  // popup() does not return until the user has chosen, so it runs on its own thread while the test
  // plays the user. The answer is read only after joinThreads(), which is why it needs no lock.
  startThread([&] { answer = popup(text); }, 50000);
  std::vector<PopupItem> items;
  ASSERT_TRUE(user.waitForPopup(&items));
  std::vector<std::string> withIcons, without;
  qtView().onGui([&](GuiHost*) {
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<QMenu*> menus{menu};
    // Goes by index because the list grows while it is walked: submenus are appended and visited
    // after the menu that holds them. Q1 and Q2 therefore come last in the two lists, after the
    // entries of the main menu.
    for (size_t i = 0; i < menus.size(); ++i)
      for (QAction* a : menus[i]->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) menus.push_back(a->menu());
        (a->icon().isNull() ? without : withIcons).push_back(a->text().toStdString());
      }
  });
  EXPECT_EQ(withIcons, (std::vector<std::string>{"&Dopisz", "&Usuń", "Widok", "Q1"}));
  EXPECT_EQ(without, (std::vector<std::string>{"&Popraw", "Q2"}));
  EXPECT_TRUE(qtView().savePopupScreenshot(outputDir() + "/toolkit_popup_icons.png"));
  // Dismissed (as by Escape): the program reads 0 and goes on.
  bool dismissed = user.choosePopupItem(0);
  EXPECT_TRUE(dismissed);
  // If the dismissal failed, the popup would still be waiting and joinThreads() would not return.
  // Choosing entry 1 ends it, and the answer expected below is then 1.
  if (!dismissed) (void)user.choosePopupItem(1);  // lets the thread end
  joinThreads();
  EXPECT_EQ(answer, dismissed ? 0 : 1);
  EXPECT_FALSE(user.choosePopupItem(0)) << "no popup is on show";
}

TEST(DesktopIcons, AButtonShowsItsIconBesideItsTextOrAlone) {
  registerModule("test$TOOLS", kModule);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$TOOLS", "P1$TOOLS", &w), kOk);
  setProperty(1, kPropIcon, "~insert.ico");
  setProperty(2, kPropIcon, "~delete");
  setProperty(2, kPropToolTip, utf8ToAnsi("Usuń"));
  EXPECT_EQ(getProperty(2, kPropIcon), "~delete");
  // The new icons reach the widgets only after the flush has sent them and sync() has waited for
  // the GUI thread; reading the buttons sooner could find the old state.
  core::flushChanges();
  qtView().sync();
  bool icons[3] = {};
  QString texts[3];
  qtView().onGui([&](GuiHost* host) {
    for (int n = 1; n <= 3; ++n) {
      auto* b = qobject_cast<QPushButton*>(host->window(w)->widgetOf(n));
      ASSERT_NE(b, nullptr) << n;
      icons[n - 1] = !b->icon().isNull();
      texts[n - 1] = b->text();
    }
  });
  EXPECT_TRUE(icons[0]);
  EXPECT_TRUE(icons[1]);
  EXPECT_FALSE(icons[2]);
  // The tooltip set on button 2 must not turn up as its text.
  EXPECT_EQ(texts[1], QString());
  EXPECT_TRUE(qtView().saveScreenshot(w, outputDir() + "/toolkit_button_icons.png"));
  // The icon goes when the program clears it.
  setProperty(1, kPropIcon, "");
  core::flushChanges();
  qtView().sync();
  qtView().onGui([&](GuiHost* host) { icons[0] = !qobject_cast<QPushButton*>(host->window(w)->widgetOf(1))->icon().isNull(); });
  EXPECT_FALSE(icons[0]);
  closeWindow(w);
}

}  // namespace
}  // namespace qv::tk::qt
