/*
 * Delivers a view's joined records in the view's order, in one of two ways that build settles. If
 * a key or the file's own sequence serves, reads go straight to the JoinSet. Otherwise start
 * collects the positions and term values of all rows, sorts them, and read fetches the records
 * again by position. In the sorted case current_, nextRow_ and previousRow_ are the cursor over
 * rows_, so start has to run before reading; in the other case startValues_ holds a start by value
 * until the next read uses it.
 */
#include "query/view_order_node.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "query/view_key_choice.h"
#include "query/view_key_range.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/thread_files.h"

namespace qv {
namespace {

// The primary file's current key ("QUERY_KEY"), or null for record order.
store::KeyDeclaration* currentKeyOf(store::FileDeclaration& file) {
  store::OperationArgs args;
  if (store::runOperation(store::DriverOperation::QueryKey, file, args) != 0) return nullptr;
  // Answers count from 1, so 1 is keys[0]. Anything outside 1 to keyCount means record order, as
  // does a failed query.
  if (args.answer < 1 || args.answer > file.keyCount || file.keys == nullptr) return nullptr;
  return &file.keys[args.answer - 1];
}

}  // namespace

OrderNode::OrderNode(ViewState& state, std::unique_ptr<JoinSet> joins, bool sorted)
    : state_(state), joins_(std::move(joins)), sorted_(sorted) {}

// The output is emptied first and stays null on failure. Without order terms the view follows the
// primary file's current key, or record order if there is none, and is not sorted.
int32_t OrderNode::build(ViewState& state, std::unique_ptr<OrderNode>& out) {
  out.reset();
  store::FileDeclaration& primary = store::threadInstance(*state.view->primary);
  store::KeyDeclaration* key = nullptr;
  bool backwards = false;
  bool sorted = false;
  if (state.terms.empty()) {
    key = currentKeyOf(primary);
  } else {
    const KeyChoice choice = chooseOrderKey(state.terms, primary);
    key = choice.key;
    backwards = choice.backwards;
    // Rows are sorted only when there are terms and no key gives their order.
    sorted = choice.key == nullptr;
  }
  std::unique_ptr<JoinSet> joins;
  const int32_t result = JoinSet::build(state, key, backwards, joins);
  if (result != 0) return result;
  if (!sorted) joins->followPrimarySequence();
  out.reset(new OrderNode(state, std::move(joins), sorted));
  return 0;
}

int32_t OrderNode::collect() {
  rows_.clear();
  joins_->start();
  int32_t result = 0;
  std::vector<std::string> levels;
  while ((result = joins_->read(ReadDirection::Next)) == 0) {
    result = joins_->positions(levels);
    if (result != 0) return result;
    Row row;
    // The levels are encoded without term values, so that reset can find a row by comparing the
    // encoded strings.
    if (!encodeViewPosition(ViewPosition{levels, {}}, row.levels)) return store::ErrRecordNotFound;
    row.values = captureTermValues(state_.terms);
    rows_.push_back(std::move(row));
  }
  // Running out of records is the normal end of the loop; any other result is passed on and the
  // rows stay unsorted.
  if (result != store::ErrRecordNotAvailable) return result;
  // A stable sort keeps rows with equal terms in the order the joins delivered them.
  std::stable_sort(rows_.begin(), rows_.end(), [this](const Row& a, const Row& b) {
    return compareTermValues(a.values, b.values, state_.terms) < 0;
  });
  return 0;
}

// Puts the cursor between two rows, with no current record. An index equal to the number of rows
// is allowed: a next read then reports the end and a previous read gives the last row.
void OrderNode::placeBefore(long index) {
  current_ = -1;
  nextRow_ = index;
  previousRow_ = index - 1;
}

int32_t OrderNode::start() {
  startValues_.reset();
  if (!sorted_) {
    joins_->start();
    return 0;
  }
  const int32_t result = collect();
  // Either direction may come first: with 5 rows, a next read takes row 0 and a previous read
  // takes row 4.
  current_ = -1;
  nextRow_ = 0;
  previousRow_ = static_cast<long>(rows_.size()) - 1;
  return result;
}

// The record buffer carries the values to the key, so its content is saved and put back once the
// scan is positioned. Values go to the key's components by index, which relies on the terms
// matching the components in order. In record order there is nothing to position.
int32_t OrderNode::positionKeyAt(const std::vector<TermValue>& values) {
  FileScan& scan = joins_->primary();
  store::KeyDeclaration* key = scan.key();
  if (key == nullptr) return 0;
  store::FileDeclaration& file = scan.file();
  std::vector<uint8_t> saved(file.recordBuffer, file.recordBuffer + file.recordLength);
  for (int c = 0; c < key->componentCount; ++c) {
    if (static_cast<size_t>(c) < values.size()) {
      std::unique_ptr<ValueRef> field = storedFieldValue(file, std::abs(key->components[c]));
      if (!field) continue;
      if (values[c].isText) {
        field->fromText(values[c].text);
      } else {
        field->setReal(values[c].number);
      }
    } else {
      // Components without a value get the extreme that comes first in the read direction, so no
      // record with the given leading values is skipped.
      fillKeyComponent(file, *key, c, !scan.backwards());
    }
  }
  const int32_t result = scan.setAtBufferValue();
  std::memcpy(file.recordBuffer, saved.data(), saved.size());
  if (result == 0) joins_->continueFromPrimaryCursor();
  return result;
}

int32_t OrderNode::startAt(const std::vector<TermValue>& values) {
  if (sorted_) {
    // The rows stay as collected: positioning alone decides where reading goes on.
    startValues_.reset();
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), values, [this](const Row& row, const auto& v) {
      return compareTermValues(row.values, v, state_.terms) < 0;
    });
    // For terms 10, 20, 20, 30 and a start value of 20 the cursor goes before row 1, so the next
    // read gives the first 20 and a previous read the 10.
    placeBefore(values.empty() ? 0 : static_cast<long>(at - rows_.begin()));
    // With no values both ends are open, as after start.
    if (values.empty()) previousRow_ = static_cast<long>(rows_.size()) - 1;
    return 0;
  }
  joins_->start();
  startValues_.reset();
  if (values.empty()) return 0;
  // Through the key: start at the values' place in it, then pass over what still lies before.
  const int32_t result = positionKeyAt(values);
  if (result != 0) return result;
  // Kept only once the key has been positioned; the next read consumes it.
  startValues_ = values;
  return 0;
}

