// Scripted sessions of a person at a picture drawn larger than its box, and at a window
// that opens out of sight until its program shows it; written once against the
// UserDriver and run on every back end (toolkit/user_session_test.cc headless,
// toolkit/qt/qt_session_test.cc on the desktop). Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/env.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"
#include "toolkit/user_driver.h"

namespace qv::tk::sessions {

inline constexpr const char* kImageModule = R"(
window "I$PAGE" {
  caption "Strona" size 200 120
  image 1 at 10 10 100 80
  button 2 at 120 10 50 14 text "&Zamknij"
}
window "I$LATER" {
  caption "Później" size 120 50 hidden
  button 1 at 10 10 50 14 text "&Zamknij"
}
)";

// The picture is drawn at 300 x 400 dialog units in its 100 x 80 box.
inline constexpr int kDrawnWidth = 300;
inline constexpr int kDrawnHeight = 400;
inline constexpr int kBoxHeight = 80;

// A page of four coloured bands, top to bottom, so a screenshot shows which part is on show.
inline std::string writeBandedPage(const std::string& path) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"400\" viewBox=\"0 0 300 400\">"
      "<rect x=\"0\" y=\"0\" width=\"300\" height=\"100\" fill=\"#c00000\"/>"
      "<rect x=\"0\" y=\"100\" width=\"300\" height=\"100\" fill=\"#00a000\"/>"
      "<rect x=\"0\" y=\"200\" width=\"300\" height=\"100\" fill=\"#0000c0\"/>"
      "<rect x=\"0\" y=\"300\" width=\"300\" height=\"100\" fill=\"#e0c000\"/></svg>";
  platform::Env& env = platform::Env::current();
  if (env.fileExists(path)) {
    EXPECT_EQ(env.deleteFile(path), platform::os_error::kOk);
  }
  EXPECT_EQ(env.appendToFile(path, svg), platform::os_error::kOk);
  return path;
}

// The program: Down scrolls ten units on from where the user left the picture, End to its
// foot, F fits a smaller drawing into the box.
inline void pageProgram(const std::string& file) {
  if (openStructure("test$IMAGESCROLL", "I$PAGE") != kOk) return;
  setProperty(1, kPropText, file);
  setPropertyInt(1, kPropContentWidth, kDrawnWidth);
  setPropertyInt(1, kPropContentHeight, kDrawnHeight);
  for (int key : {kKeyDown, kKeyEnd, static_cast<int>('F')}) alert(0, key);
  EventLoop loop;
  while (int e = loop.next()) {
    if (e == kEventAccepted && field() == 2) post(kEventCloseWindow);
    if (e != kEventAlertKey) continue;
    if (keyCode() == kKeyDown) setPropertyInt(1, kPropScrollY, getPropertyInt(1, kPropScrollY) + 10);
    if (keyCode() == kKeyEnd) setPropertyInt(1, kPropScrollY, 100000);
    if (keyCode() == 'F') {
      setPropertyInt(1, kPropContentWidth, 50);
      setPropertyInt(1, kPropContentHeight, 40);
    }
  }
}

inline int shownTop(UserDriver& user, WindowId w) {
  ControlState c;
  EXPECT_TRUE(user.read(w, 1, &c));
  return c.scrollY;
}

// The user scrolls by the bar, the program by its keys, each from where the other left it.
// `shot`: where the desktop saves a picture of the window with the thumb half-way.
inline void scrollsAPictureLargerThanItsBox(UserDriver& user, const std::string& file, const std::string& shot) {
  registerModule("test$IMAGESCROLL", kImageModule);
  startThread([file] { pageProgram(file); }, 0);
  WindowId w = user.waitForWindow("I$PAGE");
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.settle());
  ControlState c;
  ASSERT_TRUE(user.read(w, 1, &c));
  EXPECT_EQ(c.contentHeight, kDrawnHeight);
  EXPECT_EQ(c.scrollX, 0);
  EXPECT_EQ(c.scrollY, 0);

  // Half-way down: the part on show starts near half of what lies below the box (the
  // desktop's horizontal bar takes a little of the box's height).
  const int half = (kDrawnHeight - kBoxHeight) / 2;
  ASSERT_TRUE(user.dragThumb(w, 1, 50));
  ASSERT_TRUE(user.settle());
  int top = shownTop(user, w);
  EXPECT_NEAR(top, half, 12);
  if (!shot.empty()) {
    EXPECT_TRUE(user.screenshot(w, shot));
  }

  struct Case {
    const char* name;
    Scroll how;
    int sign;  // which way the part on show moves
  } cases[] = {
      {"arrow down", Scroll::kLineDown, 1}, {"arrow up", Scroll::kLineUp, -1}, {"page down", Scroll::kPageDown, 1},
      {"page up", Scroll::kPageUp, -1},     {"wheel down", Scroll::kWheelDown, 1}, {"wheel up", Scroll::kWheelUp, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(user.scroll(w, 1, k.how));
    ASSERT_TRUE(user.settle());
    int now = shownTop(user, w);
    EXPECT_GT((now - top) * k.sign, 0) << "from " << top << " to " << now;
    top = now;
  }

  // The program carries on from where the user left the picture.
  ASSERT_TRUE(user.pressKey(w, 1, kKeyDown));
  ASSERT_TRUE(user.settle());
  EXPECT_NEAR(shownTop(user, w), top + 10, 1);
  ASSERT_TRUE(user.pressKey(w, 1, kKeyEnd));
  ASSERT_TRUE(user.settle());
  int foot = shownTop(user, w);
  EXPECT_GE(foot, kDrawnHeight - kBoxHeight - 1);
  ASSERT_TRUE(user.dragThumb(w, 1, 100));
  ASSERT_TRUE(user.settle());
  EXPECT_NEAR(shownTop(user, w), foot, 1);  // the program's foot is the bar's end

  // A drawing that fits has no bar to scroll with.
  ASSERT_TRUE(user.pressKey(w, 1, 'F'));
  ASSERT_TRUE(user.settle());
  EXPECT_FALSE(user.scroll(w, 1, Scroll::kLineDown));
  EXPECT_EQ(shownTop(user, w), 0);

  ASSERT_TRUE(user.click(w, 2));
  joinThreads();
}

// A window opened hidden is not on show, and takes no clicks, until its program shows it.
inline void keepsAHiddenWindowOutOfSight(UserDriver& user) {
  registerModule("test$IMAGESCROLL", kImageModule);
  std::atomic<int> thread{0};
  startThread(
      [&thread] {
        if (openStructure("test$IMAGESCROLL", "I$LATER") != kOk) return;
        thread = threadNumber();
        EventLoop loop;
        while (int e = loop.next()) {
          if (e == kEventTimer) setPropertyInt(0, kPropHide, 0);  // the program decides
          if (e == kEventAccepted && field() == 1) post(kEventCloseWindow);
        }
      },
      0);
  WindowId w = user.waitForWindow("I$LATER");
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.settle());
  WindowState s;
  ASSERT_TRUE(user.readWindow(w, &s));
  EXPECT_TRUE(s.hidden);
  EXPECT_FALSE(user.click(w, 1));

  post(kEventTimer, 0, thread);
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.readWindow(w, &s));
  EXPECT_FALSE(s.hidden);
  EXPECT_TRUE(user.click(w, 1));
  joinThreads();
}

}  // namespace qv::tk::sessions
