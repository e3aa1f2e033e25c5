#pragma once
// The reading plan of a view over its primary file: a file scan with the filter tested on every
// record read, delivering records in either direction, with positions, resets and counting.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "query/expression_tree.h"
#include "query/view_file_scan.h"
#include "query/view_state.h"

namespace qv {

class ViewPlan {
 public:
  // Reads `file` through `key` (null: record order), backwards when asked, keeping the
  // projection of `level`.
  ViewPlan(store::FileDeclaration& file, store::KeyDeclaration* key, bool backwards, const ViewLevel& level);

  // Parses the filter (empty: none), widening prefix tests into bounds. Returns 0 or the parse
  // error (800, 801).
  int32_t setFilter(std::string_view text);

  // Starts before the first record.
  int32_t start();
  // The next or previous record that passes the filter; 33 at the end, after which a read in
  // the other direction starts from that end.
  int32_t read(ReadDirection direction);
  // The view's position string of the current record.
  int32_t position(std::string& out);
  // Continues after the record at `position`. A position that this view did not make is refused
  // with 35 before any file sees it.
  int32_t reset(std::string_view position);
  // Loads the record at `position`; the same check.
  int32_t reget(std::string_view position);
  // The number of records that pass the filter. The reading place is kept.
  int32_t count(int64_t& out);

 private:
  int32_t readOne(ReadDirection direction);
  bool passes() const;
  int32_t filePosition(std::string_view position, std::string& out) const;

  FileScan scan_;
  store::FileDeclaration& file_;
  ExpressionTreePtr filter_;
  bool started_ = false;
  std::optional<ReadDirection> endReached_;
  bool skipReset_ = false;  // a reset's record comes back on the next read and is passed over
  bool haveCurrent_ = false;
};

}  // namespace qv
