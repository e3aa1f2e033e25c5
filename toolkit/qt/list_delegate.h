// Draws a list's cells in their own colours and serves in-place editing: the editor is
// a line edit over the cell, and a finished edit goes to the program instead of into
// the model (the program decides what the row then shows).
#pragma once

#include <functional>

#include <QStyledItemDelegate>

namespace qv::tk::qt {

class ListDelegate : public QStyledItemDelegate {
 public:
  // row is the 0-based row on show, column 0-based; text UTF-8.
  using Edited = std::function<void(int row, int column, const QString& text)>;
  ListDelegate(QObject* parent, Edited edited) : QStyledItemDelegate(parent), edited_(std::move(edited)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  // Where an editor of the cell in `option` stands: its own, and the program's edit
  // controls laid over a cell.
  QRect editorRect(const QStyleOptionViewItem& option) const { return option.rect; }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  Edited edited_;
};

}  // namespace qv::tk::qt
