#pragma once
// The filter of a view, split at its top-level ANDs into parts, each attached to the first
// level (in depth-first reading order) after which every field it uses has been read, so that a
// record failing a part is dropped before any deeper level is read. A part that uses no field
// of the view is attached to the first level.

#include <cstdint>
#include <string_view>
#include <vector>

#include "query/expression_tree.h"
#include "store/declarations.h"

namespace qv {

class FilterNode {
 public:
  // Parses `text` (empty: no filter) over the view's level files (record buffers of the calling
  // thread), widening prefix tests into bounds. Returns 0 or the parse error (800, 801).
  [[nodiscard]] int32_t build(std::string_view text, const std::vector<store::FileDeclaration*>& levels);

  // True when every part attached to `level` holds for the records in the buffers.
  bool passes(size_t level) const;

  // The parts attached to `level`.
  std::vector<const ExpressionTree*> parts(size_t level) const;

 private:
  std::vector<std::vector<ExpressionTreePtr>> parts_;  // per level
};

}  // namespace qv
