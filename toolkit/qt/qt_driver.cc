/*
 * Plays the user against the real widgets and reads back what they show. An action typically hands
 * a lambda to gui(), which first puts the calling thread's changes on show and then runs it on the
 * GUI thread; the result comes back through locals the lambda captures. Windows and widgets are
 * looked up again in each lambda, so no pointer to one is kept between calls. True means the input
 * was delivered, not that the program has dealt with it: settle() waits for that. The waiting
 * calls look again and again until a deadline on the steady clock.
 */
#include "toolkit/qt/qt_driver.h"

#include <chrono>
#include <cmath>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QWidget>

#include "toolkit/accessible_name.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/image_scroll_driver.h"
#include "toolkit/qt/list_widget.h"

namespace qv::tk::qt {
namespace {

using Clock = std::chrono::steady_clock;

// The Qt key of a virtual key code (without its modifiers); 0 for none.
int qtKeyOf(int vk) {
  // The low byte is the key and the bits above it hold the modifiers, which modifiersOf reads from
  // the same code.
  int key = vk & 0xFF;
  if (key >= 'A' && key <= 'Z') return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
  // The 24 function keys are consecutive in both numberings, so kKeyF1 + 4 gives Qt::Key_F5.
  if (key >= kKeyF1 && key < kKeyF1 + 24) return Qt::Key_F1 + (key - kKeyF1);
  switch (key) {
    case kKeyBackspace: return Qt::Key_Backspace;
    case kKeyTab: return Qt::Key_Tab;
    case kKeyEnter: return Qt::Key_Return;
    case kKeyEscape: return Qt::Key_Escape;
    case kKeySpace: return Qt::Key_Space;
    case kKeyPageUp: return Qt::Key_PageUp;
    case kKeyPageDown: return Qt::Key_PageDown;
    case kKeyEnd: return Qt::Key_End;
    case kKeyHome: return Qt::Key_Home;
    case kKeyLeft: return Qt::Key_Left;
    case kKeyUp: return Qt::Key_Up;
    case kKeyRight: return Qt::Key_Right;
    case kKeyDown: return Qt::Key_Down;
    case kKeyInsert: return Qt::Key_Insert;
    case kKeyDelete: return Qt::Key_Delete;
    case kKeyApostrophe: return Qt::Key_Apostrophe;
    default: return 0;
  }
}

Qt::KeyboardModifiers modifiersOf(int vk) {
  Qt::KeyboardModifiers m;
  if (vk & kKeyShift) m |= Qt::ShiftModifier;
  if (vk & kKeyCtrl) m |= Qt::ControlModifier;
  if (vk & kKeyAlt) m |= Qt::AltModifier;
  return m;
}

// sendEvent delivers before it returns, so the events can live on the stack. It also goes to the
// target itself, whichever widget has the focus.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &release);
}

// `button` is the one that changed and `held` those down after the event: a press names the left
// button in both, a move has it only in `held`, a release only in `button`.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// A control's widget when it is on show and takes input.
QWidget* usable(GuiHost* host, WindowId window, int control) {
  GuiWindow* w = host->window(window);
  QWidget* widget = w ? w->widgetOf(control) : nullptr;
  // isVisibleTo looks at the widget and its parents below the outer window, so a control inside a
  // hidden container is refused even though it is not hidden itself.
  if (!widget || !widget->isVisibleTo(w->outer()) || !widget->isEnabled()) return nullptr;
  if (!w->outer()->isVisible()) return nullptr;  // a window out of sight takes no clicks
  return widget;
}

ListWidget* usableList(GuiHost* host, WindowId window, int list) {
  GuiWindow* w = host->window(window);
  const ControlState* c = w ? w->shownControl(list) : nullptr;
  if (!c || c->type != kTypeList) return nullptr;
  // The cast is unchecked and relies on the type test above.
  return static_cast<ListWidget*>(usable(host, window, list));
}

}  // namespace

void QtDriver::gui(const std::function<void(GuiHost*)>& work) {
  // A program that acts as its own user has its changes on show before it acts or looks,
  // as they would be once it waited for the user.
  core::flushChanges();
  // Callers read their captured locals right after this, so the work has to be finished when onGui
  // returns.
  view_->onGui(work);
}

