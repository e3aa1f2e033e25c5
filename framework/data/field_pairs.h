#pragma once
// Lists of value pairs that the framework copies and compares as a whole: the linking
// fields of a relation, the limited key components of a range, values kept for later.
//
// The lists do not own the left and right values. A side that is a field of a THREAD
// file's record names that file: every operation then works on the calling thread's
// instance of the record, not on the buffer of the thread that built the list.

#include <memory>
#include <vector>

#include "runtime/values/value_ref.h"
#include "store/declarations.h"

namespace qv::framework {

// One side of a pair: a value, and the file whose record buffer holds it (or null for a
// plain variable).
struct PairSide {
  PairSide(ValueRef& v) : value(&v) {}  // NOLINT: a plain variable converts implicitly
  PairSide(ValueRef& v, store::FileDeclaration* f) : value(&v), file(f) {}
  ValueRef* value;
  store::FileDeclaration* file = nullptr;
};

// The value a side stands for on the calling thread: the side's own ValueRef, or a
// reference moved onto the thread's instance of the record.
class ResolvedSide {
 public:
  explicit ResolvedSide(const PairSide& side);
  ValueRef& operator*() const { return *value_; }
  ValueRef* operator->() const { return value_; }

 private:
  ValueRef* value_;
  std::unique_ptr<ValueRef> moved_;
};

class FieldPairList {
 public:
  FieldPairList() = default;
  virtual ~FieldPairList() = default;
  FieldPairList(const FieldPairList&) = delete;
  FieldPairList& operator=(const FieldPairList&) = delete;

  void createList();
  void releaseList();

  // Appends (left, right).
  virtual void addPair(PairSide left, PairSide right);

  void setRightFromLeft();
  void setLeftFromRight();
  void clearLeft();
  void clearRight();
  // True when every pair compares equal under the value system's typed comparison
  // (an empty list is equal).
  bool leftEqualsRight() const;
  bool pairsEqual() const { return leftEqualsRight(); }

  size_t pairCount() const { return pairs_.size(); }

 protected:
  struct Pair {
    PairSide left;
    PairSide right;
    std::unique_ptr<ValueRef> buffer;  // BufferedFieldPairs only
  };
  std::vector<Pair> pairs_;
};

// Adds to every pair a private buffer of the right field's type, owned by the list.
class BufferedFieldPairs : public FieldPairList {
 public:
  // Appends (left, right, buffer); the buffer starts cleared, the right field is left as
  // it was.
  void addPair(PairSide left, PairSide right) override;

  void setBufferFromLeft();
  void setBufferFromRight();
  void setLeftFromBuffer();
  void setRightFromBuffer();
  bool leftEqualsBuffer() const;
  bool rightEqualsBuffer() const;
};

}  // namespace qv::framework
