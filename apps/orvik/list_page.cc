/*
 * Fills and moves a list's page by reading records along the file's key. Each record passes
 * through the calling thread's record buffer, where read copies it into a row with its key
 * position; readFrom chains such reads from a stored position, and the refills and scroll build on
 * it. Between calls the rows stand in key order, whichever way they were read.
 */
#include "apps/orvik/list_page.h"

#include "platform/runtime_lock.h"
#include "store/error_state.h"
#include "store/file_statements.h"

namespace qv::orvik {
namespace {

constexpr int kEnd = 1;

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int ListPage::read(bool forward, ListRow* row) {
  int32_t error = 0;
  {
    platform::RuntimeLockYield yield;
    error = forward ? store::nextRecord(*table_.file) : store::previousRecord(*table_.file);
  }
  if (error == store::ErrRecordNotAvailable) return kEnd;
  if (error != 0) return error;
  row->cells.clear();
  for (size_t f = 0; f < table_.fields.size(); ++f) row->cells.push_back(trimmed(fieldValue(table_, f)));
  row->key = fieldValue(table_, 0);
  row->position.clear();
  return store::positionOf(*table_.key, row->position);
}

// An empty position starts at the first record, or at the last when reading backward. Backward
// reads meet the records in reverse, so atTop puts each before the one read earlier to restore key
// order.
int ListPage::readFrom(const std::string& position, bool forward, bool skipSelf, int wanted, bool atTop) {
  int32_t error = 0;
  {
    platform::RuntimeLockYield yield;
    error = position.empty() ? store::setKey(*table_.key) : store::resetKey(*table_.key, position);
  }
  if (error != 0) return error;
  int added = 0;
  while (added < wanted) {
    ListRow row;
    const int result = read(forward, &row);
    if (result == kEnd) return 0;  // the end of the file ends the fill quietly
    if (result != 0) return result;
    // Only the first record read can be the starting one. If that record is gone by now, another
    // comes first and is kept.
    if (skipSelf && row.position == position) {
      skipSelf = false;
      continue;
    }
    skipSelf = false;
    if (atTop) {
      rows_.insert(rows_.begin(), std::move(row));
    } else {
      rows_.push_back(std::move(row));
    }
    ++added;
  }
  return 0;
}

int ListPage::refillAround(const std::string& position, int rows) {
  rows_.clear();
  int error = readFrom(position, true, false, rows, false);
  if (error != 0) return error;
  // With 10 rows wanted and 4 records from the position to the end, 6 are left to read backward
  // from the first row, which is itself skipped.
  const int left = rows - static_cast<int>(rows_.size());
  if (left <= 0) return 0;
  // Short of a page at the end: fill the top from before the first row (or the file's end).
  const std::string from = rows_.empty() ? std::string() : rows_.front().position;
  return readFrom(from, false, !from.empty(), left, true);
}

int ListPage::refillFromStart(int rows) { return refillAround(std::string(), rows); }

int ListPage::refillToEnd(int rows) {
  rows_.clear();
  return readFrom(std::string(), false, false, rows, true);
}

int ListPage::scroll(bool forward, int count, int rows, int* moved) {
  *moved = 0;
  if (rows_.empty()) return refillFromStart(rows);
  const std::string from = forward ? rows_.back().position : rows_.front().position;
  // readFrom collects into rows_, so the page is set aside meanwhile and put back before the error
  // is looked at: a failed read leaves the page as it was.
  std::vector<ListRow> kept = rows_;
  rows_.clear();
  int error = readFrom(from, forward, true, count, false);  // nearest first
  std::vector<ListRow> fresh = std::move(rows_);
  rows_ = std::move(kept);
  if (error != 0) return error;
  for (ListRow& row : fresh) {
    // A row is dropped only for a row that arrives, so a scroll that finds 2 of 10 records moves
    // by 2 and the page stays full.
    if (static_cast<int>(rows_.size()) >= rows) {
      if (forward) {
        rows_.erase(rows_.begin());
      } else {
        rows_.pop_back();
      }
    }
    if (forward) {
      rows_.push_back(std::move(row));
    } else {
      rows_.insert(rows_.begin(), std::move(row));
    }
    ++*moved;
  }
  return 0;
}

int ListPage::rowOf(const std::string& position) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].position == position) return static_cast<int>(i) + 1;
  return 0;
}

void ListPage::removeRow(int row) {
  if (row >= 1 && row <= static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + (row - 1));
}

void ListPage::formatRow(int row, std::vector<std::string>* cells) {
  cells->clear();
  if (row < 1 || row > static_cast<int>(rows_.size())) return;
  *cells = rows_[static_cast<size_t>(row - 1)].cells;
}

}  // namespace qv::orvik
