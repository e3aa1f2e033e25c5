/*
 * Keeps an in-memory copy of each window and its controls, updates it from the toolkit's change
 * batches, and posts input in the user's name. One mutex guards the state, and one condition
 * variable wakes threads waiting for a window, a box, a menu or an answer. In interactive mode an
 * unscripted box or menu blocks its thread under a ticket; another thread stores an answer under
 * that ticket and wakes it. A change that a widget shows by itself goes into the copy before the
 * input is posted, so the program's reaction lands on top of it.
 */
#include "toolkit/headless/headless_view.h"

#include <algorithm>
#include <chrono>

#include "platform/process.h"
#include "toolkit/control_delta.h"
#include "toolkit/core_model.h"
#include "toolkit/list_keys.h"
#include "toolkit/modality.h"

namespace qv::tk::headless {

HeadlessView::HeadlessView() { installView(this); }

HeadlessView::~HeadlessView() {
  // A view installed after this one stays in place; only the current one is taken out.
  if (installedView() == this) installView(nullptr);
}

void HeadlessView::answerMessages(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // New answers queue behind the unused ones: {1, 2} followed by {3} answers three boxes with 1, 2
  // and 3.
  messageAnswers_.insert(messageAnswers_.end(), answers.begin(), answers.end());
}

void HeadlessView::answerPopups(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  popupAnswers_.insert(popupAnswers_.end(), answers.begin(), answers.end());
}

std::vector<ShownMessage> HeadlessView::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<ShownPopup> HeadlessView::popups() {
  std::lock_guard<std::mutex> lock(mutex_);
  return popups_;
}

std::vector<std::pair<WindowId, int>> HeadlessView::standardActions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return actions_;
}

int HeadlessView::batches() {
  std::lock_guard<std::mutex> lock(mutex_);
  return batches_;
}

int HeadlessView::repaints() {
  std::lock_guard<std::mutex> lock(mutex_);
  return repaints_;
}

int HeadlessView::beeps() {
  std::lock_guard<std::mutex> lock(mutex_);
  return beeps_;
}

bool HeadlessView::waitCursor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wait_;
}

bool HeadlessView::window(WindowId id, WindowState* out) {
  core::flushChanges();  // the calling thread's own changes are on show once it looks
  // Locked only after the flush: applyBatches takes this same non-recursive mutex, so a flush that
  // reached it under the lock would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return false;
  *out = it->second;
  return true;
}

bool HeadlessView::control(WindowId id, int number, ControlState* out) {
  core::flushChanges();  // the calling thread's own changes are on show once it looks
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return false;
  for (const ControlState& c : it->second.controls) {
    if (c.number == number) {
      *out = c;
      return true;
    }
  }
  return false;
}

std::vector<WindowId> HeadlessView::openWindows() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<WindowId> ids;
  // The map yields the ids in ascending order, whatever the order of opening.
  for (auto& [id, w] : windows_) ids.push_back(id);
  return ids;
}

int HeadlessView::focused(WindowId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = focus_.find(id);
  return it == focus_.end() ? 0 : it->second;
}

// ---- The user ----

namespace {
Input make(int kind, WindowId id, int control) {
  Input in;
  in.kind = kind;
  in.window = id;
  in.control = control;
  return in;
}
}  // namespace

// A widget shows the user's own change at once, before the program hears of it.
void HeadlessView::showOwnChange(WindowId id, int number, void (*change)(ControlState*, const Input&),
                                 const Input& in) {
  // The lock ends with this function, before the caller posts its input. An unknown window or
  // control changes nothing here, yet the callers still post.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  for (ControlState& c : it->second.controls)
    if (c.number == number) change(&c, in);
}

void HeadlessView::click(WindowId id, int control) {
  Input in = make(kEventAccepted, id, control);
  in.keyCode = kMouseLeft;
  postInput(in);
}

void HeadlessView::edit(WindowId id, int control, const std::string& text) {
  Input in = make(kInputText, id, control);
  in.hasText = true;
  in.text = text;
  // Shown before posting: the program may answer with a text of its own, and that one has to land
  // last. The lambda is passed as a plain function pointer and cannot capture, so it takes the
  // text from the input.
  showOwnChange(id, control, [](ControlState* c, const Input& i) { c->text = i.text; }, in);
  postInput(in);
}

void HeadlessView::type(WindowId id, int control, const std::string& text) {
  // The text goes out first, so the program has it by the time the Enter is accepted.
  edit(id, control, text);
  Input in = make(kEventAccepted, id, control);
  in.keyCode = kKeyEnter;
  postInput(in);
}

