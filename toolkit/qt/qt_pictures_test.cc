// What a page looks like on the desktop: an image control draws a page file from its
// vectors at the size shown, images and boxes report the user's clicks with the point,
// and a window of its own shows its menu bar and status zones around its inner area. Screenshots go under the test output.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/control_types.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/page_painter.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk::qt {
namespace {

constexpr const char* kModule = R"(
window "P1$PAGES" {
  caption "Podgląd strony" size 300 220 resizable status 90 90 -1
  menubar { menu 1 text "&Plik" { item 2 text "&Zakończ" } }
  button 3 at 4 2 40 14 text "&Drukuj"
}
)";

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  (void)platform::Env::current().makeDirectory(dir);
  return dir;
}

// A page of text, frames and rules, written as the report engine writes its page files.
std::string pageFile(const std::string& path) {
  PageImage page;
  page.number = 1;
  auto text = [&](int y, const std::string& t, int size, bool bold) {
    PageItem i;
    i.type = kTypeString;
    i.x = 500;
    i.y = y;
    i.width = 7500;
    i.height = size * 20;
    i.text = t;
    i.fontName = "Arial";
    i.fontSize = size;
    i.bold = bold;
    page.items.push_back(i);
  };
  text(500, "Wydruk z pliku test wg klucza TEST:Keyname", 14, true);
  for (int r = 0; r < 20; ++r) text(1000 + r * 250, "Nazwisko " + std::to_string(r + 1) + "    22 555 01" + std::to_string(r), 9, false);
  PageItem box;
  box.type = kTypeBox;
  box.x = 400;
  box.y = 900;
  box.width = 7700;
  box.height = 5200;
  page.items.push_back(box);
  std::string svg = renderPageSvg(page);
  (void)platform::Env::current().deleteFile(path);
  EXPECT_EQ(platform::Env::current().appendToFile(path, svg), 0);
  return svg;
}

// Grey edge pixels per dark one: a raster enlarged has many, a drawing at scale few.
double blur(const QImage& image) {
  long dark = 0, grey = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      int g = qGray(image.pixel(x, y));
      if (g < 96) ++dark;
      else if (g < 224) ++grey;
    }
  return dark ? static_cast<double>(grey) / dark : 1e9;
}

class DesktopPages : public ::testing::Test {
 protected:
  void SetUp() override {
    registerModule("test$PAGES", kModule);
    ASSERT_EQ(openStructure("test$PAGES", "P1$PAGES", &window), kOk);
  }
  void TearDown() override { closeWindow(window); }

  // Shows what this thread changed and waits until the GUI thread painted it.
  void showChanges() {
    core::flushChanges();
    qtView().sync();
  }
  // Runs `work` on the GUI thread with the window's widget of a control.
  void onWidget(int control, const std::function<void(QWidget*)>& work) {
    showChanges();
    qtView().onGui([&](GuiHost* host) {
      GuiWindow* w = host->window(window);
      QWidget* widget = w ? w->widgetOf(control) : nullptr;
      ASSERT_NE(widget, nullptr) << control;
      work(widget);
    });
  }
  // The inputs the program reads until the marker this thread posts after them.
  std::vector<Input> inputsUntilMarker() {
    post(kEventTimer + 7, 0, threadNumber());
    std::vector<Input> seen;
    EventLoop loop;
    for (int e; (e = loop.next()) != kEventTimer + 7 && e != 0;) {
      Input in;
      in.kind = e;
      in.control = field();
      in.keyCode = keyCode();
      in.mouseX = mouseX();
      in.mouseY = mouseY();
      seen.push_back(in);
    }
    return seen;
  }

  WindowId window = 0;
};

