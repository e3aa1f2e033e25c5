#include "toolkit/qt/gui_window.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QWheelEvent>

#include "platform/codepage.h"
#include "toolkit/accessible_name.h"
#include "toolkit/image_file.h"
#include "toolkit/list_keys.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/jpeg_decoder.h"
#include "toolkit/qt/list_widget.h"

namespace qv::tk::qt {
namespace {

QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

// A prompt shows "&x" as an underlined access key; without a buddy Qt would print the
// ampersand, so it is taken out ("&&" stays one "&").
QString promptText(const std::string& utf8) {
  QString in = qs(utf8), out;
  for (int i = 0; i < in.size(); ++i) {
    if (in[i] == '&' && i + 1 < in.size()) {
      if (in[i + 1] == '&') out += '&';
      ++i;
      if (in[i] != '&') out += in[i];
      continue;
    }
    out += in[i];
  }
  return out;
}

QString colorName(int bgr) {
  int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  return QString::asprintf("#%02x%02x%02x", r, g, b);
}

// The surface a window's controls sit on; its size hint is the window's inner size, so
// an MDI child wraps it exactly.
class Canvas : public QWidget {
 public:
  QSize hint{1, 1};
  QSize sizeHint() const override { return hint; }
};

}  // namespace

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
  if (key == Qt::Key_Backtab && !(mods & Qt::ShiftModifier)) vk += kKeyShift;
  return vk;
}

GuiWindow::GuiWindow(GuiHost* host, const WindowState& state, const FontMetrics& metrics)
    : host_(host), metrics_(metrics), state_(state) {
  state_.controls.clear();
  if (state.frame) {
    QMainWindow* main = host->frame();
    outer_ = main;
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
      sub_->setAttribute(Qt::WA_DeleteOnClose, false);
      outer_ = sub_;
    } else {
      outer_ = canvas_;
    }
    outer_->installEventFilter(this);
    canvas_->installEventFilter(this);
  }
  for (const ControlState& c : state.controls) {
    order_.push_back(c.number);
    build(c);
  }
  placeMenus();
  update(state);
  for (int n : order_) apply(items_[n]);
  refreshVisibility();
  refreshNames();
  if (state.frame) {
    outer_->show();
  } else {
    if (sub_) {
      if (state.box.hasPosition) sub_->move(toPxX(state.box.x), toPxY(state.box.y));
      sub_->show();
    } else {
      if (state.box.hasPosition) canvas_->move(toPxX(state.box.x), toPxY(state.box.y));
      canvas_->show();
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

int GuiWindow::toPxX(int dlu) const { return static_cast<int>(std::lround(dlu * metrics_.pixelsPerDluX)); }
int GuiWindow::toPxY(int dlu) const { return static_cast<int>(std::lround(dlu * metrics_.pixelsPerDluY)); }

GuiWindow::Item* GuiWindow::find(int number) {
  auto it = items_.find(number);
  return it == items_.end() ? nullptr : &it->second;
}

void GuiWindow::close() {
  if (closing_) return;
  closing_ = true;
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
    if (host_->mdiArea()) host_->mdiArea()->removeSubWindow(sub_);
    sub_->deleteLater();
    canvas_->deleteLater();
  } else if (canvas_) {
    canvas_->removeEventFilter(this);
    canvas_->deleteLater();
  }
  canvas_ = nullptr;
  outer_ = nullptr;
}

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
  return item ? item->action.data() : nullptr;
}

WindowState GuiWindow::shownWindow() {
  WindowState s = state_;
  s.controls.clear();
  for (int n : order_) s.controls.push_back(items_[n].state);
  return s;
}

int GuiWindow::focusedControl() const {
  QWidget* f = QApplication::focusWidget();
  return f ? controlOf(f) : 0;
}

void GuiWindow::setBlocked(bool blocked) {
  if (state_.frame) {
    if (menuBar_) menuBar_->setEnabled(!blocked);
    return;
  }
  if (outer_) outer_->setEnabled(!blocked);
}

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

int GuiWindow::controlOf(QObject* watched) const {
  for (const auto& [n, item] : items_)
    if (item.widget && (item.widget == watched || item.widget->isAncestorOf(qobject_cast<QWidget*>(watched))))
      return n;
  return 0;
}