void HeadlessView::toggle(WindowId id, int control, bool checked) {
  Input in = make(kEventAccepted, id, control);
  in.hasText = true;
  // The state travels as the one-character text "1" or "0", which the lambda below reads back
  // because it cannot capture `checked`.
  in.text.assign(1, checked ? '1' : '0');
  showOwnChange(id, control, [](ControlState* c, const Input& i) { c->checked = i.text == "1"; }, in);
  postInput(in);
}

bool HeadlessView::routeKeyToList(WindowId id, int number, int keyCode, Input* in) {
  core::flushChanges();  // as control(): the calling thread's own changes are on show
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return false;
  for (const ControlState& c : it->second.controls) {
    // The first control with this number decides; if it is no list, the search ends with false and
    // the key goes out as a plain one.
    if (c.number == number) return c.type == kTypeList && routeListKey(c, keyCode, in);
  }
  return false;
}

void HeadlessView::pressKey(WindowId id, int control, int keyCode, int keyChar) {
  Input in = make(kInputKey, id, control);
  in.keyCode = keyCode;
  in.keyChar = keyChar;
  // When the list takes the key, the routed input replaces the plain one. Only a new selection
  // alters the copy; other outcomes are just posted.
  if (routeKeyToList(id, control, keyCode, &in)) {
    if (in.kind == kEventNewSelection)
      showOwnChange(id, control, [](ControlState* s, const Input& i) { s->selected = i.row; }, in);
    postInput(in);
    return;
  }
  postInput(in);
}

void HeadlessView::chooseRow(WindowId id, int control, int row, int keyCode) {
  Input in = make(kEventNewSelection, id, control);
  in.row = row;
  in.keyCode = keyCode;
  showOwnChange(id, control, [](ControlState* c, const Input& i) { c->selected = i.row; }, in);
  postInput(in);
  // These two mouse codes post twice: chooseRow(id, 3, 5, kMouseLeft2) sends kEventNewSelection
  // for row 5, then kInputKey with the same row, so the selection is known before the key is
  // handled.
  if (keyCode == kMouseLeft2 || keyCode == kMouseRightUp) {
    Input key = make(kInputKey, id, control);
    key.keyCode = keyCode;
    key.row = row;
    postInput(key);
  }
}

void HeadlessView::wheel(WindowId id, int control, bool up) {
  Input in = make(0, id, control);
  // The copy stays as it is here and in dragThumb; only the posted input carries the movement,
  // unlike scrollImage, which moves the picture at once.
  routeListWheel(up, &in);
  postInput(in);
}

void HeadlessView::dragThumb(WindowId id, int control, int percent) {
  Input in = make(0, id, control);
  routeListThumb(percent, &in);
  postInput(in);
}

void HeadlessView::scrollImage(WindowId id, int control, int y) {
  Input in = make(kInputScrolled, id, control);
  in.scrollY = y;
  showOwnChange(id, control, [](ControlState* c, const Input& i) { c->scrollY = i.scrollY; }, in);
  postInput(in);
}

void HeadlessView::chooseTab(WindowId id, int sheet, int tab) {
  // No own change is shown: the tab in the copy stays until a batch from the program moves it.
  Input in = make(kEventTabChanging, id, sheet);
  in.row = tab;
  postInput(in);
}

void HeadlessView::resizeColumn(WindowId id, int list, int column, int width) {
  Input in = make(kEventColumnResize, id, list);
  in.column = column;
  in.width = width;
  showOwnChange(id, list, [](ControlState* c, const Input& i) {
    // Columns count from 1, so column 2 sets columns[1]. A number outside the list leaves the copy
    // alone, but the input is posted all the same.
    if (i.column >= 1 && i.column <= static_cast<int>(c->columns.size())) c->columns[i.column - 1].width = i.width;
  }, in);
  postInput(in);
}

void HeadlessView::closeBox(WindowId id) { postInput(make(kEventCloseWindow, id, 0)); }

void HeadlessView::resize(WindowId id, int width, int height) {
  Input in = make(kEventSized, id, 0);
  in.width = width;
  in.height = height;
  postInput(in);
}

void HeadlessView::focus(WindowId id, int control) { postInput(make(kEventSelected, id, control)); }

// ---- View ----

void HeadlessView::openWindow(const WindowState& window) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An entry with the same id is replaced whole, its controls included.
  windows_[window.id] = window;
  changed_.notify_all();
}

