#include "toolkit/toolkit.h"

#include "runtime/values/environment_file.h"
#include "runtime/values/locale_tables.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/locale_tables.h"
#include "toolkit/control_delta.h"
#include "toolkit/core_model.h"
#include "toolkit/image_file.h"
#include "toolkit/resource_module.h"
#include "platform/runtime_lock.h"

namespace qv::tk {

using core::ControlModel;
using core::WindowModel;

namespace {

// Internal kinds between the core's own threads.
constexpr int kInputChildClosed = -10;   // to a frame: a child it asked has closed
// Both answers carry the child's window id in the control field, and next() consumes them without
// showing them to the program.
constexpr int kInputCloseRefused = -11;  // to a frame: a child stayed open
constexpr int kInputFrameCloseDown = -12;  // to a child: CloseDown asked by the frame

struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Input> items;
  uint64_t pushes = 0;  // counts every push, so a waiter notices what came meanwhile
  int waiting = 0;      // the thread waits for input of its current window
  uint64_t waitedAt = 0;  // the pushes it had seen when it began to wait
  int inBox = 0;        // the thread waits for the user (a message box, a popup)
  int resuming = 0;     // the user answered the box it waits on; it runs again soon
  bool finished = false;  // the thread has ended
  // Started as a procedure's thread and has not yet opened a window: it still handles the
  // input that started it, though it has no window to show it by.
  bool starting = false;
};

// Wakes waitUntilIdle when a thread starts to wait or ends.
std::mutex g_idleMutex;
std::condition_variable g_idleCv;

void notifyIdle() { g_idleCv.notify_all(); }

struct Registry {
  std::mutex mutex;
  std::map<WindowId, std::shared_ptr<WindowModel>> windows;
  std::map<int, std::shared_ptr<ThreadQueue>> queues;
  std::map<int, std::vector<WindowId>> stacks;  // per thread, innermost last
  // Counts the changes of `windows` and `stacks` (made under the mutex), so that a thread
  // can keep the window its calls act on until one happens.
  std::atomic<uint64_t> generation{1};
  WindowId frame = 0;
  // Ids count up from 1 because 0 means "no window" throughout. Closing a window does not give its
  // id back.
  WindowId nextId = 1;
  std::vector<std::unique_ptr<platform::Thread>> threads;
  std::function<void(int)> haltHook;
  std::string helpCaption = "Pomoc";
  std::string helpText = "Nie zainstalowano pliku pomocy.";
};

// Never deleted, because threads may still reach it while static objects are being destroyed at
// exit.
Registry& reg() {
  static Registry* r = new Registry();
  return *r;
}

std::atomic<View*> g_view{nullptr};

struct ThreadContext {
  int keyCode = 0;
  int keyChar = 0;
  int mouseX = 0;
  int mouseY = 0;
};
// The last key and mouse values taken in by this thread's loops, whichever window they were for.
thread_local ThreadContext t_ctx;

// Deferred moves of this thread.
thread_local int t_deferMoves = 0;
// What this thread changed since it last waited: controls and windows, in order.
struct Changes {
  std::vector<std::pair<WindowId, int>> controls;
  std::vector<WindowId> windows;
};
thread_local Changes t_changes;
// The window made the target with system property 31301 (0: the innermost own window).
thread_local WindowId t_target = 0;

// Creates the queue on first use from either side, so an input posted before the thread has begun
// to wait is not lost.
std::shared_ptr<ThreadQueue> queueOf(int thread) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto& q = r.queues[thread];
  if (!q) q = std::make_shared<ThreadQueue>();
  return q;
}

// The item and the count change under the same mutex, so a waiter that sees a new count will also
// find the item.
void pushTo(int thread, const Input& in) {
  std::shared_ptr<ThreadQueue> q = queueOf(thread);
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->items.push_back(in);
    ++q->pushes;
  }
  q->cv.notify_all();
}

// Queues an input ahead of everything waiting: the next step of an event just handled.
void pushFront(int thread, const Input& in) {
  std::shared_ptr<ThreadQueue> q = queueOf(thread);
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->items.push_front(in);
    ++q->pushes;
  }
  q->cv.notify_all();
}

// Marks the calling thread as waiting for the user while it lives.
class WaitingMark {
 public:
  WaitingMark() : q_(queueOf(platform::threadNumber())) {
    {
      std::lock_guard<std::mutex> lock(q_->mutex);
      ++q_->inBox;
    }
    notifyIdle();
  }
  ~WaitingMark() {
    std::lock_guard<std::mutex> lock(q_->mutex);
    if (q_->resuming > 0) --q_->resuming;
    --q_->inBox;
  }
  WaitingMark(const WaitingMark&) = delete;
  WaitingMark& operator=(const WaitingMark&) = delete;

 private:
  std::shared_ptr<ThreadQueue> q_;
};

// Returns a shared reference, so the model stays valid in the caller's hands even if its window is
// closed meanwhile.
std::shared_ptr<WindowModel> windowById(WindowId id) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.windows.find(id);
  return it == r.windows.end() ? nullptr : it->second;
}

bool isOpen(WindowId id) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.windows.count(id) != 0;
}

WindowId topOf(int thread) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.stacks.find(thread);
  return it == r.stacks.end() || it->second.empty() ? 0 : it->second.back();
}

// The window the calling thread's calls act on, as last looked up: every property call
// asks for it, and it changes only when a window opens or closes or the target does.
struct CurrentWindow {
  uint64_t generation = 0;
  WindowId target = 0;
  WindowModel* model = nullptr;
};
thread_local CurrentWindow t_current;

WindowModel* lookUpCurrent() {
  if (t_target) {
    if (std::shared_ptr<WindowModel> w = windowById(t_target)) return w.get();
    t_target = 0;
  }
  WindowId id = topOf(platform::threadNumber());
  if (!id) return nullptr;
  return windowById(id).get();
}

// The window the calling thread's calls act on.
WindowModel* current() {
  // Read before the look-up: a change during it leaves the kept answer stale at once.
  const uint64_t generation = reg().generation.load(std::memory_order_acquire);
  if (t_current.model != nullptr && t_current.generation == generation && t_current.target == t_target)
    return t_current.model;
  WindowModel* model = lookUpCurrent();
  t_current = CurrentWindow{generation, t_target, model};
  return model;
}

int64_t nowMs() { return platform::Clock::current().monotonicMillis(); }

std::string toUtf8(std::string_view s) { return platform::ansiCodePage().toUtf8(s); }
std::string fromUtf8(std::string_view s) {
  std::string out;
  platform::ansiCodePage().fromUtf8(s, &out);
  return out;
}

// ---- Publishing to the view ---------------------------------------------------------------

int visibleRows(const WindowModel& w, const ControlModel& c) {
  // Without a view the default metrics are used. The box height becomes pixels, loses the header
  // if any column has one, and is divided by the row height. At 2 pixels per unit a height of 124
  // is 248 pixels; less a 20-pixel header, with 16-pixel rows, that leaves 14 whole rows.
  FontMetrics m;
  if (View* v = g_view.load()) m = v->metrics(w.state.fontName, w.state.fontSize);
  double px = c.state.box.height * m.pixelsPerDluY;
  bool headers = false;
  for (const ListColumn& col : c.state.columns)
    if (!col.header.empty()) headers = true;
  if (headers) px -= m.headerHeight;
  int rows = m.rowHeight > 0 ? static_cast<int>(px / m.rowHeight) : 1;
  // With 0 visible rows, snapshotList would scroll the selected row out of its own range.
  return std::max(rows, 1);
}

