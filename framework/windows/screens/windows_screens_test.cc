// What a person sees of the window framework on the desktop (Qt, offscreen in the
// suite): a form before and after a resize, a popup menu with a submenu, and the tool
// box. The screenshots go to the test-output directory. (The binary's main, beside the
// query dialog's screens, runs the GUI on the main thread and the tests on thread 1.)
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <string>
#include <vector>

#include "framework/windows/popup_menu.h"
#include "framework/windows/resize_controller.h"
#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/qt/qt_driver.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// The control numbers in this text are the ones the tests pass to their calls, so a renumbered
// control must be changed there too. The sizes count as well: the widths expected by the resize
// cases follow from the sheet's 192 and the list's 176.
constexpr const char* kModule = R"(
window "Q$FORM" {
  caption "Popraw rekord" size 200 96 resizable
  sheet 1 at 4 4 192 68 {
    tab 2 text "Ogólne" {
      prompt 3 at 10 22 text "&Nazwisko:"
      entry 4 at 56 22 128 10
      prompt 5 at 10 40 text "&Telefon:"
      entry 6 at 56 40 80 10
    }
  }
  button 7 at 104 78 45 14 text "OK"
  button 8 at 151 78 45 14 text "Anuluj"
}
window "Q$LIST" {
  caption "Przeglądaj plik test" size 200 140 resizable
  sheet 1 at 4 4 192 110 {
    tab 2 text "TEST:Keyname" {
      list 3 at 10 22 176 86 format "90L(2)|M~Nazwisko~L(2)@s30@60L(2)|M~Telefon~L(2)@s20@" vscroll
    }
  }
  button 9 at 4 120 45 14 text "&Dopisz"
  button 10 at 52 120 45 14 text "&Popraw"
  button 11 at 100 120 45 14 text "&Usuń"
  button 12 at 151 120 45 14 text "&Zamknij"
}
window "Q$OWNER" {
  caption "Lista osób" size 200 80
  button 2 at 4 60 45 14 text "&Dopisz"
  button 3 at 54 60 45 14 text "&Popraw"
  button 4 at 104 60 45 14 text "&Usuń"
  button 5 at 154 60 42 14 text "D&rukuj"
}
)";

// Without QV_TEST_OUTPUT the pictures go to test-output under the working directory.
std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

class People : public tk::ListSource {
 public:
  int rowCount() override { return 4; }
  // Rows count from 1, hence the row - 1: row 2 gives Nowak and 22 555 012.
  void formatRow(int row, std::vector<std::string>* cells) override {
    static const char* names[] = {"Kowalski", "Nowak", "Wiśniewska", "Zieliński"};
    cells->push_back(tk::utf8ToAnsi(names[row - 1]));
    cells->push_back("22 555 01" + std::to_string(row));
  }
};

// Waits (briefly yielding) until `done` holds.
template <typename F>
bool await(F done) {
  // The limit is a number of turns, not a time, so the longest wait depends on how long a sync
  // takes. Running out gives false, which the callers turn into a failed assertion instead of a
  // hang.
  for (int i = 0; i < 200000; ++i) {
    if (done()) return true;
    tk::qt::qtView().sync();
  }
  return false;
}

// Private event numbers, placed just above the timer event, with which the resize test drives the
// window's loop step by step.
constexpr int kStepResize = tk::kEventTimer + 1;
constexpr int kStepShown = tk::kEventTimer + 2;

struct ResizeShot {
  const char* window;
  // Goes into the screenshot names and also names the test instance, so it must differ between
  // cases and hold just letters, digits or underscores.
  const char* file;
  int width, height;  // the new inner size
  int control;        // a control that stretches with the window
  int stretchedWidth; // its width afterwards
};

class ResizeShots : public ::testing::TestWithParam<ResizeShot> {};

