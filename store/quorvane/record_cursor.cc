/*
 * Walks and changes the file's records by key, keeping a copy of the current record in current_,
 * which counts only while positioned_ is true. Each operation acquires the file before it searches
 * or writes. A successful seek or insertAndStay has to come first: without a position, next and
 * previous find nothing, and removeAndStepBack and updateData return a corruption status.
 */
#include "store/quorvane/record_cursor.h"

namespace qv::quorvane {

StoreStatus RecordCursor::acquired(int failure) {
  if (file_->acquire(true) != kAcquired) return file_->acquireFailure(failure);
  return StoreStatus::ok();
}

StoreStatus RecordCursor::seekExact(ByteView key, bool* found) {
  *found = false;
  StoreStatus s = acquired(kCursorAcquireFailed);
  if (s.isOk()) s = file_->findExact(key, &current_, found);
  positioned_ = s.isOk() && *found;
  return s;
}

StoreStatus RecordCursor::seekAtOrAfter(ByteView key, bool* found) {
  StoreStatus s = seekExact(key, found);
  if (!s.isOk() || *found) return s;
  // With no exact match, the nearest greater key is the first one not smaller: among r10, r50 and
  // r51, seeking r5 gives r50.
  s = file_->findNext(key, &current_, found);
  positioned_ = s.isOk() && *found;
  return s;
}

StoreStatus RecordCursor::next(bool* found) {
  *found = false;
  if (!positioned_) return StoreStatus::ok();
  StoreStatus s = acquired(kCursorRefindAcquireFailed);
  Record next;
  if (s.isOk()) s = file_->findNext(current_.key(), &next, found);
  positioned_ = s.isOk() && *found;
  if (positioned_) current_ = std::move(next);
  return s;
}

StoreStatus RecordCursor::previous(bool* found) {
  *found = false;
  if (!positioned_) return StoreStatus::ok();
  StoreStatus s = acquired(kCursorRefindAcquireFailed);
  Record previous;
  if (s.isOk()) s = file_->findPrevious(current_.key(), &previous, found);
  positioned_ = s.isOk() && *found;
  if (positioned_) current_ = std::move(previous);
  return s;
}

StoreStatus RecordCursor::insertAndStay(const Record& record) {
  if (file_->readState()) return StoreStatus::corruption(kCursorInsertReadState);
  StoreStatus s = acquired(kCursorAcquireFailed);
  if (s.isOk()) s = file_->insert(record);
  positioned_ = s.isOk();
  if (positioned_) current_ = record;
  return s;
}

StoreStatus RecordCursor::removeAndStepBack(bool* found) {
  *found = false;
  if (!positioned_) return StoreStatus::corruption(kDeleteRecordMissing);
  StoreStatus s = acquired(kCursorRefindAcquireFailed);
  if (s.isOk()) s = file_->remove(current_.key());
  if (!s.isOk()) {
    positioned_ = false;
    return s;
  }
  Record previous;
  // The removed record's key still works as the starting point, because the search needs only its
  // place in the order.
  s = file_->findPrevious(current_.key(), &previous, found);
  positioned_ = s.isOk() && *found;
  if (positioned_) current_ = std::move(previous);
  return s;
}

StoreStatus RecordCursor::updateData(ByteView data) {
  if (!positioned_) return StoreStatus::corruption(kDeleteRecordMissing);
  StoreStatus s = acquired(kCursorRefindAcquireFailed);
  Record changed(current_.key(), data);
  if (s.isOk()) s = file_->replace(changed);
  // current_ changes only once the file has taken the new data, so a failed replace leaves the old
  // record and the position.
  if (s.isOk()) current_ = std::move(changed);
  return s;
}

}  // namespace qv::quorvane
