// Where windows of their own open on the desktop.
#include "toolkit/qt/window_placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/core_model.h"
#include "toolkit/resource_module.h"

namespace qv::tk::qt {
namespace {

TEST(WindowPlacement, AWindowStandsInsideTheScreen) {
  const QRect screen(0, 0, 1280, 900);
  const QRect frame(300, 240, 680, 420);
  const QSize size(715, 560);
  struct Case {
    const char* name;
    std::optional<QPoint> asked;
    QRect over;
    QPoint at;
  } cases[] = {
      {"no place: centred over the frame", std::nullopt, frame, QPoint(283, 170)},
      {"no place, no frame: centred on the screen", std::nullopt, screen, QPoint(282, 170)},
      {"a place inside stays", QPoint(100, 50), frame, QPoint(100, 50)},
      {"past the right and bottom edges: pulled in", QPoint(565, 387), frame, QPoint(565, 340)},
      {"far off, as a larger screen saved it", QPoint(3000, 2000), frame, QPoint(565, 340)},
      {"above and left of the screen", QPoint(-400, -90), frame, QPoint(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placeWindow(size, c.asked, c.over, screen), c.at);
  }
  // Larger than the screen: its top left corner, with the title bar, stays on it.
  EXPECT_EQ(placeWindow(QSize(2000, 1200), QPoint(50, 60), frame, screen), QPoint(0, 0));
}

constexpr const char* kModule = R"(
window "P$FRAME" { caption "Program" size 300 200 frame }
window "P$OWN" { caption "Podgląd" size 200 120 resizable }
window "P$ASK" { caption "Skocz do strony" size 100 40 modal }
)";

struct Placed {
  QRect window;
  QPoint units;  // where the window stands, in its dialog units
  QRect frame;
  QRect screen;
};

Placed placed(WindowId id) {
  Placed p;
  qtView().onGui([&](GuiHost* host) {
    GuiWindow* w = host->window(id);
    ASSERT_NE(w, nullptr);
    p.window = w->outer()->frameGeometry();
    const FontMetrics& m = w->windowMetrics();
    p.units = QPoint(static_cast<int>(std::lround(w->outer()->x() / m.pixelsPerDluX)),
                     static_cast<int>(std::lround(w->outer()->y() / m.pixelsPerDluY)));
    p.frame = host->frame()->frameGeometry();
    p.screen = QGuiApplication::primaryScreen()->availableGeometry();
  });
  return p;
}

// The window a report opens beside the frame: over the frame where it has no place of its
// own, inside the screen wherever the program or the settings put it.
TEST(DesktopWindowPlacement, AWindowOfItsOwnOpensOverTheFrameAndInsideTheScreen) {
  registerModule("test$PLACEMENT", kModule);
  WindowId frame = 0, own = 0;
  ASSERT_EQ(openStructure("test$PLACEMENT", "P$FRAME", &frame), kOk);
  setPosition(0, 40, 30);
  ASSERT_EQ(openStructure("test$PLACEMENT", "P$OWN", &own), kOk);
  core::flushChanges();
  qtView().sync();
  Placed p = placed(own);
  EXPECT_NEAR(p.window.center().x(), p.frame.center().x(), 8);
  EXPECT_NEAR(p.window.center().y(), p.frame.center().y(), 20);

  setPosition(0, 5000, 4000);  // as a settings file from a larger screen has it
  core::flushChanges();
  qtView().sync();
  p = placed(own);
  EXPECT_TRUE(p.screen.contains(p.window.topLeft())) << p.window.x() << "," << p.window.y();
  EXPECT_LE(p.window.right(), p.screen.right() + 1);
  EXPECT_LE(p.window.bottom(), p.screen.bottom() + 40);  // a frame not yet drawn is guessed
  // The program learns where the window stands, which is what a settings file keeps.
  post(kEventTimer + 7, 0, threadNumber());
  {
    EventLoop loop;
    while (int e = loop.next())
      if (e == kEventTimer + 7) break;
  }
  EXPECT_EQ(getPropertyInt(0, kPropXPos), p.units.x());
  EXPECT_EQ(getPropertyInt(0, kPropYPos), p.units.y());

  // A dialog it opens stands over it, not over the frame.
  WindowId ask = 0;
  ASSERT_EQ(openStructure("test$PLACEMENT", "P$ASK", &ask), kOk);
  core::flushChanges();
  qtView().sync();
  Placed d = placed(ask);
  EXPECT_NEAR(d.window.center().x(), p.window.center().x(), 8);
  EXPECT_NEAR(d.window.center().y(), p.window.center().y(), 20);
  closeWindow(ask);
  closeWindow(own);
  closeWindow(frame);
}

}  // namespace
}  // namespace qv::tk::qt