std::vector<WindowId> QtDriver::windows() {
  std::vector<WindowId> ids;
  gui([&](GuiHost* host) { ids = host->windowIds(); });
  return ids;
}

// Looks at least once, even with a timeout of 0. When several windows carry the name, the last in
// the host's order is returned; 0 means none came in time.
WindowId QtDriver::waitForWindow(std::string_view name, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    WindowId found = 0;
    gui([&](GuiHost* host) {
      for (WindowId id : host->windowIds())
        if (GuiWindow* w = host->window(id); w && w->state().name == name) found = id;
    });
    if (found || Clock::now() >= deadline) return found;
    core::waitUntilIdle(50);  // the program opens it on its own thread
  }
}

bool QtDriver::click(WindowId window, int control) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    if (!w) return;
    // A number that belongs to an action is settled here: a disabled or hidden item fails the
    // click and is not tried as a button.
    if (QAction* a = w->actionOf(control)) {
      if (a->isEnabled() && a->isVisible()) {
        a->trigger();
        ok = true;
      }
      return;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(usable(host, window, control))) {
      b->click();
      ok = true;
    }
  });
  return ok;
}

bool QtDriver::chooseMenuItem(WindowId window, int item) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    QAction* a = w ? w->actionOf(item) : nullptr;
    // A window without the item falls back on its parent's menus, one level up only, as a child
    // window's user would reach for the frame's menu bar.
    if (!a && w && w->state().parent)
      if (GuiWindow* frame = host->window(w->state().parent)) a = frame->actionOf(item);
    // An action that opens a submenu is no choice in itself, so it is refused.
    if (a && a->isEnabled() && a->isVisible() && !a->menu()) {
      a->trigger();
      ok = true;
    }
  });
  return ok;
}

bool QtDriver::pressKey(WindowId window, int control, int keyCode) {
  int key = qtKeyOf(keyCode);
  // A code with no Qt key fails before any GUI work is done.
  if (!key) return false;
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    // Control 0 stands for the window itself, whose canvas then takes the key.
    QWidget* target = w ? (control ? w->inputWidget(control, false) : w->canvas()) : nullptr;
    if (!target || !target->isEnabled()) return;
    // A letter, digit or space also brings its character, as a keyboard's does.
    QString text;
    int vk = keyCode & 0xFF;
    // 'A' alone brings "a" and with Shift "A"; with Ctrl or Alt no character is sent, so the key
    // can act as a shortcut without typing anything.
    if (!(keyCode & (kKeyCtrl | kKeyAlt)) && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == ' '))
      text = QString(QChar(keyCode & kKeyShift ? vk : QChar(vk).toLower().unicode()));
    sendKey(target, key, modifiersOf(keyCode), text);
    ok = true;
  });
  return ok;
}

bool QtDriver::typeInto(WindowId window, int control, std::string_view text, bool enter) {
  bool ok = false;
  QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    auto* edit = w ? qobject_cast<QLineEdit*>(w->inputWidget(control, false)) : nullptr;
    // A read-only entry is refused up front, as its key presses would change nothing and the call
    // would still report success.
    if (!edit || !usable(host, window, control) || edit->isReadOnly()) return;
    edit->setFocus(Qt::OtherFocusReason);
    // The old content is selected and deleted first, so the text replaces it instead of being
    // added to it.
    edit->selectAll();
    sendKey(edit, Qt::Key_Delete, Qt::NoModifier);
    // A line edit inserts the text an event carries, so key 0 will do and characters without a key
    // of their own can be typed too. They arrive one by one, and the entry reacts to each as it
    // does to a keyboard.
    for (QChar ch : typed) sendKey(edit, 0, Qt::NoModifier, QString(ch));
    if (enter) {
      sendKey(edit, Qt::Key_Return, Qt::NoModifier);
      // Enter leaves the entry as a person's next click elsewhere would.
      edit->clearFocus();
    }
    ok = true;
  });
  return ok;
}

bool QtDriver::type(WindowId window, int control, std::string_view text) {
  return typeInto(window, control, text, true);
}

bool QtDriver::edit(WindowId window, int control, std::string_view text) {
  return typeInto(window, control, text, false);
}

