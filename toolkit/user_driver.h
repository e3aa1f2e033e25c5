// Acts as the user on whichever back end is running, so one scripted session runs on the
// headless back end and on the Qt desktop without a change.
//
// How to use it: the program under test runs its windows on its own procedure threads
// (startThread, or the program's Main under QtView::runApplication); the test thread holds
// a driver and acts as the person at the screen:
//
//   headless::HeadlessView view;              // headless (toolkit/headless/headless_driver.h)
//   headless::HeadlessDriver user(&view);
//   qt::QtDriver user(qt::QtView::running()); // or the desktop (toolkit/qt/qt_driver.h), in
//                                             // a test binary whose main runs the tests
//                                             // through QtView::runApplication
//   ... start the program's thread, which opens its window ...
//   WindowId w = user.waitForWindow("P1$BROWSE");
//   user.click(w, 2);                          // the "Insert" button
//   user.type(w, 4, "Kowalski");               // types into an entry, then Enter
//   user.settle();                             // everything the program did is on show
//   ControlState list;
//   user.read(w, 1, &list);                    // list.rows: the rows on show
//   ShownBox box;
//   if (user.waitForMessage(&box)) user.answerMessage("Tak");
//   user.answerMessage("OK", other);           // the box over another thread's window
//
// Every action waits until the back end has taken it (the program sees it on its next
// wait); settle() waits until every procedure thread has handled what was posted and
// waits again, and the screen shows all they changed. A program may also act as its own
// user from its thread (tests of the event loop): what the thread changed is then shown
// before each action and each look, as it would be once the thread waited. Shared cases
// that run on both back ends: toolkit/user_session_cases.h, event_loop_cases.h,
// controls_cases.h. Texts are UTF-8. Controls are the
// program's control numbers, lists' rows absolute (1-based) rows of the source; an
// action on something not on show (a row scrolled away, a hidden or disabled control)
// fails and returns false, as a click there would do nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/toolkit.h"

namespace qv::tk {

// A message box on show.
struct ShownBox {
  WindowId owner = 0;
  std::string caption;
  std::vector<std::string> lines;
  std::vector<std::string> buttons;  // the labels, in order, access marks left out
  int icon = kIconNone;
};

// How the user moves a list, or an image drawn larger than its box, with its (vertical)
// scroll bar or the wheel.
enum class Scroll {
  kLineUp,    // the arrow at the top
  kLineDown,  // the arrow at the bottom
  kPageUp,    // the bar above the thumb
  kPageDown,  // the bar below the thumb
  kWheelUp,   // a notch away from the user
  kWheelDown,
};

class UserDriver {
 public:
  virtual ~UserDriver() = default;

  // ---- Finding windows ----
  // The open windows, in the order they opened.
  virtual std::vector<WindowId> windows() = 0;
  // Waits until a window of this structure name is open (0 after `timeoutMs`).
  virtual WindowId waitForWindow(std::string_view structureName, int timeoutMs = 10000) = 0;

  // ---- Acting ----
  // A button, check box, radio button or menu item (a check box or check item flips).
  virtual bool click(WindowId window, int control) = 0;
  // A menu item of the window's menu bar (the application frame's for an MDI child).
  virtual bool chooseMenuItem(WindowId window, int item) = 0;
  // A key with the focus on `control` (0: the window): a virtual key code plus kKeyShift,
  // kKeyCtrl, kKeyAlt.
  virtual bool pressKey(WindowId window, int control, int keyCode) = 0;
  // Replaces an entry's text as the user types it, then presses Enter.
  virtual bool type(WindowId window, int control, std::string_view text) = 0;
  // Replaces an entry's text without leaving it.
  virtual bool edit(WindowId window, int control, std::string_view text) = 0;
  // Clicks (kMouseLeft), double-clicks (kMouseLeft2) or right-clicks (kMouseRight) a row
  // on show.
  virtual bool chooseRow(WindowId window, int list, int row, int mouse = kMouseLeft) = 0;
  virtual bool scroll(WindowId window, int list, Scroll how) = 0;
  // Drags the thumb of the list's (the image's vertical) bar to `percent` of the bar and
  // lets go. An image's part on show: ControlState's scrollX and scrollY.
  virtual bool dragThumb(WindowId window, int list, int percent) = 0;
  virtual bool chooseTab(WindowId window, int sheet, int tab) = 0;  // tab 1-based
  virtual bool focus(WindowId window, int control) = 0;
  virtual bool closeBox(WindowId window) = 0;
  virtual bool resize(WindowId window, int width, int height) = 0;  // dialog units
  // Drags the right edge of a list column's heading until the column is `width` dialog
  // units wide (column 1-based, one its format marks resizable); the program hears of it
  // as ColumnResize once the mouse lets go.
  virtual bool resizeColumn(WindowId window, int list, int column, int width) = 0;

  // ---- Message boxes and popup menus ----
  // Boxes of several threads may be on show at once, each over its owner window. With
  // `owner` 0 these act on the latest box on show; otherwise on the latest one over
  // `owner`, whichever box opened after it.
  // Waits until such a box is on show and describes it; false after `timeoutMs`.
  virtual bool waitForMessage(ShownBox* out, int timeoutMs = 10000, WindowId owner = 0) = 0;
  // Presses the button of such a box with this label ("&" marks ignored).
  virtual bool answerMessage(std::string_view label, WindowId owner = 0) = 0;
  virtual bool waitForPopup(std::vector<PopupItem>* items, int timeoutMs = 10000) = 0;
  // Chooses an item of the popup menu on show by its number; 0 dismisses the menu.
  virtual bool choosePopupItem(int number) = 0;

  // ---- Reading what a person sees ----
  // Waits until every procedure thread has handled the input posted so far and the
  // screen shows what they changed; false when they are still busy after `timeoutMs`.
  virtual bool settle(int timeoutMs = 10000) = 0;
  virtual bool readWindow(WindowId window, WindowState* out) = 0;
  // What a control shows (lists: the rows on show, the selection, the thumb).
  virtual bool read(WindowId window, int control, ControlState* out) = 0;
  // The control with the keyboard focus (0: none).
  virtual int focused(WindowId window) = 0;
  // The name a screen reader announces for a control (0: the window); empty when it has
  // none. The headless back end names controls the same way the desktop does.
  virtual std::string accessibleName(WindowId window, int control) = 0;
  // Saves a PNG of the window; false where there is no screen (headless).
  virtual bool screenshot(WindowId window, const std::string& path) = 0;
};

}  // namespace qv::tk
