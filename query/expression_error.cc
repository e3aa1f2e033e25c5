/*
 * Stores one error per thread and builds its message from a numbered text plus a suffix.
 */
#include "query/expression_error.h"

namespace qv {

namespace {
thread_local ExpressionError t_lastError;
}  // namespace

// The reference follows later errors on this thread; copy it to keep one.
const ExpressionError& lastExpressionError() { return t_lastError; }

void clearExpressionError() {
  t_lastError.code = 0;
  t_lastError.text.clear();
  t_lastError.position = kNoPosition;
}

const char* expressionErrorText(int code) {
  switch (code) {
    case kErrorInvalidExpression: return "Invalid expression for EVALUATE";
    case kErrorNoBind: return "No BIND on variable";
    case kErrorMismatchedScope: return "Mismatched POPSCOPE";
    case kErrorIndexOutOfRange: return "Parameter typing error";
    // An unknown number has no text, so its message is just the suffix.
    default: return "";
  }
}

void setExpressionError(int code, std::size_t position, const std::string& suffix) {
  t_lastError.code = code;
  t_lastError.text = expressionErrorText(code);
  t_lastError.text += suffix;
  t_lastError.position = position;
}

}  // namespace qv
