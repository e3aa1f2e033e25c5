#pragma once
// The built plan of a view state: the primary file read through the key that gives the order, or
// in record order and sorted by the order terms, keeping only positions and term values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/view_plan.h"
#include "query/view_sort.h"
#include "query/view_state.h"

namespace qv {

class ViewReader {
 public:
  // Builds the plan for `state`; 0 or the error that stopped it (a filter that does not parse).
  static int32_t build(ViewState& state, std::unique_ptr<ViewReader>& out);

  int32_t start();
  int32_t read(ReadDirection direction);
  int32_t position(std::string& out);
  int32_t reset(const std::string& position);
  int32_t reget(const std::string& position);
  int32_t count(int64_t& out);
  // Positions so that the next read delivers the first record whose leading term values are
  // not before `values` in the view's order.
  int32_t startAt(const std::vector<TermValue>& values);

 private:
  ViewReader(ViewState& state, std::unique_ptr<ViewPlan> plan, bool sorted);
  int32_t collect();

  ViewState& state_;
  std::unique_ptr<ViewPlan> plan_;
  bool sorted_;
  std::vector<SortedRow> rows_;  // sorted views: every qualifying record
  long index_ = -1;              // sorted views: the current row; -1 before the first
  std::optional<std::vector<TermValue>> startValues_;  // pending start for the next read
};

}  // namespace qv
