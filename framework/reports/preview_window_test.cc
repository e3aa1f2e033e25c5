// Scripted sessions of the print preview on the headless back end: the program runs the
// preview on its own thread, the test acts as the user.
#include "framework/reports/preview_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/reports/preview_resources.h"
#include "platform/env.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/image_scroll.h"
#include "toolkit/page_directory.h"

namespace qv::framework {
namespace {

using tk::ControlState;
using tk::WindowId;

// What the program saw when the preview returned.
struct Outcome {
  int print = -1;
  std::vector<std::string> pagesLeft;
};

class PreviewTest : public ::testing::Test {
 protected:
  // Writes `count` page files as the headless back end draws them.
  void makePages(int count) {
    for (int n = 1; n <= count; ++n) {
      std::string path = pages.pageFile(n, "txt");
      std::ofstream(path) << "PAGE " << n << " 8500 11000\nSTRING 1000 1020 6000 220 C \"Strona " << n << "\"\n";
      list.names.push_back(path);
    }
    files = list.names;
  }
  // Starts the preview on the program's thread and waits for its window.
  WindowId start(int zoom, int across = 1, int down = 1, SettingsFile* settings = nullptr, bool confirm = false) {
    tk::startThread(
        [=, this] {
          PreviewWindow preview;
          preview.ALLOWUSERZOOM = true;
          preview.CONFIRMPAGES = confirm;
          preview.INIMGR = settings;
          preview.setUpPreview(&list);
          outcome.print = preview.showPreview(zoom, 1, across, down);
          outcome.pagesLeft = list.names;
          preview.tearDownPreview();
        },
        0);
    WindowId w = user.waitForWindow(kPreviewWindow);
    EXPECT_NE(w, 0);
    EXPECT_TRUE(user.settle());
    return w;
  }
  void finish() { tk::joinThreads(); }

  std::string status(WindowId w, int zone) {
    tk::WindowState s;
    if (!user.readWindow(w, &s) || static_cast<int>(s.statusTexts.size()) < zone) return "(none)";
    return s.statusTexts[static_cast<size_t>(zone - 1)];
  }
  bool shown(WindowId w, int control) {
    ControlState c;
    return user.read(w, control, &c);
  }
  bool disabled(WindowId w, int control) {
    ControlState c;
    return user.read(w, control, &c) && c.disabled;
  }
  ControlState control(WindowId w, int number) {
    ControlState c;
    EXPECT_TRUE(user.read(w, number, &c)) << number;
    return c;
  }
  // A left (or right) click in the middle of a page's control.
  void clickPage(WindowId w, int number, int key = tk::kMouseLeft) {
    ControlState c = control(w, number);
    tk::Input in;
    in.kind = tk::kEventAccepted;
    in.window = w;
    in.control = number;
    in.keyCode = key;
    in.mouseX = c.box.x + c.box.width / 2;
    in.mouseY = c.box.y + c.box.height / 2;
    tk::postInput(in);
    EXPECT_TRUE(user.settle());
  }
  bool exists(const std::string& path) { return platform::Env::current().fileExists(path); }