WindowId HeadlessView::waitForWindow(std::string_view name, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  WindowId found = 0;
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // The loop runs on after a match, so of several windows with this name the highest id wins. A
    // timeout of 0 still checks once.
    for (auto& [id, w] : windows_)
      if (w.name == name) found = id;
    return found != 0;
  });
  return found;
}

void HeadlessView::closeWindow(WindowId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.erase(id);
  // The focus goes too, or a later window under the same id would inherit it.
  focus_.erase(id);
}

void HeadlessView::applyBatches(const std::vector<ViewBatch>& batches) {
  // Each batch locks for itself, so the lock for the counter comes afterwards, and a reader may
  // see some batches of one call applied and others not yet.
  for (const ViewBatch& b : batches) applyBatch(b);
  std::lock_guard<std::mutex> lock(mutex_);
  ++batchCalls_;
}

int HeadlessView::batchCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return batchCalls_;
}

void HeadlessView::applyBatch(const ViewBatch& batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(batch.window);
  // A batch for a window already closed is dropped and not counted as a repaint.
  if (it == windows_.end()) return;
  WindowState& shown = it->second;
  if (batch.windowState) {
    // The new window state replaces everything except the controls. They are moved aside and put
    // back, since controls change only through the deltas below.
    std::vector<ControlState> controls = std::move(shown.controls);
    shown = *batch.windowState;
    shown.controls = std::move(controls);
  }
  for (const ControlDelta& d : batch.controls) {
    auto c = std::find_if(shown.controls.begin(), shown.controls.end(),
                          [&](const ControlState& s) { return s.number == d.number; });
    // A delta for an unknown number creates the control. The iterator is taken anew because
    // emplace_back may move the whole vector.
    if (c == shown.controls.end()) {
      shown.controls.emplace_back();
      c = shown.controls.end() - 1;
    }
    applyDelta(d, &*c);
  }
  ++repaints_;
  if (batch.deferredMoves) ++batches_;
}

void HeadlessView::destroyControl(WindowId id, int number) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  auto& cs = it->second.controls;
  cs.erase(std::remove_if(cs.begin(), cs.end(), [&](const ControlState& c) { return c.number == number; }),
           cs.end());
}

void HeadlessView::focusControl(WindowId id, int control) {
  std::lock_guard<std::mutex> lock(mutex_);
  focus_[id] = control;
}

void HeadlessView::standardAction(WindowId id, int action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.emplace_back(id, action);
}

int HeadlessView::messageBox(const MessageRequest& request) {
  // The answer comes from the first source that has one: the script, the user when interactive,
  // the default button, the first caption, the lowest button bit.
  std::unique_lock<std::mutex> lock(mutex_);
  ShownMessage m;
  m.owner = request.owner;
  m.caption = request.caption;
  m.lines = request.lines;
  m.icon = request.icon;
  m.buttons = request.buttons;
  m.captions = request.captions;
  m.defaultButton = request.defaultButton;
  if (!messageAnswers_.empty()) {
    m.answer = messageAnswers_.front();
    messageAnswers_.pop_front();
  } else if (interactive_) {
    // The box stays on show until someone presses one of its buttons.
    uint64_t ticket = ++nextBox_;
    m.thread = platform::threadNumber();
    // The ticket names this box for as long as it waits; its place in onShow_ shifts when other
    // threads' boxes come and go.
    onShow_.push_back({ticket, m});
    changed_.notify_all();
    // Waiting releases mutex_, so another thread can press a button. Windows and other boxes
    // signal changed_ too, hence the test for this box's own ticket.
    changed_.wait(lock, [&] { return pressed_.count(ticket) != 0; });
    m.answer = pressed_[ticket];
    pressed_.erase(ticket);
  } else if (request.defaultButton) {
    m.answer = request.defaultButton;
  } else if (!request.captions.empty()) {
    m.answer = 1;
  } else {
    // With buttons 6 (binary 110), 6 & -6 gives 2; with no buttons the answer is 0.
    m.answer = request.buttons & -request.buttons;  // the lowest button
  }
  // Recorded only once answered, so messages() does not list a box still waiting.
  messages_.push_back(m);
  return m.answer;
}

