// Deferred moves, another thread's target window and column resizing as the program and
// the user see them, written once against the UserDriver and run on every back end
// (window_parts_test.cc headless, qt/qt_window_parts_test.cc on the desktop). The
// program is the test thread. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "toolkit/controls_cases.h"

namespace qv::tk::cases {

// `changeCalls` counts the calls that brought changes to the screen so far.
inline void deferredMovesAreShownTogether(UserDriver& user, const std::function<int()>& changeCalls) {
  WindowId w = openParts();
  ASSERT_TRUE(user.settle());
  setSystemProperty(kPropDeferMove, "3");
  EXPECT_EQ(getSystemProperty(kPropDeferMove), "3");
  int before = changeCalls();
  setPosition(2, 20, 160, 50, 14);
  setPropertyInt(3, kPropXPos, 70);
  Box box;
  ASSERT_TRUE(getPosition(2, &box));
  EXPECT_EQ(box.x, 20);  // the program sees the move at once
  ControlState shown;
  ASSERT_TRUE(user.read(w, 2, &shown));
  EXPECT_EQ(shown.box.x, 17);  // the screen not yet, even once the program looks
  EXPECT_EQ(changeCalls(), before);
  setSystemProperty(kPropDeferMove, "0");
  ASSERT_TRUE(user.read(w, 2, &shown));
  EXPECT_EQ(shown.box.x, 20);
  ASSERT_TRUE(user.read(w, 3, &shown));
  EXPECT_EQ(shown.box.x, 70);
  EXPECT_EQ(changeCalls(), before + 1);  // both moves in one batch
  // Another thread's count is its own.
  int seen = -1;
  setSystemProperty(kPropDeferMove, "5");
  startThread([&] { seen = std::stoi(getSystemProperty(kPropDeferMove)); }, 0);
  joinThreads();
  EXPECT_EQ(seen, 0);
  setSystemProperty(kPropDeferMove, "0");
  closeWindow(w);
}

inline void aTargetWindowOfAnotherThreadIsReadAndTheToolBoxClosesWithIt(UserDriver& user) {
  WindowId owner = openParts();
  int seenDisabled = -1;
  std::string seenText;
  int toolClosed = 0;
  WindowId tool = 0;
  int me = threadNumber();
  startThread(
      [&] {
        ASSERT_EQ(openStructure(kToolboxModule, kToolboxWindow, &tool, owner), kOk);
        WindowState state;
        ASSERT_TRUE(user.readWindow(tool, &state));
        EXPECT_TRUE(state.tool);
        EXPECT_EQ(state.owner, owner);
        EXPECT_EQ(state.parent, 0);
        setSystemProperty(kPropTarget, std::to_string(owner));
        EXPECT_EQ(currentWindow(), owner);
        seenDisabled = getPropertyInt(2, kPropDisable);
        seenText = getProperty(3, kPropText);
        setSystemProperty(kPropTarget, "0");
        EXPECT_EQ(currentWindow(), tool);
        EXPECT_EQ(createControl(1, kTypeButton), 1);
        setProperty(1, kPropText, "&Usu\xF1");
        Box box;
        ASSERT_TRUE(getPosition(1, &box));
        EXPECT_EQ(box.width, 4 * 4 + 12);  // four characters and the margin
        EXPECT_EQ(box.height, 14);
        post(kEventTimer + 1, 0, me);  // ready
        EventLoop loop;
        for (int e; (e = next(loop)) != 0;)
          if (e == kEventCloseWindow) ++toolClosed;
      },
      0);
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  EXPECT_EQ(next(loop), kEventTimer + 1);
  EXPECT_EQ(seenDisabled, 1);
  EXPECT_EQ(seenText, "&Popraw");
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(user.accessibleName(tool, 1), "Usuń");
  EXPECT_TRUE(user.click(tool, 1));
  closeWindow(owner);
  joinThreads();
  EXPECT_EQ(toolClosed, 1);
  WindowState gone;
  EXPECT_FALSE(user.readWindow(tool, &gone));
  setSystemProperty(kPropTarget, std::to_string(owner));  // a closed window cannot be the target
  EXPECT_EQ(currentWindow(), 0);
  setSystemProperty(kPropTarget, "0");
}

// The user drags the edge of the first column's heading; the program hears of it and
// the column keeps the width. `screenshot`: where to save the list after it (a screen only).
inline void columnResizeKeepsTheNewWidth(UserDriver& user, const std::string& screenshot = "") {
  WindowId w = openParts();
  CountingSource rows(5);
  rows.page = 5;
  bindList(1, &rows);
  display();
  EventLoop loop;
  EXPECT_EQ(next(loop), kEventOpenWindow);
  ASSERT_TRUE(user.resizeColumn(w, 1, 1, 55));
  post(kEventTimer + 1000);  // a marker after the drag
  EXPECT_EQ(next(loop), kEventColumnResize);
  EXPECT_EQ(field(), 1);
  EXPECT_EQ(getPropertyInt(1, kPropMouseDownColumn), 1);
  EXPECT_EQ(getProperty(1, kPropColumnFormat, 1).substr(0, 3), "55L");
  EXPECT_EQ(getProperty(1, kPropColumnFormat, 2).substr(0, 3), "80L");  // the other keeps its own
  Box box;
  ASSERT_TRUE(getPosition(0, &box));
  EXPECT_EQ(box.width, 170);  // the window keeps its size
  EXPECT_EQ(next(loop), kEventTimer + 1000);  // one event for the drag
  ControlState shown;
  ASSERT_TRUE(user.read(w, 1, &shown));
  ASSERT_EQ(shown.columns.size(), 2u);
  EXPECT_EQ(shown.columns[0].width, 55);
  if (!screenshot.empty()) {
    EXPECT_TRUE(user.screenshot(w, screenshot));
  }
  EXPECT_FALSE(user.resizeColumn(w, 1, 3, 40));  // no third column
  closeWindow(w);
  // Columns the format does not mark resizable keep their width.
  registerModule("test$FIXED", R"(window "FIXED" { caption "Lista" size 170 120
    list 1 at 8 8 152 100 format "80L(2)|~name~L(2)@s30@80L(2)|~phone~L(2)@s30@" })");
  ASSERT_EQ(openStructure("test$FIXED", "FIXED", &w), kOk);
  EventLoop fixed;
  EXPECT_EQ(next(fixed), kEventOpenWindow);
  EXPECT_FALSE(user.resizeColumn(w, 1, 1, 55));
  post(kEventTimer + 1000);
  EXPECT_EQ(next(fixed), kEventTimer + 1000);  // and the program hears of nothing
  EXPECT_EQ(getProperty(1, kPropColumnFormat, 1).substr(0, 3), "80L");
  closeWindow(w);
}

}  // namespace qv::tk::cases