  tk::headless::HeadlessView view;
  tk::headless::HeadlessDriver user{&view};
  tk::PageDirectory pages;
  PageImageList list;
  std::vector<std::string> files;
  Outcome outcome;
};

TEST_F(PreviewTest, OnePageLeavesThePageControlsDisabled) {
  makePages(1);
  WindowId w = start(0);
  EXPECT_EQ(status(w, 2), "Strona 1 z 1");
  EXPECT_EQ(status(w, 3), "Powiększenie: Rozmieść strony");
  for (int c : {15, 17, 19}) EXPECT_TRUE(disabled(w, c)) << c;
  for (int c : {5, 6, 7, 8, 9}) EXPECT_TRUE(disabled(w, c)) << c;  // the view menu and its items
  EXPECT_TRUE(shown(w, 500));  // page 1's box and image in the grid's one cell
  EXPECT_EQ(control(w, 501).text, files[0]);
  ASSERT_TRUE(user.chooseMenuItem(w, 4));  // "Zakończ"
  finish();
  EXPECT_EQ(outcome.print, 0);
  EXPECT_TRUE(exists(files[0]));
}

TEST_F(PreviewTest, TheChosenPagesArePrintedAndTheOthersDeletedFirst) {
  makePages(6);
  WindowId w = start(-2, 3, 2);
  EXPECT_EQ(status(w, 2), "Strona 1-6 z 6");
  ASSERT_TRUE(user.chooseMenuItem(w, 2));  // "Strony do wydruku..."
  WindowId dialog = user.waitForWindow(kPagesToPrintWindow);
  ASSERT_NE(dialog, 0);
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(control(dialog, 2).text, "1-6");
  ASSERT_TRUE(user.edit(dialog, 2, "1-3,5"));
  ASSERT_TRUE(user.click(dialog, 3));
  ASSERT_TRUE(user.settle());
  // Pages 4 and 6 are left out: gray empty boxes without images.
  for (int cell : {4, 6}) {
    EXPECT_EQ(control(w, 2 * cell + 498).color, 0x808080) << cell;
    EXPECT_EQ(control(w, 2 * cell + 498).fill, -1) << cell;
    EXPECT_FALSE(shown(w, 2 * cell + 499)) << cell;
  }
  EXPECT_EQ(control(w, 2 * 5 + 498).fill, 0xFFFFFF);
  EXPECT_EQ(control(w, 2 * 1 + 498).color, 255);  // the selected page's frame is red
  EXPECT_EQ(control(w, 2 * 2 + 498).color, 0);
  ASSERT_TRUE(user.click(w, 11));
  tk::ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  EXPECT_EQ(box.caption, "Pytanie ");
  EXPECT_EQ(box.lines, std::vector<std::string>{"Czy drukować Mój Panie ?"});
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"NIE", "Tak"}));
  EXPECT_EQ(box.icon, tk::kIconQuestion);
  ASSERT_TRUE(user.answerMessage("Tak"));
  finish();
  EXPECT_EQ(outcome.print, 1);
  EXPECT_EQ(outcome.pagesLeft, (std::vector<std::string>{files[0], files[1], files[2], files[4]}));
  for (int n : {1, 2, 3, 5}) EXPECT_TRUE(exists(files[n - 1])) << n;
  for (int n : {4, 6}) EXPECT_FALSE(exists(files[n - 1])) << n;
}

TEST_F(PreviewTest, NoKeepsThePreviewOpenAndClosingItPrintsNothing) {
  makePages(3);
  WindowId w = start(0);
  ASSERT_TRUE(user.chooseMenuItem(w, 3));  // "Drukuj..."
  tk::ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  ASSERT_TRUE(user.answerMessage("NIE"));
  ASSERT_TRUE(user.settle());
  EXPECT_TRUE(shown(w, 11));  // still open
  ASSERT_TRUE(user.closeBox(w));
  finish();
  EXPECT_EQ(outcome.print, 0);
  EXPECT_EQ(outcome.pagesLeft.size(), 3u);
  for (const std::string& f : files) EXPECT_TRUE(exists(f));
}