// The test thread and the window's thread take turns. The window thread opens the window and
// publishes its number; the test saves the first picture and posts kStepResize; the window thread
// resizes, measures the control on the Sized event and reports back through kStepShown; then the
// test saves the second picture and compares.
TEST_P(ResizeShots, BeforeAndAfter) {
  const ResizeShot& c = GetParam();
  tk::registerModule("windows$SCREENS", kModule);
  std::atomic<int> thread{0};
  std::atomic<tk::WindowId> window{0};
  std::atomic<bool> resized{false};
  std::atomic<int> width{0};
  tk::startThread(
      [&] {
        tk::WindowId id = 0;
        // A window that does not open leaves the number at 0, so the test's wait runs out and
        // fails there.
        if (tk::openStructure("windows$SCREENS", c.window, &id) != tk::kOk) return;
        People people;
        tk::bindList(3, &people);
        tk::select(3, 2);
        tk::display();
        ResizeController resize;
        resize.setUp(ResizeSpread, true, false);
        resize.AUTOTRANSPARENT = 1;
        resize.assignParents();
        // Stored before the window number, because the test waits for the window alone and then
        // posts to this thread number.
        thread = tk::threadNumber();
        window = id;
        bool stepped = false;
        tk::EventLoop loop;
        for (int e; (e = loop.next()) != 0;) {
          if (e == kStepResize) {
            stepped = true;
            tk::setPosition(0, tk::kKeep, tk::kKeep, c.width, c.height);
            // Queued, not handled on the spot, so the control is measured in a later turn of the
            // loop, after the new size is set.
            tk::post(tk::kEventSized);
          } else if (e == tk::kEventSized && stepped) {
            // (the desktop reports a Sized event of its own when the window first shows)
            tk::Box b;
            tk::getPosition(c.control, &b);
            // Written before resized becomes true; the test reads the width after it has seen that
            // flag.
            width = b.width;
            tk::post(kStepShown);  // handled after the next wait, when the view has it all
          } else if (e == kStepShown) {
            resized = true;
          }
        }
        resize.tearDown();
      },
      50000);
  ASSERT_TRUE(await([&] { return window != 0; }));
  tk::qt::QtDriver user(&tk::qt::qtView());
  ASSERT_TRUE(user.settle());  // everything the window's thread did is on show
  const std::string dir = outputDir();
  const std::string beforeFile = dir + "/windows_" + c.file + "_before_resize.png";
  const std::string afterFile = dir + "/windows_" + c.file + "_after_resize.png";
  tk::qt::qtView().sync();
  ASSERT_TRUE(tk::qt::qtView().saveScreenshot(window, beforeFile));
  // The thread number is needed here since the test runs on another thread than the window; posts
  // from inside the loop leave it out.
  tk::post(kStepResize, 0, thread);
  ASSERT_TRUE(await([&] { return resized.load(); }));
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(tk::qt::qtView().saveScreenshot(window, afterFile));
  QImage before(QString::fromStdString(beforeFile));
  QImage after(QString::fromStdString(afterFile));
  // In pixels the pictures must merely grow. The exact check is on the control's width in the
  // window's own units: the form goes from 200 to 300, so its sheet goes from 192 to 292, and the
  // list window gains 80, so its list goes from 176 to 256.
  EXPECT_GT(after.width(), before.width());
  EXPECT_GT(after.height(), before.height());
  EXPECT_EQ(width, c.stretchedWidth);
  tk::post(tk::kEventCloseWindow, 0, thread);
  tk::joinThreads();
}

// The sheet keeps its distance to the window's edges; the list its distance to the sheet's.
INSTANTIATE_TEST_SUITE_P(Windows, ResizeShots,
                         ::testing::Values(ResizeShot{"Q$FORM", "form", 300, 130, 1, 292},
                                           ResizeShot{"Q$LIST", "list", 280, 220, 3, 256}),
                         [](const auto& info) { return std::string(info.param.file); });