void GuiWindow::build(const ControlState& c) {
  Item& item = items_[c.number];
  item.state = c;
  if (c.type == kTypeMenu || c.type == kTypeMenuItem || c.type == kTypeTab) return;  // placed later
  QWidget* parent = canvas_;
  if (!parent) return;
  QWidget* w = nullptr;
  int number = c.number;
  switch (c.type) {
    case kTypeCombo:
    case kTypeDropCombo: {
      auto* box = new QComboBox(parent);
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
      QLineEdit* e = box->lineEdit();
      QObject::connect(e, &QLineEdit::textEdited, this, [this, number](const QString& t) {
        Input in;
        in.kind = kInputText;
        in.control = number;
        in.hasText = true;
        in.text = t.toStdString();
        if (Item* it = find(number)) it->fromUser = true;
        postInput(in);
      });
      auto accept = [this, number, box](bool always) {
        Item* it = find(number);
        if (!it || (!always && !it->fromUser)) return;
        it->fromUser = false;
        Input in;
        in.kind = kEventAccepted;
        in.control = number;
        in.hasText = true;
        in.text = box->currentText().toStdString();
        postInput(in);
      };
      QObject::connect(e, &QLineEdit::editingFinished, this, [accept] { accept(false); });
      QObject::connect(box, &QComboBox::activated, this, [accept](int) { accept(true); });
      e->installEventFilter(this);
      w = box;
      break;
    }
    case kTypeEntry: {
      auto* e = new QLineEdit(parent);
      QObject::connect(e, &QLineEdit::textEdited, this, [this, number](const QString& t) {
        Input in;
        in.kind = kInputText;
        in.control = number;
        in.hasText = true;
        in.text = t.toStdString();
        if (Item* it = find(number)) it->fromUser = true;
        postInput(in);
      });
      QObject::connect(e, &QLineEdit::editingFinished, this, [this, number, e] {
        Item* it = find(number);
        if (!it || !it->fromUser) return;
        it->fromUser = false;
        Input in;
        in.kind = kEventAccepted;
        in.control = number;
        in.hasText = true;
        in.text = e->text().toStdString();
        postInput(in);
      });
      w = e;
      break;
    }
    case kTypeButton: {
      auto* b = new QPushButton(parent);
      QObject::connect(b, &QPushButton::clicked, this, [this, number] {
        Input in;
        in.kind = kEventAccepted;
        in.control = number;
        in.keyCode = kMouseLeft;
        postInput(in);
      });
      w = b;
      break;
    }
    case kTypeCheck:
    case kTypeRadio:
    case kTypeOption: {
      auto* b = new QCheckBox(parent);
      QObject::connect(b, &QCheckBox::clicked, this, [this, number](bool on) {
        Input in;
        in.kind = kEventAccepted;
        in.control = number;
        in.hasText = true;
        in.text.assign(1, on ? '1' : '0');
        postInput(in);
      });
      w = b;
      break;
    }
    case kTypeSpin: {
      auto* s = new QSpinBox(parent);
      // Each step of the arrows is a new selection; the program may take it at once.
      QObject::connect(s, &QSpinBox::valueChanged, this, [this, number](int value) {
        Input in;
        in.kind = kEventNewSelection;
        in.control = number;
        in.hasText = true;
        in.text = std::to_string(value);
        postInput(in);
      });
      QObject::connect(s, &QSpinBox::editingFinished, this, [this, number, s] {
        Input in;
        in.kind = kEventAccepted;
        in.control = number;
        in.hasText = true;
        in.text = std::to_string(s->value());
        postInput(in);
      });
      w = s;
      break;
    }
    case kTypeList: {
      auto scrolled = [this, number](int event, int thumb) {
        Input in;
        in.control = number;
        if (event == kEventScrollDrag) routeListThumb(thumb, &in);
        else in.kind = event;
        postInput(in);
      };
      auto edited = [this, number](int row, int column, const QString& text) {
        Item* it = find(number);
        Input in;
        in.kind = kEventAccepted;
        in.control = number;
        in.row = it ? it->state.firstRow + row : row + 1;
        in.column = column + 1;
        in.hasText = true;
        in.text = text.toStdString();
        postInput(in);
      };
      auto* l = new ListWidget(parent, metrics_.rowHeight, metrics_.headerHeight, scrolled, edited);
      l->table()->installEventFilter(this);
      l->table()->viewport()->installEventFilter(this);
      QObject::connect(l->table()->horizontalHeader(), &QHeaderView::sectionResized, this,
                       [this, number](int column, int, int size) {
                         // Only the user's drag counts; the header also stretches its last
                         // column whenever the list is laid out.
                         if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
                         Input in;
                         in.kind = kEventColumnResize;
                         in.control = number;
                         in.column = column + 1;
                         in.width = static_cast<int>(std::lround(size / metrics_.pixelsPerDluX));
                         postInput(in);
                       });
      w = l;
      break;
    }
    case kTypeSheet: {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(QFrame::StyledPanel);
      auto* tabs = new QTabBar(frame);
      tabs->setObjectName("tabs");
      tabs->setDrawBase(false);
      // The bar goes back to the program's tab and asks: the program's TabChanging lets
      // the change through (the toolkit then selects the tab) or refuses it.
      QObject::connect(tabs, &QTabBar::currentChanged, this, [this, number, tabs](int index) {
        Item* it = find(number);
        if (!it || index < 0 || index + 1 == it->state.selected) return;
        tabs->blockSignals(true);
        if (it->state.selected >= 1 && it->state.selected <= tabs->count()) tabs->setCurrentIndex(it->state.selected - 1);
        tabs->blockSignals(false);
        Input in;
        in.kind = kEventTabChanging;
        in.control = number;
        in.row = index + 1;
        postInput(in);
      });
      w = frame;
      break;
    }
    case kTypeProgress:
      w = new QProgressBar(parent);
      break;
    case kTypeImage: {
      auto* l = new QLabel(parent);
      l->setAlignment(Qt::AlignCenter);
      w = l;
      break;
    }
    case kTypeBox:
    case kTypeRegion:
      w = new QFrame(parent);
      break;
    case kTypeLine: {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::HLine);
      w = f;
      break;
    }
    case kTypeGroup:
      w = new QGroupBox(parent);
      break;
    default:  // strings, prompts, texts
      w = new QLabel(parent);
      break;
  }
  w->installEventFilter(this);
  item.widget = w;
}