TEST_F(PreviewTest, ATypedZoomIsItsAbsoluteValue) {
  makePages(2);
  WindowId w = start(0);
  struct Case { const char* typed; const char* zone3; const char* entry; int width; } cases[] = {
      {"-150", "Powiększenie: 150%", "150% powiększenia", 816},  // 850 px at 96 of 100, 1.5 a unit
      {"abc", "Powiększenie: 0%", "0% powiększenia", 1},
      {"100%", "100%", "100%", 544},  // a choice's text picks the choice
      {"Szerokość strony", "Szerokość strony", "Szerokość strony", -1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(user.type(w, 21, c.typed));
    ASSERT_TRUE(user.settle());
    EXPECT_EQ(status(w, 3), c.zone3) << c.typed;
    EXPECT_EQ(control(w, 21).text, c.entry) << c.typed;
    ControlState image = control(w, 501);
    if (c.width > 0) {
      EXPECT_EQ(image.contentWidth, c.width) << c.typed;  // the width the page is drawn at
    }
    EXPECT_FALSE(shown(w, 502)) << c.typed;  // one page only
  }
  // Page width: the page fills the window's inner width less the margins, beside the
  // vertical bar its height needs, and never scrolls across.
  tk::WindowState s;
  ASSERT_TRUE(user.readWindow(w, &s));
  ControlState page = control(w, 501);
  const tk::BarRoom bars = tk::barRoom(view.metrics("", 0));
  EXPECT_EQ(page.box.width, s.box.width - 8);
  tk::ShownPart part = tk::shownPart(page, bars);
  EXPECT_TRUE(part.vertical);
  EXPECT_FALSE(part.horizontal);
  EXPECT_GE(page.contentWidth, part.width - 1);
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, TheGridDialogRefusesMoreCellsThanPages) {
  makePages(5);
  WindowId w = start(0);
  ASSERT_TRUE(user.chooseMenuItem(w, 9));  // "Zmień układ stron..."
  WindowId dialog = user.waitForWindow(kGridWindow);
  ASSERT_NE(dialog, 0);
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.edit(dialog, 2, "3"));
  ASSERT_TRUE(user.edit(dialog, 4, "3"));
  ASSERT_TRUE(user.click(dialog, 5));
  ASSERT_TRUE(user.settle());
  EXPECT_TRUE(shown(dialog, 5));  // refused: still open
  EXPECT_EQ(user.focused(dialog), 2);
  ASSERT_TRUE(user.edit(dialog, 4, "1"));
  ASSERT_TRUE(user.click(dialog, 5));
  ASSERT_TRUE(user.settle());
  EXPECT_FALSE(shown(dialog, 5));
  EXPECT_EQ(status(w, 2), "Strona 1-3 z 5");
  for (int cell = 1; cell <= 3; ++cell) EXPECT_TRUE(shown(w, 2 * cell + 499)) << cell;
  EXPECT_FALSE(shown(w, 2 * 4 + 499));
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, AClickInTheGridShowsThePageAtPageWidthAndASecondGoesBack) {
  makePages(5);
  WindowId w = start(0, 2, 2);
  EXPECT_EQ(status(w, 2), "Strona 1-4 z 5");
  clickPage(w, 2 * 3 + 499);  // page 3
  EXPECT_EQ(status(w, 3), "Szerokość strony");
  EXPECT_EQ(status(w, 2), "Strona 3 z 5");
  EXPECT_EQ(control(w, 501).text, files[2]);
  EXPECT_FALSE(shown(w, 503));
  EXPECT_FALSE(disabled(w, 6));  // next and previous pages
  EXPECT_FALSE(disabled(w, 7));
  EXPECT_TRUE(disabled(w, 9));   // the grid can only change in the grid
  clickPage(w, 501);
  EXPECT_EQ(status(w, 3), "Powiększenie: Rozmieść strony");
  EXPECT_EQ(status(w, 2), "Strona 2-5 z 5");  // moved back to hold a full grid
  EXPECT_EQ(control(w, 2 * 2 + 498).color, 255);  // page 3, in the grid's second cell, is selected
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, PagesTurnWithTheKeysAndTheMenuAndJump) {
  makePages(4);
  WindowId w = start(100);
  EXPECT_EQ(status(w, 2), "Strona 1 z 4");
  EXPECT_TRUE(disabled(w, 7));
  ASSERT_TRUE(user.pressKey(w, 0, tk::kKeyPageDown));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 2), "Strona 2 z 4");
  ASSERT_TRUE(user.chooseMenuItem(w, 6));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 2), "Strona 3 z 4");
  ASSERT_TRUE(user.pressKey(w, 0, tk::kKeyPageUp));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 2), "Strona 2 z 4");
  ASSERT_TRUE(user.chooseMenuItem(w, 8));  // "Skocz do strony..."
  WindowId dialog = user.waitForWindow(kPageNumberWindow);
  ASSERT_NE(dialog, 0);
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.edit(dialog, 2, "4"));
  ASSERT_TRUE(user.click(dialog, 3));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 2), "Strona 4 z 4");
  EXPECT_EQ(control(w, 501).text, files[3]);
  EXPECT_TRUE(disabled(w, 6));
  ASSERT_TRUE(user.pressKey(w, 0, tk::kKeyPageDown));  // the last page: nothing
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 2), "Strona 4 z 4");
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, TheZoomPopupOffersTheChoicesWithTheCurrentOneChecked) {
  makePages(2);
  WindowId w = start(0);
  ASSERT_TRUE(user.click(w, 13));
  std::vector<tk::PopupItem> items;
  ASSERT_TRUE(user.waitForPopup(&items));
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].text, "Rozmieść strony");
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[5].text, "200%");
  EXPECT_FALSE(items[5].checked);
  ASSERT_TRUE(user.choosePopupItem(6));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 3), "200%");
  EXPECT_EQ(control(w, 501).contentWidth, 1088);
  EXPECT_TRUE(control(w, 206).checked);  // the zoom menu's check marks follow
  EXPECT_FALSE(control(w, 201).checked);
  // A right click on the page opens the same popup.
  clickPage(w, 501, tk::kMouseRight);
  ASSERT_TRUE(user.waitForPopup(&items));
  EXPECT_TRUE(items[5].checked);
  ASSERT_TRUE(user.choosePopupItem(2));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(status(w, 3), "Szerokość strony");
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, APageLargerThanTheWindowScrollsByItsBarsAndTheArrowKeys) {
  makePages(1);
  WindowId w = start(300);
  const tk::BarRoom bars = tk::barRoom(view.metrics("", 0));
  tk::WindowState win;
  ASSERT_TRUE(user.readWindow(w, &win));
  ControlState page = control(w, 501);
  // The page fills the room below the toolbar, its top left corner first.
  EXPECT_EQ(page.box.x, 4);
  EXPECT_EQ(page.box.y, PreviewWindow::kToolbarHeight + 4);
  EXPECT_EQ(page.box.width, win.box.width - 8);
  EXPECT_EQ(page.scrollX, 0);
  EXPECT_EQ(page.scrollY, 0);
  ASSERT_GT(tk::maxScrollY(page, bars), 0);

  auto part = [&] { return control(w, 501); };
  struct Step {
    const char* name;
    int key;
    int moveX, moveY;  // the way the part on show moves: 1 on, -1 back, 0 not
  } steps[] = {
      {"down", tk::kKeyDown, 0, 1},  {"right", tk::kKeyRight, 1, 0}, {"left", tk::kKeyLeft, -1, 0},
      {"end", tk::kKeyEnd, 0, 1},    {"up", tk::kKeyUp, 0, -1},      {"home", tk::kKeyHome, 0, -1},
  };
  ControlState before = part();
  for (const Step& st : steps) {
    ASSERT_TRUE(user.pressKey(w, 0, st.key));
    ASSERT_TRUE(user.settle());
    ControlState now = part();
    auto sign = [](int d) { return (d > 0) - (d < 0); };
    EXPECT_EQ(sign(now.scrollX - before.scrollX), st.moveX) << st.name;
    EXPECT_EQ(sign(now.scrollY - before.scrollY), st.moveY) << st.name;
    if (st.key == tk::kKeyEnd) {
      EXPECT_EQ(now.scrollY, tk::maxScrollY(now, bars));  // the page's foot in view
    }
    before = now;
  }
  EXPECT_EQ(before.scrollY, 0);

  // The user drags the bar half-way; the arrow keys go on from there, and a new size of
  // the window keeps the same part of the page in the middle.
  ASSERT_TRUE(user.dragThumb(w, 501, 50));
  ASSERT_TRUE(user.settle());
  const int half = tk::maxScrollY(part(), bars) / 2;
  EXPECT_EQ(part().scrollY, half);
  ASSERT_TRUE(user.pressKey(w, 0, tk::kKeyDown));
  ASSERT_TRUE(user.settle());
  EXPECT_GT(part().scrollY, half);
  ControlState kept = part();
  double middle = (kept.scrollY + tk::shownPart(kept, bars).height / 2.0) / kept.contentHeight;
  ASSERT_TRUE(user.resize(w, win.box.width + 60, win.box.height + 40));
  ASSERT_TRUE(user.settle());
  ControlState resized = part();
  EXPECT_EQ(resized.box.width, win.box.width + 60 - 8);
  EXPECT_NEAR((resized.scrollY + tk::shownPart(resized, bars).height / 2.0) / resized.contentHeight, middle, 0.01);
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, WithConfirmationThePagesAreAskedForAfterTheQuestion) {
  struct Case { bool ok; const char* pages; int print; size_t left; } cases[] = {
      {true, "2", 1, 1},
      {false, "2", 0, 3},  // Cancel in the pages dialog: nothing is printed
  };
  for (const Case& c : cases) {
    list.names.clear();
    makePages(3);
    WindowId w = start(0, 1, 1, nullptr, true);
    ASSERT_TRUE(user.click(w, 11));
    tk::ShownBox box;
    ASSERT_TRUE(user.waitForMessage(&box));
    ASSERT_TRUE(user.answerMessage("Tak"));
    WindowId dialog = user.waitForWindow(kPagesToPrintWindow);
    ASSERT_NE(dialog, 0);
    ASSERT_TRUE(user.settle());
    ASSERT_TRUE(user.edit(dialog, 2, c.pages));
    ASSERT_TRUE(user.click(dialog, c.ok ? 3 : 4));
    finish();
    EXPECT_EQ(outcome.print, c.print) << c.ok;
    EXPECT_EQ(outcome.pagesLeft.size(), c.left) << c.ok;
  }
}

