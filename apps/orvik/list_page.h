// The one page of rows a list holds: read forward and backward through the file's key from
// the positions kept in the rows, so a list never holds more than it shows.
#pragma once

#include <string>
#include <vector>

#include "apps/orvik/classic_table.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {

struct ListRow {
  std::vector<std::string> cells;  // one per field, trailing blanks dropped
  std::string key;                 // the key field's value
  std::string position;            // the record's key position
  bool marked = false;
};

class ListPage : public tk::ListSource {
 public:
  explicit ListPage(const ClassicTable& table) : table_(table) {}

  // Each returns 0, or the error of a read that failed other than at the end of the file.
  // Fills the page around the record at `position` (the start of the file when empty).
  int refillAround(const std::string& position, int rows);
  // Fills the page from the first record, or up to the last.
  int refillFromStart(int rows);
  int refillToEnd(int rows);
  // Moves the page by up to `count` records (one row or one page): forward reads after the
  // last row and drops rows at the top, backward the other way. The number moved in *moved.
  int scroll(bool forward, int count, int rows, int* moved);

  const std::vector<ListRow>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  // The 1-based row holding `position`, 0 when none does.
  int rowOf(const std::string& position) const;
  void removeRow(int row);

  int rowCount() override { return static_cast<int>(rows_.size()); }
  void formatRow(int row, std::vector<std::string>* cells) override;

 private:
  // Reads one record in a direction into a row: 0, 1 at the end of the file, or an error.
  int read(bool forward, ListRow* row);
  int readFrom(const std::string& position, bool forward, bool skipSelf, int wanted, bool atTop);

  const ClassicTable& table_;
  std::vector<ListRow> rows_;
};

}  // namespace qv::orvik
