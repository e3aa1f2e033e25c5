#pragma once
// The state of one view in one thread: filter and order texts with their parsed forms, start
// values, the pending start mode, the last read direction and the trace settings.
//
// States live in one process-wide list, looked up by the view and the calling thread's number.
// The list is guarded by a mutex; a thread's states are freed when it closes the view or when the
// thread ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/expression_tree.h"
#include "query/view_declaration.h"
#include "query/view_order.h"

namespace qv {

// Property numbers a program passes for a view.
inline constexpr int32_t kViewPropertyFilter = 31928;
inline constexpr int32_t kViewPropertyOrder = 31974;
inline constexpr int32_t kViewPropertyStartValue = 29509;
inline constexpr int32_t kViewPropertyTraceIntoFiles = 29479;
inline constexpr int32_t kViewPropertyFileCount = 29477;
inline constexpr int32_t kViewPropertyFile = 29478;

inline constexpr size_t kMaxViewTraceFileName = 260;

enum class PendingStart { None, CapturedValues, FilePosition };
enum class ReadDirection { Next, Previous };

struct ViewTraceSettings {
  bool profile = false;         // every view operation is written to the trace file
  bool traceIntoFiles = false;  // the underlying files keep tracing while the view works
  std::string traceFile;        // "VIEW.LOG" unless the settings name another
};

class OrderNode;

struct ViewState {
  ViewState();
  ~ViewState();
  ViewState(const ViewState&) = delete;
  ViewState& operator=(const ViewState&) = delete;

  const ViewDeclaration* view = nullptr;
  int thread = 0;
  ViewStructure structure;  // decoded from the declaration

  std::string filterText;  // parsed, split and annotated when the plan is built

  std::string orderText;
  std::vector<OrderTerm> terms;
  std::vector<std::optional<std::string>> startValues;  // per term, as text

  PendingStart pending = PendingStart::None;
  std::string pendingPosition;  // the primary file's position for FilePosition
  bool planValid = false;       // cleared by OPEN, FLUSH and new texts
  std::unique_ptr<OrderNode> plan;  // built on the first read or positioning after planValid fell
  ReadDirection direction = ReadDirection::Next;
  ViewTraceSettings trace;
  bool watch = false;

  // Sets the filter text; the plan is rebuilt on the next read.
  void setFilter(std::string_view text);
  // Sets the order text, parses its terms (a term that does not parse ends the list) and drops
  // every start value.
  void setOrder(std::string_view text);
};

// The calling thread's number among the threads that used a view (1, 2, ...).
int viewThreadNumber();

// The calling thread's state of `view`, or null.
ViewState* findViewState(const ViewDeclaration& view);

// The calling thread's state of `view`, made on first use: the structure is decoded and checked,
// the declared filter and order applied and the trace settings read. Null with `error` set when
// the declaration is unusable (47, "Invalid Record Declaration").
ViewState* obtainViewState(const ViewDeclaration& view, int32_t& error);

// Frees the calling thread's state of `view` (nothing when there is none).
void closeViewState(const ViewDeclaration& view);

// Number of states of all threads, for tests of the thread-end cleanup.
size_t viewStateCount();

// Reads the "VXVIEW" section of the user's main profile.
ViewTraceSettings readViewTraceSettings();

// The property operations. Term and level indexes start at 1. Return 0 or an error number.
int32_t setViewProperty(ViewState& state, int32_t property, int32_t index, std::string_view value);
int32_t getViewProperty(ViewState& state, int32_t property, int32_t index, std::string& out);

}  // namespace qv
