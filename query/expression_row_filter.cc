/*
 * Decides rows against a filter text by evaluating it over the caller's record buffer. The maker
 * hands the text to create, which parses it and marks each variable by whether its storage lies
 * inside that buffer. decide then copies a row into the buffer and evaluates the tree, so the
 * bound variables read the new row at unchanged addresses. The filter keeps a bare pointer to the
 * buffer, which must outlive it and is overwritten as rows are decided.
 */
#include "query/expression_row_filter.h"

#include <cstring>

#include "query/expression_annotate.h"
#include "query/expression_error.h"
#include "query/expression_parser.h"

namespace qv {

namespace {

// Variables inside the record buffer come with the row (level 1); the rest are known.
class RecordBufferLevels : public LevelContext {
 public:
  RecordBufferLevels(const uint8_t* buffer, size_t length) : begin_(buffer), end_(buffer + length) {}
  int levelOf(const ExpressionNode& variable) override {
    if (!variable.variable) return 0;
    const uint8_t* at = variable.variable->address();
    // The end is exclusive: in a 40-byte buffer a variable at offset 39 gets level 1, one at
    // offset 40 level 0.
    return (at && at >= begin_ && at < end_) ? 1 : 0;
  }

 private:
  const uint8_t* begin_;
  const uint8_t* end_;
};

class ExpressionFilterMaker : public store::RowFilterMaker {
 public:
  int make(std::string_view text, uint8_t* recordBuffer, size_t recordLength,
           std::unique_ptr<store::KeyRowFilter>* out) override {
    // A pointer to this type's unique_ptr does not convert to the base's, hence the local; after
    // an error it is null, and so is the caller's.
    std::unique_ptr<ExpressionRowFilter> filter;
    const int created = ExpressionRowFilter::create(text, recordBuffer, recordLength, &filter);
    *out = std::move(filter);
    return created;
  }
};

}  // namespace

void registerExpressionRowFilters() {
  static ExpressionFilterMaker maker;  // lives for the process
  store::setRowFilterMaker(&maker);
}

int ExpressionRowFilter::create(std::string_view filterText, uint8_t* recordBuffer,
                                size_t recordLength, std::unique_ptr<ExpressionRowFilter>* out) {
  out->reset();
  ExpressionTreePtr tree = parseExpression(filterText);
  if (!tree) {
    const int code = lastExpressionError().code;
    // A failed parse must not return 0, which callers take as success with a filter present.
    return code != 0 ? code : kErrorInvalidExpression;
  }
  RecordBufferLevels levels(recordBuffer, recordLength);
  annotateExpression(tree.get(), &levels);
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<ExpressionRowFilter> filter(new ExpressionRowFilter());
  filter->tree_ = std::move(tree);
  filter->buffer_ = recordBuffer;
  filter->length_ = recordLength;
  *out = std::move(filter);
  return 0;
}

store::FilterDecision ExpressionRowFilter::decide(const uint8_t* row) {
  // A row already in the buffer needs no copy, and memcpy must not be given overlapping ranges.
  if (row != buffer_) std::memcpy(buffer_, row, length_);
  switch (decideExpression(tree_.get(), 1)) {
    case kDecidedTrue:
      return store::FilterDecision::kTrue;
    case kDecidedFalse:
      return store::FilterDecision::kFalse;
    default:
      return store::FilterDecision::kUnknown;
  }
}

}  // namespace qv
