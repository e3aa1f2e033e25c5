#pragma once
// The filter of BUILDdynfilter in the expression language, decided for each row over the
// table's record buffer, and the maker the file layer asks for it (registerExpressionRowFilters).
//
// The text is parsed in the calling thread's bind scope, so the program has bound the
// table's fields (by label) to its record buffer. Annotation gives every variable inside
// that buffer level 1 and every other variable level 0; a row is left out when the
// filter's decision at level 1 is false.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "query/expression_tree.h"
#include "store/row_filter.h"

namespace qv {

class ExpressionRowFilter : public store::KeyRowFilter {
 public:
  // 0, or the evaluator's error (800 syntax, 801 unknown name) when the text does not
  // parse. recordBuffer/recordLength: the declaration's record buffer, into which each
  // row is loaded before it is decided.
  [[nodiscard]] static int create(std::string_view filterText, uint8_t* recordBuffer, size_t recordLength,
                                  std::unique_ptr<ExpressionRowFilter>* out);

  store::FilterDecision decide(const uint8_t* row) override;

 private:
  ExpressionRowFilter() = default;
  ExpressionTreePtr tree_;
  uint8_t* buffer_ = nullptr;
  size_t length_ = 0;
};

// Makes the expression language the file layer's language of dynamic index filters. A
// program calls it once at start, before its first BUILD; later calls do nothing.
void registerExpressionRowFilters();

}  // namespace qv