// Fills a list's rows from its source: only the rows on show are read.
void snapshotList(const WindowModel& w, ControlModel* c) {
  ControlState& s = c->state;
  s.rows.clear();
  if (!c->source) {
    s.rowCount = 0;
    s.firstRow = 1;
    return;
  }
  int count = c->source->rowCount();
  int visible = visibleRows(w, *c);
  s.rowCount = count;
  // The selection is cut to the row count first, since the scrolling below follows it. With 100
  // rows, 14 visible, row 50 selected and top at 1, top becomes 50 - 14 + 1 = 37 and rows 37 to 50
  // are read.
  if (s.selected > count) s.selected = count;
  if (s.selected > 0 && s.selected < c->top) c->top = s.selected;
  if (s.selected >= c->top + visible) c->top = s.selected - visible + 1;
  // After rows have gone, top moves back so that the last page stays full: 20 rows with 14 visible
  // allow a top of 7 at most. An empty source ends with top at 1 and no rows.
  if (c->top > std::max(count - visible + 1, 1)) c->top = std::max(count - visible + 1, 1);
  if (c->top < 1) c->top = 1;
  s.firstRow = c->top;
  std::vector<std::string> cells;
  for (int row = c->top; row <= count && row < c->top + visible; ++row) {
    // The previous pass moved cells away; clear() gives the source a vector known to be empty.
    cells.clear();
    c->source->formatRow(row, &cells);
    for (std::string& cell : cells) cell = toUtf8(cell);
    s.rows.push_back(std::move(cells));
  }
}

ControlState alertsInto(const ControlModel& c) {
  ControlState s = c.state;
  s.alerts.clear();
  for (auto& [slot, key] : c.alertSlots) s.alerts.push_back(key);
  s.editors.assign(c.editControls.begin(), c.editControls.end());
  return s;
}

// The control as the view has it: alertsInto(c) would differ from c.shown in no part.
bool unchangedSinceShown(const ControlModel& c) {
  if (!sameControl(c.shown, c.state, kPartAlerts | kPartEditors)) return false;
  if (c.shown.alerts.size() != c.alertSlots.size() || c.shown.editors.size() != c.editControls.size()) return false;
  size_t i = 0;
  for (const auto& [slot, key] : c.alertSlots)
    if (c.shown.alerts[i++] != key) return false;
  return std::equal(c.editControls.begin(), c.editControls.end(), c.shown.editors.begin(),
                    [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; });
}

// Unlike a list, a combo reads its source from row 1 on every publish, up to 10000 rows, and keeps
// only the first cell. A row without cells still adds an empty choice, so positions keep matching
// row numbers. Without a source, the present choices stay.
void fillChoices(ControlModel* c) {
  if (!c->source) return;
  c->state.choices.clear();
  int count = std::min(c->source->rowCount(), 10000);
  std::vector<std::string> cells;
  for (int row = 1; row <= count; ++row) {
    cells.clear();
    c->source->formatRow(row, &cells);
    c->state.choices.push_back(cells.empty() ? std::string() : toUtf8(cells[0]));
  }
}

// Counts of what the core asked to show and what it sent (benchmarks).
std::atomic<uint64_t> g_publishes{0};

