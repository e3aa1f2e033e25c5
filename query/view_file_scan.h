#pragma once
// One level's file read for a view: in key order through a chosen key (forwards or backwards) or
// in record order. After each read only the projected fields and memos stay in the file's
// buffers; the other bytes keep what they held before the read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/view_key_range.h"
#include "query/view_plan_node.h"
#include "query/view_structure.h"
#include "store/declarations.h"
#include "store/driver.h"
#include "store/error_state.h"

namespace qv {

class FileScan : public PlanNode {
 public:
  // `key` null: record order. `backwards`: the key read from its end, NEXT going backwards.
  FileScan(store::FileDeclaration& file, store::KeyDeclaration* key, bool backwards, const ViewLevel& level);

  // Limits the reads to a range of the key's leading component (key order only).
  void setRange(std::unique_ptr<KeyRange> range) { range_ = std::move(range); }
  bool hasRange() const { return range_ != nullptr; }

  // Positions before the first record in reading order (the whole file, or the range).
  int32_t start();
  [[nodiscard]] int32_t set(ReadDirection direction) override;
  // Positions at the value now in the key's fields of the record buffer: the next read goes on
  // from the first (NEXT) or last (PREVIOUS) record at or past that value in the key's order.
  int32_t setAtBufferValue();
  // The next or previous record in reading order; 33 at the end (or past the range).
  [[nodiscard]] int32_t next() override;
  [[nodiscard]] int32_t previous() override;
  // Reads on in `direction` until `accepts` holds for a record (0), the end or the range's end
  // (33), or a read fails: the same reads, buffers and file state as next() or previous()
  // repeated until the test holds, in batches of the file's driver. `accepts` may only look at
  // the buffers: it runs while the file is held.
  template <typename Test>
  [[nodiscard]] int32_t readUntil(ReadDirection direction, Test accepts);
  // While on, every read after the first asks WATCH again before it (the view's watch was
  // asked before the first).
  void watchEachRead(bool on) {
    watchEachRead_ = on;
    watchUsed_ = false;
  }
  // The file's position string of the current record.
  [[nodiscard]] int32_t position(std::string& out) override;
  // Positions on the record at `position`: the next read delivers that record itself.
  [[nodiscard]] int32_t reset(std::string_view position) override;
  // Positions on the record at a position of the file itself (record order), in this scan's
  // order: the next read delivers that record.
  int32_t resetToFilePosition(std::string_view position);
  // Loads the record at `position` into the buffers.
  [[nodiscard]] int32_t reget(std::string_view position) override;
  // Clears the projected fields and memos (an outer join without a match).
  void clearProjected() override;

  store::FileDeclaration& file() { return file_; }
  store::KeyDeclaration* key() { return key_; }
  bool backwards() const { return backwards_; }

 private:
  // Runs a read and keeps only the projected bytes of what it brought.
  template <typename Read>
  int32_t readProjected(Read read);
  // The halves of readProjected: what the buffers hold before a read, and the projection of
  // what a read brought.
  void saveUnprojected();
  void keepProjected();
  // The record just read lies past the range (key order with a range only).
  bool beyondRange(bool forwardInFile) const;
  // readUntil without the template: `accepts` is asked through a visitor.
  [[nodiscard]] int32_t readUntilAccepted(bool forwardInFile, store::RecordVisitor& accepts, bool& beyond);
  int32_t readInRange(bool forwardInFile);
  // The WATCH again before a read, when watchEachRead asks for it.
  [[nodiscard]] int32_t renewWatch();

  store::FileDeclaration& file_;
  store::KeyDeclaration* key_;
  bool backwards_;
  bool projectAll_;
  bool projecting_ = false;  // readUntil keeps only the projected bytes
  bool watchEachRead_ = false;
  bool watchUsed_ = false;  // a read was made since watchEachRead(true)
  std::vector<std::pair<uint32_t, uint32_t>> fieldSpans_;  // projected byte ranges
  std::vector<bool> memoProjected_;
  std::vector<uint8_t> savedRecord_;
  std::vector<std::string> savedMemos_;
  std::unique_ptr<KeyRange> range_;
  std::vector<uint8_t> fresh_;  // the record a read brought, while the projection is made
  // The position of the record readUntil stopped on, as the batch answered it, good while the
  // file's operation stamp stays `positionStamp_` (0: none kept).
  std::string position_;
  uint64_t positionStamp_ = 0;
};

template <typename Test>
int32_t FileScan::readUntil(ReadDirection direction, Test accepts) {
  class Visitor : public store::RecordVisitor {
   public:
    explicit Visitor(Test& test) : test_(test) {}
    bool readOn() override { return !test_(); }

   private:
    Test& test_;
  } visitor(accepts);
  bool beyond = false;
  const bool forwardInFile = (direction == ReadDirection::Next) != backwards_;
  const int32_t result = readUntilAccepted(forwardInFile, visitor, beyond);
  return result == 0 && beyond ? store::ErrRecordNotAvailable : result;
}

}  // namespace qv