bool QtDriver::chooseRow(WindowId window, int list, int row, int mouse) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    const ControlState* c = w ? w->shownControl(list) : nullptr;
    if (!c || !usableList(host, window, list)) return;
    // `row` counts in the program's rows and `shown` from 0 within those on show: with firstRow
    // 41, row 43 is index 2. A row that is not on show is refused; nothing is scrolled to reach
    // it.
    int shown = row - c->firstRow;
    if (shown < 0 || shown >= static_cast<int>(c->rows.size())) return;
    // A right click is made of a left press, which selects the row, and then the release of the
    // right button.
    int kind = mouse == kMouseRight ? kMouseRightUp : mouse;
    if (mouse == kMouseRight) host->sendListMouse(window, list, shown, kMouseLeft);  // the press selects
    // A double click first sends the single click that a mouse would bring before it, and the
    // second one follows only if the first was taken.
    ok = host->sendListMouse(window, list, shown, kind == kMouseLeft2 ? kMouseLeft : kind);
    if (ok && kind == kMouseLeft2) ok = host->sendListMouse(window, list, shown, kMouseLeft2);
  });
  return ok;
}

bool QtDriver::scroll(WindowId window, int list, Scroll how) {
  bool ok = false;
  gui([&](GuiHost* host) {
    // Scrollable images have helpers of their own; the rest of this method is for lists.
    if (QScrollArea* image = imageScrollArea(usable(host, window, list))) {
      ok = scrollImageArea(image, how);
      return;
    }
    ListWidget* l = usableList(host, window, list);
    if (!l) return;
    if (how == Scroll::kWheelUp || how == Scroll::kWheelDown) {
      QWidget* vp = l->table()->viewport();
      // The wheel turns over the middle of the rows. 120 is one notch in Qt's eighths of a degree,
      // positive for up.
      QPointF at(vp->width() / 2.0, vp->height() / 2.0);
      QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, how == Scroll::kWheelUp ? 120 : -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(vp, &e);
      ok = true;
      return;
    }
    // The wheel works without a visible bar, but line and page steps need one to click on.
    if (!l->bar()->isVisibleTo(l)) return;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderSingleStepAdd;
    switch (how) {
      case Scroll::kLineUp: action = QAbstractSlider::SliderSingleStepSub; break;
      case Scroll::kLineDown: action = QAbstractSlider::SliderSingleStepAdd; break;
      case Scroll::kPageUp: action = QAbstractSlider::SliderPageStepSub; break;
      case Scroll::kPageDown: action = QAbstractSlider::SliderPageStepAdd; break;
      default: break;
    }
    // Triggers the step as a click on the bar would, so the bar's own signals report it, which
    // setting a value directly would not do in the same way.
    l->bar()->triggerAction(action);
    ok = true;
  });
  return ok;
}

bool QtDriver::dragThumb(WindowId window, int list, int percent) {
  bool ok = false;
  gui([&](GuiHost* host) {
    if (QScrollArea* image = imageScrollArea(usable(host, window, list))) {
      ok = dragImageThumb(image, percent);
      return;
    }
    ListWidget* l = usableList(host, window, list);
    if (!l || !l->bar()->isVisibleTo(l)) return;
    // Press on the thumb, move it, let go: the release reports the drag.
    l->bar()->setSliderDown(true);
    // The percentage is used as the slider's position as it stands, so it relies on the bar's
    // range being in percent; Qt keeps it within that range.
    l->bar()->setSliderPosition(percent);
    l->bar()->setSliderDown(false);
    ok = true;
  });
  return ok;
}

bool QtDriver::chooseTab(WindowId window, int sheet, int tab) {
  bool ok = false;
  gui([&](GuiHost* host) { ok = usable(host, window, sheet) && host->chooseTab(window, sheet, tab); });
  return ok;
}

bool QtDriver::focus(WindowId window, int control) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    // A control's outer widget decides whether it is usable, but the focus goes to the widget
    // inside it that takes input.
    QWidget* target = w && usable(host, window, control) ? w->inputWidget(control, false) : nullptr;
    if (!target) return;
    target->setFocus(Qt::MouseFocusReason);
    ok = true;
  });
  return ok;
}

bool QtDriver::closeBox(WindowId window) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    if (!w || !w->outer()) return;
    // The answer of close() is not passed on: true says only that the request was made, and the
    // window may still be open.
    w->outer()->close();  // asks the program, as the title bar's close box does
    ok = true;
  });
  return ok;
}

