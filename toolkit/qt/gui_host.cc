/*
 * Owns the GUI thread's windows, message boxes, popup menu, printer and wait cursor, and turns
 * requests into Qt calls on them. A window request looks its id up in windows_ and hands the work
 * to that GuiWindow. Questions to the user are not waited for here: the box or menu is shown, the
 * call returns, and a signal handler sets the Reply later. Opening or closing a window or box
 * leads to refreshBlocked, which works out anew which windows of that thread take input. Further
 * methods drive the same widgets with made-up events and clicks, and save pictures of them.
 */
#include "toolkit/qt/gui_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QWheelEvent>
#include <QStyle>
#include <atomic>
#include <map>
#include <mutex>
#include <QPrintDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "toolkit/core_model.h"
#include "toolkit/modality.h"
#include "toolkit/qt/deferred_icon_style.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/icon_names.h"
#include "toolkit/qt/page_painter.h"

namespace qv::tk::qt {
namespace {

// The length comes from the string, not from a terminator, so text with a zero byte inside is kept
// whole.
QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

// Pairs a request bit with its Qt button. The bit is also the number that goes back as the answer.
struct StandardButton {
  int bit;
  QMessageBox::StandardButton qt;
};
// messageBox walks this table from the top and adds a button for each bit set in the request:
// kButtonYes with kButtonNo adds two, and a click on No answers kButtonNo.
constexpr StandardButton kButtons[] = {
    {kButtonOk, QMessageBox::Ok},         {kButtonYes, QMessageBox::Yes},       {kButtonNo, QMessageBox::No},
    {kButtonAbort, QMessageBox::Abort},   {kButtonRetry, QMessageBox::Retry},   {kButtonIgnore, QMessageBox::Ignore},
    {kButtonCancel, QMessageBox::Cancel}, {kButtonHelp, QMessageBox::Help},
};

// Calls itself for submenus. Only leaves get a number and a handler, so an item with children
// cannot be the answer. The handlers share the Reply and keep it alive as long as their menu's
// connections last.
void addItems(QMenu* menu, const std::vector<PopupItem>& items, std::shared_ptr<Reply> reply) {
  for (const PopupItem& it : items) {
    if (it.separator) {
      menu->addSeparator();
    } else if (!it.children.empty()) {
      QMenu* sub = menu->addMenu(iconNamed(it.icon), qs(it.text));
      addItems(sub, it.children, reply);
    } else {
      QAction* a = menu->addAction(iconNamed(it.icon), qs(it.text));
      a->setEnabled(!it.disabled);
      a->setCheckable(it.checkable);
      a->setChecked(it.checked);
      int number = it.number;
      // Kept on the action as well, because choosePopupItem searches the open menu by number.
      a->setData(number);
      QObject::connect(a, &QAction::triggered, menu, [reply, number] { reply->set(number); });
    }
  }
}

}  // namespace

namespace {
// The style's scroll bar breadth, read on the GUI thread when the host starts; metrics are
// asked for on any thread.
std::atomic<int> g_scrollBarExtent{16};
}  // namespace

// Needs a running QApplication, as it reads the style, measures a font and sets the program's
// font. The icon style is installed before the scroll bar is measured, so that the style then in
// use is the one asked.
GuiHost::GuiHost() {
  installDeferredIconStyle();
  g_scrollBarExtent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Dialog units follow the window font: a quarter of the average character width
  // across, an eighth of the character height down.
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  QFontMetrics fm(font);
  QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // 52 letters 312 pixels wide average 6, which makes 1.5 pixels per horizontal unit; a height of
  // 13 makes 1.625 per vertical unit.
  double average = fm.horizontalAdvance(letters) / 52.0;
  metrics_.pixelsPerDluX = std::max(1.0, average / 4.0);
  metrics_.pixelsPerDluY = std::max(1.0, fm.height() / 8.0);
  metrics_.rowHeight = fm.height() + 4;
  metrics_.headerHeight = fm.height() + 6;
  QApplication::setFont(font);
}

// Closes the windows while the members still exist, since GuiWindow::close asks the host for its
// MDI area.
GuiHost::~GuiHost() { closeAll(); }

// Both events are sent directly, not queued, so they have been handled, event filters included,
// when this returns. True means that the control has a key widget, not that the key had an effect.
bool GuiHost::sendKey(WindowId id, int control, int qtKey, int qtModifiers) {
  GuiWindow* w = window(id);
  QWidget* target = w ? w->inputWidget(control, false) : nullptr;
  if (!target) return false;
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(qtModifiers));
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::KeyboardModifiers(qtModifiers));
  QApplication::sendEvent(target, &release);
  return true;
}

