/*
 * Keeps the Qt widgets of one program window in step with the state the program sends, and turns
 * what the user does into Input records. State comes in through applyBatch: update takes the
 * window's part, updateControl merges each delta into the control's Item and shows it through its
 * adapter, then visibility, cell editors and accessible names are worked out anew. Events go out
 * through eventFilter, which finds the control behind a Qt event and posts an Input. The program
 * counts in dialog units and Qt in pixels; metrics_ converts between them, and menuOffset_ moves
 * the controls below the menu bar.
 */
#include "toolkit/qt/gui_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include "platform/codepage.h"
#include "toolkit/accessible_name.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/control_adapter.h"
#include "toolkit/qt/window_placement.h"
#include "toolkit/qt/menu_part.h"

namespace qv::tk::qt {
namespace {

QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

// The surface a window's controls sit on; its size hint is the window's inner size, so
// an MDI child wraps it exactly.
class Canvas : public QWidget {
 public:
  // update sets this to the whole inner size, menu and status bars included.
  QSize hint{1, 1};
  QSize sizeHint() const override { return hint; }
};

}  // namespace

// A base code plus an offset for each modifier: Ctrl+Shift+F3 is kKeyF1 + 2 + kKeyShift +
// kKeyCtrl, and Ctrl+B is 66 + kKeyCtrl. 0 means a key without a code, which onKey leaves to Qt.
int keyCodeOf(int key, int mods) {
  int vk = 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) vk = 'A' + (key - Qt::Key_A);
  else if (key >= Qt::Key_0 && key <= Qt::Key_9) vk = '0' + (key - Qt::Key_0);
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) vk = kKeyF1 + (key - Qt::Key_F1);
  else {
    switch (key) {
      case Qt::Key_Backspace: vk = kKeyBackspace; break;
      case Qt::Key_Tab: vk = kKeyTab; break;
      case Qt::Key_Backtab: vk = kKeyTab; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: vk = kKeyEnter; break;
      case Qt::Key_Escape: vk = kKeyEscape; break;
      case Qt::Key_Space: vk = kKeySpace; break;
      case Qt::Key_PageUp: vk = kKeyPageUp; break;
      case Qt::Key_PageDown: vk = kKeyPageDown; break;
      case Qt::Key_End: vk = kKeyEnd; break;
      case Qt::Key_Home: vk = kKeyHome; break;
      case Qt::Key_Left: vk = kKeyLeft; break;
      case Qt::Key_Up: vk = kKeyUp; break;
      case Qt::Key_Right: vk = kKeyRight; break;
      case Qt::Key_Down: vk = kKeyDown; break;
      case Qt::Key_Insert: vk = kKeyInsert; break;
      case Qt::Key_Delete: vk = kKeyDelete; break;
      case Qt::Key_Apostrophe: vk = kKeyApostrophe; break;
      default: return 0;
    }
  }
  if (mods & Qt::ShiftModifier) vk += kKeyShift;
  if (mods & Qt::ControlModifier) vk += kKeyCtrl;
  if (mods & Qt::AltModifier) vk += kKeyAlt;
  // Qt reports Shift+Tab as a key of its own, Backtab. Shift is added here only if the modifiers
  // did not bring it already, so it counts once.
  if (key == Qt::Key_Backtab && !(mods & Qt::ShiftModifier)) vk += kKeyShift;
  return vk;
}