void OrderNode::startAtFilePosition(const std::string& position) {
  startValues_.reset();
  if (!sorted_) {
    joins_->resetToPrimary(position);
    return;
  }
  // The first row of that primary record in the sorted order.
  for (size_t i = 0; i < rows_.size(); ++i) {
    ViewPosition decoded;
    if (decodeViewPosition(rows_[i].levels, joins_->levelCount(), 0, decoded) && !decoded.levels.empty()) {
      // Sorted views read the primary file in record order, so its positions are the file's own.
      if (decoded.levels[0] == position) {
        placeBefore(static_cast<long>(i));
        return;
      }
    }
  }
  // If no row belongs to that record, the cursor goes behind the last row and a next read reports
  // the end.
  placeBefore(static_cast<long>(rows_.size()));
}

int32_t OrderNode::read(ReadDirection direction) {
  if (startValues_) {
    // The values are taken out before reading, so they apply to one call only, even if it fails. A
    // record equal to them is delivered, not passed over.
    const std::vector<TermValue> values = std::move(*startValues_);
    startValues_.reset();
    for (;;) {
      const int32_t result = joins_->read(ReadDirection::Next);
      if (result != 0) return result;
      if (compareTermValues(captureTermValues(state_.terms), values, state_.terms) >= 0) return 0;
    }
  }
  if (!sorted_) return joins_->read(direction);
  const long size = static_cast<long>(rows_.size());
  const long row = direction == ReadDirection::Next ? nextRow_ : previousRow_;
  if (row < 0 || row >= size) {
    // The end: a read the other way starts from this end.
    current_ = -1;
    if (direction == ReadDirection::Next) {
      nextRow_ = size;
      previousRow_ = size - 1;
    } else {
      nextRow_ = 0;
      previousRow_ = -1;
    }
    return store::ErrRecordNotAvailable;
  }
  ViewPosition decoded;
  if (!decodeViewPosition(rows_[row].levels, joins_->levelCount(), 0, decoded)) return store::ErrRecordNotFound;
  const int32_t result = joins_->reget(decoded.levels);
  if (result != 0) return result;
  // The cursor moves only after the record has been fetched, so a failed read leaves it on the
  // same row.
  current_ = row;
  nextRow_ = row + 1;
  previousRow_ = row - 1;
  return 0;
}

