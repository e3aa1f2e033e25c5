/*
 * Plays the user for the headless back end: it turns clicks, keys, scrolling and answers into
 * input for the view, and reads windows and controls back from it. An action first shows the
 * calling thread's pending changes, then looks up its target and returns false when a user could
 * not do it. True means the action was passed on, not that the program has dealt with it, so call
 * settle() before reading the outcome. Message boxes and popups are waited for with a timeout and
 * answered while they are on show.
 */
#include "toolkit/headless/headless_driver.h"

#include <algorithm>
#include <chrono>

#include "toolkit/accessible_name.h"
#include "toolkit/core_model.h"
#include "toolkit/headless/image_scrolling.h"
#include "toolkit/list_keys.h"

namespace qv::tk::headless {
namespace {

// Row order is the order in which buttonLabels() lists the standard buttons. buttonValue()
// compares with the same text, so a label read from a box can be given back as its answer.
struct ButtonName {
  int bit;
  const char* label;
};
// The labels the desktop's message boxes show for the standard buttons.
constexpr ButtonName kButtonNames[] = {
    {kButtonOk, "OK"},         {kButtonYes, "Yes"},       {kButtonNo, "No"},
    {kButtonAbort, "Abort"},   {kButtonRetry, "Retry"},   {kButtonIgnore, "Ignore"},
    {kButtonCancel, "Cancel"}, {kButtonHelp, "Help"},
};

Input make(int kind, WindowId id, int control) {
  Input in;
  in.kind = kind;
  in.window = id;
  in.control = control;
  return in;
}

}  // namespace

std::vector<std::string> buttonLabels(const ShownMessage& box) {
  std::vector<std::string> labels;
  // Captions replace the standard buttons altogether; the button bits are not looked at when there
  // are any.
  if (!box.captions.empty()) {
    for (const std::string& c : box.captions) labels.push_back(withoutAccessMark(c));
    return labels;
  }
  for (const ButtonName& b : kButtonNames)
    if (box.buttons & b.bit) labels.push_back(b.label);
  return labels;
}

// With captions Save and Drop, "Drop" gives 2, and the first of two equal captions wins. Caption
// numbers start at 1 and a matching bit is nonzero, which leaves 0 free to mean no match.
int buttonValue(const ShownMessage& box, std::string_view label) {
  std::string want = withoutAccessMark(std::string(label));
  if (!box.captions.empty()) {
    for (size_t i = 0; i < box.captions.size(); ++i)
      if (withoutAccessMark(box.captions[i]) == want) return static_cast<int>(i + 1);
    return 0;
  }
  // The bit must be set in this box too: "Cancel" gives 0 for a box that shows only OK.
  for (const ButtonName& b : kButtonNames)
    if ((box.buttons & b.bit) && want == b.label) return b.bit;
  return 0;
}

// The view is not owned and must outlive the driver, whose destructor calls it once more.
HeadlessDriver::HeadlessDriver(HeadlessView* view) : view_(view) { view_->setInteractive(true); }

HeadlessDriver::~HeadlessDriver() { view_->setInteractive(false); }

std::vector<WindowId> HeadlessDriver::windows() {
  look();
  return view_->openWindows();
}

WindowId HeadlessDriver::waitForWindow(std::string_view name, int timeoutMs) {
  return view_->waitForWindow(name, timeoutMs);
}

void HeadlessDriver::look() {
  // A program that acts as its own user has its changes on show before it acts or looks,
  // as they would be once it waited for the user.
  core::flushChanges();
}

// When the control is found but hidden or disabled, *out is filled although the result is false;
// chooseMenuItem() goes on to inspect that state.
bool HeadlessDriver::usable(WindowId window, int control, ControlState* out) {
  look();
  if (!view_->control(window, control, out)) return false;
  if (WindowState w; view_->window(window, &w) && w.hidden) return false;  // out of sight
  return !out->hidden && !out->disabled;
}

bool HeadlessDriver::click(WindowId window, int control) {
  ControlState c;
  if (!usable(window, control, &c)) return false;
  // These controls are sent the state they should take, not a bare click: one that is off now is
  // sent true.
  if (c.type == kTypeCheck || c.type == kTypeRadio || c.type == kTypeOption ||
      (c.type == kTypeMenuItem && c.checkItem)) {
    view_->toggle(window, control, !c.checked);
    return true;
  }
  if (c.type != kTypeButton && c.type != kTypeMenuItem) return false;  // a click there accepts nothing
  view_->click(window, control);
  return true;
}

bool HeadlessDriver::chooseMenuItem(WindowId window, int item) {
  look();
  WindowState w;
  if (!view_->window(window, &w)) return false;
  ControlState c;
  // An item that cannot be used in this window is tried in the parent. If it is usable there,
  // window is switched so that the click below goes to the parent.
  if (!usable(window, item, &c) && w.parent && usable(w.parent, item, &c)) window = w.parent;
  // Neither lookup need have succeeded by now, so the state itself is tested. An item in a hidden
  // window can pass here, but click() calls usable() again and refuses it.
  if (c.type != kTypeMenuItem || c.hidden || c.disabled) return false;
  return click(window, item);
}

bool HeadlessDriver::pressKey(WindowId window, int control, int keyCode) {
  ControlState c;
  // Control 0 names no control, so there is nothing to check and the key goes to the view as it
  // is.
  if (control && !usable(window, control, &c)) return false;
  // A letter, digit or space also brings its character, as a keyboard's does (and the
  // desktop driver's key).
  int typed = 0;
  // The modifier bits start at 256, so the low byte is the plain virtual key.
  const int vk = keyCode & 0xFF;
  // Key 65 gives 97, 'a'; with Shift, 321 gives 65, 'A'. Digits and the space lie below 'A' and
  // stay as they are. With Ctrl or Alt typed stays 0, so no character goes along.
  if (!(keyCode & (kKeyCtrl | kKeyAlt)) && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == ' '))
    typed = (keyCode & kKeyShift) || vk < 'A' ? vk : vk - 'A' + 'a';
  view_->pressKey(window, control, keyCode, typed);
  return true;
}