// The order of the steps matters. Items exist before menus are placed, the menus fix menuOffset_,
// which update needs for the window's size, and the controls are shown after that, when the offset
// and their parents are in place. The window itself is shown last.
GuiWindow::GuiWindow(GuiHost* host, const WindowState& state, const FontMetrics& metrics)
    : host_(host), metrics_(metrics), state_(state) {
  // Controls live in items_ and order_ from here on, and state_ keeps only the window's own part;
  // shownWindow puts the two together again.
  state_.controls.clear();
  if (state.frame) {
    QMainWindow* main = host->frame();
    outer_ = main;
    // Without a canvas, build makes no widgets, so the frame shows only menus and a status bar.
    canvas_ = nullptr;
    menuBar_ = main->menuBar();
    outer_->installEventFilter(this);
  } else {
    canvas_ = new Canvas();
    canvas_->setAutoFillBackground(true);
    if (state.tool) {
      // A tool box floats above the other windows of the program.
      canvas_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
      outer_ = canvas_;
    } else if (state.mdi && host->mdiArea()) {
      sub_ = host->mdiArea()->addSubWindow(canvas_);
      // A child made by addSubWindow would otherwise delete itself when closed; here close()
      // decides when it goes.
      sub_->setAttribute(Qt::WA_DeleteOnClose, false);
      outer_ = sub_;
    } else {
      outer_ = canvas_;
    }
    outer_->installEventFilter(this);
    // For a window that is no MDI child this is the same widget as outer_. Qt keeps a filter once
    // per object, so its events do not arrive twice.
    canvas_->installEventFilter(this);
  }
  for (const ControlState& c : state.controls) {
    order_.push_back(c.number);
    build(c);
    // Set only for controls the window opened with; refreshVisibility stacks them above those made
    // later.
    items_[c.number].declared = true;
  }
  placeMenus();
  update(state);
  for (int n : order_) apply(items_[n]);
  refreshVisibility();
  refreshNames();
  if (state.frame) {
    if (!state.hidden) outer_->show();
  } else {
    if (sub_) {
      if (state.box.hasPosition) sub_->move(toPxX(state.box.x), toPxY(state.box.y));
      if (!state.hidden) sub_->show();
    } else {
      // Stays empty when the program gave no position, which placeTopLevel can then tell from a
      // wish for 0,0.
      std::optional<QPoint> asked;
      if (state.box.hasPosition) asked = QPoint(toPxX(state.box.x), toPxY(state.box.y));
      canvas_->move(placeTopLevel(canvas_, asked, openedFrom(host_, state)));
      if (!state.hidden) canvas_->show();
    }
    // The program learns the size the window opened with, as after every resize.
    Input in;
    in.kind = kEventSized;
    in.width = state_.box.width;
    in.height = state_.box.height;
    postInput(in);
  }
}

GuiWindow::~GuiWindow() { close(); }

// Rounds to the nearest pixel, halves away from zero: at 1.5 pixels per unit, 5 units are 7.5 and
// become 8.
int GuiWindow::toPxX(int dlu) const { return static_cast<int>(std::lround(dlu * metrics_.pixelsPerDluX)); }
int GuiWindow::toPxY(int dlu) const { return static_cast<int>(std::lround(dlu * metrics_.pixelsPerDluY)); }

// Null for an unknown number, where items_[number] would add an empty Item.
GuiWindow::Item* GuiWindow::find(int number) {
  auto it = items_.find(number);
  return it == items_.end() ? nullptr : &it->second;
}

void GuiWindow::close() {
  // GuiHost::closeWindow calls this and the destructor calls it again; the second call ends here.
  if (closing_) return;
  closing_ = true;
  // The main window belongs to GuiHost, so it is only hidden and its menus emptied.
  if (state_.frame) {
    if (outer_) {
      outer_->removeEventFilter(this);
      outer_->hide();
    }
    if (menuBar_) menuBar_->clear();
    return;
  }
  if (sub_) {
    sub_->removeEventFilter(this);
    // Taking the child out of the area does not delete it, so that follows. The area may be gone
    // already if the frame closed first.
    if (host_->mdiArea()) host_->mdiArea()->removeSubWindow(sub_);
    sub_->deleteLater();
    canvas_->deleteLater();
  } else if (canvas_) {
    canvas_->removeEventFilter(this);
    canvas_->deleteLater();
  }
  // Null pointers tell the other methods that the widgets are no longer theirs to touch.
  canvas_ = nullptr;
  outer_ = nullptr;
}

// Points into the Item, so it holds only until destroyControl removes that control.
const ControlState* GuiWindow::shownControl(int number) {
  Item* item = find(number);
  return item ? &item->state : nullptr;
}

QWidget* GuiWindow::widgetOf(int number) {
  Item* item = find(number);
  return item ? item->widget.data() : nullptr;
}

QAction* GuiWindow::actionOf(int number) {
  Item* item = find(number);
  return item && item->menuPart ? item->menuPart->action() : nullptr;
}

// A copy, with the controls in the order they were made.
WindowState GuiWindow::shownWindow() {
  WindowState s = state_;
  s.controls.clear();
  for (int n : order_) s.controls.push_back(items_[n].state);
  return s;
}

