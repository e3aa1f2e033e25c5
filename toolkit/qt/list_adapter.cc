// Lists: the ListWidget (table over the rows on show, real scroll bar), its navigation
// keys, clicks and wheel. The list never moves its rows itself: keys past the rows on
// show, the bar and the wheel become scroll events, and the program sends the rows.
#include <cmath>

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QWheelEvent>

#include "toolkit/list_keys.h"
#include "toolkit/qt/control_adapter.h"
#include "toolkit/qt/list_model.h"
#include "toolkit/qt/list_widget.h"

namespace qv::tk::qt {
namespace {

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
    auto edited = [this](int row, int column, const QString& text) {
      Input in;
      in.kind = kEventAccepted;
      in.control = number_;
      in.row = firstRow_ + row;
      in.column = column + 1;
      in.hasText = true;
      in.text = text.toStdString();
      context_->postToProgram(in);
    };
    const FontMetrics& m = context_->windowMetrics();
    list_ = new ListWidget(parent, m.rowHeight, m.headerHeight, scrolled, edited);
    QObject::connect(list_->table()->horizontalHeader(), &QHeaderView::sectionResized, guard(),
                     [this](int column, int, int size) {
                       // Only the user's drag counts; the header also stretches its last
                       // column whenever the list is laid out.
                       if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
                       Input in;
                       in.kind = kEventColumnResize;
                       in.control = number_;
                       in.column = column + 1;
                       in.width = static_cast<int>(std::lround(size / context_->windowMetrics().pixelsPerDluX));
                       context_->postToProgram(in);
                     });
    widget_ = list_;
    return list_;
  }

  QWidget* keyWidget() const override { return list_->table(); }
  QWidget* mouseWidget() const override { return list_->table()->viewport(); }

  void show(const ControlState& c, const ControlDelta* delta, QSize*) override {
    firstRow_ = c.firstRow;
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
  int firstRow_ = 1;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeListAdapter(ControlContext* c, int n) { return std::make_unique<ListAdapter>(c, n); }

}  // namespace qv::tk::qt