// The control's adapter turns shownRow into a point, and every event is sent there. False means no
// such window, control or row.
bool GuiHost::sendListMouse(WindowId id, int control, int shownRow, int kind) {
  GuiWindow* w = window(id);
  QWidget* target = w ? w->inputWidget(control, true) : nullptr;
  int x = 0, y = 0;
  // A target proves that w is not null, so the order of these tests matters.
  if (!target || !w->listRowPoint(control, shownRow, &x, &y)) return false;
  QPointF at(x, y);
  QPointF global = target->mapToGlobal(at);
  auto send = [&](QEvent::Type type, Qt::MouseButton button) {
    // A release no longer counts its own button among those held, while a press or double click
    // does.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  };
  switch (kind) {
    case kMouseLeft: send(QEvent::MouseButtonPress, Qt::LeftButton); send(QEvent::MouseButtonRelease, Qt::LeftButton); break;
    case kMouseLeft2: send(QEvent::MouseButtonDblClick, Qt::LeftButton); send(QEvent::MouseButtonRelease, Qt::LeftButton); break;
    case kMouseRightUp: send(QEvent::MouseButtonPress, Qt::RightButton); send(QEvent::MouseButtonRelease, Qt::RightButton); break;
    // Qt counts the wheel in eighths of a degree, so 120 is 15 degrees, one notch of a usual
    // mouse. A kind not listed above scrolls down unless it is 3.
    default: {
      // The wheel: kind 3 up, 4 down.
      QWheelEvent e(at, global, QPoint(), QPoint(0, kind == 3 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &e);
    }
  }
  return true;
}

// Tabs count from 1 here and from 0 in Qt: of three tabs, number 3 is index 2, and 0 or 4 is
// refused. A changed index emits the bar's signal as a user's click does, whereas
// GuiWindow::applyTab blocks it.
bool GuiHost::chooseTab(WindowId id, int sheet, int tab) {
  GuiWindow* w = window(id);
  auto* tabs = w ? qobject_cast<QTabBar*>(w->inputWidget(sheet, false)) : nullptr;
  if (!tabs || tab < 1 || tab > tabs->count()) return false;
  tabs->setCurrentIndex(tab - 1);
  return true;
}

// Each font and size is measured once and then served from the cache. The lock is held through the
// measuring too, so two threads asking for the same new font do not both measure it.
FontMetrics GuiHost::metricsFor(const std::string& fontName, int fontSize) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, FontMetrics> cache;
  std::lock_guard<std::mutex> lock(mutex);
  // The key holds the size as asked for, so sizes 0 and 8 make two entries with the same numbers.
  auto key = std::make_pair(fontName, fontSize);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // A quarter of the font's average character width across, an eighth of its height down.
  QFont font(QString::fromStdString(fontName));
  // Qt takes only point sizes above zero.
  font.setPointSize(fontSize > 0 ? fontSize : 8);
  QFontMetrics fm(font);
  QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  double average = fm.horizontalAdvance(letters) / 52.0;
  FontMetrics m;
  // Never below one pixel per unit: GuiWindow divides by these factors to turn pixels back into
  // units.
  m.pixelsPerDluX = std::max(1.0, average / 4.0);
  m.pixelsPerDluY = std::max(1.0, fm.height() / 8.0);
  m.rowHeight = fm.height() + 4;
  m.headerHeight = fm.height() + 6;
  // The breadth is stored with the entry, so the host must have been constructed before a font is
  // first measured for the style's own value to be in it.
  m.scrollBarWidth = g_scrollBarExtent;
  cache[key] = m;
  return m;
}

// A file name gets a PDF printer of its own, which leaves printer_ and its settings alone.
// Otherwise printer_ is made on first use and then reused, so a choice from the kStdPrintSetup
// dialog stays in force.
bool GuiHost::printPages(const std::vector<PageImage>& pages, const std::string& pdfFile) {
  if (!pdfFile.empty()) {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QString::fromUtf8(pdfFile.data(), static_cast<int>(pdfFile.size())));
    return printPagesOn(&pdf, pages);
  }
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return printPagesOn(printer_.get(), pages);
}