bool HeadlessDriver::type(WindowId window, int control, std::string_view text) {
  ControlState c;
  // usable() lets a read-only control through, since it can still take the focus and keys, so text
  // has to be refused here.
  if (!usable(window, control, &c) || c.readOnly) return false;
  view_->type(window, control, std::string(text));
  return true;
}

bool HeadlessDriver::edit(WindowId window, int control, std::string_view text) {
  ControlState c;
  if (!usable(window, control, &c) || c.readOnly) return false;
  view_->edit(window, control, std::string(text));
  return true;
}

bool HeadlessDriver::chooseRow(WindowId window, int list, int row, int mouse) {
  ControlState c;
  if (!usable(window, list, &c) || c.type != kTypeList) return false;
  // Only rows now on show can be hit: with firstRow 11 and ten rows, 11 to 20 pass. An empty list
  // accepts none.
  if (row < c.firstRow || row >= c.firstRow + static_cast<int>(c.rows.size())) return false;
  if (mouse == kMouseRight) {
    view_->chooseRow(window, list, row, kMouseRight);
    Input up = make(kInputKey, window, list);
    up.keyCode = kMouseRightUp;
    up.row = row;
    postInput(up);
    return true;
  }
  // A double click arrives as on a screen: the first press chooses the row as a plain left click,
  // then the kMouseLeft2 key follows for the same row.
  view_->chooseRow(window, list, row, mouse == kMouseLeft2 ? kMouseLeft : mouse);
  if (mouse == kMouseLeft2) {
    Input twice = make(kInputKey, window, list);
    twice.keyCode = kMouseLeft2;
    twice.row = row;
    postInput(twice);
  }
  return true;
}

bool HeadlessDriver::scroll(WindowId window, int list, Scroll how) {
  ControlState c;
  // Scrolled images are tried first. If scrollImageBy() accepts the control, the view gets the new
  // offset y and the list handling below is skipped.
  if (int y = 0; usable(window, list, &c) && scrollImageBy(c, barRoom(view_->metrics("", 0)), how, &y)) {
    view_->scrollImage(window, list, y);
    return true;
  }
  if (!usable(window, list, &c) || c.type != kTypeList) return false;
  // The kind 0 is a placeholder that the switch replaces; routeListWheel() fills in the input for
  // the wheel.
  Input in = make(0, window, list);
  switch (how) {
    case Scroll::kLineUp: in.kind = kEventScrollUp; break;
    case Scroll::kLineDown: in.kind = kEventScrollDown; break;
    case Scroll::kPageUp: in.kind = kEventPageUp; break;
    case Scroll::kPageDown: in.kind = kEventPageDown; break;
    case Scroll::kWheelUp: routeListWheel(true, &in); break;
    case Scroll::kWheelDown: routeListWheel(false, &in); break;
  }
  // Line and page steps need a scroll bar to press, whereas the wheel works on a list without one.
  if ((how == Scroll::kLineUp || how == Scroll::kLineDown || how == Scroll::kPageUp ||
       how == Scroll::kPageDown) && !c.vscroll)
    return false;  // no bar to press
  postInput(in);
  return true;
}

bool HeadlessDriver::dragThumb(WindowId window, int list, int percent) {
  ControlState c;
  if (int y = 0; usable(window, list, &c) && dragImageThumb(c, barRoom(view_->metrics("", 0)), percent, &y)) {
    view_->scrollImage(window, list, y);
    return true;
  }
  if (!usable(window, list, &c) || c.type != kTypeList || !c.vscroll) return false;
  view_->dragThumb(window, list, percent);
  return true;
}