int GuiWindow::focusedControl() const {
  // The window's own focus widget, also while another window is the active one.
  QWidget* f = canvas_ ? canvas_->window()->focusWidget() : QApplication::focusWidget();
  // Focus outside the canvas is no control of this window. The frame has no canvas and goes by the
  // program's focus widget instead.
  if (f && canvas_ && !canvas_->isAncestorOf(f)) return 0;
  return f ? controlOf(f) : 0;
}

// The frame disables its menu bar alone: disabling the main window would also disable the MDI
// children inside it, and those may belong to other threads.
void GuiWindow::setBlocked(bool blocked) {
  blocked_ = blocked;
  if (state_.frame) {
    if (menuBar_) menuBar_->setEnabled(!blocked);
    return;
  }
  if (outer_) outer_->setEnabled(!blocked);
}

void GuiWindow::postToProgram(Input in) { postInput(std::move(in)); }

// Undoes the placing done in apply: the menu bar's height comes off before the division. With a
// 20-pixel bar and 1.625 pixels per unit, y 85 becomes 65 / 1.625 = 40.
QPoint GuiWindow::dialogUnits(QWidget* from, QPoint at) const {
  QPoint p = canvas_ ? from->mapTo(canvas_, at) : at;
  return QPoint(static_cast<int>(p.x() / metrics_.pixelsPerDluX),
                static_cast<int>((p.y() - menuOffset_) / metrics_.pixelsPerDluY));
}

// Stamps the window's id on the record, so callers fill in only what happened.
void GuiWindow::postInput(Input in) {
  in.window = state_.id;
  qv::tk::postInput(in);
}

void GuiWindow::post(int kind, int control) {
  Input in;
  in.kind = kind;
  in.control = control;
  postInput(in);
}

// Events often come from a widget inside the control, such as a list's viewport, so descendants
// count as the control. 0 means none.
int GuiWindow::controlOf(QObject* watched) const {
  for (const auto& [n, item] : items_)
    if (item.widget && (item.widget == watched || item.widget->isAncestorOf(qobject_cast<QWidget*>(watched))))
      return n;
  return 0;
}

void GuiWindow::build(const ControlState& c) {
  Item& item = items_[c.number];
  item.state = c;
  item.adapter = makeAdapter(c.type, this, c.number);
  if (!item.adapter || !canvas_) return;  // menus and tabs are placed later
  QWidget* w = item.adapter->build(canvas_, c);
  w->installEventFilter(this);
  // A compound control takes keys and clicks in inner widgets, and Qt sends the events there, so
  // these need the filter too.
  for (QWidget* part : {item.adapter->keyWidget(), item.adapter->mouseWidget()})
    if (part && part != w) part->installEventFilter(this);
  item.widget = w;
}

// Goes through order_ once, so a menu must come before its items: an item takes the menu its
// parent has already placed, and gets null if there is none yet.
void GuiWindow::placeMenus() {
  bool anyMenu = false;
  for (int n : order_) {
    Item& item = items_[n];
    if (item.state.type == kTypeMenu || item.state.type == kTypeMenuItem) anyMenu = true;
  }
  if (!anyMenu) return;
  if (!menuBar_) menuBar_ = new QMenuBar(canvas_);
  for (int n : order_) {
    Item& item = items_[n];
    const ControlState& c = item.state;
    if (c.type != kTypeMenu && c.type != kTypeMenuItem) continue;
    // A separator without a parent has no menu to stand in.
    if (c.type == kTypeMenuItem && c.parent == 0 && c.separator) continue;
    Item* parent = c.parent ? find(c.parent) : nullptr;
    item.menuPart = std::make_unique<MenuPart>(this, n);
    item.menuPart->place(menuBar_, parent && parent->menuPart ? parent->menuPart->menu() : nullptr, c);
  }
  // The bar's height is known once it holds its menus; the controls stand below it.
  if (menuBar_ && canvas_) {
    // Only for windows with a canvas; a main window lays out its own menu bar.
    menuOffset_ = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, std::max(toPxX(state_.box.width), 100), menuOffset_);
  }
}

