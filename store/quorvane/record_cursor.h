// A remembered position in the record tree: the key part of the current
// record. It holds no page, so it stays valid across commits, page moves and
// other processes' changes; each step finds its place again by key.
#pragma once

#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane {

class RecordCursor {
 public:
  explicit RecordCursor(QuorvaneFile* file) : file_(file) {}

  // To the record whose key part equals `key`; without one the cursor is unset.
  StoreStatus seekExact(ByteView key, bool* found);
  // To the first record whose key part is not smaller than `key`.
  StoreStatus seekAtOrAfter(ByteView key, bool* found);
  // To the record after (before) the current one; unset at either end. The
  // empty record is never reached.
  StoreStatus next(bool* found);
  StoreStatus previous(bool* found);

  bool positioned() const { return positioned_; }
  const Record& current() const { return current_; }
  void reset() { positioned_ = false; }

  // Inserts a record and makes it the current one (231 in read state).
  StoreStatus insertAndStay(const Record& record);
  // Deletes the current record and steps to the one before it.
  StoreStatus removeAndStepBack(bool* found);
  // Replaces the current record's data part; its key part must stay the same.
  StoreStatus updateData(ByteView data);

 private:
  StoreStatus acquired(int failure);

  QuorvaneFile* file_;
  Record current_;
  bool positioned_ = false;
};

}  // namespace qv::quorvane
