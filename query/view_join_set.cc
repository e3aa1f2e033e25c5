/*
 * Delivers a view's composite records as nested loops over one plan node per level. The level tree
 * is flattened depth-first, so a parent's index is below those of its joins, and its record must
 * be in the buffers before they are set. A read starts from a cursor the caller placed, from a
 * pending position, from an end, or from the current record, and in the last case moves the
 * innermost level first. Between levels ErrRecordNotAvailable means that the level above has to
 * move on; other errors go straight up to the caller.
 */
#include "query/view_join_set.h"

#include "query/expression_annotate.h"
#include "query/expression_error.h"
#include "query/expression_parser.h"
#include "query/view_join.h"
#include "query/view_key_range.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/state_word.h"
#include "store/thread_files.h"

namespace qv {
namespace {

// Points into the view's structure, which must stay in place while the levels are built. `parent`
// is an index into the same list, -1 for the top level.
struct LevelShape {
  const ViewLevel* level;
  int parent;
};

// A level is listed before its joins: a top level A with joins B (itself joined to C) and D gives
// A, B, C, D with parents -1, 0, 1, 0.
void walk(const ViewLevel& level, int parent, std::vector<LevelShape>& out) {
  const int index = static_cast<int>(out.size());
  out.push_back({&level, parent});
  for (const ViewLevel& join : level.joins) walk(join, index, out);
}

}  // namespace

int32_t JoinSet::build(ViewState& state, store::KeyDeclaration* key, bool backwards, std::unique_ptr<JoinSet>& out) {
  out.reset();
  std::vector<LevelShape> shapes;
  walk(state.structure.top, -1, shapes);
  // From here on shapes[i] is paired with the view's levels[i] by index alone, so lists of
  // different lengths cannot be used.
  if (shapes.size() != state.view->levelCount) return store::ErrInvalidRecordDeclaration;
  std::vector<store::FileDeclaration*> files;
  for (size_t i = 0; i < shapes.size(); ++i) files.push_back(&store::threadInstance(*state.view->levels[i].file));

  std::unique_ptr<JoinSet> set(new JoinSet);
  for (size_t i = 0; i < shapes.size(); ++i) {
    const ViewLevel& shape = *shapes[i].level;
    store::FileDeclaration& file = *files[i];
    Level level;
    level.parent = shapes[i].parent;
    if (i == 0) {
      store::KeyDeclaration* primaryKey = key != nullptr ? store::threadInstanceKey(file, key) : nullptr;
      auto scan = std::make_unique<FileScan>(file, primaryKey, backwards, shape);
      set->primary_ = scan.get();
      level.node = std::move(scan);
    } else if (shape.conditionJoin) {
      ExpressionTreePtr condition = parseExpression(shape.condition);
      if (!condition) return lastExpressionError().code;
      annotateExpression(condition.get(), nullptr);
      level.node = std::make_unique<ConditionJoin>(std::make_unique<FileScan>(file, nullptr, false, shape),
                                                   std::move(condition));
    } else {
      store::KeyDeclaration* joinKey = store::threadInstanceKey(file, state.view->levels[i].key);
      if (joinKey == nullptr) return store::ErrInvalidRecordDeclaration;
      auto join = std::make_unique<KeyJoin>(std::make_unique<FileScan>(file, joinKey, false, shape),
                                            *files[static_cast<size_t>(level.parent)], shape.parentFields);
      if (!join->valid()) return store::ErrInvalidRecordDeclaration;
      level.node = std::move(join);
    }
    // The top level is never wrapped, so it cannot be a cleared row; reset() and reget() rely on
    // this when they refuse an empty first position.
    if (i > 0 && !shape.inner) level.node = std::make_unique<OuterJoin>(std::move(level.node));
    set->levels_.push_back(std::move(level));
  }
  // The filter has to be built before the key range, which is derived from the parts attached to
  // level 0. Until both are done `out` stays null, so a failed build hands nothing over.
  const int32_t result = set->filter_.build(state.filterText, files);
  if (result != 0) return result;
  if (set->primary_->key() != nullptr) {
    set->primary_->setRange(KeyRange::build(*files[0], *set->primary_->key(), set->filter_.parts(0)));
  }
  out = std::move(set);
  return 0;
}

// Under a cleared parent setLevel() leaves the node untouched, so the node's own answer may date
// from an earlier parent record; the inherited flag is therefore asked first.
bool JoinSet::isNull(size_t level) const {
  return levels_[level].inheritedNull || levels_[level].node->isNull();
}

bool JoinSet::parentIsNull(size_t level) const {
  const int parent = levels_[level].parent;
  return parent >= 0 && isNull(static_cast<size_t>(parent));
}

// Needs the parent's flags to be current, which the index order ensures. Below a cleared parent no
// file is read: the level owes one cleared row, which readLevel() hands out once before reporting
// the end.
int32_t JoinSet::setLevel(size_t index, ReadDirection direction) {
  Level& level = levels_[index];
  level.inheritedNull = parentIsNull(index);
  level.nullPending = level.inheritedNull;
  return level.inheritedNull ? 0 : level.node->set(direction);
}

int32_t JoinSet::readLevel(size_t index, ReadDirection direction) {
  Level& level = levels_[index];
  if (level.inheritedNull) {
    if (!level.nullPending) return store::ErrRecordNotAvailable;
    level.nullPending = false;
    level.node->clearProjected();
    return 0;
  }
  return level.node->read(direction);
}

// Reads level `index` on until a record passes its filter parts and every deeper level finds
// a record too.
int32_t JoinSet::advanceAt(size_t index, ReadDirection direction) {
  for (;;) {
    // The primary file reads on in batches until a record passes the parts attached to it.
    int32_t result = index == 0 ? primary_->readUntil(direction, [this] { return filter_.passes(0); })
                                : readLevel(index, direction);
    if (result != 0) return result;
    if (index == 0) {
      // When a deeper level finds nothing, only this primary record is dropped and the loop reads
      // the next one; success and real errors both leave the loop.
      result = descend(1, direction);
      if (result != store::ErrRecordNotAvailable) return result;
      continue;
    }
    if (result != 0) return result;
    if (!filter_.passes(index)) continue;
    result = descend(index + 1, direction);
    if (result != store::ErrRecordNotAvailable) return result;
  }
}

// Starts level `index` and every level after it afresh for the records above them.
int32_t JoinSet::descend(size_t index, ReadDirection direction) {
  if (index == levels_.size()) return 0;
  const int32_t result = setLevel(index, direction);
  return result != 0 ? result : advanceAt(index, direction);
}

// With levels 0, 1 and 2, level 2 is read on first. Once it runs out, level 1 moves to its next
// record and level 2 starts afresh beneath it; only when level 1 is finished too does level 0
// move.
int32_t JoinSet::advance(ReadDirection direction) {
  for (size_t index = levels_.size(); index-- > 0;) {
    const int32_t result = advanceAt(index, direction);
    if (result != store::ErrRecordNotAvailable) return result;
  }
  return store::ErrRecordNotAvailable;
}

void JoinSet::continueFromPrimaryCursor() {
  start();
  primaryPositioned_ = true;
}

void JoinSet::start() {
  primaryPositioned_ = false;
  started_ = false;
  current_ = false;
  endReached_.reset();
  pendingReset_.reset();
  pendingPrimary_.reset();
}

int32_t JoinSet::applyReset(ReadDirection direction) {
  if (pendingPrimary_) {
    const std::string position = std::move(*pendingPrimary_);
    pendingPrimary_.reset();
    const int32_t result = primary_->resetToFilePosition(position);
    return result != 0 ? result : advanceAt(0, direction);
  }
  const std::vector<std::string> positions = std::move(*pendingReset_);
  pendingReset_.reset();
  // Parents are restored before their joins, because each join finds its records from the parent's
  // values in the buffers. A position given for a level below a cleared parent contradicts the row
  // and is refused.
  for (size_t i = 0; i < levels_.size(); ++i) {
    Level& level = levels_[i];
    level.inheritedNull = parentIsNull(i);
    level.nullPending = false;
    if (level.inheritedNull) {
      if (!positions[i].empty()) return store::ErrRecordNotFound;
      level.node->clearProjected();
      continue;
    }
    int32_t result = 0;
    if (positions[i].empty()) {
      result = level.node->reget(positions[i]);  // only an outer join has a cleared row
    } else {
      // Resetting only sets the place; the forward read brings the record itself back, whatever
      // the direction asked for. The advance after the loop then steps off it in that direction.
      result = level.node->reset(positions[i]);
      if (result == 0) result = level.node->read(ReadDirection::Next);
    }
    if (result != 0) return result;
  }
  return advance(direction);
}

int32_t JoinSet::read(ReadDirection direction) {
  store::DriverState* primaryState = store::driverStateOf(primary_->file());
  if (follow_ && started_ && current_ && !pendingReset_ && !pendingPrimary_ && !primaryPositioned_ &&
      primaryState != nullptr && (primaryState->stateWord & store::StateResequenced) != 0 && !delivered_.empty()) {
    // The program set the primary file's sequence since the last read: go on from the record
    // delivered last.
    pendingReset_ = delivered_;
  }
  // Must be zeroed before positions() runs below: with an old stamp still matching, positions()
  // would hand back the previous record's place instead of asking the nodes.
  deliveredStamp_ = 0;
  const int32_t result = readComposite(direction);
  if (follow_ && result == 0 && positions(delivered_) != 0) delivered_.clear();
  if (follow_ && result == 0 && !delivered_.empty()) deliveredStamp_ = primaryStamp();
  // The view's own positioning is not the program's.
  if ((primaryState = store::driverStateOf(primary_->file())) != nullptr) {
    primaryState->stateWord &= ~store::StateResequenced;
  }
  return result;
}

int32_t JoinSet::readComposite(ReadDirection direction) {
  int32_t result = 0;
  if (primaryPositioned_) {
    primaryPositioned_ = false;
    result = advanceAt(0, direction);
  } else if (pendingReset_ || pendingPrimary_) {
    result = applyReset(direction);
  } else if (!started_) {
    if (endReached_ && *endReached_ == direction) return store::ErrRecordNotAvailable;
    result = descend(0, direction);
  } else {
    result = advance(direction);
  }
  // A real error leaves started_ as it was, while the end clears it and notes the direction.
  // Another read that way then stops at the check above without touching a file, and one the other
  // way enters through descend().
  current_ = result == 0;
  if (result == 0) {
    started_ = true;
    endReached_.reset();
  } else if (result == store::ErrRecordNotAvailable) {
    started_ = false;
    endReached_ = direction;
  }
  return result;
}

// With joins the primary file's stamp says nothing about the other levels, so 0 is returned, which
// positions() takes as no shortcut.
uint64_t JoinSet::primaryStamp() const {
  if (levels_.size() != 1 || levels_[0].node.get() != primary_) return 0;
  const store::DriverState* state = store::driverStateOf(primary_->file());
  return state != nullptr ? state->lastOperation : 0;
}

int32_t JoinSet::positions(std::vector<std::string>& out) {
  if (current_ && deliveredStamp_ != 0 && deliveredStamp_ == primaryStamp()) {
    out = delivered_;  // nothing ran on the file since the read: it stands where it was
    return 0;
  }
  out.assign(levels_.size(), std::string());
  if (!current_) return store::ErrRecordNotAvailable;
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (isNull(i)) continue;
    const int32_t result = levels_[i].node->position(out[i]);
    if (result != 0) return result;
  }
  return 0;
}