// Notes a change; the view hears of it when the thread next waits.
void publishControl(WindowModel* w, ControlModel* c) {
  g_publishes.fetch_add(1, std::memory_order_relaxed);
  std::pair<WindowId, int> key(w->id, c->state.number);
  std::vector<std::pair<WindowId, int>>& list = t_changes.controls;
  if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

// Rows and choices are refreshed in the model itself before being copied, so calling this can also
// change a list's scroll position.
WindowState fullState(WindowModel* w) {
  WindowState s = w->state;
  s.alerts.clear();
  for (auto& [slot, key] : w->windowAlertSlots) s.alerts.push_back(key);
  s.controls.clear();
  for (ControlModel& c : w->controls) {
    if (c.state.type == kTypeList) snapshotList(*w, &c);
    if (c.state.type == kTypeCombo || c.state.type == kTypeDropCombo) fillChoices(&c);
    s.controls.push_back(alertsInto(c));
  }
  return s;
}

void publishWindow(WindowModel* w) {
  std::vector<WindowId>& list = t_changes.windows;
  if (std::find(list.begin(), list.end(), w->id) == list.end()) list.push_back(w->id);
}

WindowState windowOnly(WindowModel* w) {
  WindowState s = w->state;
  s.alerts.clear();
  for (auto& [slot, key] : w->windowAlertSlots) s.alerts.push_back(key);
  s.controls.clear();
  return s;
}

// Sends what the thread changed, one batch per window.
void sendChanges(bool deferredMoves) {
  if (t_changes.controls.empty() && t_changes.windows.empty()) return;
  Changes pending;
  std::swap(pending, t_changes);
  View* v = g_view.load();
  std::vector<ViewBatch> batches;
  auto batchOf = [&](WindowId id) -> ViewBatch& {
    for (ViewBatch& b : batches)
      if (b.window == id) return b;
    batches.emplace_back();
    batches.back().window = id;
    batches.back().deferredMoves = deferredMoves;
    return batches.back();
  };
  for (WindowId id : pending.windows) {
    std::shared_ptr<WindowModel> w = windowById(id);
    if (!w) continue;
    ViewBatch& b = batchOf(id);
    b.windowState = std::make_shared<const WindowState>(windowOnly(w.get()));
  }
  for (auto& [id, number] : pending.controls) {
    std::shared_ptr<WindowModel> w = windowById(id);
    if (!w) continue;
    ControlModel* c = w->find(number);
    if (!c) continue;
    if (c->state.type == kTypeList) snapshotList(*w, c);
    if (c->state.type == kTypeCombo || c->state.type == kTypeDropCombo) fillChoices(c);
    if (c->onView && unchangedSinceShown(*c)) continue;  // a property set to what it was
    ControlDelta d;
    if (!c->onView) {
      // A list's rows go over as they are: the next publish fills them afresh.
      std::vector<std::vector<std::string>> rows;
      rows.swap(c->state.rows);
      ControlState now = alertsInto(*c);
      now.rows = std::move(rows);
      d = newControl(now);
      c->shown = std::move(now);
      c->onView = true;
    } else {
      // Compared where it stands, with no copy of the control: what the view has takes
      // only the parts that changed, and a list's rows move over.
      c->state.alerts.clear();
      for (auto& [slot, key] : c->alertSlots) c->state.alerts.push_back(key);
      c->state.editors.assign(c->editControls.begin(), c->editControls.end());
      d = diffControl(c->shown, c->state);
      applyParts(d, c->state, &c->shown);
      c->shown.rows = std::move(c->state.rows);
      c->state.rows.clear();
      c->shown.firstRow = c->state.firstRow;
      c->shown.rowCount = c->state.rowCount;
    }
    if (d.parts) batchOf(id).controls.push_back(std::move(d));
  }
  batches.erase(std::remove_if(batches.begin(), batches.end(),
                               [](const ViewBatch& b) { return !b.windowState && b.controls.empty(); }),
                batches.end());
  for (const ViewBatch& b : batches)
    if (std::shared_ptr<WindowModel> w = windowById(b.window)) w->sizedUnanswered = false;
  if (v && !batches.empty()) v->applyBatches(batches);
}

// Before anything the view is told at once, it gets what was changed before.
void flushBefore() {
  if (t_deferMoves <= 0) sendChanges(false);
}

// ---- Controls -------------------------------------------------------------------------------

template <typename F>
void forRange(WindowModel* w, int first, int last, F f) {
  // The callback must not add or erase controls, because that would invalidate this loop;
  // destroyControl therefore collects numbers first.
  if (!w) return;
  for (ControlModel& c : w->controls) {
    int n = c.state.number;
    // A first of 0 means every control, and a last of 0 means just the first one; otherwise both
    // ends are included. Menu numbers are negative, so -3 to -1 is a valid range, but -3 with a
    // last of 0 picks only -3.
    bool in = first == 0 ? true : last == 0 ? n == first : (n >= first && n <= last);
    if (in) f(c);
  }
}

bool isMenuPart(int type) { return type == kTypeMenu || type == kTypeMenuItem; }

// Copies the bound variable into the control and then publishes it; updateControl is the opposite
// direction. An unbound control is published as it stands.
void displayControl(WindowModel* w, ControlModel* c) {
  if (c->binding) {
    std::string text = c->binding->format();
    switch (c->state.type) {
      case kTypeCheck:
      case kTypeMenuItem:
        // Blanks and zeros in any mix count as unchecked: "", "0", " 0" and "00" do, while "1" is
        // checked.
        c->state.checked = !text.empty() && text != "0" && text.find_first_not_of(" 0") != std::string::npos;
        break;
      case kTypeProgress:
        c->state.progress = std::atoi(text.c_str());
        break;
      default:
        c->state.text = toUtf8(text);
    }
  }
  publishControl(w, c);
}

bool updateControl(ControlModel* c) {
  if (!c->binding) return true;
  switch (c->state.type) {
    case kTypeCheck:
    case kTypeMenuItem:
      return c->binding->deformat(c->state.checked ? "1" : "0");
    case kTypeProgress:
      return true;
    default: {
      // Characters the code page lacks become '?' in the variable, and the accept is
      // refused: the entry is shown again with what the record would hold, so a save
      // never stores a silently changed text.
      std::string text;
      const bool complete = platform::ansiCodePage().fromUtf8(c->state.text, &text);
      return c->binding->deformat(text) && complete;
    }
  }
}


void closeModel(WindowModel* w);

void startFrameClose(WindowModel* frame);

// Asks the children to close one at a time. For children 3 and 5, it queues CloseDown to 3 and
// returns; when next() receives the news that 3 has closed, it calls this again for 5. A refusal
// by either leaves the frame open.
void continueFrameClose(WindowModel* frame) {
  while (!frame->closeOrder.empty()) {
    WindowId child = frame->closeOrder.front();
    frame->closeOrder.erase(frame->closeOrder.begin());
    std::shared_ptr<WindowModel> cw = windowById(child);
    if (!cw) continue;  // closed meanwhile
    // Event loops nest on a thread, so a child below another window is not the one taking events
    // there, and the whole round is given up.
    if (topOf(cw->thread) != child) {
      // Something is open above it on its thread (a form): it cannot close now.
      frame->closing = false;
      frame->closeOrder.clear();
      frame->closeAgain = false;
      return;
    }
    frame->askedChild = child;
    Input in;
    in.kind = kInputFrameCloseDown;
    in.window = child;
    pushTo(cw->thread, in);
    return;
  }
  // Every child is gone: the frame itself gets its close event.
  frame->closing = false;
  // This event passes through the program like any close request. If a new child was opened
  // meanwhile, defaultAction finds it and begins another round.
  frame->askedChild = 0;
  Input in;
  in.kind = kEventCloseWindow;
  in.window = frame->id;
  pushTo(frame->thread, in);
}

void startFrameClose(WindowModel* frame) {
  frame->closeAgain = false;
  Registry& r = reg();
  std::vector<WindowId> children;
  {
    // Ids are gathered under the mutex and used after it, because continueFrameClose takes the
    // same non-recursive mutex. The map is in id order, so children are asked in the order they
    // were opened.
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [id, m] : r.windows)
      if (m->parent == frame->id) children.push_back(id);
  }
  frame->closing = true;
  frame->closeOrder = children;
  continueFrameClose(frame);
}

bool hasChildren(WindowModel* frame) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& [id, m] : r.windows)
    if (m->parent == frame->id) return true;
  return false;
}

void closeModel(WindowModel* w) {
  if (w->closed) return;
  flushBefore();
  w->closed = true;
  if (t_target == w->id) t_target = 0;
  WindowId parent = w->parent;
  Registry& r = reg();
  std::shared_ptr<WindowModel> keep;
  std::vector<std::pair<int, WindowId>> owned;  // tool windows: (thread, id)
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(w->id);
    if (it != r.windows.end()) {
      keep = it->second;
      r.windows.erase(it);
    }
    auto& stack = r.stacks[w->thread];
    stack.erase(std::remove(stack.begin(), stack.end(), w->id), stack.end());
    r.generation.fetch_add(1, std::memory_order_release);
    if (r.frame == w->id) r.frame = 0;
    for (auto& [id, m] : r.windows)
      if (m->owner == w->id) owned.emplace_back(m->thread, id);
  }
  if (View* v = g_view.load()) v->closeWindow(w->id);
  for (auto& [thread, id] : owned) {
    Input in;
    in.kind = kEventCloseWindow;
    in.window = id;
    pushTo(thread, in);
  }
  if (parent) {
    std::shared_ptr<WindowModel> f = windowById(parent);
    if (f) {
      Input in;
      in.kind = kInputChildClosed;
      in.window = parent;
      in.control = w->id;
      pushTo(f->thread, in);
    }
  }
  // The model itself stays alive while `keep` and any EventLoop hold it.
  (void)keep;
}

void performStandardAction(WindowModel* w, int action) {
  flushBefore();
  View* v = g_view.load();
  switch (action) {
    case kStdClose: {
      Input in;
      in.kind = kEventCloseWindow;
      in.window = w->id;
      pushTo(w->thread, in);
      break;
    }
    case kStdHelpContents:
    case kStdHelpOnHelp:
    case kStdHelpSearch:
    case kStdHelp: {
      Registry& r = reg();
      std::string caption, text;
      {
        std::lock_guard<std::mutex> lock(r.mutex);
        caption = r.helpCaption;
        text = r.helpText;
      }
      if (v) {
        MessageRequest m;
        m.owner = w->id;
        m.caption = toUtf8(caption);
        m.lines = {toUtf8(text)};
        m.icon = kIconInformation;
        platform::RuntimeLockYield yield;
        WaitingMark waiting;  // the thread waits for the user, as for any message box
        v->messageBox(m);
      }
      break;
    }
    default:
      if (v) v->standardAction(w->id, action);
  }
}

}  // namespace