TEST_F(DesktopPages, AnImageControlDrawsAPageFileSharpAtTheZoomShown) {
  std::string dir = outputDir();
  std::string path = dir + "/toolkit_page_zoomed.svg";
  std::string svg = pageFile(path);
  // The page at about twice its natural size: part of it shows, as in a zoomed preview.
  ASSERT_EQ(createControl(501, kTypeImage), 501);
  setPosition(501, 0, 0, 1100, 1400);
  setProperty(501, kPropText, path);
  QRect shownRect;
  onWidget(501, [&](QWidget* w) { shownRect = w->geometry(); });
  std::string shot = dir + "/toolkit_page_200.png";
  ASSERT_TRUE(qtView().saveScreenshot(window, shot));
  QImage saved(QString::fromStdString(shot));
  ASSERT_FALSE(saved.isNull());
  QRect inner = saved.rect().intersected(shownRect).adjusted(0, 0, 0, -60);  // not the status bar
  QImage shown = saved.copy(inner).convertToFormat(QImage::Format_RGB32);
  // The same corner of the page as a raster at its natural size, enlarged.
  QImage natural;
  ASSERT_TRUE(natural.loadFromData(reinterpret_cast<const uchar*>(svg.data()), static_cast<int>(svg.size())));
  QImage enlarged = natural.scaled(shownRect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .copy(QRect(inner.topLeft() - shownRect.topLeft(), inner.size()))
                        .convertToFormat(QImage::Format_RGB32);
  ASSERT_GT(blur(shown), 0.0);
  EXPECT_LT(blur(shown), blur(enlarged) * 0.6) << shot;
}

TEST_F(DesktopPages, ImagesAndBoxesReportClicksWithThePoint) {
  std::string path = outputDir() + "/toolkit_page_click.svg";
  (void)pageFile(path);
  ASSERT_EQ(createControl(500, kTypeBox), 500);
  setPosition(500, 10, 10, 80, 100);
  ASSERT_EQ(createControl(501, kTypeImage), 501);
  setPosition(501, 120, 10, 80, 100);
  setProperty(501, kPropText, path);
  struct Click {
    int control;
    Qt::MouseButton button;
    int key;
  };
  const Click clicks[] = {{501, Qt::LeftButton, kMouseLeft}, {501, Qt::RightButton, kMouseRight},
                          {500, Qt::LeftButton, kMouseLeft}};
  for (const Click& c : clicks) {
    onWidget(c.control, [&](QWidget* w) {
      QPointF at(w->width() / 2.0, w->height() / 4.0);  // across the middle, a quarter down
      QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), c.button, c.button, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), c.button, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &release);
    });
    std::vector<Input> seen = inputsUntilMarker();
    int accepted = 0;
    for (const Input& in : seen) {
      if (in.kind != kEventAccepted) continue;
      ++accepted;
      EXPECT_EQ(in.control, c.control);
      EXPECT_EQ(in.keyCode, c.key);
      int left = c.control == 500 ? 10 : 120;
      EXPECT_NEAR(in.mouseX, left + 40, 2) << c.control;  // dialog units of the window
      EXPECT_NEAR(in.mouseY, 10 + 25, 2) << c.control;
    }
    EXPECT_EQ(accepted, 1) << c.control << " " << c.key;
  }
}

TEST_F(DesktopPages, AWindowOfItsOwnShowsItsMenuBarAndStatusZonesAroundItsInnerArea) {
  setProperty(0, kPropStatusText, "Strona 1 z 3", 2);
  setProperty(0, kPropStatusText, "Powi\xEAkszenie: 200%", 3);
  // A control made at run time that reaches past the foot of the window stays under the
  // status bar, and under the window's own button that it covers.
  ASSERT_EQ(createControl(500, kTypeBox), 500);
  setPosition(500, 5, 5, 290, 400);
  setPropertyInt(500, kPropFill, 0xFFFFFF);
  QStringList zones;
  bool onTop = false;
  int innerHeight = 0, menuHeight = 0, boxTop = 0;
  bool buttonOnTop = false;
  onWidget(500, [&](QWidget* box) {
    QWidget* canvas = box->parentWidget();
    auto* menus = canvas->findChild<QMenuBar*>();
    ASSERT_NE(menus, nullptr);
    menuHeight = menus->height();
    boxTop = box->y();
    auto* bar = canvas->findChild<QStatusBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    for (QLabel* l : bar->findChildren<QLabel*>()) zones << l->text();
    // The bar lies along the foot, over the box, and below the window's inner area.
    QWidget* atFoot = canvas->childAt(canvas->width() / 2, canvas->height() - bar->height() / 2);
    onTop = atFoot && (atFoot == bar || bar->isAncestorOf(atFoot));
    innerHeight = canvas->height() - bar->height() - menuHeight;
    QWidget* button = canvas->childAt(box->x() + 10, menuHeight + 10);
    buttonOnTop = button && qobject_cast<QPushButton*>(button);
  });
  EXPECT_TRUE(zones.contains("Strona 1 z 3")) << zones.join("|").toStdString();
  EXPECT_TRUE(zones.contains(QString::fromUtf8("Powiększenie: 200%"))) << zones.join("|").toStdString();
  EXPECT_TRUE(onTop);
  EXPECT_GT(menuHeight, 10);
  EXPECT_TRUE(buttonOnTop);
  EXPECT_GE(boxTop, menuHeight) << "the controls stand below the menu bar";
  int expected = 0;
  qtView().onGui([&](GuiHost* host) { expected = host->window(window)->toPxY(220); });
  EXPECT_NEAR(innerHeight, expected, 1);
  EXPECT_EQ(getPropertyInt(0, kPropClientHeight), 220);
  std::string shot = outputDir() + "/toolkit_window_status.png";
  EXPECT_TRUE(qtView().saveScreenshot(window, shot));
}

}  // namespace
}  // namespace qv::tk::qt