TEST_F(PreviewTest, ThePageAndGridSpinsMoveTheGrid) {
  makePages(5);
  WindowId w = start(0, 2, 1);
  EXPECT_EQ(status(w, 2), "Strona 1-2 z 5");
  struct Step { int control; const char* typed; const char* zone2; int redCell; } steps[] = {
      {15, "4", "Strona 4-5 z 5", 1},  // outside the grid: the grid starts at it
      {15, "5", "Strona 4-5 z 5", 2},  // inside: only the red frame moves
      {15, "1", "Strona 1-2 z 5", 1},
      {17, "3", "Strona 1-3 z 5", 1},  // three across
      {15, "5", "Strona 3-5 z 5", 3},  // moved back to hold a full grid
      {19, "2", "Strona 3-5 z 5", 3},  // 3 x 2 holds more than the 3 pages left: not laid out
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(user.type(w, s.control, s.typed));
    ASSERT_TRUE(user.settle());
    EXPECT_EQ(status(w, 2), s.zone2) << s.control << " " << s.typed;
    EXPECT_EQ(control(w, 2 * s.redCell + 498).color, 255) << s.control << " " << s.typed;
  }
  ASSERT_TRUE(user.click(w, 12));
  finish();
}

TEST_F(PreviewTest, TheWindowComesBackWhereTheUserLeftIt) {
  store::testing::ScratchDir dir;
  SettingsFile settings;
  settings.setUp(dir.file("test.INI"));
  makePages(2);
  WindowId w = start(0, 1, 1, &settings);
  ASSERT_TRUE(user.resize(w, 300, 200));
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.click(w, 12));
  finish();
  EXPECT_EQ(settings.readValue(kPreviewSection, "Width"), "300");
  EXPECT_EQ(settings.readValue(kPreviewSection, "Height"), "200");
  w = start(0, 1, 1, &settings);
  tk::WindowState s;
  ASSERT_TRUE(user.readWindow(w, &s));
  EXPECT_EQ(s.box.width, 300);
  EXPECT_EQ(s.box.height, 200);
  ASSERT_TRUE(user.click(w, 12));
  finish();
  settings.tearDown();
}

}  // namespace
}  // namespace qv::framework
