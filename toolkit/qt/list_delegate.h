// Draws a list's cells in their own colours and says where an editor of a cell stands.
//
// A cell is edited in place through an edit control of the program's own (an entry, a
// combo, a spin box, a check box: whatever the program made and named with the list's
// edit-control property), laid over the cell at editorRect. That control keeps its
// number, picture, variable, alert keys, focus events and accessible name, so the
// program hears of the edit as it hears of any control of the window, and the user
// types into it as into any entry. The delegate therefore makes no editors of its own:
// the table never opens one (its edit triggers are off).
#pragma once

#include <QStyledItemDelegate>

namespace qv::tk::qt {

class ListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Where an editor of the cell in `option` stands: over the part of the cell on show.
  QRect editorRect(const QStyleOptionViewItem& option) const { return option.rect; }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace qv::tk::qt