void GuiWindow::placeMenus() {
  bool anyMenu = false;
  for (int n : order_) {
    Item& item = items_[n];
    if (item.state.type == kTypeMenu || item.state.type == kTypeMenuItem) anyMenu = true;
  }
  if (!anyMenu) return;
  if (!menuBar_) {
    menuBar_ = new QMenuBar(canvas_);
    menuOffset_ = menuBar_->sizeHint().height();
  }
  for (int n : order_) {
    Item& item = items_[n];
    const ControlState& c = item.state;
    if (c.type != kTypeMenu && c.type != kTypeMenuItem) continue;
    if (c.type == kTypeMenuItem && c.parent == 0 && c.separator) continue;
    Item* parent = c.parent ? find(c.parent) : nullptr;
    if (c.type == kTypeMenu) {
      QMenu* m = parent && parent->menu ? parent->menu->addMenu(qs(c.text)) : menuBar_->addMenu(qs(c.text));
      item.menu = m;
      item.action = m->menuAction();
      continue;
    }
    if (c.separator) {
      if (parent && parent->menu) parent->menu->addSeparator();
      continue;
    }
    QAction* a = parent && parent->menu ? parent->menu->addAction(qs(c.text)) : menuBar_->addAction(qs(c.text));
    int number = c.number;
    QObject::connect(a, &QAction::triggered, this, [this, number](bool checked) {
      Input in;
      in.kind = kEventAccepted;
      in.control = number;
      Item* it = find(number);
      if (it && it->state.checkItem) {
        in.hasText = true;
        in.text.assign(1, checked ? '1' : '0');
      }
      postInput(in);
    });
    item.action = a;
  }
  if (menuBar_ && canvas_) menuBar_->setGeometry(0, 0, std::max(toPxX(state_.box.width), 100), menuOffset_);
}

