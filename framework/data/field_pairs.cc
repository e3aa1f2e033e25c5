/*
 * Copies, clears and compares lists of value pairs, finding the right storage at the time of the
 * operation. Each operation walks the pairs in order and wraps the sides it uses in a
 * ResolvedSide, which redirects a record field to the calling thread's buffer. The buffered
 * variant adds a third value per pair that the list owns, and which needs no such redirection. The
 * lists keep pointers to the sides, so values and files must outlive their use.
 */
#include "framework/data/field_pairs.h"

#include "store/thread_files.h"

namespace qv::framework {

ResolvedSide::ResolvedSide(const PairSide& side) : value_(side.value) {
  // A plain variable has one storage for all threads.
  if (side.file == nullptr) return;
  // The value points into the record of the declaration the caller named (the declared
  // original or some thread's instance); the same offset in this thread's record is ours.
  uint8_t* mine = store::threadRecordBuffer(store::declaredOriginal(*side.file));
  uint8_t* declared = side.file->recordBuffer;
  uint8_t* at = side.value->address();
  if (mine == declared || declared == nullptr || at < declared ||
      at >= declared + side.file->recordLength) {
    return;  // same buffer, or a value outside the record: use it as it is
  }
  moved_ = side.value->cloneRef(false);
  if (moved_ == nullptr) return;
  // Keeps the offset: a field 20 bytes into the named record ends up 20 bytes into this thread's
  // record. The caller's own reference is not touched, so other threads can go on using it.
  moved_->setAddress(mine + (at - declared));
  value_ = moved_.get();
}

void FieldPairList::createList() { pairs_.clear(); }

void FieldPairList::releaseList() { pairs_.clear(); }

void FieldPairList::addPair(PairSide left, PairSide right) {
  pairs_.push_back(Pair{left, right, nullptr});
}

void FieldPairList::setRightFromLeft() {
  // Both temporaries live until the end of the full expression, so the moved references are still
  // valid while assign runs.
  for (const Pair& p : pairs_) ResolvedSide(p.right)->assign(*ResolvedSide(p.left));
}

void FieldPairList::setLeftFromRight() {
  for (const Pair& p : pairs_) ResolvedSide(p.left)->assign(*ResolvedSide(p.right));
}

void FieldPairList::clearLeft() {
  for (const Pair& p : pairs_) ResolvedSide(p.left)->clear(kClearBlank);
}

void FieldPairList::clearRight() {
  for (const Pair& p : pairs_) ResolvedSide(p.right)->clear(kClearBlank);
}

bool FieldPairList::leftEqualsRight() const {
  for (const Pair& p : pairs_) {
    if (ResolvedSide(p.left)->compare(*ResolvedSide(p.right)) != 0) return false;
  }
  return true;
}

void BufferedFieldPairs::addPair(PairSide left, PairSide right) {
  std::unique_ptr<ValueRef> buffer = ResolvedSide(right)->cloneRef(true);
  if (buffer != nullptr) buffer->clear(kClearBlank);
  // The pair is kept even if no buffer could be made; the buffer operations then skip it, and the
  // buffer comparisons count it as equal.
  pairs_.push_back(Pair{left, right, std::move(buffer)});
}

void BufferedFieldPairs::setBufferFromLeft() {
  for (const Pair& p : pairs_) {
    if (p.buffer) p.buffer->assign(*ResolvedSide(p.left));
  }
}

void BufferedFieldPairs::setBufferFromRight() {
  for (const Pair& p : pairs_) {
    if (p.buffer) p.buffer->assign(*ResolvedSide(p.right));
  }
}

void BufferedFieldPairs::setLeftFromBuffer() {
  for (const Pair& p : pairs_) {
    if (p.buffer) ResolvedSide(p.left)->assign(*p.buffer);
  }
}

void BufferedFieldPairs::setRightFromBuffer() {
  for (const Pair& p : pairs_) {
    if (p.buffer) ResolvedSide(p.right)->assign(*p.buffer);
  }
}

bool BufferedFieldPairs::leftEqualsBuffer() const {
  for (const Pair& p : pairs_) {
    if (p.buffer && ResolvedSide(p.left)->compare(*p.buffer) != 0) return false;
  }
  return true;
}

bool BufferedFieldPairs::rightEqualsBuffer() const {
  for (const Pair& p : pairs_) {
    if (p.buffer && ResolvedSide(p.right)->compare(*p.buffer) != 0) return false;
  }
  return true;
}

}  // namespace qv::framework