// ---- Back end and text ------------------------------------------------------------------------

void installView(View* view) { g_view.store(view); }
View* installedView() { return g_view.load(); }
std::string ansiToUtf8(std::string_view ansi) { return toUtf8(ansi); }
std::string utf8ToAnsi(std::string_view utf8) { return fromUtf8(utf8); }

// ---- Windows -----------------------------------------------------------------------------------

Status openWindow(const WindowSpec& structure, WindowId* idOut, WindowId owner) {
  if (owner && !isOpen(owner)) owner = 0;
  auto w = std::make_shared<WindowModel>();
  int thread = platform::threadNumber();
  Registry& r = reg();
  WindowId frame = 0;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    w->id = r.nextId++;
    frame = r.frame;
  }
  w->thread = thread;
  w->spec = structure;
  WindowState& s = w->state;
  s.id = w->id;
  s.thread = thread;
  s.name = structure.name;
  s.caption = structure.caption;
  s.box = structure.box;
  s.fontName = structure.fontName;
  s.fontSize = structure.fontSize;
  s.frame = structure.frame;
  s.mdi = structure.mdi;
  s.modal = structure.modal;
  s.tool = structure.tool;
  s.owner = owner;
  w->owner = owner;
  s.resizable = structure.resizable;
  s.maximized = structure.maximized;
  s.hidden = structure.hidden;
  s.iconized = structure.iconized;
  s.statusWidths = structure.statusWidths;
  s.statusTexts.assign(structure.statusWidths.size(), std::string());
  if (!structure.frame && !structure.tool && frame) {
    w->parent = frame;
    s.parent = frame;
  }
  w->timer = structure.timer;
  w->nextTimerMs = nowMs() + structure.timer * 10;
  for (const ControlSpec& cs : structure.controls) {
    ControlModel c;
    ControlState& st = c.state;
    st.number = cs.number;
    st.type = cs.type;
    st.parent = cs.parent;
    st.box = cs.box;
    st.text = cs.text;
    st.picture = cs.picture;
    st.tip = cs.tip;
    st.message = cs.message;
    st.stdAction = cs.stdAction;
    st.disabled = cs.disabled;
    st.hidden = cs.hidden;
    st.readOnly = cs.readOnly;
    st.isDefault = cs.isDefault;
    st.checkItem = cs.checkItem;
    st.separator = cs.separator;
    st.transparent = cs.transparent;
    st.vscroll = cs.vscroll;
    st.rangeLow = cs.rangeLow;
    st.rangeHigh = cs.rangeHigh;
    if (cs.type == kTypeSheet) st.selected = 1;
    if (cs.type == kTypeList) parseListFormat(cs.picture, &st.columns);
    if (cs.type == kTypeImage) st.imageData = readImageFile(cs.text);
    c.use = cs.use;
    c.help = cs.help;
    c.dropRows = cs.dropRows;
    c.noLayout = cs.noLayout;
    c.defaultWidth = !cs.box.hasSize;
    if (cs.type == kTypeButton && !cs.box.hasSize) core::defaultButtonSize(&c);
    w->controls.push_back(std::move(c));
  }
  t_target = 0;  // a window opened becomes the one the thread's calls act on
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.windows[w->id] = w;
    r.stacks[thread].push_back(w->id);
    r.generation.fetch_add(1, std::memory_order_release);
    if (structure.frame && !r.frame) r.frame = w->id;
  }
  {
    // From now on its windows tell whether it runs.
    std::shared_ptr<ThreadQueue> q = queueOf(thread);
    std::lock_guard<std::mutex> lock(q->mutex);
    q->starting = false;
  }
  // OpenWindow goes first: the back end may report input (the initial Sized) as soon as
  // it has the window.
  Input open;
  open.kind = kEventOpenWindow;
  open.window = w->id;
  pushTo(thread, open);
  flushBefore();
  WindowState opened = fullState(w.get());
  for (size_t i = 0; i < w->controls.size() && i < opened.controls.size(); ++i) {
    w->controls[i].shown = opened.controls[i];
    w->controls[i].onView = true;
  }
  if (View* v = g_view.load()) v->openWindow(opened);
  if (idOut) *idOut = w->id;
  return kOk;
}

Status openStructure(std::string_view module, std::string_view window, WindowId* id, WindowId owner) {
  WindowSpec spec;
  const ResourceStatus status = loadStructure(module, window, &spec);
  if (status != kResourceOk) return statusOf(status);
  return openWindow(spec, id, owner);
}

// An id of 0 means the current window. A window of another thread is left alone, because its own
// loop is working on the model.
void closeWindow(WindowId id) {
  std::shared_ptr<WindowModel> w = id ? windowById(id) : nullptr;
  if (!id) {
    WindowModel* cur = current();
    // Looked up again by id to get a shared reference in place of the bare pointer.
    if (cur) w = windowById(cur->id);
  }
  if (w && w->thread == platform::threadNumber()) closeModel(w.get());
}

WindowId currentWindow() {
  WindowModel* w = current();
  return w ? w->id : 0;
}

WindowId frameWindow() {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.frame;
}

// ---- Event loop ----------------------------------------------------------------------------------

struct EventLoop::Saved {
  std::shared_ptr<WindowModel> window;
  core::CurrentEvent outer;
  bool cycled = false;
};

// Binds to the innermost window of the thread at this moment, ignoring any target set, so the
// window must be opened first. The event being handled is saved because a nested loop on the same
// window overwrites it; the destructor puts it back.
EventLoop::EventLoop() : window_(topOf(platform::threadNumber())), saved_(new Saved) {
  saved_->window = windowById(window_);
  if (saved_->window) saved_->outer = saved_->window->current;
}

EventLoop::~EventLoop() {
  if (saved_->window) saved_->window->current = saved_->outer;
  delete saved_;
}

// Marks the last event so that the coming next() skips its default action. The mark lasts for that
// one event.
void EventLoop::cycle() { saved_->cycled = true; }