int32_t JoinSet::reset(const std::vector<std::string>& positions) {
  if (positions.size() != levels_.size() || positions.empty() || positions[0].empty()) return store::ErrRecordNotFound;
  pendingPrimary_.reset();
  pendingReset_ = positions;
  endReached_.reset();
  return 0;
}

void JoinSet::resetToPrimary(const std::string& position) {
  pendingReset_.reset();
  pendingPrimary_ = position;
  endReached_.reset();
}

// Loads the buffers without testing the filter and without moving the reading place: started_ and
// any pending reset stay as they are, so a caller who wants to read on from here calls reset() as
// well.
int32_t JoinSet::reget(const std::vector<std::string>& positions) {
  if (positions.size() != levels_.size() || positions.empty() || positions[0].empty()) return store::ErrRecordNotFound;
  for (size_t i = 0; i < levels_.size(); ++i) {
    Level& level = levels_[i];
    level.inheritedNull = parentIsNull(i);
    level.nullPending = false;
    if (level.inheritedNull) {
      if (!positions[i].empty()) return store::ErrRecordNotFound;
      level.node->clearProjected();
      continue;
    }
    const int32_t result = level.node->reget(positions[i]);
    if (result != 0) return result;
  }
  current_ = true;
  return 0;
}

int32_t JoinSet::count(int64_t& out) {
  out = 0;
  // The place must be saved before start() wipes it. A pending reset is kept as it is and put back
  // afterwards; otherwise the current record is remembered, so that the buffers can be loaded
  // again after the count has read through them.
  std::vector<std::string> here = delivered_;
  const std::vector<std::string> delivered = delivered_;
  const bool resume =
      !pendingReset_ && !pendingPrimary_ && current_ && ((follow_ && !here.empty()) || positions(here) == 0);
  std::optional<std::vector<std::string>> pending = pendingReset_;
  std::optional<std::string> pendingPrimary = pendingPrimary_;
  start();
  const bool follow = follow_;
  follow_ = false;  // counting delivers nothing to go on from
  int32_t result = 0;
  while ((result = read(ReadDirection::Next)) == 0) ++out;
  follow_ = follow;
  if (result != store::ErrRecordNotAvailable) return result;
  start();
  delivered_ = delivered;
  pendingReset_ = pending;
  pendingPrimary_ = pendingPrimary;
  if (!resume) return 0;
  // Loading the record and setting the place are separate steps: the first restores the buffers,
  // the second makes the next read go on after that record.
  result = reget(here);
  return result != 0 ? result : reset(here);
}

}  // namespace qv
