#pragma once
// Offering the columns of a record list to its query: one row per column, titled by
// the column's heading and read through the column's picture.

#include <string>
#include <vector>

namespace qv::framework {

class QueryFilter;

// The field a list column shows. A caseless column (one whose key ignores case) is
// offered as UPPER(label), so that its values compare without regard to case.
struct QueryColumn {
  std::string label;  // "TEST:NAME"
  bool caseless = false;
};

// Adds a row to `query` for each column of the list control `list` on the calling
// thread's current window, in column order, columns[i] naming column i + 1. A column
// without a heading is titled by its label. Returns the number of rows added; columns
// beyond the list's, and labels already offered, are left out.
int addListColumns(QueryFilter& query, int list, const std::vector<QueryColumn>& columns);

}  // namespace qv::framework
