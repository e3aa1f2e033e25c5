#pragma once
// The operations a view answers: the numbered file operations of a program arrive here for the
// calling thread's state of the view.

#include <cstdint>

#include "query/view_declaration.h"
#include "store/driver.h"
#include "store/driver_operation.h"

namespace qv {

// Runs one operation on `view`. Returns 0 or an error number: 37 without a state (no OPEN yet),
// 80 for an operation a view does not answer, 33 at either end, the filter's parse error when the
// plan cannot be built, and the errors of the files unchanged. With profiling on, the operation
// is written to the view's trace.
[[nodiscard]] int32_t performViewOperation(const ViewDeclaration& view, store::DriverOperation op, store::OperationArgs& args);

// The same, with the operation's trace line left to the caller (the file layer writes it when
// the view is reached through the view driver).
[[nodiscard]] int32_t runViewOperation(const ViewDeclaration& view, store::DriverOperation op, store::OperationArgs& args,
                         bool traceOperation);

// True for the operations a view answers.
bool viewAnswers(store::DriverOperation op);

}  // namespace qv