void GuiWindow::applyMenu(Item& item) {
  if (item.menuPart) item.menuPart->show(item.state);
}

// A tab has no widget of its own; it is an entry in the QTabBar of its parent sheet.
void GuiWindow::applyTab(Item& item) {
  const ControlState& c = item.state;
  Item* sheet = find(c.parent);
  QTabBar* tabs = sheet && sheet->widget ? sheet->widget->findChild<QTabBar*>("tabs") : nullptr;
  if (!tabs) return;
  // The index is the number of sibling tabs before this one in order_. The third tab gets 2, and
  // empty tabs are added until the bar has three.
  int index = 0;
  for (int n : order_) {
    Item& other = items_[n];
    if (other.state.type != kTypeTab || other.state.parent != c.parent) continue;
    if (n == c.number) break;
    ++index;
  }
  tabs->blockSignals(true);  // a tab added is no user's click
  while (tabs->count() <= index) tabs->addTab(QString());
  tabs->setTabText(index, qs(c.text));
  tabs->setTabEnabled(index, !c.disabled);
  // The sheet may have named a tab that did not exist yet when it was shown, so the choice is made
  // again with each tab.
  if (sheet->state.selected >= 1 && sheet->state.selected <= tabs->count())
    tabs->setCurrentIndex(sheet->state.selected - 1);
  tabs->blockSignals(false);
  // The bar was laid out before it had tabs: it takes the height they need.
  tabs->resize(tabs->width(), tabs->sizeHint().height());
}

// Brings the widget to the state stored in the Item. It can run repeatedly, once when the window
// is built and again for each delta.
void GuiWindow::apply(Item& item) {
  const ControlState& c = item.state;
  if (c.type == kTypeMenu || c.type == kTypeMenuItem) {
    applyMenu(item);
    return;
  }
  if (c.type == kTypeTab) {
    applyTab(item);
    return;
  }
  QWidget* w = item.widget;
  if (!w || !item.adapter) return;
  if (c.type != kTypeList) w->setMouseTracking(c.trackMouse);
  QSize natural;
  // delta_ is set only while updateControl runs, and it must be for this control; otherwise the
  // adapter gets null and has just the full state to go by.
  const ControlDelta* delta = delta_ && delta_->number == c.number ? delta_ : nullptr;
  item.adapter->show(c, delta, &natural);
  int width = c.box.hasSize ? toPxX(c.box.width) : 0;
  int height = c.box.hasSize ? toPxY(c.box.height) : 0;
  // Each dimension falls back by itself to the size the adapter reported, so show must have run
  // before. A given width with a height of 0 keeps the width and takes the natural height.
  if (!width) width = natural.width();
  if (!height) height = natural.height();
  w->setToolTip(qs(c.tip));
  w->setEnabled(!c.disabled);
  w->setGeometry(toPxX(c.box.x), toPxY(c.box.y) + menuOffset_, std::max(width, 1), std::max(height, 1));
}

// Lays the controls named as cell editors over the selected row of their list. Must run after
// refreshVisibility, whose raising may leave a list on top of its editors.
void GuiWindow::placeCellEditors() {
  for (int n : order_) {
    Item& list = items_[n];
    if (list.state.type != kTypeList || list.state.editors.empty() || !list.adapter || !canvas_) continue;
    // Rows count from the first one shown: selected 12 with firstRow 10 is row 2. Columns count
    // from 1 in editors and from 0 in cellRect. A cell without a rectangle leaves its editor where
    // it was.
    int row = list.state.selected - list.state.firstRow;
    for (auto [column, control] : list.state.editors) {
      Item* editor = find(control);
      QRect cell;
      if (!editor || !editor->widget || !list.adapter->cellRect(row, column - 1, &cell)) continue;
      QWidget* viewport = list.adapter->mouseWidget();
      // The cell is measured in the list's viewport but the editor is placed on the canvas, hence
      // the mapping.
      editor->widget->setGeometry(QRect(viewport->mapTo(canvas_, cell.topLeft()), cell.size()));
      editor->widget->raise();
    }
  }
}

