// Lists: the ListWidget (table over the rows on show, real scroll bar), its navigation
// keys, clicks and wheel. The list never moves its rows itself: keys past the rows on
// show, the bar and the wheel become scroll events, and the program sends the rows.
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QWheelEvent>

#include "toolkit/list_keys.h"
#include "toolkit/qt/control_adapter.h"
#include "toolkit/qt/list_model.h"
#include "toolkit/qt/list_widget.h"

namespace qv::tk::qt {
namespace {

// The user's drag of a column heading's edge: reported once, when the mouse lets go, for
// the column whose edge was taken. The header also resizes columns itself (it stretches
// the last one to the list's width), and the widths the program sets are no drag.
class HeadingDrag : public QObject {
 public:
  HeadingDrag(QHeaderView* header, std::function<void(int column, int px)> dragged)
      : header_(header), dragged_(std::move(dragged)) {
    header_->viewport()->installEventFilter(this);
    QObject::connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int) {
      if (pressed_ && taken_ < 0) taken_ = column;
    });
  }
  ~HeadingDrag() override {
    if (header_) header_->viewport()->removeEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      pressed_ = true;
      taken_ = -1;
    } else if (pressed_) {
      pressed_ = false;
      // The width is the one the last move gave.
      int taken = std::exchange(taken_, -1);
      if (taken >= 0 && header_) dragged_(taken, header_->sectionSize(taken));
    }
    return false;
  }

 private:
  QPointer<QHeaderView> header_;
  std::function<void(int column, int px)> dragged_;
  bool pressed_ = false;
  int taken_ = -1;
};

class ListAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  ~ListAdapter() override {
    if (list_) list_->detach();
  }

  QWidget* build(QWidget* parent, const ControlState&) override {
    auto scrolled = [this](int event, int thumb) {
      Input in;
      in.control = number_;
      if (event == kEventScrollDrag) routeListThumb(thumb, &in);
      else in.kind = event;
      context_->postToProgram(in);
    };
    const FontMetrics& m = context_->windowMetrics();
    list_ = new ListWidget(parent, m.rowHeight, m.headerHeight, scrolled);
    headingDrag_ = std::make_unique<HeadingDrag>(list_->table()->horizontalHeader(), [this](int column, int px) {
      Input in;
      in.kind = kEventColumnResize;
      in.control = number_;
      in.column = column + 1;
      in.width = static_cast<int>(std::lround(px / context_->windowMetrics().pixelsPerDluX));
      context_->postToProgram(in);
    });
    widget_ = list_;
    return list_;
  }

  QWidget* keyWidget() const override { return list_->table(); }
  QWidget* mouseWidget() const override { return list_->table()->viewport(); }

  void show(const ControlState& c, const ControlDelta* delta, QSize*) override {
    auto px = [this](int dlu) { return context_->pxX(dlu); };
    if (delta && !(delta->parts & kPartNew)) list_->applyDelta(*delta, c, px);
    else list_->setState(c, px);
  }

  bool key(int code, Input* in, ControlState* c) override {
    if (!routeListKey(*c, code, in)) return false;
    if (in->kind == kEventNewSelection) select(c, in->row);
    return true;
  }

  bool filter(QObject* watched, QEvent* event, ControlState* c) override {
    QWidget* viewport = list_->table()->viewport();
    switch (event->type()) {
      case QEvent::Wheel: {
        Input in;
        in.control = number_;
        routeListWheel(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0, &in);
        context_->postToProgram(in);
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (watched != viewport) return false;
        return mouse(static_cast<QMouseEvent*>(event), c);
      default:
        return false;
    }
  }

  bool cellRect(int shownRow, int column, QRect* r) const override {
    if (shownRow < 0 || shownRow >= list_->model()->rowCount() || column < 0 ||
        column >= list_->model()->columnCount())
      return false;
    *r = list_->editorRect(shownRow, column);
    return r->isValid();
  }

  bool rowPoint(int shownRow, QPoint* at) const override {
    if (shownRow < 0 || shownRow >= list_->model()->rowCount()) return false;
    *at = list_->table()->visualRect(list_->model()->index(shownRow, 0)).center();
    return true;
  }

 private:
  // The user's own selection shows at once; the program hears of it as NewSelection.
  void select(ControlState* c, int row) {
    c->selected = row;
    ControlDelta d;
    d.parts = kPartSelected;
    list_->applyDelta(d, *c, [this](int dlu) { return context_->pxX(dlu); });
  }

  bool mouse(QMouseEvent* me, ControlState* c) {
    QPoint p = me->position().toPoint();
    int row = list_->table()->rowAt(p.y());
    int column = list_->table()->columnAt(p.x());
    int absolute = row >= 0 ? c->firstRow + row : 0;
    Input in;
    in.control = number_;
    in.row = absolute;
    in.column = column >= 0 ? column + 1 : 0;
    QPoint dlu = context_->dialogUnits(list_->table()->viewport(), p);
    in.mouseX = dlu.x();
    in.mouseY = dlu.y();
    bool right = me->button() == Qt::RightButton;
    if (me->type() == QEvent::MouseButtonPress) {
      if (absolute <= 0) return true;
      select(c, absolute);
      in.kind = kEventNewSelection;
      in.keyCode = right ? kMouseRight : kMouseLeft;
      context_->postToProgram(in);
    } else if (me->type() == QEvent::MouseButtonDblClick) {
      in.kind = kInputKey;
      in.keyCode = right ? kMouseRight2 : kMouseLeft2;
      context_->postToProgram(in);
    } else if (right) {
      in.kind = kInputKey;
      in.keyCode = kMouseRightUp;
      context_->postToProgram(in);
    }
    return true;
  }

  ListWidget* list_ = nullptr;
  std::unique_ptr<HeadingDrag> headingDrag_;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeListAdapter(ControlContext* c, int n) { return std::make_unique<ListAdapter>(c, n); }

}  // namespace qv::tk::qt
