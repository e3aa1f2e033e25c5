// The transitions of a QuorvaneFile's state and lock level, and the invariants each
// state promises (file_state.h; the README's table).
#include <string>

#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane {

// Moves a file between its states and lock levels and, when kStateChecks is on, verifies each
// move. enter() and lockTo() work alike: test the move against the allowed transitions, assign the
// new value, then check what that value promises about the other fields. noteChange() and
// dropState() go through enter(), so they get the same checks. Since the promises are tested right
// after the assignment, a caller must bring the cache, shadow map, slots and mode flags into the
// new shape before it asks for the move. With kStateChecks off, both reduce to the assignment.
void QuorvaneFile::enter(FileState next) {
  if constexpr (kStateChecks) {
    if (!fileTransitionAllowed(state_, next)) {
      stateBreach("file state transition not allowed",
                  (std::string(stateName(state_)) + " -> " + stateName(next)).c_str());
    }
  }
  state_ = next;
  if constexpr (kStateChecks) checkStateInvariants();
}

void QuorvaneFile::lockTo(LockLevel next) {
  if constexpr (kStateChecks) {
    if (!lockTransitionAllowed(lock_, next)) {
      stateBreach("lock level transition not allowed",
                  (std::string(lockName(lock_)) + " -> " + lockName(next)).c_str());
    }
  }
  // heldSlot_, readerRanges_ and belowExclusive_ must already fit the new level: a move to kReader
  // needs heldSlot_ at 0 or above, a move to kNone needs it negative again.
  lock_ = next;
  if constexpr (kStateChecks) checkLockInvariants();
}

void QuorvaneFile::noteChange() {
  switch (state_) {
    case FileState::kChanged:
    // Staying here keeps the record that phase one is done; dirty() is true in this state as well
    // as in kChanged.
    case FileState::kAreaWritten:  // a transaction's file between its phases
      return;
    default:
      enter(FileState::kChanged);
  }
}

// The containers are emptied before enter(), because kUnloaded demands an empty cache and no
// shadow area. header_ keeps its old bytes, so headerKnown() goes by the state and not by the
// header's content.
void QuorvaneFile::dropState() {
  cache_.clear();
  shadowMap_.clear();
  shadowedPages_.clear();
  nextTemporary_ = -1;
  enter(FileState::kUnloaded);
}

void QuorvaneFile::checkStateInvariants() const {
  const auto require = [&](bool holds, const char* what) {
    if (!holds) stateBreach(what, stateName(state_));
  };
  switch (state_) {
    case FileState::kUnloaded:
      require(cache_.size() == 0, "pages cached without a header");
      require(shadowMap_.empty() && shadowedPages_.empty(), "a shadow area without a header");
      break;
    case FileState::kSettled:
      require(cache_.dirtyCount() == 0, "changed pages in a settled state");
      require(shadowMap_.empty() && shadowedPages_.empty(), "a shadow area in a settled state");
      require(!header_.pending(), "a pending header in a settled state");
      break;
    case FileState::kOldBesideArea:
      require(cache_.size() == 0, "pages cached from before the area was found");
      require(shadowMap_.empty(), "an area that does not count is mapped");
      require(header_.pending(), "the old state without its pending header");
      break;
    case FileState::kThroughArea:
      require(cache_.dirtyCount() == 0, "changed pages while reading through an area");
      require(!shadowMap_.empty(), "reading through an area without its map");
      require(header_.pending(), "reading through an area under a settled header");
      break;
    // Neither shadowMap_ nor the header is constrained, since changes may lie on top of an area
    // still being read through.
    case FileState::kChanged:
      require(shadowedPages_.empty(), "pages of an earlier phase one left over");
      break;
    case FileState::kAreaWritten:
      require(header_.pending(), "phase one done under a settled header");
      require(!memoryOnly(), "a shadow area written for a file in memory");
      break;
    // With handle_ null, memoryOnly() is true here too, so only the state tells a kept file from
    // one in memory.
    case FileState::kKept:
      require(handle_ == nullptr, "a kept file still open");
      require(cache_.dirtyCount() == 0, "changed pages kept after close");
      require(lock_ == LockLevel::kNone, "a kept file holding locks");
      break;
    case FileState::kReopened:
      require(handle_ != nullptr, "a reopened file without a handle");
      require(cache_.dirtyCount() == 0, "changed pages in a reopened cache");
      break;
  }
}

void QuorvaneFile::checkLockInvariants() const {
  const auto require = [&](bool holds, const char* what) {
    if (!holds) stateBreach(what, lockName(lock_));
  };
  switch (lock_) {
    case LockLevel::kNone:
      require(heldSlot_ < 0, "a reader slot held while not acquired");
      require(readerRanges_.empty(), "reader slots held while not acquired");
      break;
    case LockLevel::kOnCache:
      require(heldSlot_ < 0 && readerRanges_.empty(), "a lock held by a read on the cache");
      require(readState_ && sharedMode_, "a read on the cache outside shared read state");
      break;
    case LockLevel::kSole:
      require(heldSlot_ < 0, "a reader slot held without sharing");
      require(!sharedMode_ || memoryOnly(), "a shared file acquired without a lock");
      break;
    case LockLevel::kReader:
      require(heldSlot_ >= 0, "reader level without a slot");
      require(readState_ && sharedMode_, "a reader slot outside shared read state");
      break;
    case LockLevel::kUpdate:
      require(heldSlot_ < 0, "a reader slot held by the writer");
      require(!readState_ && sharedMode_, "the update byte outside shared write state");
      break;
    // acquisition() answers belowExclusive_ at this level, so it must name a real level beneath:
    // kNone, kSole or kUpdate pass. With kUpdate beneath, acquired() stays true; with kNone, it is
    // false although the reader slots are held.
    case LockLevel::kExclusive:
      require(belowExclusive_ != LockLevel::kExclusive, "exclusive on top of exclusive");
      require(belowExclusive_ != LockLevel::kReader && belowExclusive_ != LockLevel::kOnCache,
              "a reader shutting readers out");
      break;
  }
}

}  // namespace qv::quorvane
