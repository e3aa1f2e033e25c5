// The rows a list shows, as a Qt table model. It holds only the rows on show and changes
// by deltas: rows that scrolled away are removed, rows that came into view inserted, and
// changed rows reported through dataChanged; it is never reset after it is built.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include "toolkit/list_format.h"

namespace qv::tk::qt {

class ListModel : public QAbstractTableModel {
 public:
  // Data role of a cell's own colour (a QColor, or nothing).
  static constexpr int kCellColorRole = Qt::UserRole + 1;

  using Row = std::vector<std::string>;

  void setColumns(const std::vector<ListColumn>& columns, const std::vector<int>& colors);
  // The rows on show when the list is built.
  void setRows(const std::vector<Row>& rows);
  // The rows kept move up by `shift` (down when negative); `rows` are the cells of the
  // positions (0-based) the model did not have; `rowsOnShow` rows remain.
  void applyRows(int rowsOnShow, int shift, const std::vector<std::pair<int, Row>>& rows);
  // Columns the in-place editor may change (empty: none).
  void setEditableColumns(std::vector<bool> editable);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  static std::vector<QString> toCells(const Row& row);

  std::vector<ListColumn> columns_;
  std::vector<QColor> colors_;  // per column; invalid: the palette's
  std::vector<std::vector<QString>> rows_;
  std::vector<bool> editable_;
};

}  // namespace qv::tk::qt
