/*
 * Writes a view's operations and structure to its trace file while profiling is on, and mutes its
 * files' own traces for the lifetime of a SuspendFileTraces object.
 */
#include "query/view_trace.h"

#include "platform/process.h"
#include "store/trace.h"

namespace qv {
namespace {

// The store's writer takes a DriverState, so the view's settings are copied into a temporary one.
store::DriverState traceTarget(const ViewState& state) {
  store::DriverState target;
  target.trace.enabled = state.trace.profile;
  target.trace.logFile = state.trace.traceFile;
  return target;
}

}  // namespace

void traceViewOperation(const ViewState& state, std::string_view operation, std::string_view viewName,
                        int32_t result, int64_t hundredths) {
  if (!state.trace.profile) return;
  const std::string line =
      store::formatTraceLine(operation, viewName, {}, -1, platform::threadNumber(), result, {}, hundredths);
  store::writeTraceText(traceTarget(state), line);
}

void traceViewStructure(const ViewState& state) {
  if (!state.trace.profile) return;
  store::writeTraceText(traceTarget(state), dumpViewStructure(state.structure));
}

SuspendFileTraces::SuspendFileTraces(const ViewState& state) {
  if (state.trace.traceIntoFiles || state.view == nullptr || state.view->levels == nullptr) return;
  for (uint8_t i = 0; i < state.view->levelCount; ++i) {
    store::FileDeclaration* file = state.view->levels[i].file;
    // Only traces that were on are recorded, so the destructor cannot switch on one that was off.
    // The recorded driver states must outlive this object.
    if (file == nullptr || file->driverState == nullptr || !file->driverState->trace.enabled) continue;
    file->driverState->trace.enabled = false;
    suspended_.push_back(file->driverState);
  }
}

SuspendFileTraces::~SuspendFileTraces() {
  for (store::DriverState* state : suspended_) state->trace.enabled = true;
}

}  // namespace qv