// Ids come in ascending order, as the map keeps them.
std::vector<WindowId> GuiHost::windowIds() const {
  std::vector<WindowId> ids;
  for (auto& [id, w] : windows_) ids.push_back(id);
  return ids;
}

// Goes from the newest box to the oldest. An entry turns null when its box is deleted, hence the
// test before each use. The owner is the qvOwner property that messageBox sets.
QMessageBox* GuiHost::shownBox(WindowId owner) const {
  for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
    if (*it && (*it)->isVisible() && (owner == 0 || (*it)->property("qvOwner").toInt() == owner)) return it->data();
  return nullptr;
}

// popupItems_ outlives its menu, so the menu's visibility decides the answer; on false, *items
// stays as it was.
bool GuiHost::shownPopup(std::vector<PopupItem>* items) const {
  if (!activeMenu_ || !activeMenu_->isVisible()) return false;
  *items = popupItems_;
  return true;
}

// The host keeps ownership. The pointer holds until closeWindow erases the entry or openWindow
// replaces it under the same id.
GuiWindow* GuiHost::window(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The frame has to be opened before its MDI children: GuiWindow makes a child only when mdiArea()
// exists, and otherwise opens a window of its own.
void GuiHost::openWindow(const WindowState& state) {
  if (state.frame && !frameWindow_) {
    frameWindow_ = new QMainWindow();
    mdi_ = new QMdiArea(frameWindow_);
    mdi_->setBackground(QBrush(QColor(128, 128, 128)));
    frameWindow_->setCentralWidget(mdi_);
    // The MDI child that gets the focus gains it, the one before loses it.
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
      // Qt passes a null sub when no child is active any more; now then stays 0 and only the loss
      // is told.
      WindowId now = 0;
      for (auto& [id, w] : windows_)
        if (sub && w->outer() == sub) now = id;
      // A repeated report of the same child tells nothing. A change from 5 to 7 posts the loss for
      // 5, then the gain for 7.
      if (now == activeChild_) return;
      auto tell = [](WindowId id, int kind) {
        Input in;
        in.kind = kind;
        in.window = id;
        qv::tk::postInput(in);
      };
      if (activeChild_) tell(activeChild_, kEventLoseFocus);
      activeChild_ = now;
      if (now) tell(now, kEventGainFocus);
    });
    // QMainWindow makes its status bar on the first call, so this one is made for its effect.
    frameWindow_->statusBar();
    frameId_ = state.id;
  }
  windows_[state.id] = std::make_unique<GuiWindow>(this, state, metricsFor(state.fontName, state.fontSize));
  // A modal window blocks others of its thread, and a plain one may itself have to start blocked
  // under an open box.
  refreshBlocked(state.thread);
}

void GuiHost::closeWindow(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  // Read now, because the state goes away with the entry, and refreshBlocked must run after the
  // erase so that a closed modal window no longer counts.
  int thread = it->second->state().thread;
  it->second->close();
  windows_.erase(it);
  refreshBlocked(thread);
  if (activeChild_ == id) activeChild_ = 0;
  if (id == frameId_ && frameWindow_) {
    // The event loop deletes the frame later, and the MDI area goes with it as its child. Both
    // pointers are cleared now, so the next frame window builds new ones.
    frameWindow_->deleteLater();
    frameWindow_ = nullptr;
    mdi_ = nullptr;
    frameId_ = 0;
  }
}

// Ends because closeWindow erases the id it is given.
void GuiHost::closeAll() {
  while (!windows_.empty()) closeWindow(windows_.begin()->first);
  for (QPointer<QMessageBox>& box : boxes_)
    if (box) box->deleteLater();
  boxes_.clear();
}