int HeadlessView::popupMenu(WindowId, const std::vector<PopupItem>& items, int x, int y) {
  std::unique_lock<std::mutex> lock(mutex_);
  ShownPopup p;
  p.items = items;
  p.x = x;
  p.y = y;
  // As in messageBox, with tickets from the same counter so that both can share pressed_. With no
  // script and not interactive, the answer stays 0.
  if (!popupAnswers_.empty()) {
    p.answer = popupAnswers_.front();
    popupAnswers_.pop_front();
  } else if (interactive_) {
    uint64_t ticket = ++nextBox_;
    p.thread = platform::threadNumber();
    menus_.push_back({ticket, p});
    changed_.notify_all();
    changed_.wait(lock, [&] { return pressed_.count(ticket) != 0; });
    p.answer = pressed_[ticket];
    pressed_.erase(ticket);
  }
  popups_.push_back(p);
  return p.answer;
}

void HeadlessView::beep(int) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++beeps_;
}

void HeadlessView::setWaitCursor(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  wait_ = on;
}

FontMetrics HeadlessView::metrics(const std::string&, int) { return FontMetrics{}; }

}  // namespace qv::tk::headless

namespace qv::tk::headless {

std::string HeadlessView::renderPage(const PageImage& page) { return describePage(page); }

bool HeadlessView::printPages(const std::vector<PageImage>& pages, const std::string& pdfFile) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed print leaves the earlier pages and target untouched.
  if (failPrinting_) return false;
  printed_.insert(printed_.end(), pages.begin(), pages.end());
  // Pages add up over the calls, while the target is that of the latest call only.
  printedTo_ = pdfFile;
  return true;
}

std::vector<PageImage> HeadlessView::printed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return printed_;
}

std::string HeadlessView::printedTo() {
  std::lock_guard<std::mutex> lock(mutex_);
  return printedTo_;
}

void HeadlessView::failPrinting(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  failPrinting_ = fail;
}

}  // namespace qv::tk::headless

namespace qv::tk::headless {

void HeadlessView::setInteractive(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  interactive_ = on;
}

std::vector<std::pair<uint64_t, ShownMessage>>::iterator HeadlessView::boxOver(WindowId owner) {
  // Newest first. base() points one past the reverse iterator's element, so std::prev turns it
  // into the forward iterator that erase needs.
  for (auto it = onShow_.rbegin(); it != onShow_.rend(); ++it)
    if (owner == 0 || it->second.owner == owner) return std::prev(it.base());
  return onShow_.end();
}

bool HeadlessView::takesInput(WindowId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return false;
  int thread = it->second.thread;
  // Modal windows and boxes count only when they belong to this window's own thread; those of
  // other threads leave it usable.
  std::vector<WindowId> modals;
  for (auto& [other, w] : windows_)
    if (w.thread == thread && w.modal) modals.push_back(other);
  int boxes = 0;
  for (auto& [ticket, box] : onShow_)
    if (box.thread == thread) ++boxes;
  return tk::takesInput(id, modals, boxes);
}

bool HeadlessView::waitForMessage(ShownMessage* out, int timeoutMs, WindowId owner) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On a timeout *out is left alone. On success the lock is still held, so the second boxOver
  // finds a box without a further check.
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return boxOver(owner) != onShow_.end(); }))
    return false;
  *out = boxOver(owner)->second;
  return true;
}

bool HeadlessView::waitForBoxesOf(const std::vector<int>& threads, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // One box or menu per thread is enough, and an empty list of threads is satisfied at once.
  auto shown = [&] {
    for (int thread : threads) {
      bool found = false;
      for (const auto& [ticket, m] : onShow_) found = found || m.thread == thread;
      for (const auto& [ticket, p] : menus_) found = found || p.thread == thread;
      if (!found) return false;
    }
    return true;
  };
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), shown);
}

bool HeadlessView::pressMessageButton(int value, WindowId owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto box = boxOver(owner);
  if (box == onShow_.end()) return false;
  // Marked while the box is still on show; in the other order the thread would for a moment have
  // neither a box nor the mark.
  core::markResuming(box->second.thread);
  // The ticket is read from the box, so this has to precede the erase.
  pressed_[box->first] = value;
  onShow_.erase(box);
  changed_.notify_all();
  return true;
}

bool HeadlessView::waitForPopup(ShownPopup* out, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !menus_.empty(); })) return false;
  *out = menus_.back().second;
  return true;
}

bool HeadlessView::answerPopup(int number) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (menus_.empty()) return false;
  // Answers the newest menu, the one waitForPopup describes, in the same order of steps as
  // pressMessageButton.
  core::markResuming(menus_.back().second.thread);
  pressed_[menus_.back().first] = number;
  menus_.pop_back();
  changed_.notify_all();
  return true;
}

}  // namespace qv::tk::headless