// accessibleName is given the whole window with its controls, so all names are worked out anew,
// not only those of changed controls.
void GuiWindow::refreshNames() {
  WindowState shown = shownWindow();
  if (outer_) outer_->setAccessibleName(qs(accessibleName(shown, 0)));
  if (canvas_ && canvas_ != outer_) canvas_->setAccessibleName(qs(accessibleName(shown, 0)));
  for (int n : order_) {
    Item& item = items_[n];
    if (!item.widget) continue;
    QString name = qs(accessibleName(shown, n));
    QWidget* target = item.widget;
    // In a list the inner key widget takes the focus, so the name has to be there.
    if (item.state.type == kTypeList) target = item.adapter->keyWidget();
    if (auto* box = qobject_cast<QComboBox*>(target)) box->lineEdit()->setAccessibleName(name);
    if (target->accessibleName() != name) target->setAccessibleName(name);
    if (!item.state.tip.empty()) target->setAccessibleDescription(qs(item.state.tip));
  }
}

// A control shows only if neither it nor a parent up the chain is hidden and each tab on the way
// is the chosen one of its sheet.
void GuiWindow::refreshVisibility() {
  for (int n : order_) {
    Item& item = items_[n];
    if (!item.widget) continue;
    bool visible = true;
    const Item* c = &item;
    // The limit of 64 steps ends the walk if parents form a ring.
    for (int guard = 0; c && guard < 64; ++guard) {
      if (c->state.hidden) visible = false;
      if (!c->state.parent) break;
      const Item* parent = find(c->state.parent);
      if (!parent) break;
      if (parent->state.type == kTypeTab) {
        const Item* sheet = find(parent->state.parent);
        if (sheet) {
          // Counts the sheet's tabs from 1 up to this one, to compare with selected: what lies on
          // the third tab shows only while selected is 3.
          int index = 0;
          for (int m : order_) {
            const Item& other = items_[m];
            if (other.state.type == kTypeTab && other.state.parent == sheet->state.number) {
              ++index;
              if (m == parent->state.number) break;
            }
          }
          if (sheet->state.selected != index) visible = false;
        }
      }
      c = parent;
    }
    item.widget->setVisible(visible);
  }
  // Controls made at run time lie under the window's own: a zoomed page scrolled up
  // passes beneath the buttons above it. Sheets and group frames lie under what they hold.
  for (bool declared : {false, true})
    for (int n : order_) {
      // raise() puts a widget on top, so the second round ends above the first, and within a round
      // the later control lies higher.
      Item& item = items_[n];
      if (item.widget && item.declared == declared && !item.widget->isHidden() &&
          item.state.type != kTypeSheet && item.state.type != kTypeGroup)
        item.widget->raise();
    }
  // Last, because the raising above may have covered the bars.
  placeBars();
}

// The frame uses its main window's status bar; another window makes its own once the program gives
// it zones.
void GuiWindow::applyStatus() {
  QStatusBar* bar = nullptr;
  if (state_.frame) {
    if (QMainWindow* main = host_->frame()) bar = main->statusBar();
  } else if (canvas_ && !state_.statusWidths.empty()) {
    if (!statusBar_) {
      statusBar_ = new QStatusBar(canvas_);
      statusBar_->setSizeGripEnabled(false);
      statusBar_->setAutoFillBackground(true);  // opaque over controls that reach under it
    }
    bar = statusBar_;
  }
  if (!bar) return;
  // Labels are added until there is one for each width. A label made earlier keeps its width, and
  // one without a text is emptied.
  while (zones_.size() < state_.statusWidths.size()) {
    auto* l = new QLabel(bar);
    int width = state_.statusWidths[zones_.size()];
    // A positive width is a minimum in dialog units; zero or less makes a zone that takes up the
    // room left over.
    if (width > 0) {
      l->setMinimumWidth(toPxX(width));
      bar->addWidget(l);
    } else {
      bar->addWidget(l, 1);
    }
    zones_.push_back(l);
  }
  for (size_t i = 0; i < zones_.size(); ++i)
    zones_[i]->setText(i < state_.statusTexts.size() ? qs(state_.statusTexts[i]) : QString());
  if (statusBar_) {
    statusHeight_ = statusBar_->sizeHint().height();
    placeBars();
    statusBar_->show();
  }
}

