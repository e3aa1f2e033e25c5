#include "query/view_engine.h"

#include <algorithm>

#include "platform/clock.h"
#include "query/view_order_node.h"
#include "query/view_position.h"
#include "query/view_state.h"
#include "query/view_trace.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/thread_files.h"

namespace qv {
namespace {

using store::DriverOperation;

// A plan for the state, built (not started) when it was discarded.
int32_t buildPlan(ViewState& state) {
  // The old plan goes first and planValid drops with it, so a failed build cannot leave a stale
  // plan marked as usable.
  state.plan.reset();
  state.planValid = false;
  return OrderNode::build(state, state.plan);
}

// The built and started plan.
int32_t planOf(ViewState& state, OrderNode*& out) {
  out = nullptr;
  if (!state.planValid || !state.plan) {
    int32_t result = buildPlan(state);
    if (result == 0) result = state.plan->start();
    if (result != 0) {
      state.plan.reset();  // a failed build leaves no plan
      return result;
    }
    // Set only after both build and start succeeded; until then each caller tries again from the
    // beginning.
    state.planValid = true;
  }
  out = state.plan.get();
  return 0;
}

// Applies an armed start before a read.
int32_t applyPending(ViewState& state, OrderNode& plan) {
  const PendingStart pending = state.pending;
  // Disarmed before it is applied, so a start that fails is not repeated by the next read.
  state.pending = PendingStart::None;
  if (pending == PendingStart::FilePosition) {
    plan.startAtFilePosition(state.pendingPosition);
    return 0;
  }
  if (pending == PendingStart::CapturedValues) {
    std::vector<TermValue> values;
    // Only the leading run of captured values counts: with values for two of three terms, the plan
    // gets two. With none, start() alone takes the view back to its beginning.
    for (size_t i = 0; i < state.startValues.size() && state.startValues[i]; ++i) {
      const ExpressionNode* root = state.terms[i].tree ? state.terms[i].tree->root() : nullptr;
      // The captured value is text, so the type of the term's expression decides how it is turned
      // back.
      values.push_back(termValueFromText(*state.startValues[i], root != nullptr && isTextType(root->type)));
    }
    int32_t result = plan.start();
    if (result == 0) result = plan.startAt(values);
    return result;
  }
  return 0;
}

// A WATCH asked of the view goes to the primary file before the read that delivers the
// record, so that a later PUT of it sees another station's change in between.
int32_t passWatch(ViewState& state) {
  if (!state.watch) return 0;
  state.watch = false;
  return store::watchRecord(*state.view->primary);
}

int32_t readView(ViewState& state, ReadDirection direction) {
  OrderNode* plan = nullptr;
  int32_t result = planOf(state, plan);
  if (result != 0) return result;
  const bool watching = state.watch;
  result = passWatch(state);
  if (result != 0) return result;
  result = applyPending(state, *plan);
  if (result == 0) {
    state.direction = direction;
    // Records the filter turns down take the watch with them: it is asked again for each
    // later read of the primary file, so that it is on the record delivered.
    FileScan& primary = plan->primaryScan();
    primary.watchEachRead(watching);
    result = plan->read(direction);
    primary.watchEachRead(false);
  }
  // Start values live until the read that used them.
  state.startValues.assign(state.terms.size(), std::nullopt);
  return result;
}

// RESET on a plan that was marked for rebuilding: the record at the position is loaded, the
// plan rebuilt and the view positioned on the record's position under the new plan.
int32_t resetAfterRebuild(ViewState& state, const std::string& position) {
  int32_t result = buildPlan(state);
  std::string fresh;
  // The position was made under an earlier plan, so it is translated here: fresh is the same
  // record's position in the new plan, and the later steps use only that.
  if (result == 0) result = state.plan->regetForeign(position, fresh);
  if (result == 0) result = state.plan->start();
  // Sorting read every record: the one asked for goes back into the buffers.
  if (result == 0 && state.plan->sorted()) result = state.plan->reget(fresh);
  if (result == 0) result = state.plan->reset(fresh);
  if (result != 0) {
    // Without a plan and with planValid still false, the next operation builds from scratch.
    state.plan.reset();
    return result;
  }
  state.planValid = true;
  return 0;
}

// `known`: the view's state when the caller has just looked it up (null: look it up).
int32_t perform(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args,
                ViewState* known = nullptr) {
  ViewState* state = nullptr;
  if (op == DriverOperation::Open) {
    int32_t error = 0;
    state = obtainViewState(view, error);
    if (state == nullptr) return error;
    state->planValid = false;
    state->plan.reset();
    // The view is opened the way its primary file is.
    if (store::DriverState* primary = store::driverStateOf(*view.primary); primary != nullptr && primary->isOpen()) {
      args.integer = primary->access;
    }
    return 0;
  }
  state = known != nullptr ? known : findViewState(view);
  if (state == nullptr) return op == DriverOperation::Close ? 0 : store::ErrFileNotOpen;
  store::FileDeclaration& primary = *view.primary;
  switch (op) {
    case DriverOperation::Close:
      closeViewState(view);
      return 0;
    case DriverOperation::SetView: {
      const size_t n = static_cast<size_t>(std::clamp<int32_t>(args.integer, 0, static_cast<int32_t>(state->terms.size())));
      const std::vector<TermValue> values = captureTermValues(state->terms);
      state->startValues.assign(state->terms.size(), std::nullopt);
      for (size_t i = 0; i < n; ++i) state->startValues[i] = termValueText(values[i]);
      state->pending = PendingStart::CapturedValues;
      return 0;
    }
    case DriverOperation::ResetViewFile: {
      const int32_t result = store::positionOf(primary, state->pendingPosition);
      if (result != 0) return result;
      state->pending = PendingStart::FilePosition;
      return 0;
    }
    case DriverOperation::Next:
      return readView(*state, ReadDirection::Next);
    case DriverOperation::Previous:
      return readView(*state, ReadDirection::Previous);
    case DriverOperation::Skip: {
      const ReadDirection direction = args.integer >= 0 ? ReadDirection::Next : ReadDirection::Previous;
      const int64_t count = args.integer >= 0 ? args.integer : -static_cast<int64_t>(args.integer);
      for (int64_t i = 0; i < count; ++i) {
        const int32_t result = readView(*state, direction);
        if (result != 0) return result;
      }
      return 0;
    }
    case DriverOperation::PositionFile: {
      OrderNode* plan = nullptr;
      const int32_t result = planOf(*state, plan);
      return result != 0 ? result : plan->position(args.resultText);
    }
    case DriverOperation::ResetFile: {
      state->pending = PendingStart::None;
      if (!state->planValid || !state->plan) return resetAfterRebuild(*state, args.text);
      return state->plan->reset(args.text);
    }
    case DriverOperation::RegetFile: {
      OrderNode* plan = nullptr;
      int32_t result = planOf(*state, plan);
      if (result == 0) result = passWatch(*state);
      return result != 0 ? result : plan->reget(args.text);
    }
    case DriverOperation::RecordsFile: {
      OrderNode* plan = nullptr;
      const int32_t result = planOf(*state, plan);
      return result != 0 ? result : plan->count(args.answer);
    }
    case DriverOperation::Watch:
      state->watch = true;
      return 0;
    case DriverOperation::Flush:
      state->planValid = false;
      return 0;
    case DriverOperation::Buffer:
      // Paging is the caller's; the view keeps no read-ahead of its own.
      return 0;
    case DriverOperation::Delete:
      return store::deleteRecord(primary);
    case DriverOperation::HoldFile:
      return store::holdRecord(primary);
    case DriverOperation::HoldFileSec:
      return store::holdRecord(primary, args.integer);
    case DriverOperation::Put:
      return store::putRecord(primary);
    case DriverOperation::Release:
      return store::releaseRecord(primary);
    case DriverOperation::SetProperty:
      return setViewProperty(*state, args.property, args.index, args.text);
    case DriverOperation::GetProperty:
      return getViewProperty(*state, args.property, args.index, args.resultText);
    default:
      return store::ErrUnsupportedFunction;
  }
}

}  // namespace

// Must list the same operations as the switch in perform. The driver answers implements() from
// this list, so an operation added only there would be reported as not implemented.
bool viewAnswers(DriverOperation op) {
  switch (op) {
    case DriverOperation::Open:
    case DriverOperation::Close:
    case DriverOperation::SetView:
    case DriverOperation::ResetViewFile:
    case DriverOperation::Next:
    case DriverOperation::Previous:
    case DriverOperation::Skip:
    case DriverOperation::PositionFile:
    case DriverOperation::ResetFile:
    case DriverOperation::RegetFile:
    case DriverOperation::RecordsFile:
    case DriverOperation::Watch:
    case DriverOperation::Flush:
    case DriverOperation::Buffer:
    case DriverOperation::Delete:
    case DriverOperation::HoldFile:
    case DriverOperation::HoldFileSec:
    case DriverOperation::Put:
    case DriverOperation::Release:
    case DriverOperation::SetProperty:
    case DriverOperation::GetProperty:
      return true;
    default:
      return false;
  }
}

int32_t runViewOperation(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args,
                         bool traceOperation) {
  ViewState* state = findViewState(view);
  if (state == nullptr || (!state->trace.profile && state->trace.traceIntoFiles)) {
    const int32_t result = perform(view, op, args, state);
    if (state == nullptr && op == DriverOperation::Open && result == 0) {
      if (ViewState* opened = findViewState(view)) traceViewStructure(*opened);
    }
    return result;
  }
  if (!state->trace.profile) {
    // Not profiled: nothing to time or name, the files' own traces rest while it works.
    SuspendFileTraces suspend(*state);
    return perform(view, op, args, state);
  }
  // Copies: CLOSE frees the state.
  const ViewTraceSettings trace = state->trace;
  const std::string name = store::textOrEmpty(view.primary->name);
  const int64_t began = platform::Clock::current().monotonicHundredths();
  int32_t result = 0;
  {
    SuspendFileTraces suspend(*state);
    result = perform(view, op, args, state);
  }
  if (trace.profile && traceOperation) {
    ViewState record;
    record.trace = trace;
    const int64_t hundredths = platform::Clock::current().monotonicHundredths() - began;
    traceViewOperation(record, store::operationName(static_cast<int>(op)), name, result, hundredths);
  }
  return result;
}

int32_t performViewOperation(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args) {
  return runViewOperation(view, op, args, true);
}

}  // namespace qv