namespace {

// Applies what an input carries to the model; returns false for inputs that stop here.
bool applyInput(WindowModel* w, Input* in) {
  if (in->keyCode >= 0) {
    t_ctx.keyCode = in->keyCode;
    t_ctx.keyChar = in->keyChar;
  }
  if (in->mouseX >= 0) t_ctx.mouseX = in->mouseX;
  if (in->mouseY >= 0) t_ctx.mouseY = in->mouseY;
  ControlModel* c = in->control ? w->find(in->control) : nullptr;
  if (in->kind == kEventColumnResize) {
    // The user dragged a column's edge: the list keeps the new width.
    if (c && in->column >= 1 && in->column <= static_cast<int>(c->state.columns.size()) && in->width > 0)
      c->state.columns[in->column - 1].width = in->width;
    if (c) c->mouseColumn = in->column;
    return true;
  }
  if (in->kind == kEventTabChanging) {
    // The sheet keeps its tab until the program lets the change through.
    w->current.row = in->row;
    return c != nullptr;
  }
  if (in->width >= 0) w->state.box.width = in->width;
  if (in->height >= 0) w->state.box.height = in->height;
  if (in->moved) {
    // Where the user or the window manager put the window: what a settings file keeps.
    w->state.box.x = in->x;
    w->state.box.y = in->y;
    w->state.box.hasPosition = true;
  }
  if (c) {
    // What the user changed the screen already shows: the view is not told again.
    if (in->hasText) {
      if (c->state.type == kTypeCheck || c->state.type == kTypeMenuItem)
        c->state.checked = c->shown.checked = in->text == "1";
      else
        c->state.text = c->shown.text = in->text;
    }
    if (in->row >= 0) {
      c->state.selected = in->row;
      if (in->kind == kEventNewSelection && c->state.type == kTypeList) c->shown.selected = in->row;
      if (in->kind == kEventNewSelection || in->kind == kEventAlertKey || in->kind == kEventAccepted) {
        c->mouseRow = in->row;
      }
    }
    if (in->column >= 0) c->mouseColumn = in->column;
    if (in->thumb >= 0) c->state.thumb = in->thumb;
    if (in->scrollX >= 0) c->state.scrollX = c->shown.scrollX = in->scrollX;
    if (in->scrollY >= 0) c->state.scrollY = c->shown.scrollY = in->scrollY;
  }
  switch (in->kind) {
    case kInputText:
    case kInputGeometry:
    case kInputScrolled:
      return false;
    case kInputFocus:
      w->focus = in->control;
      return false;
    case kEventSelected:
      w->focus = in->control;
      return true;
    case kInputKey: {
      // A key the view did not use: an alert key of the control or the window.
      bool listed = false;
      if (c)
        for (auto& [slot, key] : c->alertSlots)
          if (key == in->keyCode) listed = true;
      for (auto& [slot, key] : w->windowAlertSlots)
        if (key == in->keyCode) listed = true;
      if (!listed) return false;
      in->kind = kEventAlertKey;
      return true;
    }
    case kEventAccepted:
      if (c && c->state.type == kTypeMenuItem && c->state.checkItem) {
        updateControl(c);  // a check item's variable follows its mark
      } else if (c && c->state.type != kTypeButton && !isMenuPart(c->state.type) && !updateControl(c)) {
        in->kind = kEventRejected;
      }
      return true;
    default:
      return true;
  }
}

// Produces the next step of an accept-all pass; false when the pass has ended.
bool acceptAllStep(WindowModel* w, Input* out) {
  while (w->acceptIndex < w->controls.size()) {
    ControlModel& c = w->controls[w->acceptIndex++];
    if (!takesInput(c.state.type) || c.state.disabled || c.state.hidden) continue;
    out->window = w->id;
    out->control = c.state.number;
    if (!updateControl(&c)) {
      w->acceptAll = false;
      w->focus = c.state.number;
      flushBefore();
      if (View* v = g_view.load()) v->focusControl(w->id, c.state.number);
      out->kind = kEventRejected;
    } else {
      out->kind = kEventAccepted;
    }
    return true;
  }
  w->acceptAll = false;
  out->kind = kEventCompleted;
  out->control = 0;
  out->window = w->id;
  return true;
}

// Called by next() for the previous event, once the program has had its turn with it.
void defaultAction(WindowModel* w, const core::CurrentEvent& ev) {
  switch (ev.number) {
    case kEventCloseWindow:
    case kEventCloseDown:
      if (w->state.frame && hasChildren(w)) {
        // A close request that comes while the children are still being asked is only noted;
        // next() begins a new round with it if a child refuses the present one.
        if (!w->closing) startFrameClose(w);
        else w->closeAgain = true;
      } else {
        closeModel(w);
      }
      break;
    case kEventAccepted: {
      ControlModel* c = w->find(ev.control);
      if (c && c->state.stdAction) performStandardAction(w, c->state.stdAction);
      break;
    }
    case kEventMaximize:
      // The same event toggles between maximized and restored.
      w->state.maximized = !w->state.maximized;
      w->state.iconized = false;
      publishWindow(w);
      break;
    case kEventIconize:
      w->state.iconized = true;
      publishWindow(w);
      break;
    case kEventTabChanging: {
      ControlModel* c = w->find(ev.control);
      // Selecting the tab already on show changes nothing and gives no NewSelection.
      if (!c || ev.row < 1 || c->state.selected == ev.row) break;
      c->state.selected = ev.row;
      publishControl(w, c);
      Input in;
      in.kind = kEventNewSelection;
      in.window = w->id;
      in.control = ev.control;
      in.row = ev.row;
      // Goes to the front so that the program handles the new tab before any input already waiting
      // behind it.
      pushFront(w->thread, in);
      break;
    }
    default:
      break;
  }
}

// Takes the next input for window w from the thread's queue, waiting (without the
// runtime lock) until there is one or the window's timer is due. The runtime lock is never
// taken while the queue's mutex is held: posting threads hold the runtime lock when they
// take that mutex.
bool waitInput(WindowModel* w, Input* out) {
  std::shared_ptr<ThreadQueue> q = queueOf(w->thread);
  for (;;) {
    uint64_t seen = 0;
    {
      std::unique_lock<std::mutex> lock(q->mutex);
      seen = q->pushes;
      for (auto it = q->items.begin(); it != q->items.end();) {
        bool mine = it->window == w->id || it->window == 0;
        if (!mine) {
          // Inputs for windows that no longer exist are dropped. (The registry's mutex
          // may be taken under a queue's: nothing takes them the other way round.)
          if (isOpen(it->window)) ++it;
          else it = q->items.erase(it);
          continue;
        }
        *out = std::move(*it);
        q->items.erase(it);
        if (out->kind == kEventSized) w->sizedUnanswered = true;
        return true;
      }
    }
    if (w->timer > 0 && nowMs() >= w->nextTimerMs) {
      w->nextTimerMs = nowMs() + w->timer * 10;
      out->kind = kEventTimer;
      out->window = w->id;
      out->control = 0;
      return true;
    }
    flushBefore();
    if (w->sizedUnanswered && t_deferMoves <= 0) {
      // The program left the window as it was: a view holding its paint for the answer
      // paints it now rather than at its time-out.
      w->sizedUnanswered = false;
      if (View* v = g_view.load()) v->sizedAnswered(w->id);
    }
    platform::RuntimeLockYield yield;
    std::unique_lock<std::mutex> lock(q->mutex);
    auto arrived = [&] { return q->pushes != seen; };
    ++q->waiting;
    q->waitedAt = seen;
    notifyIdle();
    if (w->timer > 0) {
      int64_t wait = std::max<int64_t>(1, std::min<int64_t>(w->nextTimerMs - nowMs(), 100));
      q->cv.wait_for(lock, std::chrono::milliseconds(wait), arrived);
    } else {
      q->cv.wait(lock, arrived);
    }
    --q->waiting;
  }
}

}  // namespace