// The canvas has no layout manager, so both bars are put in place by hand, here and after each
// resize.
void GuiWindow::placeBars() {
  if (!canvas_) return;
  if (statusBar_) {
    statusBar_->setGeometry(0, canvas_->height() - statusHeight_, canvas_->width(), statusHeight_);
    statusBar_->raise();
  }
  if (menuBar_) {
    menuBar_->setGeometry(0, 0, std::max(canvas_->width(), 100), menuOffset_);
    menuBar_->raise();
  }
}

void GuiWindow::update(const WindowState& state) {
  std::vector<ControlState> none;
  WindowState s = state;
  s.controls.swap(none);
  // Stored before the widgets are touched, so that the resize and move events this causes match
  // state_ in eventFilter and are not posted back as the user's doing.
  state_ = s;
  if (!outer_) return;
  if (state_.frame) {
    auto* main = host_->frame();
    main->setWindowTitle(qs(state_.caption));
    if (state_.box.hasSize) main->resize(toPxX(state_.box.width), toPxY(state_.box.height));
    applyStatus();
  } else {
    QWidget* top = sub_ ? static_cast<QWidget*>(sub_) : canvas_;
    top->setWindowTitle(qs(state_.caption));
    // Comes before the size is worked out, because it sets statusHeight_.
    applyStatus();
    // The program's size leaves the bars out: 325 pixels of content with a 20-pixel menu bar and a
    // 22-pixel status bar need 367.
    QSize want(std::max(toPxX(state_.box.width), 1), std::max(toPxY(state_.box.height), 1) + menuOffset_ + statusHeight_);
    // setFixedSize below may already bring the canvas to the wanted size, so comparing sizes alone
    // would miss that the MDI child has to be fitted again.
    bool newSize = static_cast<Canvas*>(canvas_)->hint != want;
    static_cast<Canvas*>(canvas_)->hint = want;
    if (state_.resizable) {
      // A limit of 0 means no limit.
      canvas_->setMinimumSize(state_.minWidth ? toPxX(state_.minWidth) : 1, state_.minHeight ? toPxY(state_.minHeight) : 1);
      canvas_->setMaximumSize(state_.maxWidth ? toPxX(state_.maxWidth) : QWIDGETSIZE_MAX,
                              state_.maxHeight ? toPxY(state_.maxHeight) : QWIDGETSIZE_MAX);
    } else {
      canvas_->setFixedSize(want);
    }
    if (canvas_->size() != want || newSize) {
      canvas_->resize(want);
      if (sub_) sub_->adjustSize();  // the child's frame wraps the canvas
    }
    placeBars();
    if (state_.box.hasPosition) {
      QPoint at(toPxX(state_.box.x), toPxY(state_.box.y));
      if (!sub_) at = placeTopLevel(top, at, host_->frame());
      if (top->pos() != at) top->move(at);
    }
  }
  if (state_.hidden) {
    outer_->hide();  // out of sight until the program shows it
    keptHidden_ = true;
  } else if (state_.maximized) {
    outer_->showMaximized();
  } else if (state_.iconized) {
    outer_->showMinimized();
  } else if (keptHidden_) {
    // Only for a window that was hidden here before. A plain update shows nothing, which lets the
    // constructor place a new window before it appears.
    outer_->show();
  }
  if (!state_.hidden) keptHidden_ = false;
}

// Merges the delta into a copy of the stored state, or into a blank one for an unknown number,
// which makes a new control.
void GuiWindow::updateControl(const ControlDelta& delta) {
  Item* item = find(delta.number);
  ControlState control;
  if (item) control = item->state;
  applyDelta(delta, &control);
  // Points at the caller's delta for the length of the apply call and is cleared afterwards, so it
  // cannot outlive the batch.
  delta_ = &delta;
  if (!item) {
    order_.push_back(control.number);
    build(control);
    item = find(control.number);
    if (control.type == kTypeMenuItem) {
      // A menu item made at run time joins its menu.
      Item* parent = find(control.parent);
      if (parent && parent->menuPart && parent->menuPart->menu()) {
        item->menuPart = std::make_unique<MenuPart>(this, control.number);
        item->menuPart->place(menuBar_, parent->menuPart->menu(), control);
      }
    }
    // Qt does not by itself show a child added to a window already on screen; refreshVisibility
    // hides it again later in the batch if it should not show.
    if (item->widget) item->widget->show();
  }
  item->state = control;
  apply(*item);
  delta_ = nullptr;
}

