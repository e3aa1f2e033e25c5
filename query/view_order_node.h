#pragma once
// The top of a view's plan: delivers the composite records in the order of the order terms,
// either by reading the primary file through a key that yields that order (or, without terms,
// through the primary file's current key), or by collecting the position and term values of
// every qualifying record, sorting them and re-getting each position in turn.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/view_join_set.h"
#include "query/view_position.h"
#include "query/view_sort.h"
#include "query/view_state.h"

namespace qv {

class OrderNode {
 public:
  // Builds the plan for `state` without reading; 0 or the error that stopped it (a filter or join
  // condition that does not parse). start() must come before the first read.
  static int32_t build(ViewState& state, std::unique_ptr<OrderNode>& out);

  bool sorted() const { return sorted_; }
  // The primary file's scan.
  FileScan& primaryScan() { return joins_->primary(); }

  // Starts before the first record (a sorted view collects and sorts its records now).
  int32_t start();
  int32_t read(ReadDirection direction);
  // The view's position string of the current record.
  int32_t position(std::string& out);
  // Continues after the record at `position` (35 for a position this view cannot have made).
  int32_t reset(const std::string& position);
  // Loads the record at `position` into the buffers.
  int32_t reget(const std::string& position);
  int32_t count(int64_t& out);
  // Positions so that the next read delivers the first record whose leading term values are not
  // before `values` in the view's order.
  int32_t startAt(const std::vector<TermValue>& values);
  // Positions so that the next read delivers the first composite record of the primary file's
  // record at `position` (a position of the file itself).
  void startAtFilePosition(const std::string& position);
  // Loads the record at a position made before the plan was rebuilt (any order terms) and gives
  // the position this plan makes for it.
  int32_t regetForeign(const std::string& position, std::string& fresh);

 private:
  OrderNode(ViewState& state, std::unique_ptr<JoinSet> joins, bool sorted);
  int32_t collect();
  int32_t decode(const std::string& position, ViewPosition& out) const;
  std::vector<TermValue> termValuesOf(const std::vector<std::string>& texts) const;
  void placeBefore(long index);
  int32_t positionKeyAt(const std::vector<TermValue>& values);

  ViewState& state_;
  std::unique_ptr<JoinSet> joins_;
  bool sorted_;
  struct Row {
    std::string levels;  // the levels' positions, encoded without terms
    std::vector<TermValue> values;
  };
  std::vector<Row> rows_;   // sorted views: every qualifying record in order
  long current_ = -1;       // the row delivered last, -1 when none
  long nextRow_ = 0;        // the row NEXT delivers
  long previousRow_ = -1;   // the row PREVIOUS delivers
  std::optional<std::vector<TermValue>> startValues_;  // unsorted: pending start for the next read
};

}  // namespace qv
