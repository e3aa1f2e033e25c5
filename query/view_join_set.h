#pragma once
// A view's levels read as nested loops: every record of a level, then the results of its joins
// in order, the innermost (last in depth-first order) advancing first. After each level is read
// the filter parts attached to it are tested, so a record that fails one is passed over before
// any deeper level is read; a composite record delivered has passed the whole filter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/view_file_scan.h"
#include "query/view_filter_node.h"
#include "query/view_plan_node.h"
#include "query/view_state.h"

namespace qv {

class JoinSet {
 public:
  // Builds the levels of `state`'s view, the primary file read through `key` (null: record
  // order), backwards when asked. Returns 0, the filter's or a join condition's parse error, or
  // 47 when a join names a field that does not exist.
  static int32_t build(ViewState& state, store::KeyDeclaration* key, bool backwards, std::unique_ptr<JoinSet>& out);

  size_t levelCount() const { return levels_.size(); }
  // The primary file's scan.
  FileScan& primary() { return *primary_; }

  // Starts before the first (or after the last) composite record.
  void start();
  // The next or previous composite record; 33 at the end, after which a read in the other
  // direction starts from that end.
  [[nodiscard]] int32_t read(ReadDirection direction);
  // The position of every level of the current composite record (empty: a cleared level).
  [[nodiscard]] int32_t positions(std::vector<std::string>& out);
  // Continues after the composite record at `positions`: the next read delivers the record
  // after it in the read direction.
  [[nodiscard]] int32_t reset(const std::vector<std::string>& positions);
  // Continues at the primary file's record at `position` (a position of the file itself): the
  // next read delivers the first composite record of that primary record.
  void resetToPrimary(const std::string& position);
  // The next read goes on from where the primary file's cursor now stands (the caller has just
  // positioned it, as through FileScan::setAtBufferValue).
  void continueFromPrimaryCursor();
  // Loads the composite record at `positions` into the buffers.
  [[nodiscard]] int32_t reget(const std::vector<std::string>& positions);
  // The number of composite records under the filter; the reading place is kept.
  [[nodiscard]] int32_t count(int64_t& out);
  // Keeps the positions of each record delivered, so that the reading can go on from it when the
  // program sets the primary file's own sequence between two reads of the view.
  void followPrimarySequence() { follow_ = true; }

 private:
  struct Level {
    std::unique_ptr<PlanNode> node;
    int parent = -1;
    bool inheritedNull = false;  // the parent is a cleared row: so is this level
    bool nullPending = false;    // the inherited cleared row is still to be delivered
  };

  bool isNull(size_t level) const;
  bool parentIsNull(size_t level) const;
  [[nodiscard]] int32_t setLevel(size_t level, ReadDirection direction);
  [[nodiscard]] int32_t readLevel(size_t level, ReadDirection direction);
  [[nodiscard]] int32_t advanceAt(size_t level, ReadDirection direction);
  [[nodiscard]] int32_t descend(size_t level, ReadDirection direction);
  [[nodiscard]] int32_t advance(ReadDirection direction);
  [[nodiscard]] int32_t applyReset(ReadDirection direction);
  [[nodiscard]] int32_t readComposite(ReadDirection direction);

  // The primary file's operation stamp while the file alone makes the composite (0: none).
  uint64_t primaryStamp() const;

  std::vector<Level> levels_;
  FileScan* primary_ = nullptr;
  FilterNode filter_;
  bool started_ = false;
  bool current_ = false;  // a composite record was read or re-got
  std::optional<ReadDirection> endReached_;
  std::optional<std::vector<std::string>> pendingReset_;
  std::optional<std::string> pendingPrimary_;
  bool primaryPositioned_ = false;
  bool follow_ = false;
  std::vector<std::string> delivered_;  // the positions of the record delivered last (follow_)
  // The primary file's stamp once delivered_ was taken: while it stays, delivered_ is where
  // the view stands, and asking the file again would only repeat it.
  uint64_t deliveredStamp_ = 0;
};

}  // namespace qv