// The inner widget that really takes the events. Null for menus and tabs, which have no widget.
QWidget* GuiWindow::inputWidget(int control, bool mouse) {
  Item* item = find(control);
  if (!item || !item->widget || !item->adapter) return nullptr;
  return mouse ? item->adapter->mouseWidget() : item->adapter->keyWidget();
}

// On false, x and y keep their values.
bool GuiWindow::listRowPoint(int control, int shownRow, int* x, int* y) {
  Item* item = find(control);
  QPoint at;
  if (!item || !item->adapter || !item->adapter->rowPoint(shownRow, &at)) return false;
  *x = at.x();
  *y = at.y();
  return true;
}

void GuiWindow::applyBatch(const ViewBatch& batch) {
  // Everything changes within this one call; Qt paints what it marked afterwards, once
  // (turning updates off and on again around a batch would paint twice: once for the
  // window and once for the places the controls moved from and to). A window held since
  // a resize paints whole now, with the program's answer in it.
  if (batch.windowState) update(*batch.windowState);
  for (const ControlDelta& d : batch.controls) updateControl(d);
  if (!batch.controls.empty()) {
    refreshVisibility();
    placeCellEditors();
    refreshNames();
  } else if (batch.windowState) {
    refreshNames();
  }
  ++batches_;
  paintAgain();
}

// Stops painting after a resize by the user until the program's batch arrives, or until 100 ms
// have passed since the last resize. Each call starts the time again, so a long drag keeps the
// hold.
void GuiWindow::holdPaint() {
  constexpr int kHoldMs = 100;
  if (!holdTimer_) {
    holdTimer_ = new QTimer(this);
    holdTimer_->setSingleShot(true);
    QObject::connect(holdTimer_, &QTimer::timeout, this, [this] { paintAgain(); });
  }
  if (!held_) canvas_->setUpdatesEnabled(false);
  held_ = true;
  holdTimer_->start(kHoldMs);
}

// Called by applyBatch and by the timer; whichever comes second finds held_ false and does
// nothing.
void GuiWindow::paintAgain() {
  if (!held_) return;
  held_ = false;
  holdTimer_->stop();
  if (canvas_) canvas_->setUpdatesEnabled(true);
}

void GuiWindow::postMouse(int kind, int control, QObject* watched, QEvent* event) {
  Input in;
  in.kind = kind;
  in.control = control;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only a move carries a place. Enter and leave come with other event classes, so the kind must
  // be tested before the cast.
  if (widget && canvas_ && kind == kEventMouseMove) {
    QPoint p = widget->mapTo(canvas_, static_cast<QMouseEvent*>(event)->position().toPoint());
    in.mouseX = static_cast<int>(p.x() / metrics_.pixelsPerDluX);
    in.mouseY = static_cast<int>((p.y() - menuOffset_) / metrics_.pixelsPerDluY);
  }
  postInput(in);
}

void GuiWindow::destroyControl(int number) {
  Item* item = find(number);
  if (!item) return;
  if (item->widget) item->widget->deleteLater();
  items_.erase(number);
  // The number must leave both containers: the loops use items_[n], which would bring back an
  // empty Item for a number still in order_.
  order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
}

void GuiWindow::focusControl(int number) {
  QWidget* w = inputWidget(number, false);
  if (!w) return;
  w->setFocus(Qt::OtherFocusReason);
  // With all the text selected, typing replaces it.
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
}

// The adapter has the first say; after it, a key counts if the window's or the control's alerts
// list it. True keeps the key from the Qt widget, and false lets it through, so ordinary typing
// works.
bool GuiWindow::onKey(int control, QEvent* event) {
  auto* ke = static_cast<QKeyEvent*>(event);
  int code = keyCodeOf(ke->key(), ke->modifiers());
  if (!code) return false;
  Item* item = find(control);
  Input in;
  in.control = control;
  QString typed = ke->text();
  // Control characters, such as the text of Ctrl+A, are no typed character. Otherwise the first
  // character goes out as one byte of the ANSI code page, or as 0 if it has none there.
  if (!typed.isEmpty() && typed[0].isPrint()) {
    std::string ansi;
    platform::ansiCodePage().fromUtf8(typed.left(1).toStdString(), &ansi);
    in.keyChar = ansi.empty() ? 0 : static_cast<unsigned char>(ansi[0]);
  }
  if (item && item->adapter && item->adapter->key(code, &in, &item->state)) {
    postInput(in);
    return true;
  }
  bool listed = std::find(state_.alerts.begin(), state_.alerts.end(), code) != state_.alerts.end();
  if (item && std::find(item->state.alerts.begin(), item->state.alerts.end(), code) != item->state.alerts.end())
    listed = true;
  if (!listed) return false;
  in.kind = kInputKey;
  in.keyCode = code;
  postInput(in);
  return true;
}

