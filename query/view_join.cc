/*
 * Delivers the records of a joined file that belong to the record now in the parent's buffer.
 * KeyJoin positions in a key and reads while the values match, ConditionJoin reads on until an
 * expression holds, and OuterJoin wraps a join to give one cleared record when nothing matches.
 * set has to be called again when the parent's record changes, before the reads.
 */
#include "query/view_join.h"

#include <cstdlib>
#include <cstring>

#include "query/expression_evaluator.h"
#include "query/view_key_range.h"
#include "store/error_state.h"

namespace qv {

KeyJoin::KeyJoin(std::unique_ptr<FileScan> scan, store::FileDeclaration& parent,
                 const std::vector<uint16_t>& parentFields)
    : scan_(std::move(scan)), key_(*scan_->key()), noCase_((key_.flags & store::KeyNoCase) != 0) {
  for (size_t i = 0; i < parentFields.size(); ++i) {
    std::unique_ptr<ValueRef> parentValue = storedFieldValue(parent, parentFields[i]);
    std::unique_ptr<ValueRef> joinedValue =
        i < key_.componentCount ? storedFieldValue(scan_->file(), std::abs(key_.components[i])) : nullptr;
    // More parent fields than key components, a field number of 0 or a field without a value makes
    // the join invalid.
    if (!parentValue || !joinedValue || parentFields[i] == 0) {
      valid_ = false;
      return;
    }
    parentValues_.push_back(std::move(parentValue));
    joinedValues_.push_back(std::move(joinedValue));
  }
}

int32_t KeyJoin::set(ReadDirection direction) {
  store::FileDeclaration& file = scan_->file();
  std::vector<uint8_t> saved(file.recordBuffer, file.recordBuffer + file.recordLength);
  for (size_t i = 0; i < joinedValues_.size(); ++i) joinedValues_[i]->assign(*parentValues_[i]);
  // The components past the join's start before (reading forwards) or after (backwards) every
  // record with the parent's values.
  const bool forwards = direction == ReadDirection::Next;
  for (int c = static_cast<int>(joinedValues_.size()); c < key_.componentCount; ++c) {
    fillKeyComponent(file, key_, c, forwards);
  }
  const int32_t result = scan_->setAtBufferValue();
  std::memcpy(file.recordBuffer, saved.data(), saved.size());
  return result;
}

bool KeyJoin::matches() const {
  for (size_t i = 0; i < joinedValues_.size(); ++i) {
    const int c = noCase_ ? joinedValues_[i]->compareNoCase(*parentValues_[i])
                          : joinedValues_[i]->compare(*parentValues_[i]);
    if (c != 0) return false;
  }
  return true;
}

// The key keeps equal values together, so the first mismatch means there are no more matches. The
// comparison uses the record buffer after the read, so the joined fields must be among the
// projected ones.
int32_t KeyJoin::readMatching(ReadDirection direction) {
  const int32_t result = scan_->read(direction);
  if (result != 0) return result;
  return matches() ? 0 : store::ErrRecordNotAvailable;
}

ConditionJoin::ConditionJoin(std::unique_ptr<FileScan> scan, ExpressionTreePtr condition)
    : scan_(std::move(scan)), condition_(std::move(condition)) {}

// Matches may lie anywhere in the scan, so a failing record is skipped and only an error from the
// scan, such as its end, stops the loop.
int32_t ConditionJoin::readMatching(ReadDirection direction) {
  for (;;) {
    const int32_t result = scan_->read(direction);
    if (result != 0) return result;
    if (isTrue(condition_.get())) return 0;
  }
}

int32_t OuterJoin::set(ReadDirection direction) {
  state_ = State::Fresh;
  return join_->set(direction);
}

int32_t OuterJoin::readOrClear(ReadDirection direction) {
  if (state_ == State::Cleared) return store::ErrRecordNotAvailable;
  const int32_t result = join_->read(direction);
  // Without a match the reads give 0 for the cleared record and then the error; with two matches
  // they give 0, 0 and the error, as the state is Matched by then.
  if (result == store::ErrRecordNotAvailable && state_ == State::Fresh) {
    join_->clearProjected();
    state_ = State::Cleared;
    return 0;
  }
  if (result == 0) state_ = State::Matched;
  return result;
}

int32_t OuterJoin::position(std::string& out) {
  if (state_ == State::Cleared) {
    // An empty string stands for the cleared record, and reset and reget take it back that way.
    out.clear();
    return 0;
  }
  return join_->position(out);
}

int32_t OuterJoin::reset(std::string_view position) {
  if (position.empty()) {
    state_ = State::Cleared;
    return 0;
  }
  // Matched, so that running out of records after the reset does not add a cleared one.
  state_ = State::Matched;
  return join_->reset(position);
}

int32_t OuterJoin::reget(std::string_view position) {
  if (position.empty()) {
    join_->clearProjected();
    state_ = State::Cleared;
    return 0;
  }
  state_ = State::Matched;
  return join_->reget(position);
}

}  // namespace qv
