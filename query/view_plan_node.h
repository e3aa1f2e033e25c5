#pragma once
// The common face of the nodes of a view's reading plan. A node delivers the records of one
// level for the current record of its parent level (the top level: of the whole file) into its
// file's record buffer.

#include <cstdint>
#include <string>
#include <string_view>

#include "query/view_state.h"

namespace qv {

class PlanNode {
 public:
  virtual ~PlanNode() = default;

  // Positions before the first record in `direction` (Next: from the start, Previous: from the
  // end) for the parent's current record.
  [[nodiscard]] virtual int32_t set(ReadDirection direction) = 0;
  // The next or previous record; 33 when there is none.
  [[nodiscard]] virtual int32_t next() = 0;
  [[nodiscard]] virtual int32_t previous() = 0;
  // The position string of the current record; empty for the cleared row of an outer join.
  [[nodiscard]] virtual int32_t position(std::string& out) = 0;
  // Positions on the record at `position`: the next read in either direction delivers it.
  [[nodiscard]] virtual int32_t reset(std::string_view position) = 0;
  // Loads the record at `position` into the buffers (an empty position: the cleared row).
  [[nodiscard]] virtual int32_t reget(std::string_view position) = 0;
  // Clears this level's projected fields and memos.
  virtual void clearProjected() = 0;
  // True while the node delivers the cleared row of an outer join.
  virtual bool isNull() const { return false; }
  // Drops whatever the node holds for the current parent.
  virtual void release() {}

  [[nodiscard]] int32_t read(ReadDirection direction) { return direction == ReadDirection::Next ? next() : previous(); }
};

}  // namespace qv