void GuiWindow::applyMenu(Item& item) {
  const ControlState& c = item.state;
  if (!item.action) return;
  if (c.type == kTypeMenuItem) item.action->setText(qs(c.text));
  else if (item.menu) item.menu->setTitle(qs(c.text));
  item.action->setStatusTip(qs(c.message));
  item.action->setEnabled(!c.disabled);
  item.action->setVisible(!c.hidden);
  item.action->setCheckable(c.checkItem);
  if (c.checkItem) item.action->setChecked(c.checked);
}

void GuiWindow::applyList(Item& item) {
  auto* l = static_cast<ListWidget*>(item.widget.data());
  auto px = [this](int dlu) { return toPxX(dlu); };
  // A change the program sent goes in as a delta; anything else (a new list, the user's
  // own selection) sets what it shows.
  if (delta_ && delta_->number == item.state.number && !(delta_->parts & kPartNew))
    l->applyDelta(*delta_, item.state, px);
  else
    l->setState(item.state, px);
}

void GuiWindow::selectShownRow(Item& item) {
  auto* l = static_cast<ListWidget*>(item.widget.data());
  ControlDelta d;
  d.parts = kPartSelected;
  l->applyDelta(d, item.state, [this](int dlu) { return toPxX(dlu); });
}

void GuiWindow::apply(Item& item) {
  const ControlState& c = item.state;
  if (c.type == kTypeMenu || c.type == kTypeMenuItem) {
    applyMenu(item);
    return;
  }
  if (c.type == kTypeTab) {
    Item* sheet = find(c.parent);
    if (sheet && sheet->widget) {
      QTabBar* tabs = sheet->widget->findChild<QTabBar*>("tabs");
      int index = 0;
      for (int n : order_) {
        Item& other = items_[n];
        if (other.state.type != kTypeTab || other.state.parent != c.parent) continue;
        if (n == c.number) break;
        ++index;
      }
      while (tabs && tabs->count() <= index) tabs->addTab(QString());
      if (tabs) {
        tabs->setTabText(index, qs(c.text));
        tabs->setTabEnabled(index, !c.disabled);
      }
    }
    return;
  }
  QWidget* w = item.widget;
  if (!w) return;
  int x = toPxX(c.box.x), y = toPxY(c.box.y) + menuOffset_;
  int width = c.box.hasSize ? toPxX(c.box.width) : 0;
  int height = c.box.hasSize ? toPxY(c.box.height) : 0;
  QString text = qs(c.text);
  if (c.type != kTypeList) w->setMouseTracking(c.trackMouse);
  switch (c.type) {
    case kTypeCombo:
    case kTypeDropCombo: {
      auto* box = static_cast<QComboBox*>(w);
      QStringList choices;
      for (const std::string& s : c.choices) choices << qs(s);
      QStringList shown;
      for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
      if (shown != choices) {
        box->blockSignals(true);
        box->clear();
        box->addItems(choices);
        box->blockSignals(false);
      }
      if (!item.fromUser && box->currentText() != text) box->setEditText(text);
      box->lineEdit()->setReadOnly(c.readOnly);
      if (!width) width = toPxX(60);
      if (!height) height = toPxY(12);
      break;
    }
    case kTypeEntry: {
      auto* e = static_cast<QLineEdit*>(w);
      if (!item.fromUser && e->text() != text) e->setText(text);
      e->setReadOnly(c.readOnly);
      if (!width) width = toPxX(50);
      if (!height) height = toPxY(10);
      break;
    }
    case kTypeButton: {
      auto* b = static_cast<QPushButton*>(w);
      b->setText(text);
      b->setDefault(c.isDefault);
      if (!width) width = std::max(toPxX(45), b->sizeHint().width());
      if (!height) height = toPxY(14);
      break;
    }
    case kTypeCheck:
    case kTypeRadio:
    case kTypeOption: {
      auto* b = static_cast<QCheckBox*>(w);
      b->setText(text);
      b->setChecked(c.checked);
      if (!width) width = b->sizeHint().width();
      if (!height) height = b->sizeHint().height();
      break;
    }
    case kTypeSpin: {
      auto* s = static_cast<QSpinBox*>(w);
      s->blockSignals(true);
      s->setRange(c.rangeLow, c.rangeHigh);
      s->setValue(text.toInt());
      s->blockSignals(false);
      break;
    }
    case kTypeList:
      applyList(item);
      break;
    case kTypeSheet: {
      QTabBar* tabs = w->findChild<QTabBar*>("tabs");
      if (tabs) {
        tabs->setGeometry(2, 0, std::max(width - 4, 10), tabs->sizeHint().height());
        if (c.selected >= 1 && c.selected <= tabs->count()) tabs->setCurrentIndex(c.selected - 1);
      }
      break;
    }
    case kTypeProgress: {
      auto* p = static_cast<QProgressBar*>(w);
      p->setRange(c.rangeLow, std::max(c.rangeHigh, c.rangeLow + 1));
      p->setValue(std::clamp(c.progress, c.rangeLow, c.rangeHigh));
      break;
    }
    case kTypeImage: {
      auto* l = static_cast<QLabel*>(w);
      const std::string* key = c.imageData.get();
      if (key != item.imageKey) {
        item.imageKey = key;
        QImage image;
        if (c.imageData) {
          if (isJpegName(c.text)) decodeJpeg(*c.imageData, &image);
          else image.loadFromData(reinterpret_cast<const uchar*>(c.imageData->data()),
                                  static_cast<int>(c.imageData->size()));
        }
        l->setProperty("image", image);
      }
      QImage image = l->property("image").value<QImage>();
      if (!width && !image.isNull()) width = image.width();
      if (!height && !image.isNull()) height = image.height();
      if (!image.isNull() && width > 0 && height > 0)
        l->setPixmap(QPixmap::fromImage(image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      else
        l->clear();
      break;
    }
    case kTypeBox:
    case kTypeRegion: {
      auto* f = static_cast<QFrame*>(w);
      if (c.type == kTypeBox) {
        QString style = QString("QFrame{border:1px solid %1;").arg(colorName(c.color));
        if (c.fill >= 0) style += QString("background:%1;").arg(colorName(c.fill));
        f->setStyleSheet(style + "}");
      }
      break;
    }
    case kTypeGroup:
      static_cast<QGroupBox*>(w)->setTitle(text);
      break;
    case kTypeLine:
      break;
    default: {
      auto* l = static_cast<QLabel*>(w);
      l->setText(c.type == kTypePrompt ? promptText(c.text) : text);
      l->setWordWrap(c.type == kTypeText);
      if (!width || !height) {
        l->adjustSize();
        if (!width) width = l->width();
        if (!height) height = l->height();
      }
      break;
    }
  }
  w->setToolTip(qs(c.tip));
  w->setEnabled(!c.disabled);
  w->setGeometry(x, y, std::max(width, 1), std::max(height, 1));
}

void GuiWindow::refreshNames() {
  WindowState shown = shownWindow();
  if (outer_) outer_->setAccessibleName(qs(accessibleName(shown, 0)));
  if (canvas_ && canvas_ != outer_) canvas_->setAccessibleName(qs(accessibleName(shown, 0)));
  for (int n : order_) {
    Item& item = items_[n];
    if (!item.widget) continue;
    QString name = qs(accessibleName(shown, n));
    QWidget* target = item.widget;
    if (item.state.type == kTypeList) target = static_cast<ListWidget*>(target)->table();
    if (auto* box = qobject_cast<QComboBox*>(target)) box->lineEdit()->setAccessibleName(name);
    if (target->accessibleName() != name) target->setAccessibleName(name);
    if (!item.state.tip.empty()) target->setAccessibleDescription(qs(item.state.tip));
  }
}

void GuiWindow::refreshVisibility() {
  for (int n : order_) {
    Item& item = items_[n];
    if (!item.widget) continue;
    bool visible = true;
    const Item* c = &item;
    for (int guard = 0; c && guard < 64; ++guard) {
      if (c->state.hidden) visible = false;
      if (!c->state.parent) break;
      const Item* parent = find(c->state.parent);
      if (!parent) break;
      if (parent->state.type == kTypeTab) {
        const Item* sheet = find(parent->state.parent);
        if (sheet) {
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
    if (visible && item.state.type != kTypeSheet && item.state.type != kTypeGroup) item.widget->raise();
  }
}

void GuiWindow::applyStatus() {
  QMainWindow* main = state_.frame ? host_->frame() : nullptr;
  if (!main) return;
  QStatusBar* bar = main->statusBar();
  while (zones_.size() < state_.statusWidths.size()) {
    auto* l = new QLabel(bar);
    int width = state_.statusWidths[zones_.size()];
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
}

void GuiWindow::update(const WindowState& state) {
  std::vector<ControlState> none;
  WindowState s = state;
  s.controls.swap(none);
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
    QSize want(std::max(toPxX(state_.box.width), 1), std::max(toPxY(state_.box.height), 1) + menuOffset_);
    bool newSize = static_cast<Canvas*>(canvas_)->hint != want;
    static_cast<Canvas*>(canvas_)->hint = want;
    if (state_.resizable) {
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
    if (state_.box.hasPosition) {
      QPoint at(toPxX(state_.box.x), toPxY(state_.box.y));
      if (top->pos() != at) top->move(at);
    }
  }
  if (state_.maximized) outer_->showMaximized();
  else if (state_.iconized) outer_->showMinimized();
}

void GuiWindow::updateControl(const ControlDelta& delta) {
  Item* item = find(delta.number);
  ControlState control;
  if (item) control = item->state;
  applyDelta(delta, &control);
  delta_ = &delta;
  if (!item) {
    order_.push_back(control.number);
    build(control);
    item = find(control.number);
    if (control.type == kTypeMenu || control.type == kTypeMenuItem) {
      // A menu item made at run time joins its menu.
      Item* parent = find(control.parent);
      if (parent && parent->menu && control.type == kTypeMenuItem) {
        QAction* a = parent->menu->addAction(qs(control.text));
        int number = control.number;
        QObject::connect(a, &QAction::triggered, this, [this, number](bool checked) {
          Input in;
          in.kind = kEventAccepted;
          in.control = number;
          in.hasText = true;
          in.text.assign(1, checked ? '1' : '0');
          postInput(in);
        });
        item->action = a;
      }
    }
    if (item->widget) item->widget->show();
  }
  item->state = control;
  apply(*item);
  delta_ = nullptr;
}

QWidget* GuiWindow::inputWidget(int control, bool mouse) {
  Item* item = find(control);
  if (!item || !item->widget) return nullptr;
  if (item->state.type == kTypeList) {
    auto* l = static_cast<ListWidget*>(item->widget.data());
    return mouse ? l->table()->viewport() : static_cast<QWidget*>(l->table());
  }
  if (auto* box = qobject_cast<QComboBox*>(item->widget.data())) return box->lineEdit();
  if (item->state.type == kTypeSheet) return item->widget->findChild<QTabBar*>("tabs");
  return item->widget;
}

bool GuiWindow::listRowPoint(int control, int shownRow, int* x, int* y) {
  Item* item = find(control);
  if (!item || item->state.type != kTypeList || !item->widget) return false;
  auto* l = static_cast<ListWidget*>(item->widget.data());
  if (shownRow < 0 || shownRow >= l->table()->model()->rowCount()) return false;
  QRect r = l->table()->visualRect(l->table()->model()->index(shownRow, 0));
  *x = r.center().x();
  *y = r.center().y();
  return true;
}

void GuiWindow::applyBatch(const ViewBatch& batch) {
  if (outer_) outer_->setUpdatesEnabled(false);
  if (batch.hasWindow) update(batch.windowState);
  for (const ControlDelta& d : batch.controls) updateControl(d);
  if (!batch.controls.empty()) {
    refreshVisibility();
    refreshNames();
  } else if (batch.hasWindow) {
    refreshNames();
  }
  if (outer_) outer_->setUpdatesEnabled(true);
  ++batches_;
}

void GuiWindow::postMouse(int kind, int control, QObject* watched, QEvent* event) {
  Input in;
  in.kind = kind;
  in.control = control;
  auto* widget = qobject_cast<QWidget*>(watched);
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
  if (item->action && item->state.type == kTypeMenuItem) item->action->deleteLater();
  items_.erase(number);
  order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
}

void GuiWindow::focusControl(int number) {
  Item* item = find(number);
  if (!item || !item->widget) return;
  QWidget* w = item->widget;
  if (item->state.type == kTypeList) w = static_cast<ListWidget*>(w)->table();
  if (auto* box = qobject_cast<QComboBox*>(w)) w = box->lineEdit();
  w->setFocus(Qt::OtherFocusReason);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
}

bool GuiWindow::onKey(int control, QEvent* event) {
  auto* ke = static_cast<QKeyEvent*>(event);
  int code = keyCodeOf(ke->key(), ke->modifiers());
  if (!code) return false;
  Item* item = find(control);
  Input in;
  in.control = control;
  QString typed = ke->text();
  if (!typed.isEmpty() && typed[0].isPrint()) {
    std::string ansi;
    platform::ansiCodePage().fromUtf8(typed.left(1).toStdString(), &ansi);
    in.keyChar = ansi.empty() ? 0 : static_cast<unsigned char>(ansi[0]);
  }
  if (item && item->state.type == kTypeList && routeListKey(item->state, code, &in)) {
    if (in.kind == kEventNewSelection) {
      item->state.selected = in.row;
      selectShownRow(*item);
    }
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

bool GuiWindow::eventFilter(QObject* watched, QEvent* event) {
  if (closing_) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (watched == outer_) {
        event->ignore();
        post(kEventCloseWindow, 0);
        return true;
      }
      break;
    case QEvent::Resize:
      if (watched == canvas_ && state_.resizable) {
        int w = static_cast<int>(std::lround(canvas_->width() / metrics_.pixelsPerDluX));
        int h = static_cast<int>(std::lround((canvas_->height() - menuOffset_) / metrics_.pixelsPerDluY));
        if (w != state_.box.width || h != state_.box.height) {
          state_.box.width = w;
          state_.box.height = h;
          Input in;
          in.kind = kEventSized;
          in.width = w;
          in.height = h;
          postInput(in);
        }
      }
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      if (watched == outer_ && !sub_) post(event->type() == QEvent::WindowActivate ? kEventGainFocus : kEventLoseFocus, 0);
      break;
    case QEvent::Enter:
    case QEvent::Leave: {
      int control = controlOf(watched);
      Item* item = find(control);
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
        if (item && !item->state.message.empty() && host_->frame())
          host_->frame()->statusBar()->showMessage(qs(item->state.message));
        post(kEventSelected, control);
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      int control = controlOf(watched);
      Item* item = find(control);
      if (!item || item->state.type != kTypeList) break;
      auto* l = static_cast<ListWidget*>(item->widget.data());
      if (watched != l->table()->viewport()) break;
      auto* me = static_cast<QMouseEvent*>(event);
      QPoint p = me->position().toPoint();
      int row = l->table()->rowAt(p.y());
      int column = l->table()->columnAt(p.x());
      int absolute = row >= 0 ? item->state.firstRow + row : 0;
      Input in;
      in.control = control;
      in.row = absolute;
      in.column = column >= 0 ? column + 1 : 0;
      QPoint inWindow = l->table()->viewport()->mapTo(canvas_, p);
      in.mouseX = static_cast<int>(inWindow.x() / metrics_.pixelsPerDluX);
      in.mouseY = static_cast<int>((inWindow.y() - menuOffset_) / metrics_.pixelsPerDluY);
      bool right = me->button() == Qt::RightButton;
      if (event->type() == QEvent::MouseButtonPress) {
        if (absolute <= 0) return true;
        item->state.selected = absolute;
        selectShownRow(*item);
        in.kind = kEventNewSelection;
        in.keyCode = right ? kMouseRight : kMouseLeft;
        postInput(in);
      } else if (event->type() == QEvent::MouseButtonDblClick) {
        in.kind = kInputKey;
        in.keyCode = right ? kMouseRight2 : kMouseLeft2;
        postInput(in);
      } else if (right) {
        in.kind = kInputKey;
        in.keyCode = kMouseRightUp;
        postInput(in);
      }
      return true;
    }
    case QEvent::Wheel: {
      int control = controlOf(watched);
      Item* item = find(control);
      if (!item || item->state.type != kTypeList) break;
      auto* we = static_cast<QWheelEvent*>(event);
      Input in;
      in.control = control;
      routeListWheel(we->angleDelta().y() > 0, &in);
      postInput(in);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv::tk::qt