bool QtDriver::resize(WindowId window, int width, int height) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    if (!w || !w->canvas() || !w->state().resizable) return;
    // Sizes come in the window's own units and are turned into pixels. The canvas is resized, not
    // the outer window, so the size leaves out frame and menu bar.
    w->canvas()->resize(w->toPxX(width), w->toPxY(height));
    ok = true;
  });
  return ok;
}

bool QtDriver::resizeColumn(WindowId window, int list, int column, int width) {
  bool ok = false;
  gui([&](GuiHost* host) {
    ListWidget* l = usableList(host, window, list);
    if (!l || width < 1) return;
    QHeaderView* header = l->table()->horizontalHeader();
    // Columns count from 1, header sections from 0.
    int section = column - 1;
    if (!header->isVisibleTo(l) || section < 0 || section >= header->count()) return;
    // Press on the edge at the heading's right, drag it to the new width, let go.
    QWidget* at = header->viewport();
    int before = header->sectionSize(section);
    int edge = header->sectionViewportPosition(section) + before - 1;
    // Moves the edge by the change in width: a section at 0 that is 80 pixels wide has its edge at
    // 79, and for 100 pixels the drag ends at 99.
    int to = edge + host->window(window)->toPxX(width) - before;
    int y = header->height() / 2;
    sendMouse(at, QEvent::MouseButtonPress, QPoint(edge, y), Qt::LeftButton, Qt::LeftButton);
    sendMouse(at, QEvent::MouseMove, QPoint((edge + to) / 2, y), Qt::NoButton, Qt::LeftButton);
    sendMouse(at, QEvent::MouseMove, QPoint(to, y), Qt::NoButton, Qt::LeftButton);
    sendMouse(at, QEvent::MouseButtonRelease, QPoint(to, y), Qt::LeftButton, Qt::NoButton);
    // An unchanged width is a success only when the drag had no distance to go.
    ok = header->sectionSize(section) != before || to == edge;  // the header took the drag
  });
  return ok;
}

bool QtDriver::waitForMessage(ShownBox* out, int timeoutMs, WindowId owner) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool found = false;
    gui([&](GuiHost* host) {
      QMessageBox* box = host->shownBox(owner);
      if (!box) return;
      // Set only when a box is there, so `out` stays as it was when the wait runs out.
      found = true;
      out->owner = box->property("qvOwner").toInt();
      out->caption = box->windowTitle().toStdString();
      out->lines.clear();
      for (const QString& l : box->text().split('\n')) out->lines.push_back(l.toStdString());
      out->buttons.clear();
      // The buttons in the order they stand on the box.
      std::vector<std::pair<int, std::string>> placed;
      // The '&' that marks a shortcut letter is taken out, so labels read as they do on the
      // screen.
      for (QAbstractButton* b : box->buttons())
        placed.emplace_back(b->mapTo(box, QPoint(0, 0)).x(), b->text().remove('&').toStdString());
      // Sorted by the left edge, since Qt's list need not follow the layout, which differs between
      // platforms.
      std::sort(placed.begin(), placed.end());
      for (auto& [x, label] : placed) out->buttons.push_back(label);
      switch (box->icon()) {
        case QMessageBox::Question: out->icon = kIconQuestion; break;
        case QMessageBox::Warning: out->icon = kIconExclamation; break;
        case QMessageBox::Information: out->icon = kIconInformation; break;
        case QMessageBox::Critical: out->icon = kIconHand; break;
        default: out->icon = kIconNone;
      }
    });
    if (found) return true;
    // Tested after the look, so a box that appears during the last pause is still found.
    if (Clock::now() >= deadline) return false;
    core::waitUntilIdle(20);  // the program is still on its way to the box
  }
}

bool QtDriver::answerMessage(std::string_view label, WindowId owner) {
  bool ok = false;
  gui([&](GuiHost* host) { ok = host->pressMessageBoxButton(std::string(label), owner); });
  return ok;
}

bool QtDriver::waitForPopup(std::vector<PopupItem>* items, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool found = false;
    // The host fills `items` when a popup is open; until then the loop goes on as in
    // waitForMessage.
    gui([&](GuiHost* host) { found = host->shownPopup(items); });
    if (found) return true;
    if (Clock::now() >= deadline) return false;
    core::waitUntilIdle(20);
  }
}

