#include "toolkit/qt/list_delegate.h"

#include <QLineEdit>

#include "toolkit/qt/list_model.h"

namespace qv::tk::qt {

void ListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  QVariant color = index.data(ListModel::kCellColorRole);
  if (!color.isValid()) return;
  // The cell's colour also when the row is selected, so a coloured column stays readable.
  QColor c = color.value<QColor>();
  option->palette.setColor(QPalette::Text, c);
  option->palette.setColor(QPalette::HighlightedText, c.lightness() > 160 ? c : QColor(Qt::white));
}

QWidget* ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  return edit;
}

void ListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
  editor->setGeometry(editorRect(option));
}

void ListDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (edit && edited_) edited_(index.row(), index.column(), edit->text());
}

}  // namespace qv::tk::qt