int EventLoop::next() {
  std::shared_ptr<WindowModel>& wp = saved_->window;
  if (!wp) return 0;
  WindowModel* w = wp.get();
  if (pending_) {
    pending_ = false;
    const core::CurrentEvent& ev = w->current;
    if (saved_->cycled) {
      if (ev.number == kEventCloseDown && ev.fromFrameClose && w->parent) {
        std::shared_ptr<WindowModel> f = windowById(w->parent);
        if (f) {
          Input in;
          in.kind = kInputCloseRefused;
          in.window = f->id;
          in.control = w->id;
          pushTo(f->thread, in);
        }
      }
    } else {
      defaultAction(w, ev);
    }
  }
  saved_->cycled = false;
  for (;;) {
    if (w->closed) return 0;
    Input in;
    if (w->acceptAll) {
      acceptAllStep(w, &in);
    } else {
      if (!waitInput(w, &in)) return 0;
      if (in.kind == kInputChildClosed) {
        if (w->closing && in.control == w->askedChild) continueFrameClose(w);
        continue;
      }
      if (in.kind == kInputCloseRefused) {
        if (w->closing && in.control == w->askedChild) {
          w->closing = false;
          w->closeOrder.clear();
          w->askedChild = 0;
          if (w->closeAgain) {
            w->closeAgain = false;
            startFrameClose(w);
          }
        }
        continue;
      }
      bool fromFrame = false;
      if (in.kind == kInputFrameCloseDown) {
        in.kind = kEventCloseDown;
        fromFrame = true;
      }
      if (!applyInput(w, &in)) continue;
      w->current.fromFrameClose = fromFrame;
    }
    if (in.kind != kEventCloseDown) w->current.fromFrameClose = false;
    w->current.number = in.kind;
    w->current.control = in.control;
    pending_ = true;
    core::runEventHooks(w->id, in.kind, in.control);
    if (w->closed) return 0;
    return in.kind;
  }
}

int event() {
  WindowModel* w = current();
  return w ? w->current.number : 0;
}

int field() {
  WindowModel* w = current();
  return w ? w->current.control : 0;
}

int accepted() {
  WindowModel* w = current();
  return w && w->current.number == kEventAccepted ? w->current.control : 0;
}

int focus() {
  WindowModel* w = current();
  return w ? w->focus : 0;
}

// Without a control number, the control of the current event is meant. The result is the selected
// row or tab, and 0 when there is none.
int choice(int control) {
  WindowModel* w = current();
  if (!w) return 0;
  ControlModel* c = w->find(control ? control : w->current.control);
  return c ? c->state.selected : 0;
}

int keyCode() { return t_ctx.keyCode; }
void setKeyCode(int code) { t_ctx.keyCode = code; }
int keyChar() { return t_ctx.keyChar; }
int mouseX() { return t_ctx.mouseX; }
int mouseY() { return t_ctx.mouseY; }

// Negative menu numbers are skipped: controls -1, 5 and 2 give 2. A window without positive
// numbers gives 0.
int firstField() {
  WindowModel* w = current();
  int first = 0;
  if (w)
    for (ControlModel& c : w->controls)
      if (c.state.number > 0 && (first == 0 || c.state.number < first)) first = c.state.number;
  return first;
}

int lastField() {
  WindowModel* w = current();
  int last = 0;
  if (w)
    for (ControlModel& c : w->controls) last = std::max(last, c.state.number);
  return last;
}

// The receiving window is fixed now, as the innermost one of the target thread. If it closes
// before taking the event, waitInput drops the event.
void post(int event, int control, int thread) {
  int target = thread ? thread : platform::threadNumber();
  Input in;
  in.kind = event;
  in.control = control;
  in.window = topOf(target);
  pushTo(target, in);
}

// ---- Controls ------------------------------------------------------------------------------------

void display(int first, int last) {
  WindowModel* w = current();
  forRange(w, first, last, [&](ControlModel& c) { displayControl(w, &c); });
}

// Goes through the whole range even after a refusal, so the remaining controls are still stored;
// the result only tells whether all succeeded.
bool update(int first, int last) {
  WindowModel* w = current();
  bool ok = true;
  forRange(w, first, last, [&](ControlModel& c) {
    if (!updateControl(&c)) ok = false;
  });
  return ok;
}

void select(int control, int row) {
  WindowModel* w = current();
  if (!w) return;
  if (control == 0) {
    w->acceptAll = true;
    w->acceptIndex = 0;
    return;
  }
  w->acceptAll = false;  // a selection during the pass refuses it
  ControlModel* c = w->find(control);
  if (!c) return;
  if (row > 0 && c->state.type == kTypeList) {
    c->state.selected = row;
    publishControl(w, c);
  } else if (row > 0 && c->state.type == kTypeSheet) {
    c->state.selected = row;
    publishControl(w, c);
  }
  w->focus = control;
  flushBefore();
  if (View* v = g_view.load()) v->focusControl(w->id, control);
}

namespace {
// Only controls whose flag really changes are published, so repeating enable or hide costs the
// view nothing.
void setFlag(int first, int last, bool ControlState::*flag, bool value) {
  WindowModel* w = current();
  forRange(w, first, last, [&](ControlModel& c) {
    if (c.state.*flag != value) {
      c.state.*flag = value;
      publishControl(w, &c);
    }
  });
}
}  // namespace

void enable(int first, int last) { setFlag(first, last, &ControlState::disabled, false); }
void disable(int first, int last) { setFlag(first, last, &ControlState::disabled, true); }
void hide(int first, int last) { setFlag(first, last, &ControlState::hidden, true); }
void unhide(int first, int last) { setFlag(first, last, &ControlState::hidden, false); }

int createControl(int number, ControlType type, int parent) {
  WindowModel* w = current();
  if (!w || type <= 0) return 0;
  if (number == 0) {
    number = 1;
    for (ControlModel& c : w->controls) number = std::max(number, c.state.number + 1);
  }
  if (w->find(number)) return 0;
  if (parent && !w->find(parent)) return 0;
  ControlModel c;
  c.state.number = number;
  c.state.type = type;
  c.state.parent = parent;
  c.defaultWidth = true;
  if (type == kTypeMenuItem) c.state.checkItem = false;
  if (type == kTypeButton) core::defaultButtonSize(&c);
  w->controls.push_back(std::move(c));
  publishControl(w, &w->controls.back());
  return number;
}

void destroyControl(int first, int last) {
  WindowModel* w = current();
  if (!w) return;
  std::vector<int> gone;
  forRange(w, first, last, [&](ControlModel& c) { gone.push_back(c.state.number); });
  // Controls inside a destroyed container go with it.
  for (size_t i = 0; i < gone.size(); ++i)
    for (ControlModel& c : w->controls)
      if (c.state.parent == gone[i] && std::find(gone.begin(), gone.end(), c.state.number) == gone.end())
        gone.push_back(c.state.number);
  flushBefore();
  for (int n : gone) {
    auto it = std::find_if(w->controls.begin(), w->controls.end(),
                           [&](const ControlModel& c) { return c.state.number == n; });
    if (it == w->controls.end()) continue;
    w->controls.erase(it);
    if (w->focus == n) w->focus = 0;
    if (View* v = g_view.load()) v->destroyControl(w->id, n);
  }
}

