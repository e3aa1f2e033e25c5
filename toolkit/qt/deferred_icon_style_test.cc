// The application style hands out the overflow buttons' icons unread and reads them when
// they are drawn: the picture must be the base style's own, at every size and state, and
// every other icon must pass through untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>
#include <string>

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/qt/deferred_icon_style.h"
#include "toolkit/qt/qt_test_view.h"

namespace qv::tk::qt {
namespace {

QImage picture(const QIcon& icon, int side, QIcon::Mode mode) {
  return icon.pixmap(QSize(side, side), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(DeferredIconStyle, IconsAreTheBaseStylesPictures) {
  qtView().onGui([](GuiHost*) {
    auto* style = dynamic_cast<DeferredIconStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr) << "the desktop back end installs the style when it starts";
    QStyle* base = style->baseStyle();
    struct Case {
      QStyle::StandardPixmap icon;
      int side;
      QIcon::Mode mode;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, 16, QIcon::Normal},
        {QStyle::SP_ToolBarHorizontalExtensionButton, 32, QIcon::Disabled},
        {QStyle::SP_ToolBarVerticalExtensionButton, 16, QIcon::Normal},
        {QStyle::SP_ToolBarVerticalExtensionButton, 24, QIcon::Active},
        {QStyle::SP_TrashIcon, 16, QIcon::Normal},  // not deferred: passed on as it is
        {QStyle::SP_MessageBoxWarning, 32, QIcon::Normal},
    };
    for (const Case& c : cases) {
      const QIcon ours = style->standardIcon(c.icon, nullptr, nullptr);
      const QIcon theirs = base->standardIcon(c.icon, nullptr, nullptr);
      EXPECT_FALSE(ours.isNull()) << c.icon;
      EXPECT_EQ(ours.actualSize(QSize(c.side, c.side)), theirs.actualSize(QSize(c.side, c.side))) << c.icon;
      EXPECT_EQ(picture(ours, c.side, c.mode), picture(theirs, c.side, c.mode)) << c.icon << " at " << c.side;
      // A copy of an icon not yet drawn draws the same.
      const QIcon copy = style->standardIcon(c.icon, nullptr, nullptr);
      QIcon detached = copy;
      detached.detach();
      EXPECT_EQ(picture(detached, c.side, c.mode), picture(theirs, c.side, c.mode)) << c.icon;
    }
  });
}

TEST(DeferredIconStyle, AMenuBarTooNarrowForItsMenusShowsTheOverflowArrow) {
  qtView().onGui([](GuiHost*) {
    QMainWindow window;
    for (const char* title : {"&Plik", "&Edycja", "P&rzeglądaj", "R&aporty", "O&kno", "P&omoc"})
      window.menuBar()->addMenu(QString::fromUtf8(title))->addAction("x");
    window.resize(90, 120);
    window.show();
    QCoreApplication::processEvents();
    QToolButton* overflow = nullptr;
    for (QToolButton* b : window.menuBar()->findChildren<QToolButton*>())
      if (b->isVisible()) overflow = b;
    ASSERT_NE(overflow, nullptr) << "six menus do not fit in 90 pixels";
    auto* style = dynamic_cast<DeferredIconStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    const QIcon theirs = style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QSize side = overflow->iconSize();
    EXPECT_FALSE(overflow->icon().isNull());
    EXPECT_EQ(overflow->icon().pixmap(side).toImage(), theirs.pixmap(side).toImage());
    // The button draws a picture: its face is not one flat colour.
    const QImage face = overflow->grab().toImage();
    bool drawn = false;
    for (int y = 0; y < face.height() && !drawn; ++y)
      for (int x = 0; x < face.width() && !drawn; ++x) drawn = face.pixel(x, y) != face.pixel(0, 0);
    EXPECT_TRUE(drawn);
    const std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
    platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
    EXPECT_TRUE(window.grab().save(QString::fromStdString(dir + "/toolkit_menu_overflow.png")));
  });
}

}  // namespace
}  // namespace qv::tk::qt