// A sorted view takes the term values from the collected row, not from the records in the buffers,
// so the position matches the place the row was sorted to. Without a current row there is no
// position.
int32_t OrderNode::position(std::string& out) {
  out.clear();
  ViewPosition position;
  if (sorted_) {
    if (current_ < 0 || current_ >= static_cast<long>(rows_.size())) return store::ErrRecordNotAvailable;
    if (!decodeViewPosition(rows_[current_].levels, joins_->levelCount(), 0, position)) return store::ErrRecordNotFound;
    for (const TermValue& value : rows_[current_].values) position.terms.push_back(termValueText(value));
  } else {
    const int32_t result = joins_->positions(position.levels);
    if (result != 0) return result;
  }
  return encodeViewPosition(position, out) ? 0 : store::ErrRecordNotFound;
}

int32_t OrderNode::decode(const std::string& position, ViewPosition& out) const {
  const size_t terms = sorted_ ? state_.terms.size() : 0;
  // Every composite record has a primary record.
  const bool valid = decodeViewPosition(position, joins_->levelCount(), terms, out) && !out.levels.empty() &&
                     !out.levels[0].empty();
  return valid ? 0 : store::ErrRecordNotFound;
}

// The text alone does not tell a number from a string, so the type comes from the term's
// expression. Texts beyond the view's terms are ignored.
std::vector<TermValue> OrderNode::termValuesOf(const std::vector<std::string>& texts) const {
  std::vector<TermValue> values;
  for (size_t i = 0; i < texts.size() && i < state_.terms.size(); ++i) {
    const ExpressionNode* root = state_.terms[i].tree ? state_.terms[i].tree->root() : nullptr;
    values.push_back(termValueFromText(texts[i], root != nullptr && isTextType(root->type)));
  }
  return values;
}

int32_t OrderNode::reset(const std::string& position) {
  ViewPosition decoded;
  const int32_t result = decode(position, decoded);
  if (result != 0) return result;
  startValues_.reset();
  if (!sorted_) return joins_->reset(decoded.levels);
  std::string levels;
  if (!encodeViewPosition(ViewPosition{decoded.levels, {}}, levels)) return store::ErrRecordNotFound;
  const std::vector<TermValue> values = termValuesOf(decoded.terms);
  const auto compareRow = [this](const Row& row, const std::vector<TermValue>& v) {
    return compareTermValues(row.values, v, state_.terms) < 0;
  };
  // Rows with equal terms lie side by side, so only that run is searched for the same levels. In
  // 10, 20, 20, 30 a position with 20 is compared with rows 1 and 2.
  const auto first = std::lower_bound(rows_.begin(), rows_.end(), values, compareRow);
  for (auto it = first; it != rows_.end() && compareTermValues(it->values, values, state_.terms) == 0; ++it) {
    if (it->levels == levels) {
      const long row = static_cast<long>(it - rows_.begin());
      current_ = row;
      nextRow_ = row + 1;
      previousRow_ = row - 1;
      return 0;
    }
  }
  // The record is no longer among the rows: go on from its place in the order.
  placeBefore(static_cast<long>(first - rows_.begin()));
  return 0;
}

// Fetches the records without moving the row cursor or dropping a pending start.
int32_t OrderNode::reget(const std::string& position) {
  ViewPosition decoded;
  const int32_t result = decode(position, decoded);
  return result != 0 ? result : joins_->reget(decoded.levels);
}

// Accepts a position with any number of term values and uses only its levels. The new position is
// built from the records just fetched, with term values only if this view is sorted.
int32_t OrderNode::regetForeign(const std::string& position, std::string& fresh) {
  fresh.clear();
  ViewPosition decoded;
  if (!decodeViewPosition(position, joins_->levelCount(), kAnyTermCount, decoded)) return store::ErrRecordNotFound;
  int32_t result = joins_->reget(decoded.levels);
  if (result != 0) return result;
  ViewPosition own;
  result = joins_->positions(own.levels);
  if (result != 0) return result;
  if (sorted_) {
    for (const TermValue& value : captureTermValues(state_.terms)) own.terms.push_back(termValueText(value));
  }
  return encodeViewPosition(own, fresh) ? 0 : store::ErrRecordNotFound;
}

int32_t OrderNode::count(int64_t& out) {
  if (!sorted_) return joins_->count(out);
  // This is the number of rows at the last collection; records added or deleted since then do not
  // change it.
  out = static_cast<int64_t>(rows_.size());
  return 0;
}

}  // namespace qv