// Goes straight to the view and not through gui(), so the flush made there is not part of this
// call.
bool QtDriver::choosePopupItem(int number) { return view_->choosePopupItem(number); }

bool QtDriver::settle(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // What the GUI has queued may post input; what the threads do may queue GUI work.
    view_->sync();
    // Waits for what is left of the time, but at least 1 ms, since the deadline may already have
    // passed when a later round gets here.
    if (!core::waitUntilIdle(static_cast<int>(
            std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()))))
      return false;
    // Detects work that crossed over during the second sync. If the count goes from 40 to 41, a
    // thread called on the GUI meanwhile and another round is needed; only an idle program and an
    // unchanged count end the wait with true.
    uint64_t before = view_->traffic().calls;
    view_->sync();
    if (core::waitUntilIdle(0) && view_->traffic().calls == before) return true;
    if (Clock::now() >= deadline) return false;
  }
}

bool QtDriver::readWindow(WindowId window, WindowState* out) {
  bool ok = false;
  gui([&](GuiHost* host) {
    if (GuiWindow* w = host->window(window)) {
      *out = w->shownWindow();
      out->hidden = !w->outer()->isVisible();  // as the screen has it
      ok = true;
    }
  });
  return ok;
}

// Starts from the state last shown and then overwrites the parts a user can change in the widgets
// themselves, so a change the program has not yet taken up is already seen here.
bool QtDriver::read(WindowId window, int control, ControlState* out) {
  bool ok = false;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    const ControlState* c = w ? w->shownControl(control) : nullptr;
    if (!c) return;
    *out = *c;
    // What the widgets show where the user changes them.
    if (auto* b = qobject_cast<QAbstractButton*>(w->widgetOf(control)); b && b->isCheckable())
      out->checked = b->isChecked();
    // Gives half-typed text as well, before the entry is accepted.
    if (auto* e = qobject_cast<QLineEdit*>(w->inputWidget(control, false))) out->text = e->text().toStdString();
    if (c->type == kTypeImage) readImageScroll(imageScrollArea(w->widgetOf(control)), w->windowMetrics(), out);
    if (auto* table = qobject_cast<QTableView*>(w->inputWidget(control, false))) {
      // The row the table shows selected, whoever selected it.
      QModelIndexList rows = table->selectionModel()->selectedRows();
      // The reverse of chooseRow: table row 2 with firstRow 41 gives 43, and 0 means no selection.
      out->selected = rows.isEmpty() ? 0 : c->firstRow + rows.front().row();
      // The widths the user dragged the headings to (the last column fills the rest).
      QHeaderView* header = table->horizontalHeader();
      // A stretched last column is as wide as the space left over, so it keeps the width from the
      // state. The others go from pixels back to dialog units: 120 pixels at 1.5 each are 80.
      int sized = static_cast<int>(out->columns.size()) - (header->stretchLastSection() ? 1 : 0);
      for (int i = 0; i < sized && i < header->count(); ++i)
        out->columns[i].width = static_cast<int>(std::lround(header->sectionSize(i) / w->windowMetrics().pixelsPerDluX));
    }
    ok = true;
  });
  return ok;
}

// 0 also stands for a window that does not exist.
int QtDriver::focused(WindowId window) {
  int n = 0;
  gui([&](GuiHost* host) {
    if (GuiWindow* w = host->window(window)) n = w->focusedControl();
  });
  return n;
}

std::string QtDriver::accessibleName(WindowId window, int control) {
  std::string name;
  gui([&](GuiHost* host) {
    GuiWindow* w = host->window(window);
    if (!w) return;
    // Control 0 asks for the window's own name.
    QWidget* widget = control ? w->widgetOf(control) : w->outer();
    // For a list the name is read from the table inside it, the part that takes the input, and not
    // from the widget around it.
    if (control && w->shownControl(control) && w->shownControl(control)->type == kTypeList)
      widget = w->inputWidget(control, false);
    if (!widget) return;
    // What the accessibility bridge hands a screen reader.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget))
      name = a->text(QAccessible::Name).toStdString();
  });
  return name;
}

// Does not pass through gui(): a thread that has just changed something can call focused() or
// another reading method first to have it on show.
bool QtDriver::screenshot(WindowId window, const std::string& path) { return view_->saveScreenshot(window, path); }

}  // namespace qv::tk::qt
