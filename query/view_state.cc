/*
 * Keeps the state of each view per thread in one process-wide list, and reads and writes the
 * view's properties on that state. A state is made on first request from the checked declaration
 * and lives until the view is closed or its thread ends. The mutex guards the list alone: callers
 * use the returned state after the lock is gone, which relies on lookups handing a thread only its
 * own states. A new filter or order text marks the plan invalid.
 */
#include "query/expression_error.h"
#include "query/view_state.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/profile.h"
#include "query/expression_evaluator.h"
#include "query/view_order_node.h"
#include "store/error_state.h"

namespace qv {
namespace {

struct StateList {
  std::mutex mutex;
  std::vector<std::unique_ptr<ViewState>> states;
};

StateList& stateList() {
  static StateList* list = new StateList;  // outlives every thread's cleanup
  return *list;
}

// The thread's number: a plain value, so it can still be read while the thread's objects are
// being destroyed (a file closed at thread end may reach a view then).
thread_local int tThreadNumber = 0;

// Frees the thread's states when the thread ends.
struct ThreadStates {
  int number = 0;
  ~ThreadStates() {
    StateList& list = stateList();
    std::vector<std::unique_ptr<ViewState>> freed;  // destroyed outside the lock
    // Locals are destroyed in reverse order, so this lock is released before `freed` is emptied.
    // Destroying a state under the lock would deadlock if its cleanup came back to this
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(list.mutex);
    for (auto& state : list.states) {
      if (state->thread == number) freed.push_back(std::move(state));
    }
    // The moved-from entries are null and must go before the lock is released, because findLocked
    // dereferences each entry it passes.
    std::erase_if(list.states, [](const std::unique_ptr<ViewState>& s) { return s == nullptr; });
  }
};

int threadNumber() {
  static std::atomic<int> next{0};
  if (tThreadNumber == 0) {
    // Numbers start at 1, which leaves 0 to mean that the thread has none yet.
    tThreadNumber = ++next;
    // Constructed when control first passes here, which registers its destructor for the thread's
    // end. Later calls, including those during cleanup, find the number set and never touch this
    // object.
    thread_local ThreadStates states;
    states.number = tThreadNumber;
  }
  return tThreadNumber;
}

// The caller must hold the list's mutex. Views match by the address of their declaration, so two
// declarations with equal contents have separate states.
ViewState* findLocked(StateList& list, const ViewDeclaration& view, int thread) {
  for (const auto& state : list.states) {
    if (state->view == &view && state->thread == thread) return state.get();
  }
  return nullptr;
}

}  // namespace

ViewState::ViewState() = default;
ViewState::~ViewState() = default;

void ViewState::setFilter(std::string_view text) {
  filterText.assign(text);
  planValid = false;
}

void ViewState::setOrder(std::string_view text) {
  orderText.assign(text);
  leaveInExpressionError(parseOrderText(orderText, terms));  // the terms that parsed stay
  // One empty slot per parsed term: earlier start values are dropped, and an index checked against
  // `terms` is also valid for `startValues`.
  startValues.assign(terms.size(), std::nullopt);
  planValid = false;
}

int viewThreadNumber() { return threadNumber(); }

ViewState* findViewState(const ViewDeclaration& view) {
  const int thread = viewThreadNumber();
  StateList& list = stateList();
  std::lock_guard<std::mutex> lock(list.mutex);
  return findLocked(list, view, thread);
}

ViewState* obtainViewState(const ViewDeclaration& view, int32_t& error) {
  error = 0;
  // The lock may be dropped between this search and the insertion below, since no other thread
  // adds a state under this thread's number.
  if (ViewState* existing = findViewState(view)) return existing;
  CheckedViewDeclaration checked = checkViewDeclaration(view);
  if (checked.status != ViewDeclarationStatus::Ok) {
    // Nothing was added to the list, so the next request checks the declaration again.
    error = store::ErrInvalidRecordDeclaration;
    return nullptr;
  }
  auto state = std::make_unique<ViewState>();
  state->view = &view;
  state->thread = viewThreadNumber();
  state->structure = std::move(checked.structure);
  state->trace = readViewTraceSettings();
  if (view.filter != nullptr) state->setFilter(view.filter);
  if (view.order != nullptr) state->setOrder(view.order);
  StateList& list = stateList();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.states.push_back(std::move(state));
  // The list holds pointers, so this address survives later growth of the vector.
  return list.states.back().get();
}

void closeViewState(const ViewDeclaration& view) {
  const int thread = viewThreadNumber();
  std::unique_ptr<ViewState> closed;  // freed outside the lock
  StateList& list = stateList();
  std::lock_guard<std::mutex> lock(list.mutex);
  for (auto it = list.states.begin(); it != list.states.end(); ++it) {
    if ((*it)->view == &view && (*it)->thread == thread) {
      closed = std::move(*it);
      // Erasing invalidates the iterator, so the loop has to end here; a thread has at most one
      // state per view anyway.
      list.states.erase(it);
      break;
    }
  }
}

size_t viewStateCount() {
  StateList& list = stateList();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.states.size();
}

ViewTraceSettings readViewTraceSettings() {
  ViewTraceSettings settings;
  settings.profile = platform::readProfileInt("", "VXVIEW", "Profile", 0) != 0;
  settings.traceIntoFiles = platform::readProfileInt("", "VXVIEW", "TraceIntoFiles", 0) != 0;
  if (settings.profile) {
    settings.traceFile = platform::readProfileString("", "VXVIEW", "TraceFile", "VIEW.LOG");
    if (settings.traceFile.size() > kMaxViewTraceFileName) settings.traceFile.resize(kMaxViewTraceFileName);
  }
  return settings;
}

int32_t setViewProperty(ViewState& state, int32_t property, int32_t index, std::string_view value) {
  switch (property) {
    case kViewPropertyFilter:
      state.setFilter(value);
      return 0;
    case kViewPropertyOrder:
      state.setOrder(value);
      return 0;
    case kViewPropertyStartValue:
      // The index counts from 1 up to the number of parsed terms, so a view without an order
      // refuses every start value.
      if (index < 1 || static_cast<size_t>(index) > state.terms.size()) return store::ErrInvalidParameterCount;
      state.startValues[index - 1] = std::string(value);
      return 0;
    case kViewPropertyTraceIntoFiles:
      // Only an empty value or exactly "0" switches tracing off; "00" switches it on.
      state.trace.traceIntoFiles = !value.empty() && value != "0";
      return 0;
    default:
      return store::ErrUnsupportedFunction;
  }
}

int32_t getViewProperty(ViewState& state, int32_t property, int32_t index, std::string& out) {
  out.clear();
  std::vector<const ViewLevel*> levels;
  switch (property) {
    case kViewPropertyFilter:
      out = state.filterText;
      return 0;
    case kViewPropertyOrder:
      if (index == 0) {
        out = state.orderText;
      } else if (index > 0 && static_cast<size_t>(index) <= state.terms.size()) {
        const OrderTerm& term = state.terms[index - 1];
        // The offsets refer to the stored order text and leave out the sign: for "-T:NAME", term 1
        // starts at 1 with length 6 and gives "T:NAME".
        out = state.orderText.substr(term.start, term.length);
      }
      return 0;
    case kViewPropertyStartValue:
      // Unlike the setter, an index out of range is no error here and gives an empty text.
      if (index < 1 || static_cast<size_t>(index) > state.terms.size()) return 0;
      if (state.startValues[index - 1]) {
        out = *state.startValues[index - 1];
      } else {
        // Without a stored start value, the answer is the term's expression evaluated at this
        // moment.
        out = evaluateExpression(state.terms[index - 1].tree.get());
      }
      return 0;
    case kViewPropertyTraceIntoFiles:
      out = state.trace.traceIntoFiles ? "1" : "0";
      return 0;
    case kViewPropertyFileCount:
      out = std::to_string(state.structure.levelCount());
      return 0;
    case kViewPropertyFile:
      if (index >= 1 && index <= state.view->levelCount) {
        // The file is identified by the address of its declaration, written as a decimal number.
        out = std::to_string(reinterpret_cast<uintptr_t>(state.view->levels[index - 1].file));
      }
      return 0;
    default:
      return store::ErrUnsupportedFunction;
  }
}

}  // namespace qv