// A batch for a window that has closed in the meantime is dropped.
void GuiHost::applyBatch(const ViewBatch& batch) {
  if (GuiWindow* w = window(batch.window)) w->applyBatch(batch);
}

void GuiHost::destroyControl(WindowId id, int control) {
  if (GuiWindow* w = window(id)) w->destroyControl(control);
}

void GuiHost::focusControl(WindowId id, int control) {
  if (GuiWindow* w = window(id)) w->focusControl(control);
}

// The window id is not used: tiling and its kin act on the one MDI area, and the editing actions
// on the line edit that has the focus. With the focus elsewhere, edit is null and nothing happens.
void GuiHost::standardAction(WindowId, int action) {
  QWidget* focused = QApplication::focusWidget();
  auto* edit = qobject_cast<QLineEdit*>(focused);
  switch (action) {
    case kStdTile:
      if (mdi_) mdi_->tileSubWindows();
      break;
    case kStdCascade:
      if (mdi_) mdi_->cascadeSubWindows();
      break;
    case kStdArrange:
      // Iconized children line up along the bottom of the MDI area.
      if (mdi_) {
        // Three minimized children 160 pixels wide land at x 0, 160 and 320; the others stay put.
        int x = 0;
        for (QMdiSubWindow* s : mdi_->subWindowList()) {
          if (!s->isMinimized()) continue;
          s->move(x, mdi_->viewport()->height() - s->height());
          x += s->width();
        }
      }
      break;
    case kStdCut:
      if (edit) edit->cut();
      break;
    case kStdCopy:
      if (edit) edit->copy();
      break;
    case kStdPaste:
      if (edit) edit->paste();
      break;
    case kStdPrintSetup: {
      if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      auto* dialog = new QPrintDialog(printer_.get(), frameWindow_);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      // open() returns at once, so the GUI thread does not wait; the dialog changes printer_
      // itself.
      dialog->open();
      break;
    }
    default:
      break;
  }
}

// Counts afresh each time instead of adding and subtracting, so calling it once too often does no
// harm. takesInput decides for each window from the thread's modal windows, in id order, and the
// number of its boxes.
void GuiHost::refreshBlocked(int thread) {
  // 0 stands for no thread, as with a box whose owner was not found; such a box blocks no window.
  if (!thread) return;
  std::vector<WindowId> modals;
  for (auto& [id, w] : windows_)
    if (w->state().thread == thread && w->state().modal) modals.push_back(id);
  int boxes = 0;
  for (const QPointer<QMessageBox>& box : boxes_)
    if (box && box->property("qvThread").toInt() == thread) ++boxes;
  for (auto& [id, w] : windows_)
    if (w->state().thread == thread) w->setBlocked(!takesInput(id, modals, boxes));
}

