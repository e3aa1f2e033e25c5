#pragma once
// The view trace: with "Profile" on in the "VXVIEW" settings every view operation is written to
// the view's trace file (default "VIEW.LOG") with its error and the time it took, and the view's
// structure can be written there in its text form. While the view works on its files, their own
// tracing is suspended unless "TraceIntoFiles" is on.

#include <cstdint>
#include <string_view>
#include <vector>

#include "query/view_state.h"
#include "store/driver.h"

namespace qv {

// Writes one operation line of the view named `viewName`.
void traceViewOperation(const ViewState& state, std::string_view operation, std::string_view viewName,
                        int32_t result, int64_t hundredths);

// Writes the structure's text form.
void traceViewStructure(const ViewState& state);

// Switches the trace of the view's files off for its lifetime (nothing when the view traces into
// its files) and restores each file's setting afterwards.
class SuspendFileTraces {
 public:
  explicit SuspendFileTraces(const ViewState& state);
  ~SuspendFileTraces();
  SuspendFileTraces(const SuspendFileTraces&) = delete;
  SuspendFileTraces& operator=(const SuspendFileTraces&) = delete;

 private:
  std::vector<store::DriverState*> suspended_;
};

}  // namespace qv
