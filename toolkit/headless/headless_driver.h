// The user on the headless back end: acts through the input a screen would post and
// reads what the HeadlessView keeps. See toolkit/user_driver.h.
#pragma once

#include "toolkit/headless/headless_view.h"
#include "toolkit/user_driver.h"

namespace qv::tk::headless {

class HeadlessDriver : public UserDriver {
 public:
  // Leaves message boxes and popups without a scripted answer on show for the driver.
  explicit HeadlessDriver(HeadlessView* view);
  ~HeadlessDriver() override;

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
  // Shows what the calling thread changed, when it is a program acting as its own user.
  void look();
  // The control when it is on show and takes the user's input.
  bool usable(WindowId window, int control, ControlState* out);

  HeadlessView* view_;
};

// The labels of a message box's buttons, in the order they stand.
std::vector<std::string> buttonLabels(const ShownMessage& box);
// The value a label presses (a button bit or a caption number); 0 for none.
int buttonValue(const ShownMessage& box, std::string_view label);

}  // namespace qv::tk::headless
