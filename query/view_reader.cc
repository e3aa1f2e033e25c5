/*
 * Delivers a view's records in order, either by passing calls straight to the plan or, when there
 * are order terms but no key gives their order, by walking a sorted list made beforehand. build()
 * settles the mode once and hands back a reader that has already been started. In sorted mode
 * collect() runs the whole plan, and each read then moves index_ over rows_ and fetches the record
 * again by its position.
 */
#include "query/view_reader.h"

#include "query/view_key_choice.h"
#include "store/error_state.h"

namespace qv {

ViewReader::ViewReader(ViewState& state, std::unique_ptr<ViewPlan> plan, bool sorted)
    : state_(state), plan_(std::move(plan)), sorted_(sorted) {}

int32_t ViewReader::build(ViewState& state, std::unique_ptr<ViewReader>& out) {
  out.reset();
  store::FileDeclaration& primary = *state.view->primary;
  const KeyChoice choice = chooseOrderKey(state.terms, primary);
  const bool sorted = !state.terms.empty() && choice.key == nullptr;
  auto plan = std::make_unique<ViewPlan>(primary, choice.key, choice.backwards, state.structure.top);
  int32_t result = plan->setFilter(state.filterText);
  if (result != 0) return result;
  std::unique_ptr<ViewReader> reader(new ViewReader(state, std::move(plan), sorted));
  result = reader->start();
  if (result != 0) return result;
  out = std::move(reader);
  return 0;
}

int32_t ViewReader::collect() {
  // A restart collects afresh, so the rows reflect the records as they are at that time.
  rows_.clear();
  int32_t result = plan_->start();
  while (result == 0) {
    result = plan_->read(ReadDirection::Next);
    if (result != 0) break;
    SortedRow row;
    result = plan_->position(row.position);
    if (result != 0) return result;
    row.values = captureTermValues(state_.terms);
    rows_.push_back(std::move(row));
  }
  // The loop ends only on a nonzero result, so "not available" is the normal end of the records,
  // even when there are none. Other codes are failures and leave rows_ unsorted.
  if (result != store::ErrRecordNotAvailable) return result;
  sortRows(rows_, state_.terms);
  return 0;
}

int32_t ViewReader::start() {
  startValues_.reset();
  index_ = -1;
  return sorted_ ? collect() : plan_->start();
}

int32_t ViewReader::startAt(const std::vector<TermValue>& values) {
  const int32_t result = start();
  if (result != 0 || values.empty()) return result;
  startValues_ = values;
  return 0;
}

int32_t ViewReader::read(ReadDirection direction) {
  if (startValues_) {
    // Pass over the records before the start values, then deliver the first one not before them.
    const std::vector<TermValue> values = std::move(*startValues_);
    // Cleared before the loop because the loop calls read() itself; if it were still set, the
    // recursion would not end.
    startValues_.reset();
    for (;;) {
      const int32_t result = read(ReadDirection::Next);
      if (result != 0) return result;
      if (compareTermValues(captureTermValues(state_.terms), values, state_.terms) >= 0) return 0;
    }
  }
  if (!sorted_) return plan_->read(direction);
  const long size = static_cast<long>(rows_.size());
  // With 3 rows, a Previous right after start() (index_ -1) gives row 2, and so does a Previous
  // after running off the end (index_ 3).
  const long next = direction == ReadDirection::Next ? index_ + 1 : (index_ < 0 ? size - 1 : index_ - 1);
  if (next < 0 || next >= size) {
    // The end: a read the other way starts from this end.
    index_ = direction == ReadDirection::Next ? size : -1;
    return store::ErrRecordNotAvailable;
  }
  index_ = next;
  return plan_->reget(rows_[index_].position);
}

int32_t ViewReader::position(std::string& out) {
  if (!sorted_) return plan_->position(out);
  if (index_ < 0 || index_ >= static_cast<long>(rows_.size())) return store::ErrRecordNotAvailable;
  out = rows_[index_].position;
  return 0;
}

// In sorted mode this only moves the cursor and fetches nothing, so the next forward read delivers
// the row after this one. An unknown position leaves the cursor where it was.
int32_t ViewReader::reset(const std::string& position) {
  startValues_.reset();
  if (!sorted_) return plan_->reset(position);
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].position == position) {
      index_ = static_cast<long>(i);
      return 0;
    }
  }
  // Not a row of this view: refused like a malformed position.
  return store::ErrRecordNotFound;
}

int32_t ViewReader::reget(const std::string& position) { return plan_->reget(position); }

int32_t ViewReader::count(int64_t& out) {
  if (!sorted_) return plan_->count(out);
  out = static_cast<int64_t>(rows_.size());
  return 0;
}

}  // namespace qv
