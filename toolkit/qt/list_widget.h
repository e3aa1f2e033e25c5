// A list control on the desktop: a QTableView over the rows on show and a real vertical
// scroll bar whose thumb is the program's. The arrows, the page areas and a drag of the
// thumb become scroll events for the program; the table itself never scrolls.
#pragma once

#include <functional>

#include <QWidget>

#include "toolkit/control_delta.h"

class QScrollBar;
class QTableView;

namespace qv::tk::qt {

class ListDelegate;
class ListModel;

class ListWidget : public QWidget {
 public:
  // scrolled: an event number (ScrollUp, ScrollDown, PageUp, PageDown) or ScrollDrag
  // with the thumb's percent.
  ListWidget(QWidget* parent, int rowHeight, int headerHeight, std::function<void(int event, int thumb)> scrolled);

  // The whole list, when the control is made.
  void setState(const ControlState& state, const std::function<int(int)>& dluToPx);
  // What changed; `state` is the control's state with the delta applied.
  void applyDelta(const ControlDelta& delta, const ControlState& state, const std::function<int(int)>& dluToPx);

  // Where the program's edit control stands over a cell, in the viewport's coordinates.
  QRect editorRect(int row, int column) const;
  // Its control is gone: what the user does here from now on is reported to no one.
  void detach();

  QTableView* table() const { return table_; }
  QScrollBar* bar() const { return bar_; }
  ListModel* model() const { return model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setColumns(const ControlState& state, const std::function<int(int)>& dluToPx);
  void setSelection(const ControlState& state);
  void setThumb(int thumb);

  QTableView* table_;
  QScrollBar* bar_;
  ListModel* model_;
  ListDelegate* delegate_;
  int thumb_ = 0;
  std::function<void(int event, int thumb)> scrolled_;
};

}  // namespace qv::tk::qt
