// The user on the desktop: drives the real widgets on the GUI thread (key and mouse
// events, the scroll bar's actions, menu actions, message box buttons) and reads what
// they show. See toolkit/user_driver.h.
#pragma once

#include <functional>

#include "toolkit/qt/qt_view.h"
#include "toolkit/user_driver.h"

namespace qv::tk::qt {

class QtDriver : public UserDriver {
 public:
  explicit QtDriver(QtView* view) : view_(view) {}

  std::vector<WindowId> windows() override;
  WindowId waitForWindow(std::string_view structureName, int timeoutMs = 10000) override;
  bool click(WindowId window, int control) override;
  bool chooseMenuItem(WindowId window, int item) override;
  bool pressKey(WindowId window, int control, int keyCode) override;
  bool type(WindowId window, int control, std::string_view text) override;
  bool edit(WindowId window, int control, std::string_view text) override;
  bool chooseRow(WindowId window, int list, int row, int mouse = kMouseLeft) override;
  bool scroll(WindowId window, int list, Scroll how) override;
  bool dragThumb(WindowId window, int list, int percent) override;
  bool chooseTab(WindowId window, int sheet, int tab) override;
  bool focus(WindowId window, int control) override;
  bool closeBox(WindowId window) override;
  bool resize(WindowId window, int width, int height) override;
  bool resizeColumn(WindowId window, int list, int column, int width) override;
  bool waitForMessage(ShownBox* out, int timeoutMs = 10000, WindowId owner = 0) override;
  bool answerMessage(std::string_view label, WindowId owner = 0) override;
  bool waitForPopup(std::vector<PopupItem>* items, int timeoutMs = 10000) override;
  bool choosePopupItem(int number) override;
  bool settle(int timeoutMs = 10000) override;
  bool readWindow(WindowId window, WindowState* out) override;
  bool read(WindowId window, int control, ControlState* out) override;
  int focused(WindowId window) override;
  std::string accessibleName(WindowId window, int control) override;
  bool screenshot(WindowId window, const std::string& path) override;

 private:
  // Runs work on the GUI thread once the calling thread's own changes are on show.
  void gui(const std::function<void(GuiHost*)>& work);
  // Types text into a line edit as key presses; false when it cannot take them.
  bool typeInto(WindowId window, int control, std::string_view text, bool enter);

  QtView* view_;
};

}  // namespace qv::tk::qt