TEST(WindowScreens, PopupMenuWithASubmenu) {
  tk::registerModule("windows$SCREENS", kModule);
  std::atomic<tk::WindowId> window{0};
  std::string chosen;
  PopupMenu menu;
  tk::startThread(
      [&] {
        tk::WindowId id = 0;
        if (tk::openStructure("windows$SCREENS", "Q$OWNER", &id) != tk::kOk) return;
        // Button 3 is disabled before the menu is built, so that the entry bound to it has a
        // disabled state to follow.
        tk::disable(3);
        menu.setUp();
        menu.bindEntryToControl("Dopisz", 2, "!&Dopisz");
        menu.bindEntryToControl("Popraw", 3, "!&Popraw");
        menu.bindEntryToControl("Usun", 4, tk::utf8ToAnsi("!&Usuń"));
        menu.assignEntryIcon("Dopisz", "insert.ico");
        menu.addEntry("-");
        // A vertical bar separates the submenu's entries. The plus before the last one is not part
        // of the name that showAndChoose returns.
        menu.insertSubmenu("&Zapytania", tk::utf8ToAnsi("Nazwiska na K|Warszawa|+Ostatnie"), "");
        menu.addEntry("-");
        menu.bindEntryToControl("Drukuj", 5, "!D&rukuj");
        // Published before showAndChoose, which does not return until the menu is done. The popup
        // may therefore not be up yet when the test sees the window, and the test retries its
        // screenshot until one is saved.
        window = id;
        chosen = menu.showAndChoose(20, 10);
        tk::closeWindow(id);
        menu.tearDown();
      },
      50000);
  ASSERT_TRUE(await([&] { return window != 0; }));
  const std::string shot = outputDir() + "/windows_popup_menu.png";
  ASSERT_TRUE(await([&] { return tk::qt::qtView().savePopupScreenshot(shot); }));
  // The refused choice must leave the menu open, as the next line still chooses from it.
  // Separators and the submenu's own title take no number: Dopisz, Popraw and Usun are 1 to 3, the
  // submenu's entries 4 to 6.
  EXPECT_FALSE(tk::qt::qtView().choosePopupItem(2));  // "&Popraw" follows its disabled button
  EXPECT_TRUE(tk::qt::qtView().choosePopupItem(6));   // "Ostatnie" in the submenu
  tk::joinThreads();
  // The string has no lock; it may be read here because the thread that writes it has been joined.
  EXPECT_EQ(chosen, "Ostatnie");
}

TEST(WindowScreens, ToolBox) {
  tk::registerModule("windows$SCREENS", kModule);
  std::atomic<int> thread{0};
  std::atomic<tk::WindowId> window{0};
  // Declared outside the thread's lambda so that the test can ask it for the toolbox window while
  // the loop runs.
  PopupMenu menu;
  tk::startThread(
      [&] {
        tk::WindowId id = 0;
        if (tk::openStructure("windows$SCREENS", "Q$OWNER", &id) != tk::kOk) return;
        tk::disable(3);
        menu.setUp();
        menu.bindEntryToControl("Dopisz", 2, "!&Dopisz");
        menu.bindEntryToControl("Popraw", 3, "!&Popraw");
        menu.bindEntryToControl("Usun", 4, tk::utf8ToAnsi("!&Usuń"));
        menu.bindEntryToControl("Drukuj", 5, "!D&rukuj");
        menu.openToolbox("Operacje");
        thread = tk::threadNumber();
        window = id;
        tk::EventLoop loop;
        // The body is empty because the test needs nothing from the events themselves; the loop
        // keeps the windows alive until the close event ends it.
        while (loop.next() != 0) {
        }
        menu.tearDown();
      },
      50000);
  ASSERT_TRUE(await([&] { return window != 0 && menu.toolboxWindow() != 0; }));
  tk::WindowId box = menu.toolboxWindow();
  tk::qt::QtDriver user(&tk::qt::qtView());
  ASSERT_TRUE(user.settle());
  const std::string dir = outputDir();
  ASSERT_TRUE(await([&] { return tk::qt::qtView().saveScreenshot(box, dir + "/windows_toolbox.png"); }));
  ASSERT_TRUE(tk::qt::qtView().saveScreenshot(window, dir + "/windows_toolbox_owner.png"));
  QImage shot(QString::fromStdString(dir + "/windows_toolbox.png"));
  EXPECT_FALSE(shot.isNull());
  tk::post(tk::kEventCloseWindow, 0, thread);
  tk::joinThreads();
}

}  // namespace
}  // namespace qv::framework