// True stops an event before its widget sees it. That happens to a close, to a key that onKey used
// and to a click or wheel turn that the adapter took; everything else is reported and goes on.
bool GuiWindow::eventFilter(QObject* watched, QEvent* event) {
  if (closing_) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (watched == outer_) {
        // The window stays open: the program is told, and it is gone only when
        // GuiHost::closeWindow runs.
        event->ignore();
        post(kEventCloseWindow, 0);
        return true;
      }
      break;
    case QEvent::Resize:
      if (watched == canvas_) placeBars();
      if (watched == canvas_ && state_.resizable) {
        int w = static_cast<int>(std::lround(canvas_->width() / metrics_.pixelsPerDluX));
        int h = static_cast<int>(std::lround((canvas_->height() - menuOffset_ - statusHeight_) / metrics_.pixelsPerDluY));
        // Compared in whole units, so a change too small to alter them is not reported, nor is the
        // size the program itself has just set.
        if (w != state_.box.width || h != state_.box.height) {
          state_.box.width = w;
          state_.box.height = h;
          // Keeps the old layout from being painted at the new size while the program works out
          // its answer.
          if (outer_->isVisible()) holdPaint();
          Input in;
          in.kind = kEventSized;
          in.width = w;
          in.height = h;
          postInput(in);
        }
      }
      break;
    case QEvent::Move:
      if (watched == outer_) {
        // The program learns where the window stands, as it saves it for the next run.
        int x = static_cast<int>(std::lround(outer_->x() / metrics_.pixelsPerDluX));
        int y = static_cast<int>(std::lround(outer_->y() / metrics_.pixelsPerDluY));
        // Without a stored position the first move is reported even if it ends at 0,0.
        if (!state_.box.hasPosition || x != state_.box.x || y != state_.box.y) {
          state_.box.x = x;
          state_.box.y = y;
          state_.box.hasPosition = true;
          Input in;
          in.kind = kInputGeometry;
          in.moved = true;
          in.x = x;
          in.y = y;
          postInput(in);
        }
      }
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      // MDI children are left out because GuiHost reports their focus from the area's own signal.
      if (watched == outer_ && !sub_) post(event->type() == QEvent::WindowActivate ? kEventGainFocus : kEventLoseFocus, 0);
      break;
    case QEvent::Enter:
    case QEvent::Leave: {
      int control = controlOf(watched);
      Item* item = find(control);
      // Moving between the inner parts of a control is no entering or leaving of the control
      // itself.
      if (item && item->widget == watched)
        postMouse(event->type() == QEvent::Enter ? kEventMouseIn : kEventMouseOut, control, watched, event);
      break;
    }
    case QEvent::MouseMove: {
      int control = controlOf(watched);
      Item* item = find(control);
      if (item && item->state.trackMouse && item->widget == watched) postMouse(kEventMouseMove, control, watched, event);
      break;
    }
    case QEvent::KeyPress: {
      int control = controlOf(watched);
      if (control && onKey(control, event)) return true;
      break;
    }
    case QEvent::FocusIn: {
      int control = controlOf(watched);
      if (control) {
        Item* item = find(control);
        // The control's message goes to the frame's status bar, also when the control is in
        // another window.
        if (item && !item->state.message.empty() && host_->frame())
          host_->frame()->statusBar()->showMessage(qs(item->state.message));
        post(kEventSelected, control);
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
      // Clicks and the wheel mean something only to some kinds of control.
      Item* item = find(controlOf(watched));
      if (item && item->adapter && item->adapter->filter(watched, event, &item->state)) return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv::tk::qt
