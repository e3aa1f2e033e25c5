#include "query/view_engine.h"

#include <algorithm>

#include "query/view_position.h"
#include "query/view_reader.h"
#include "query/view_trace.h"
#include "platform/clock.h"
#include "query/view_state.h"
#include "store/error_state.h"
#include "store/file_statements.h"

namespace qv {
namespace {

using store::DriverOperation;

// The built plan, made when it was discarded.
int32_t readerOf(ViewState& state, ViewReader*& out) {
  out = nullptr;
  if (!state.planValid || !state.reader) {
    state.reader.reset();
    const int32_t result = ViewReader::build(state, state.reader);
    if (result != 0) return result;  // a failed build leaves no plan
    state.planValid = true;
  }
  out = state.reader.get();
  return 0;
}

// Applies an armed start before a read.
int32_t applyPending(ViewState& state, ViewReader& reader) {
  const PendingStart pending = state.pending;
  state.pending = PendingStart::None;
  if (pending == PendingStart::FilePosition) {
    ViewPosition position;
    position.levels.push_back(state.pendingPosition);
    std::string bytes;
    if (!encodeViewPosition(position, bytes)) return store::ErrRecordNotFound;
    return reader.reset(bytes);
  }
  if (pending == PendingStart::CapturedValues) {
    std::vector<TermValue> values;
    for (size_t i = 0; i < state.startValues.size() && state.startValues[i]; ++i) {
      const ExpressionNode* root = state.terms[i].tree ? state.terms[i].tree->root() : nullptr;
      values.push_back(termValueFromText(*state.startValues[i], root != nullptr && isTextType(root->type)));
    }
    state.startValues.assign(state.terms.size(), std::nullopt);  // released with the read
    return reader.startAt(values);
  }
  return 0;
}

int32_t readView(ViewState& state, ReadDirection direction) {
  ViewReader* reader = nullptr;
  int32_t result = readerOf(state, reader);
  if (result != 0) return result;
  if (state.watch) {
    state.watch = false;
    result = store::watchRecord(*state.view->primary);
    if (result != 0) return result;
  }
  result = applyPending(state, *reader);
  if (result != 0) return result;
  state.direction = direction;
  return reader->read(direction);
}

}  // namespace

namespace {

int32_t perform(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args);

}  // namespace

int32_t performViewOperation(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args) {
  ViewState* state = findViewState(view);
  if (state == nullptr || (!state->trace.profile && state->trace.traceIntoFiles)) {
    const int32_t result = perform(view, op, args);
    if (state == nullptr && op == DriverOperation::Open && result == 0) {
      if (ViewState* opened = findViewState(view)) traceViewStructure(*opened);
    }
    return result;
  }
  // Copies: CLOSE frees the state.
  const ViewTraceSettings trace = state->trace;
  const std::string name = store::textOrEmpty(view.primary->name);
  const int64_t began = platform::Clock::current().monotonicMillis();
  int32_t result = 0;
  {
    SuspendFileTraces suspend(*state);
    result = perform(view, op, args);
  }
  if (trace.profile) {
    ViewState record;
    record.trace = trace;
    const int64_t hundredths = (platform::Clock::current().monotonicMillis() - began) / 10;
    traceViewOperation(record, store::operationName(static_cast<int>(op)), name, result, hundredths);
  }
  return result;
}

namespace {

int32_t perform(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args) {
  ViewState* state = nullptr;
  if (op == DriverOperation::Open) {
    int32_t error = 0;
    state = obtainViewState(view, error);
    if (state == nullptr) return error;
    state->planValid = false;
    state->reader.reset();
    return 0;
  }
  state = findViewState(view);
  if (state == nullptr) return store::ErrFileNotOpen;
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
      ViewReader* reader = nullptr;
      const int32_t result = readerOf(*state, reader);
      return result != 0 ? result : reader->position(args.resultText);
    }
    case DriverOperation::ResetFile:
    case DriverOperation::RegetFile: {
      ViewReader* reader = nullptr;
      const int32_t result = readerOf(*state, reader);
      if (result != 0) return result;
      state->pending = PendingStart::None;
      return op == DriverOperation::ResetFile ? reader->reset(args.text) : reader->reget(args.text);
    }
    case DriverOperation::RecordsFile: {
      ViewReader* reader = nullptr;
      const int32_t result = readerOf(*state, reader);
      return result != 0 ? result : reader->count(args.answer);
    }
    case DriverOperation::Watch:
      state->watch = true;
      return 0;
    case DriverOperation::Flush:
      state->planValid = false;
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
    case DriverOperation::SetProperty: {
      const int32_t result = setViewProperty(*state, args.property, args.index, args.text);
      if (result == 0 && (args.property == kViewPropertyFilter || args.property == kViewPropertyOrder)) {
        state->planValid = false;
      }
      return result;
    }
    case DriverOperation::GetProperty:
      return getViewProperty(*state, args.property, args.index, args.resultText);
    default:
      return store::ErrUnsupportedFunction;
  }
}

}  // namespace
}  // namespace qv
