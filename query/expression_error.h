#pragma once
// The evaluator's error state: the last failure of a parse, a bind-scope operation or an
// evaluation on this thread, with the numbered text callers show and the position in the
// expression text where it was found.

#include <cstddef>
#include <string>

namespace qv {

// Error numbers shared with the runtime's numbered error texts.
inline constexpr int kErrorInvalidExpression = 800;  // "Invalid expression for EVALUATE"
inline constexpr int kErrorNoBind = 801;             // "No BIND on variable"
inline constexpr int kErrorMismatchedScope = 802;    // "Mismatched PUSHSCOPE/POPSCOPE"
// A subscript or slice outside its value: the typing error number of the value layer.
inline constexpr int kErrorIndexOutOfRange = 8;      // "Parameter typing error"

inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

struct ExpressionError {
  int code = 0;                        // 0: no error
  std::string text;                    // the message, e.g. "No BIND on variable (X)"
  std::size_t position = kNoPosition;  // byte offset into the expression text, from 0
};

// The last error on the calling thread (code 0 when the last operation succeeded).
const ExpressionError& lastExpressionError();
void clearExpressionError();
// Records an error with the standard text of its number (plus `suffix`).
void setExpressionError(int code, std::size_t position, const std::string& suffix = {});
// The standard text of an error number.
const char* expressionErrorText(int code);

// For a result its caller does not act on: the error stays in the calling thread's expression
// error state (lastExpressionError), where the program reads it.
inline void leaveInExpressionError(int /*result*/) {}

}  // namespace qv