bool getPosition(int control, Box* box) {
  WindowModel* w = current();
  if (!w) return false;
  if (control == 0) {
    *box = w->state.box;
    return true;
  }
  ControlModel* c = w->find(control);
  if (!c) return false;
  *box = c->state.box;
  return true;
}

// Control 0 is the window itself, and kKeep leaves a value alone. Only a given width ends the
// default width; a height by itself does not.
void setPosition(int control, int x, int y, int width, int height) {
  WindowModel* w = current();
  if (!w) return;
  Box* b = nullptr;
  ControlModel* c = nullptr;
  if (control == 0) {
    b = &w->state.box;
  } else {
    c = w->find(control);
    if (!c) return;
    b = &c->state.box;
  }
  if (x != kKeep) b->x = x;
  if (y != kKeep) b->y = y;
  if (x != kKeep || y != kKeep) b->hasPosition = true;
  if (width != kKeep) b->width = width;
  if (height != kKeep) b->height = height;
  if (width != kKeep || height != kKeep) {
    b->hasSize = true;
    if (c && width != kKeep) c->defaultWidth = false;
  }
  if (c) publishControl(w, c);
  else publishWindow(w);
}

// Only the pointer is kept, so the binding must live as long as the control uses it. Nothing is
// shown until display() is called.
void bindUse(int control, UseBinding* binding) {
  WindowModel* w = current();
  if (!w) return;
  if (ControlModel* c = w->find(control)) c->binding = binding;
}

// The source is not owned either, and its rows are first read when the control is next published.
void bindList(int control, ListSource* source) {
  WindowModel* w = current();
  if (!w) return;
  if (ControlModel* c = w->find(control)) c->source = source;
}

void alert(int control, int key) {
  WindowModel* w = current();
  if (!w) return;
  std::map<int, int>* slots = &w->windowAlertSlots;
  ControlModel* c = nullptr;
  if (control) {
    c = w->find(control);
    if (!c) return;
    slots = &c->alertSlots;
  }
  // A key already listed is not added twice. A new one takes the lowest free slot: with 1 and 3 in
  // use, it gets 2. Beyond slot 255 the request is ignored.
  for (auto& [slot, k] : *slots)
    if (k == key) return;
  int slot = 1;
  while (slots->count(slot)) ++slot;
  if (slot > 255) return;
  (*slots)[slot] = key;
  if (c) publishControl(w, c);
  else publishWindow(w);
}

void removeAlert(int control, int key) {
  WindowModel* w = current();
  if (!w) return;
  std::map<int, int>* slots = &w->windowAlertSlots;
  ControlModel* c = nullptr;
  if (control) {
    c = w->find(control);
    if (!c) return;
    slots = &c->alertSlots;
  }
  for (auto it = slots->begin(); it != slots->end();) {
    if (it->second == key) it = slots->erase(it);
    else ++it;
  }
  if (c) publishControl(w, c);
  else publishWindow(w);
}

// ---- Dialogs ------------------------------------------------------------------------------------

namespace {
// Each bar starts a new line, so "A|B" gives two and "A|" gives "A" and an empty one. An empty
// text gives one empty line.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    lines.push_back(toUtf8(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return lines;
}

int showMessage(MessageRequest& m) {
  flushBefore();
  View* v = g_view.load();
  if (!v) return 0;
  m.owner = currentWindow();
  if (!m.owner) m.owner = frameWindow();
  platform::RuntimeLockYield yield;
  WaitingMark waiting;
  return v->messageBox(m);
}
}  // namespace

int message(std::string_view text, std::string_view caption, Icon icon, int buttons,
            int defaultButton) {
  MessageRequest m;
  m.lines = splitLines(text);
  m.caption = toUtf8(caption);
  m.icon = icon;
  m.buttons = buttons ? buttons : kButtonOk;
  m.defaultButton = defaultButton;
  // The environment file may name the standard buttons ("VELBUTTON": OK, Yes, No, Abort,
  // Retry, Ignore, Cancel, Help): the box then shows those captions, and the one pressed
  // is answered as its standard button.
  const std::map<uint32_t, std::string>& named = localeTables().messages;
  std::vector<int> bits;
  std::vector<std::string> captions;
  for (int i = 0; i < 8; ++i) {
    const int bit = 1 << i;
    if ((m.buttons & bit) == 0) continue;
    auto it = named.find(kButtonCaptionBase + static_cast<uint32_t>(i));
    if (it == named.end() || it->second.empty()) return showMessage(m);  // not all named: as they are
    bits.push_back(bit);
    captions.push_back(toUtf8(it->second));
  }
  m.buttons = 0;
  m.captions = captions;
  m.defaultButton = 0;
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == defaultButton) m.defaultButton = static_cast<int>(i) + 1;
  const int pressed = showMessage(m);
  if (pressed >= 1 && pressed <= static_cast<int>(bits.size())) return bits[static_cast<size_t>(pressed) - 1];
  // Closed without a button: what the box's close means with standard buttons.
  if (buttons & kButtonCancel) return kButtonCancel;
  if (buttons & kButtonNo) return kButtonNo;
  return pressed == 0 ? 0 : defaultButton;
}

int messageWithCaptions(std::string_view text, std::string_view caption, Icon icon,
                        std::string_view captions, int defaultButton) {
  MessageRequest m;
  m.lines = splitLines(text);
  m.caption = toUtf8(caption);
  m.icon = icon;
  m.buttons = 0;
  m.captions = splitLines(captions);
  m.defaultButton = defaultButton;
  return showMessage(m);
}

int popup(std::string_view text, int x, int y) {
  flushBefore();
  View* v = g_view.load();
  if (!v) return 0;
  std::vector<PopupItem> items = parsePopupText(toUtf8(text));
  WindowId owner = currentWindow();
  platform::RuntimeLockYield yield;
  WaitingMark waiting;
  return v->popupMenu(owner, items, x, y);
}

void beep(int kind) {
  flushBefore();
  if (View* v = g_view.load()) v->beep(kind);
}

void setWaitCursor(bool on) {
  flushBefore();
  if (View* v = g_view.load()) v->setWaitCursor(on);
}

void setHaltHook(std::function<void(int)> hook) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.haltHook = std::move(hook);
}

void halt(int exitCode, std::string_view text) {
  message(text, "Halt", kIconHand, kButtonOk, kButtonOk);
  // The program's hook ends its work abnormally (its file layer rolls the thread's open
  // transaction back and closes its files), or a test's hook ends the process itself.
  std::function<void(int)> hook;
  {
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    hook = r.haltHook;
  }
  if (hook) hook(exitCode);
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

void setHelpMissingText(std::string_view caption, std::string_view text) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.helpCaption = std::string(caption);
  r.helpText = std::string(text);
}

// ---- Threads -------------------------------------------------------------------------------------

