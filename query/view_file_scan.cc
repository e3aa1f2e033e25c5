/*
 * Reads one file in record order or through a key, and puts back the buffer bytes outside the
 * projection after each successful read. next() and previous() share readInRange(), which renews
 * the watch, reads between saveUnprojected() and keepProjected(), and then tests the range.
 * readUntil() does the same work for each record inside one batch of the store, or falls back to
 * readInRange() when each read needs its own WATCH. Positions belong to the order they were taken
 * in, so the calls that take and use them choose between key and file in the same way.
 */
#include "query/view_file_scan.h"

#include <cstring>

#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"

namespace qv {
namespace {

// Size of the whole field, arrays included: an element of 4 bytes with extents 3 and 2 takes 24.
// An extent of 0 is passed over, as it would make the product 0.
uint32_t fieldBytes(const store::FieldDeclaration& field) {
  uint32_t count = 1;
  for (uint8_t i = 0; i < field.dimensionCount && i < store::kMaxDimensions; ++i) {
    if (field.extents[i] > 0) count *= field.extents[i];
  }
  return field.size * count;
}

}  // namespace

// Memo numbers start at 1 and map to index number - 1, while a field number is itself the index
// into file.fields, whose entry 0 is not accepted. Numbers out of range are ignored.
FileScan::FileScan(store::FileDeclaration& file, store::KeyDeclaration* key, bool backwards,
                   const ViewLevel& level)
    : file_(file), key_(key), backwards_(backwards), projectAll_(level.projectAll) {
  memoProjected_.assign(file.memoCount, level.projectAll);
  if (projectAll_) return;
  for (const ViewProjection& entry : level.projection) {
    if (entry.memo) {
      if (entry.number >= 1 && entry.number <= file.memoCount) memoProjected_[entry.number - 1] = true;
      continue;
    }
    if (file.fields == nullptr || entry.number < 1 || entry.number >= file.fieldCount) continue;
    const store::FieldDeclaration& field = file.fields[entry.number];
    const uint32_t size = fieldBytes(field);
    // The span is cut at the end of the record: offset 30 and size 8 in a record of 36 bytes give
    // 6. The test also keeps the subtraction from wrapping below zero.
    if (field.offset < file.recordLength) {
      fieldSpans_.emplace_back(field.offset, std::min(size, file.recordLength - field.offset));
    }
  }
}

// The whole record is copied, as keepProjected() lays the projected spans over it later. Of the
// memos, just those outside the projection are copied.
void FileScan::saveUnprojected() {
  savedRecord_.assign(file_.recordBuffer, file_.recordBuffer + file_.recordLength);
  savedMemos_.resize(file_.memoCount);
  for (uint8_t i = 0; i < file_.memoCount; ++i) {
    const store::MemoDeclaration& memo = file_.memos[i];
    if (!memoProjected_[i] && memo.buffer != nullptr) savedMemos_[i].assign(memo.buffer, memo.size);
  }
}

void FileScan::keepProjected() {
  // The new record must be copied before the old one is put back over it. With the single span 0
  // to 19, those bytes come from the read and the rest from savedRecord_. That copy is not changed
  // here, so one save serves a whole batch.
  fresh_.assign(file_.recordBuffer, file_.recordBuffer + file_.recordLength);
  std::memcpy(file_.recordBuffer, savedRecord_.data(), savedRecord_.size());
  for (const auto& [offset, size] : fieldSpans_) std::memcpy(file_.recordBuffer + offset, fresh_.data() + offset, size);
  for (uint8_t i = 0; i < file_.memoCount; ++i) {
    store::MemoDeclaration& memo = file_.memos[i];
    if (!memoProjected_[i] && memo.buffer != nullptr && savedMemos_[i].size() == memo.size) {
      std::memcpy(memo.buffer, savedMemos_[i].data(), memo.size);
    }
  }
}

// After a failed read the projection is not applied, and the buffers stay as that read left them.
template <typename Read>
int32_t FileScan::readProjected(Read read) {
  if (projectAll_ || file_.recordBuffer == nullptr) return read();
  saveUnprojected();
  const int32_t result = read();
  if (result != 0) return result;
  keepProjected();
  return 0;
}

bool FileScan::beyondRange(bool forwardInFile) const {
  if (!range_ || key_ == nullptr) return false;
  // Values rise when a rising component is read forwards or a falling one backwards. Forwards over
  // a falling component gives true == false, so the values fall and the range is tested at its low
  // end.
  const bool ascending = forwardInFile == (key_->components[0] > 0);
  return range_->beyond(ascending);
}

int32_t FileScan::readUntilAccepted(bool forwardInFile, store::RecordVisitor& accepts, bool& beyond) {
  // Each record read is made what next() or previous() makes of it before it is tested: the
  // projection kept, the range looked at (a record past it ends the read).
  class Visitor : public store::RecordVisitor {
   public:
    Visitor(FileScan& scan, bool forwardInFile, store::RecordVisitor& accepts, bool& beyond)
        : scan_(scan), forwardInFile_(forwardInFile), accepts_(accepts), beyond_(beyond) {}
    bool readOn() override {
      if (scan_.projecting_) scan_.keepProjected();
      if (scan_.beyondRange(forwardInFile_)) {
        // Stopping here looks like an accepted record to the store, which answers 0. The flag lets
        // readUntil() turn that into 33.
        beyond_ = true;
        return false;
      }
      return accepts_.readOn();
    }

   private:
    FileScan& scan_;
    bool forwardInFile_;
    store::RecordVisitor& accepts_;
    bool& beyond_;
  } visitor(*this, forwardInFile, accepts, beyond);
  beyond = false;
  if (watchEachRead_) {
    // Each record read alone, under its own WATCH.
    for (;;) {
      // readInRange() reports a record past the range as 33 itself, so beyond stays false on this
      // path.
      const int32_t result = readInRange(forwardInFile);
      if (result != 0) return result;
      if (!accepts.readOn()) return 0;
    }
  }
  projecting_ = !projectAll_ && file_.recordBuffer != nullptr;
  // The bytes a read must not change are the same before every read of the batch: each read's
  // projection puts them back.
  if (projecting_) saveUnprojected();
  // The batch may overwrite position_, so the old stamp must not vouch for it any longer.
  positionStamp_ = 0;
  bool positioned = false;
  const int32_t result = store::readRecords(file_, forwardInFile, visitor, key_, position_, positioned);
  // The position is kept just for an accepted record that the batch gave one for. The stamp is
  // taken after the batch, so a later operation on the file makes position() ask the file again.
  if (result == 0 && positioned && !beyond) {
    const store::DriverState* state = store::driverStateOf(file_);
    positionStamp_ = state != nullptr ? state->lastOperation : 0;
  }
  return result;
}

int32_t FileScan::start() { return key_ != nullptr ? store::setKey(*key_) : store::setFile(file_); }

int32_t FileScan::set(ReadDirection direction) {
  if (!range_ || key_ == nullptr) return start();
  const bool forwardInFile = (direction == ReadDirection::Next) != backwards_;
  const bool ascending = forwardInFile == (key_->components[0] > 0);
  // The start value is written into the program's record buffer, so its bytes are set aside and
  // put back whether or not the positioning works.
  std::vector<uint8_t> saved(file_.recordBuffer, file_.recordBuffer + file_.recordLength);
  if (!range_->writeStart(ascending)) return start();
  // The key is positioned by the values in the buffer, so the later components need values too;
  // leftovers there would shift the start among records with an equal leading value.
  for (int c = 1; c < key_->componentCount; ++c) fillKeyComponent(file_, *key_, c, forwardInFile);
  const int32_t result = store::setKeyFromBuffer(*key_);
  std::memcpy(file_.recordBuffer, saved.data(), saved.size());
  return result;
}

int32_t FileScan::setAtBufferValue() {
  return key_ != nullptr ? store::setKeyFromBuffer(*key_) : store::setFile(file_);
}

int32_t FileScan::renewWatch() {
  if (!watchEachRead_) return 0;
  const bool used = watchUsed_;
  watchUsed_ = true;
  return used ? store::watchRecord(file_) : 0;
}

// A record past the range has already been loaded when this answers 33, so the projected bytes
// then hold that record.
int32_t FileScan::readInRange(bool forwardInFile) {
  if (const int32_t watched = renewWatch(); watched != 0) return watched;
  const int32_t result = readProjected(
      [this, forwardInFile] { return forwardInFile ? store::nextRecord(file_) : store::previousRecord(file_); });
  if (result != 0 || !range_ || key_ == nullptr) return result;
  const bool ascending = forwardInFile == (key_->components[0] > 0);
  return range_->beyond(ascending) ? store::ErrRecordNotAvailable : 0;
}

int32_t FileScan::next() { return readInRange(!backwards_); }

int32_t FileScan::previous() { return readInRange(backwards_); }

int32_t FileScan::position(std::string& out) {
  if (positionStamp_ != 0) {
    // Nothing ran on the file since the read that answered it.
    const store::DriverState* state = store::driverStateOf(file_);
    if (state != nullptr && state->lastOperation == positionStamp_) {
      out = position_;
      return 0;
    }
    positionStamp_ = 0;
  }
  return key_ != nullptr ? store::positionOf(*key_, out) : store::positionOf(file_, out);
}

int32_t FileScan::reset(std::string_view position) {
  return key_ != nullptr ? store::resetKey(*key_, position) : store::resetFile(file_, position);
}

// Turns a position of the file into one of the key. The key position can be taken while the record
// is current, so the record is loaded first. The buffer is then restored, also after an error,
// before the key is positioned.
int32_t FileScan::resetToFilePosition(std::string_view position) {
  if (key_ == nullptr) return store::resetFile(file_, position);
  // The record's place in the key: load it, then take its key position.
  std::vector<uint8_t> saved(file_.recordBuffer, file_.recordBuffer + file_.recordLength);
  int32_t result = store::regetFile(file_, position);
  std::string keyPosition;
  if (result == 0) result = store::positionOf(*key_, keyPosition);
  std::memcpy(file_.recordBuffer, saved.data(), saved.size());
  return result != 0 ? result : store::resetKey(*key_, keyPosition);
}

int32_t FileScan::reget(std::string_view position) {
  if (const int32_t watched = renewWatch(); watched != 0) return watched;
  return readProjected([&] { return key_ != nullptr ? store::regetKey(*key_, position) : store::regetFile(file_, position); });
}

void FileScan::clearProjected() {
  if (file_.recordBuffer == nullptr) return;
  if (projectAll_) {
    store::leaveInErrorState(store::clearRecord(file_, 0));
    return;
  }
  // Blank fields the way CLEAR does: the record cleared on a copy, the projected bytes taken.
  std::vector<uint8_t> saved(file_.recordBuffer, file_.recordBuffer + file_.recordLength);
  // Local copies are used, so savedRecord_ and savedMemos_ stay as the last read set them.
  std::vector<std::string> memos(file_.memoCount);
  for (uint8_t i = 0; i < file_.memoCount; ++i) {
    if (!memoProjected_[i] && file_.memos[i].buffer != nullptr) memos[i].assign(file_.memos[i].buffer, file_.memos[i].size);
  }
  store::leaveInErrorState(store::clearRecord(file_, 0));
  for (uint8_t i = 0; i < file_.memoCount; ++i) {
    if (memos[i].size() == file_.memos[i].size && file_.memos[i].buffer != nullptr) {
      std::memcpy(file_.memos[i].buffer, memos[i].data(), memos[i].size());
    }
  }
  // Clearing worked on the real buffer. Its result is copied out, the old record put back, and
  // then the projected spans alone are taken from the cleared copy.
  std::vector<uint8_t> cleared(file_.recordBuffer, file_.recordBuffer + file_.recordLength);
  std::memcpy(file_.recordBuffer, saved.data(), saved.size());
  for (const auto& [offset, size] : fieldSpans_) std::memcpy(file_.recordBuffer + offset, cleared.data() + offset, size);
}

}  // namespace qv
