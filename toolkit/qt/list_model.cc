/*
 * Holds the cells of the rows on show as QStrings and answers a table view's questions about them.
 * setColumns and setRows fill the model; after that applyRows turns a change into row removals,
 * insertions and dataChanged, so the view need not start over. The begin and end calls enclose the
 * change they announce, as Qt demands of a model. columnCount() is at least 1 even with no
 * columns, and data() copes with rows shorter than the column list.
 */
#include "toolkit/qt/list_model.h"

#include <algorithm>
#include <map>

#include "toolkit/properties.h"

namespace qv::tk::qt {
namespace {

Qt::Alignment alignmentOf(char a) {
  switch (a) {
    case 'R':
    case 'D': return Qt::AlignRight | Qt::AlignVCenter;
    case 'C': return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The low byte is red, so 0x0000FF gives QColor(255, 0, 0). Gray is matched before the sign test;
// any other negative value gives an invalid colour, which data() answers with an empty QVariant.
QColor colorOf(int bgr) {
  if (bgr == kColorGrayText) return QColor(Qt::gray);
  if (bgr < 0) return QColor();
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

std::vector<QString> ListModel::toCells(const Row& row) {
  std::vector<QString> cells;
  cells.reserve(row.size());
  for (const std::string& s : row) cells.push_back(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  return cells;
}

void ListModel::setColumns(const std::vector<ListColumn>& columns, const std::vector<int>& colors) {
  int before = columnCount();
  // An empty list still counts as one column, so going from none to one inserts nothing, while
  // going from 1 to 3 announces columns 1 to 2.
  int after = std::max<int>(1, static_cast<int>(columns.size()));
  if (after > before) beginInsertColumns(QModelIndex(), before, after - 1);
  if (after < before) beginRemoveColumns(QModelIndex(), after, before - 1);
  columns_ = columns;
  colors_.clear();
  for (int c : colors) colors_.push_back(colorOf(c));
  if (after > before) endInsertColumns();
  if (after < before) endRemoveColumns();
  emit headerDataChanged(Qt::Horizontal, 0, after - 1);
  // Alignment and colour belong to the column, so cells already shown must be painted again even
  // if their text is the same.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, after - 1));
}

// A reset makes views drop their selection, which is why ListWidget::setState sets it again
// afterwards.
void ListModel::setRows(const std::vector<Row>& rows) {
  beginResetModel();
  rows_.clear();
  for (const Row& r : rows) rows_.push_back(toCells(r));
  endResetModel();
}

// Moves the kept rows, trims or fills the end to rowsOnShow, then rewrites kept rows that changed.
// Positions count in the finished list, not the old one. With 30 rows, shift 1 and position 29
// sent, row 0 goes, 29 remain, and position 29 is appended.
void ListModel::applyRows(int rowsOnShow, int shift, const std::vector<std::pair<int, Row>>& rows) {
  std::map<int, const Row*> incoming;
  for (const auto& [position, cells] : rows) incoming[position] = &cells;
  auto cellsAt = [&](int p) {
    auto it = incoming.find(p);
    // A position that was not sent becomes an empty row, which data() shows as blank cells.
    return it == incoming.end() ? std::vector<QString>() : toCells(*it->second);
  };
  int m = std::max(rowsOnShow, 0);
  int filledTo = -1;  // positions below this were filled when inserted
  int n = static_cast<int>(rows_.size());
  if (shift > 0 && n > 0) {
    int gone = std::min(shift, n);
    beginRemoveRows(QModelIndex(), 0, gone - 1);
    rows_.erase(rows_.begin(), rows_.begin() + gone);
    endRemoveRows();
  } else if (shift < 0) {
    int come = std::min(-shift, m);
    if (come > 0) {
      beginInsertRows(QModelIndex(), 0, come - 1);
      std::vector<std::vector<QString>> top;
      for (int p = 0; p < come; ++p) top.push_back(cellsAt(p));
      rows_.insert(rows_.begin(), top.begin(), top.end());
      endInsertRows();
      filledTo = come;
    }
  }
  int c = static_cast<int>(rows_.size());
  // After an insertion at the top the list may be too long: shift -1 on 30 rows gives 31, and the
  // last one goes here.
  if (c > m) {
    beginRemoveRows(QModelIndex(), m, c - 1);
    rows_.resize(m);
    endRemoveRows();
  } else if (c < m) {
    beginInsertRows(QModelIndex(), c, m - 1);
    for (int p = c; p < m; ++p) rows_.push_back(cellsAt(p));
    endInsertRows();
  }
  // Rows that stayed on show but changed.
  for (const auto& [position, cells] : incoming) {
    // Rows filled by the insertion at the top (below filledTo) or at the end (c to m - 1) already
    // have their new cells, so they are not reported again as changed. c still holds the count
    // before the end was filled.
    if (position < filledTo || position >= m || (position >= c && c < m)) continue;
    rows_[position] = toCells(*cells);
    emit dataChanged(index(position, 0), index(position, columnCount() - 1));
  }
}

void ListModel::setEditableColumns(std::vector<bool> editable) { editable_ = std::move(editable); }

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(columns_.size()));
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return QVariant();
  const std::vector<QString>& row = rows_[index.row()];
  int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
      return column < static_cast<int>(row.size()) ? row[column] : QString();
    case Qt::TextAlignmentRole:
      return column < static_cast<int>(columns_.size()) ? QVariant(alignmentOf(columns_[column].align)) : QVariant();
    case kCellColorRole:
    case Qt::ForegroundRole:
      // ListDelegate asks through kCellColorRole so that it can colour the text of selected rows
      // too.
      if (column < static_cast<int>(colors_.size()) && colors_[column].isValid()) return colors_[column];
      return QVariant();
    default:
      return QVariant();
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
    return QVariant();
  const ListColumn& c = columns_[section];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(c.header);
    case Qt::TextAlignmentRole:
      return QVariant(alignmentOf(c.headerAlign == 'D' ? 'R' : c.headerAlign));
    default:
      return QVariant();
  }
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.isValid() && index.column() < static_cast<int>(editable_.size()) && editable_[index.column()])
    f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace qv::tk::qt