// Returns as soon as the box is shown; the handlers connected below give the answer. Own captions
// win over standard buttons and answer by position from 1, so the second of two captions answers
// 2.
void GuiHost::messageBox(const MessageRequest& request, std::shared_ptr<Reply> reply) {
  // The box blocks the windows of its own thread only: it has no parent to be modal
  // to, stands over its owner, and every other thread's windows stay live.
  GuiWindow* owner = window(request.owner);
  QWidget* over = owner ? owner->outer() : frameWindow_;
  int thread = owner ? owner->state().thread : 0;
  auto* box = new QMessageBox();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(qs(request.caption));
  QStringList lines;
  for (const std::string& l : request.lines) lines << qs(l);
  box->setText(lines.join('\n'));
  switch (request.icon) {
    case kIconQuestion: box->setIcon(QMessageBox::Question); break;
    case kIconExclamation: box->setIcon(QMessageBox::Warning); break;
    case kIconInformation: box->setIcon(QMessageBox::Information); break;
    case kIconHand: box->setIcon(QMessageBox::Critical); break;
    default: break;
  }
  // buttonClicked names only the button, so this map holds the answer for each. It is shared
  // because the handler outlives this call.
  auto values = std::make_shared<std::map<QAbstractButton*, int>>();
  if (!request.captions.empty()) {
    for (size_t i = 0; i < request.captions.size(); ++i) {
      QPushButton* b = box->addButton(qs(request.captions[i]), QMessageBox::AcceptRole);
      (*values)[b] = static_cast<int>(i + 1);
      if (request.defaultButton == static_cast<int>(i + 1)) box->setDefaultButton(b);
    }
  } else {
    for (const StandardButton& sb : kButtons) {
      if (!(request.buttons & sb.bit)) continue;
      QAbstractButton* b = box->addButton(sb.qt);
      (*values)[b] = sb.bit;
      if (request.defaultButton == sb.bit) box->setDefaultButton(static_cast<QPushButton*>(b));
    }
  }
  QObject::connect(box, &QMessageBox::buttonClicked, box, [this, values, reply, thread](QAbstractButton* b) {
    // The box still exists at this point, so it must leave the list before refreshBlocked counts,
    // or its thread would stay blocked.
    std::erase(boxes_, QPointer<QMessageBox>(static_cast<QMessageBox*>(b->window())));
    refreshBlocked(thread);
    auto it = values->find(b);
    // Marked before the Reply is set, since the waiting thread may run from that moment on.
    core::markResuming(thread);
    reply->set(it == values->end() ? 0 : it->second);
  });
  // Answers 0 for a box that goes without a click. Qt clears QPointers before it emits destroyed,
  // so the box's own entry is already null and is swept out here.
  QObject::connect(box, &QObject::destroyed, this, [this, reply, thread] {
    std::erase_if(boxes_, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
    refreshBlocked(thread);
    reply->set(0);
  });
  std::erase_if(boxes_, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
  boxes_.push_back(box);
  // refreshBlocked counts boxes by this property, so it is set before that call.
  box->setProperty("qvThread", thread);
  refreshBlocked(thread);
  box->setProperty("qvOwner", request.owner);
  box->setWindowModality(Qt::NonModal);
  // The size must be final before centring: a 300 by 120 box is moved 150 left and 60 up from the
  // owner's centre.
  box->adjustSize();
  if (over) {
    QPoint centre = over->mapToGlobal(over->rect().center());
    box->move(centre - QPoint(box->width() / 2, box->height() / 2));
  }
  box->show();
}

// Shows the menu and returns. Only the latest menu is remembered, with its items and thread, for
// the methods that look at it or choose from it.
void GuiHost::popupMenu(WindowId owner, const std::vector<PopupItem>& items, int x, int y,
                        std::shared_ptr<Reply> reply) {
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  addItems(menu, items, reply);
  // Closing without a choice answers 0 once the triggered signal had its chance.
  QObject::connect(menu, &QMenu::aboutToHide, [reply] { QTimer::singleShot(0, [reply] { reply->set(0); }); });
  // The mouse position is the fallback when the owner has no canvas or when x and y are both 0;
  // otherwise they are dialog units on the owner's canvas.
  QPoint at = QCursor::pos();
  GuiWindow* w = window(owner);
  if (w && w->canvas() && (x || y)) at = w->canvas()->mapToGlobal(QPoint(w->toPxX(x), w->toPxY(y)));
  activeMenu_ = menu;
  popupItems_ = items;
  popupThread_ = w ? w->state().thread : 0;
  menu->popup(at);
}

// Takes the top menu alone, as an open submenu is a window of its own.
bool GuiHost::saveMenuScreenshot(const std::string& path) {
  if (!activeMenu_ || !activeMenu_->isVisible()) return false;
  return activeMenu_->grab().save(QString::fromStdString(path), "PNG");
}

bool GuiHost::choosePopupItem(int number) {
  if (!activeMenu_) return false;
  if (number == 0) {
    // Dismissed, as by Escape or a click elsewhere: the menu answers 0 as it hides.
    QMenu* top = activeMenu_;
    // Cleared first, so that code run by the closing menu already finds none on show; top keeps
    // the pointer for close().
    activeMenu_ = nullptr;
    core::markResuming(popupThread_);
    top->close();
    return true;
  }
  // Submenus are appended while the loop runs, hence the index and not an iterator. Separators
  // carry no data and read as 0, which was dealt with above and so cannot match.
  std::vector<QMenu*> menus{activeMenu_};
  for (size_t i = 0; i < menus.size(); ++i) {
    for (QAction* a : menus[i]->actions()) {
      if (a->menu()) menus.push_back(a->menu());
      else if (a->data().toInt() == number && a->isEnabled()) {
        QMenu* top = activeMenu_;
        activeMenu_ = nullptr;
        core::markResuming(popupThread_);
        // Triggered before the menu closes, because hiding queues the answer 0.
        a->trigger();
        top->close();
        return true;
      }
    }
  }
  return false;
}

// Counts nested requests: on, on, off, off sets the cursor at the first and restores it at the
// last. A surplus off is ignored, which keeps Qt's cursor stack balanced.
void GuiHost::setWaitCursor(bool on) {
  if (on) {
    if (waitDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (waitDepth_ > 0) {
    if (--waitDepth_ == 0) QApplication::restoreOverrideCursor();
  }
}

bool GuiHost::saveScreenshot(WindowId id, const std::string& path) {
  GuiWindow* w = window(id);
  if (!w || !w->outer()) return false;
  QWidget* widget = w->outer();
  widget->repaint();
  QPixmap shot = widget->grab();
  // The message boxes standing over the window are part of what a person sees.
  for (const QPointer<QMessageBox>& box : boxes_) {
    // Boxes are kept oldest first, so a newer one is painted over an older one, as on the screen.
    if (!box || !box->isVisible()) continue;
    // The box's place inside the picture: a box at 300,200 over a window whose corner is at 100,50
    // is drawn at 200,150.
    QPoint at = box->pos() - widget->mapToGlobal(QPoint(0, 0));
    if (QRect(QPoint(0, 0), shot.size()).intersects(QRect(at, box->size()))) {
      QPainter painter(&shot);
      QPixmap body = box->grab();
      QFontMetrics fm(box->font());
      int bar = fm.height() + 8;  // no window manager draws its title: it is drawn here
      painter.fillRect(QRect(at.x(), at.y() - bar, body.width(), bar), QColor(43, 87, 154));
      painter.setPen(Qt::white);
      painter.drawText(QRect(at.x() + 8, at.y() - bar, body.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                       box->windowTitle());
      painter.drawPixmap(at, body);
      painter.setPen(QColor(43, 87, 154));
      // A one-pixel outline reaches one pixel beyond the given width and height, hence the minus
      // one.
      painter.drawRect(QRect(at.x(), at.y() - bar, body.width() - 1, body.height() + bar - 1));
    }
  }
  return shot.save(QString::fromStdString(path), "PNG");
}

bool GuiHost::saveMessageBoxScreenshot(const std::string& path) {
  QMessageBox* box = shownBox();
  if (!box) return false;
  // Platforms without a window manager draw no title bar: the caption is drawn above the
  // box so that the picture shows it.
  QPixmap body = box->grab();
  QFontMetrics fm(box->font());
  int bar = fm.height() + 8;
  // Wide enough for the title as well: a 200-pixel box with a 250-pixel title gives a picture 266
  // wide, and the rest beside the box gets its background colour.
  QImage image(std::max(body.width(), fm.horizontalAdvance(box->windowTitle()) + 16), body.height() + bar,
               QImage::Format_RGB32);
  image.fill(QColor(43, 87, 154));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  painter.drawText(QRect(8, 0, image.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, box->windowTitle());
  painter.fillRect(QRect(0, bar, image.width(), body.height()), box->palette().window());
  painter.drawPixmap(0, bar, body);
  painter.end();
  return image.save(QString::fromStdString(path), "PNG");
}

// Ampersands mark shortcut letters and are dropped on both sides, so "Yes" finds "&Yes". click()
// runs the box's handlers before it returns.
bool GuiHost::pressMessageBoxButton(const std::string& label, WindowId owner) {
  QMessageBox* box = shownBox(owner);
  if (!box) return false;
  for (QAbstractButton* b : box->buttons()) {
    if (b->text().remove('&') == QString::fromStdString(label).remove('&')) {
      b->click();
      return true;
    }
  }
  return false;
}

}  // namespace qv::tk::qt
