#include "toolkit/qt/list_delegate.h"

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

}  // namespace qv::tk::qt
