#include "toolkit/qt/list_widget.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "toolkit/events.h"
#include "toolkit/qt/list_delegate.h"
#include "toolkit/qt/list_model.h"

namespace qv::tk::qt {
namespace {

// The table of the rows on show. Typing a letter would select the next row that starts
// with it without a word to the program; the program finds rows itself (the locator).
class RowsTable : public QTableView {
 public:
  using QTableView::QTableView;
  void keyboardSearch(const QString&) override {}
};

}  // namespace

ListWidget::ListWidget(QWidget* parent, int rowHeight, int headerHeight,
                       std::function<void(int event, int thumb)> scrolled)
    : QWidget(parent), scrolled_(std::move(scrolled)) {
  table_ = new RowsTable(this);
  model_ = new ListModel();
  model_->setParent(table_);
  delegate_ = new ListDelegate(table_);
  table_->setModel(model_);
  table_->setItemDelegate(delegate_);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are edited through the program's own edit controls laid over them (editorRect),
  // never by the table.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAutoScroll(false);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(rowHeight);
  table_->horizontalHeader()->setFixedHeight(headerHeight);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setHighlightSections(false);
  // The rows on show are all the table has; it must never scroll them out of place.
  QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, table_, [this](int v) {
    if (v != 0) table_->verticalScrollBar()->setValue(0);
  });
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setRange(0, 100);
  bar_->setPageStep(10);
  bar_->setSingleStep(1);
  bar_->setTracking(false);
  QObject::connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    int event = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: event = kEventScrollUp; break;
      case QAbstractSlider::SliderSingleStepAdd: event = kEventScrollDown; break;
      case QAbstractSlider::SliderPageStepSub: event = kEventPageUp; break;
      case QAbstractSlider::SliderPageStepAdd: event = kEventPageDown; break;
      default: return;  // the thumb: reported when it is let go
    }
    // The program moves the rows and the thumb; until then the thumb stays where it was.
    bar_->setSliderPosition(thumb_);
    if (scrolled_) scrolled_(event, thumb_);
  });
  QObject::connect(bar_, &QScrollBar::sliderReleased, this, [this] {
    if (scrolled_) scrolled_(kEventScrollDrag, bar_->sliderPosition());
  });
}

QRect ListWidget::editorRect(int row, int column) const {
  QModelIndex at = model_->index(row, column);
  if (!at.isValid()) return QRect();
  // The delegate lays editors over the cell as it lays its own.
  QStyleOptionViewItem option;
  option.rect = table_->visualRect(at) & table_->viewport()->rect();  // the part on show
  return delegate_->editorRect(option);
}

void ListWidget::detach() { scrolled_ = nullptr; }

void ListWidget::setColumns(const ControlState& c, const std::function<int(int)>& px) {
  QHeaderView* header = table_->horizontalHeader();
  header->blockSignals(true);  // widths set here are no user's resize
  model_->setColumns(c.columns, c.columnColors);
  bool headers = false;
  for (int i = 0; i < static_cast<int>(c.columns.size()); ++i) {
    if (!c.columns[i].header.empty()) headers = true;
    if (c.columns[i].width > 0) table_->setColumnWidth(i, px(c.columns[i].width));
    // Only a column the format marks resizable takes a drag of its heading's edge.
    header->setSectionResizeMode(i, c.columns[i].resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
  }
  header->setVisible(headers);
  header->blockSignals(false);
}

void ListWidget::setSelection(const ControlState& c) {
  int shown = c.selected - c.firstRow;
  QItemSelectionModel* s = table_->selectionModel();
  s->blockSignals(true);
  if (shown >= 0 && shown < model_->rowCount()) {
    QModelIndex at = model_->index(shown, 0);
    if (!s->isRowSelected(shown, QModelIndex()))
      s->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    s->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  } else if (s->hasSelection()) {
    s->clearSelection();
  }
  s->blockSignals(false);
  table_->viewport()->update();
}

void ListWidget::setThumb(int thumb) {
  thumb_ = thumb;
  if (!bar_->isSliderDown()) bar_->setSliderPosition(thumb);
}

void ListWidget::setState(const ControlState& c, const std::function<int(int)>& px) {
  setColumns(c, px);
  model_->setRows(c.rows);
  setSelection(c);
  bar_->setVisible(c.vscroll);
  setThumb(c.thumb);
  resizeEvent(nullptr);
}

void ListWidget::applyDelta(const ControlDelta& d, const ControlState& c, const std::function<int(int)>& px) {
  if (d.parts & kPartColumns) setColumns(c, px);
  if (d.parts & kPartRows) model_->applyRows(d.rowsOnShow, d.shift, d.rows);
  if (d.parts & (kPartRows | kPartSelected)) setSelection(c);
  if (d.parts & kPartFlags) {
    bar_->setVisible(c.vscroll);
    resizeEvent(nullptr);
  }
  if (d.parts & kPartThumb) setThumb(c.thumb);
}

void ListWidget::resizeEvent(QResizeEvent*) {
  int w = bar_->isVisibleTo(this) ? bar_->sizeHint().width() : 0;
  table_->setGeometry(0, 0, width() - w, height());
  bar_->setGeometry(width() - w, 0, w, height());
}

}  // namespace qv::tk::qt