bool HeadlessDriver::chooseTab(WindowId window, int sheet, int tab) {
  ControlState c;
  if (!usable(window, sheet, &c) || c.type != kTypeSheet) return false;
  view_->chooseTab(window, sheet, tab);
  return true;
}

bool HeadlessDriver::focus(WindowId window, int control) {
  ControlState c;
  if (!usable(window, control, &c)) return false;
  view_->focus(window, control);
  return true;
}

bool HeadlessDriver::closeBox(WindowId window) {
  look();
  WindowState w;
  if (!view_->window(window, &w)) return false;
  // Only presses the box; the program may refuse the close, so the window can still be open
  // afterwards.
  view_->closeBox(window);
  return true;
}

bool HeadlessDriver::resize(WindowId window, int width, int height) {
  look();
  WindowState w;
  if (!view_->window(window, &w) || !w.resizable) return false;
  view_->resize(window, width, height);
  return true;
}

bool HeadlessDriver::resizeColumn(WindowId window, int list, int column, int width) {
  ControlState c;
  if (!usable(window, list, &c) || c.type != kTypeList) return false;
  // Columns count from 1, so three columns allow 1 to 3. This test must come before the lookup of
  // column - 1 below.
  if (column < 1 || column > static_cast<int>(c.columns.size()) || width < 1) return false;
  if (!c.columns[column - 1].resizable) return false;  // its heading's edge does not move
  view_->resizeColumn(window, list, column, width);
  return true;
}

bool HeadlessDriver::waitForMessage(ShownBox* out, int timeoutMs, WindowId owner) {
  ShownMessage m;
  if (!view_->waitForMessage(&m, timeoutMs, owner)) return false;
  out->owner = m.owner;
  out->caption = m.caption;
  out->lines = m.lines;
  out->buttons = buttonLabels(m);
  out->icon = m.icon;
  return true;
}

// Does not wait, so the box must already be on show; call waitForMessage() first. An unknown label
// presses nothing and leaves the box up.
bool HeadlessDriver::answerMessage(std::string_view label, WindowId owner) {
  ShownMessage m;
  if (!view_->waitForMessage(&m, 0, owner)) return false;
  int value = buttonValue(m, label);
  return value != 0 && view_->pressMessageButton(value, owner);
}

bool HeadlessDriver::waitForPopup(std::vector<PopupItem>* items, int timeoutMs) {
  ShownPopup p;
  if (!view_->waitForPopup(&p, timeoutMs)) return false;
  *items = p.items;
  return true;
}

bool HeadlessDriver::choosePopupItem(int number) {
  ShownPopup p;
  if (!view_->waitForPopup(&p, 0)) return false;
  // Number 0 skips the search and goes straight to the view.
  if (number != 0) {
    // Only an item that is there and available can be chosen.
    std::vector<const std::vector<PopupItem>*> levels{&p.items};
    bool found = false;
    // Searches level by level, with submenus appended to levels during the walk. The outer loop
    // therefore uses an index, which stays valid when the vector grows. An item with children only
    // opens its submenu and is never a match itself.
    for (size_t i = 0; i < levels.size() && !found; ++i)
      for (const PopupItem& it : *levels[i]) {
        if (!it.children.empty()) levels.push_back(&it.children);
        else if (it.number == number && !it.disabled && !it.separator) found = true;
      }
    if (!found) return false;
  }
  return view_->answerPopup(number);
}

bool HeadlessDriver::settle(int timeoutMs) {
  // A thread counts as waiting for the user as soon as it asks for a box; the screen shows
  // what it did only once the box is on show.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Both waits draw on one deadline: with a timeout of 500 and 120 ms gone, 380 are left. Once it
  // has passed the result is 0, never negative.
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, ms.count()));
  };
  // Each round asks afresh which threads wait for the user, because that can change while a box is
  // coming up. The last wait is capped at 20 ms so the loop soon looks again.
  for (;;) {
    if (!core::waitUntilIdle(left())) return false;
    const std::vector<int> waiting = core::threadsWaitingForTheUser();
    if (view_->waitForBoxesOf(waiting, 0)) return true;
    if (left() == 0) return false;
    (void)view_->waitForBoxesOf(waiting, std::min(left(), 20));
  }
}

bool HeadlessDriver::readWindow(WindowId window, WindowState* out) {
  look();
  return view_->window(window, out);
}

// Skips usable(), so hidden and disabled controls can be read as well.
bool HeadlessDriver::read(WindowId window, int control, ControlState* out) {
  look();
  return view_->control(window, control, out);
}

int HeadlessDriver::focused(WindowId window) {
  look();
  return view_->focused(window);
}

std::string HeadlessDriver::accessibleName(WindowId window, int control) {
  look();
  WindowState w;
  if (!view_->window(window, &w)) return std::string();
  return tk::accessibleName(w, control);
}

// There are no pixels to save here: no file is written and the caller is told so by false.
bool HeadlessDriver::screenshot(WindowId, const std::string&) { return false; }

}  // namespace qv::tk::headless