int startThread(std::function<void()> body, size_t stackSize) {
  struct Start {
    std::mutex mutex;
    std::condition_variable cv;
    int number = 0;
  };
  auto start = std::make_shared<Start>();
  std::unique_ptr<platform::Thread> t;
  platform::OsError err = platform::Thread::start(
      [start, body = std::move(body)] {
        {
          // Busy from the first moment its starter can see it, so that nobody takes the
          // screen for settled before the procedure has shown its window.
          std::shared_ptr<ThreadQueue> own = queueOf(platform::threadNumber());
          std::lock_guard<std::mutex> lock(own->mutex);
          own->starting = true;
        }
        {
          std::lock_guard<std::mutex> lock(start->mutex);
          start->number = platform::threadNumber();
        }
        start->cv.notify_all();
        {
          platform::RuntimeLockHold hold;
          body();
          // A procedure's windows close when it returns: one its thread no longer serves
          // would stay on show, taking input that no one hears.
          for (WindowId left; (left = topOf(platform::threadNumber())) != 0;) {
            closeWindow(left);
            if (topOf(platform::threadNumber()) == left) break;  // cannot happen; never spin
          }
          core::setDeferredMoves(0);  // a thread that ends shows what it changed
          core::flushChanges();
        }
        std::shared_ptr<ThreadQueue> q = queueOf(platform::threadNumber());
        {
          std::lock_guard<std::mutex> lock(q->mutex);
          q->finished = true;
        }
        notifyIdle();
      },
      stackSize, &t);
  if (err != 0 || !t) return 0;
  int number = 0;
  {
    platform::RuntimeLockYield yield;  // the new thread takes the lock at once
    std::unique_lock<std::mutex> lock(start->mutex);
    start->cv.wait(lock, [&] { return start->number != 0; });
    number = start->number;
  }
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.threads.push_back(std::move(t));
  return number;
}

int threadNumber() { return platform::threadNumber(); }

void joinThreads() {
  flushBefore();
  for (;;) {
    std::unique_ptr<platform::Thread> t;
    {
      Registry& r = reg();
      std::lock_guard<std::mutex> lock(r.mutex);
      if (r.threads.empty()) return;
      t = std::move(r.threads.back());
      r.threads.pop_back();
    }
    platform::RuntimeLockYield yield;
    t->join();
  }
}

// ---- Input -------------------------------------------------------------------------------------

void postInput(const Input& input) {
  int thread = 0;
  {
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(input.window);
    if (it == r.windows.end()) return;
    thread = it->second->thread;
  }
  // Pushed after the registry's mutex is released, because waitInput takes that mutex while
  // holding a queue's, and the opposite order could deadlock.
  pushTo(thread, input);
}

bool snapshotWindow(WindowId id, WindowState* out) {
  std::shared_ptr<WindowModel> w = windowById(id ? id : currentWindow());
  // Another thread's window is refused, since its model may be changing at this moment.
  if (!w || w->thread != platform::threadNumber()) return false;
  *out = fullState(w.get());
  return true;
}

}  // namespace qv::tk

namespace qv::tk::core {

WindowModel* currentWindowModel() { return current(); }

int deferredMoves() { return t_deferMoves; }

void setDeferredMoves(int count) {
  // What came before the moves goes on its own; the moves then go as one batch.
  if (count > 0 && t_deferMoves <= 0) sendChanges(false);
  bool ending = t_deferMoves > 0 && count <= 0;
  t_deferMoves = count;
  if (ending) sendChanges(true);
}

void flushChanges() { flushBefore(); }

uint64_t publishRequests() { return g_publishes.load(std::memory_order_relaxed); }

// An id of 0 drops the target, so calls act on the innermost window again.
bool setTarget(WindowId id) {
  if (id && !isOpen(id)) return false;
  t_target = id;
  return true;
}

void defaultButtonSize(ControlModel* c) {
  // A quarter of an average character is one dialog unit across: a button is its text
  // with a margin, an icon button a square.
  int chars = 0;
  const std::string& text = c->state.text;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if ((ch & 0xC0) == 0x80) continue;  // UTF-8 continuation
    // A single & only marks the shortcut letter, while && counts as one character. "&Dopisz" has
    // 6, so the width is 4 * 6 + 12 = 36.
    if (ch == '&' && (i + 1 >= text.size() || text[i + 1] != '&')) continue;
    ++chars;
  }
  bool icon = !text.empty() && text[0] == '~';
  // The minimum of 16 also covers a button with no text yet, as createControl makes it.
  c->state.box.width = icon ? 16 : std::max(4 * chars + 12, 16);
  c->state.box.height = 14;
  c->state.box.hasSize = true;
}
void publishControlState(WindowModel* w, ControlModel* c) { publishControl(w, c); }
void publishWindowState(WindowModel* w) { publishWindow(w); }
int listVisibleRows(const WindowModel& w, const ControlModel& c) { return visibleRows(w, c); }
std::string utf8(std::string_view ansi) { return toUtf8(ansi); }
std::string ansi(std::string_view u) { return fromUtf8(u); }


namespace {
// True when every thread but `self` waits: for input, with nothing new since it began
// to wait, or for the user; a thread without windows counts as waiting.
bool othersIdle(int self) {
  std::vector<std::pair<int, std::shared_ptr<ThreadQueue>>> queues;
  Registry& r = reg();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [n, q] : r.queues) queues.emplace_back(n, q);
  }
  for (auto& [n, q] : queues) {
    if (n == self) continue;
    std::lock_guard<std::mutex> lock(q->mutex);
    if (q->finished) continue;
    if (q->resuming > 0) return false;
    if (q->inBox > 0) continue;  // it waits for the user
    if (q->starting) return false;  // its window is still to come
    // Waiting with nothing new since it began: what it left queued is for windows whose
    // events wait while an inner window runs.
    if (q->waiting > 0 && q->pushes == q->waitedAt) continue;
    // Its windows are looked at under its queue's lock, after `starting`: a thread that
    // has just opened its first window has it on its stack by the time `starting` is off.
    bool hasWindows = false;
    {
      std::lock_guard<std::mutex> registry(r.mutex);
      auto stack = r.stacks.find(n);
      hasWindows = stack != r.stacks.end() && !stack->second.empty();
    }
    if (hasWindows) return false;  // it runs
  }
  return true;
}
}  // namespace

std::vector<int> threadsWaitingForTheUser() {
  std::vector<std::pair<int, std::shared_ptr<ThreadQueue>>> queues;
  {
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [n, q] : r.queues) queues.emplace_back(n, q);
  }
  std::vector<int> waiting;
  for (auto& [n, q] : queues) {
    std::lock_guard<std::mutex> lock(q->mutex);
    if (!q->finished && q->inBox > 0) waiting.push_back(n);
  }
  return waiting;
}

void markResuming(int thread) {
  std::shared_ptr<ThreadQueue> q = queueOf(thread);
  std::lock_guard<std::mutex> lock(q->mutex);
  if (q->inBox > 0) ++q->resuming;
}

bool waitUntilIdle(int timeoutMs) {
  int self = platform::threadNumber();
  platform::RuntimeLockYield yield;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(g_idleMutex);
  for (;;) {
    if (othersIdle(self)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A thread that starts to wait notifies; the short slice covers a notice that came
    // between the look and the wait.
    g_idleCv.wait_for(lock, std::chrono::milliseconds(20));
  }
}

}  // namespace qv::tk::core
