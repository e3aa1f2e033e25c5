// The life of a window procedure and its event dispatch.
#include "framework/windows/window_procedure.h"

#include <algorithm>

#include "framework/windows/resize_controller.h"
#include "framework/windows/toolbar_router.h"
#include "query/bind_scope.h"
#include "query/expression_error.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

WindowProcedure::~WindowProcedure() {
  // A procedure released without its tear-down still gives its bind scope back.
  if (scopeOpen_) leaveInExpressionError(popBindScope());
}

// ---- Life -------------------------------------------------------------------------------

int WindowProcedure::setUp() {
  // postCompleted tests this copy, so a derived set-up has to fill REQUEST before it calls the
  // base.
  ORIGINALREQUEST = REQUEST;
  // addList, addFileDrop and addButton drop what they are given while these lists are null, so
  // registration has to follow this call.
  BROWSES = std::make_unique<std::vector<BrowseList*>>();
  BUTTONS = std::make_unique<std::vector<ButtonEntry>>();
  FILEDROPS = std::make_unique<std::vector<BrowseList*>>();
  // The procedure's bindings go with it; the outer ones stay visible.
  pushBindScope(true);
  scopeOpen_ = true;
  // The right click that started this procedure is no key for it.
  if (tk::keyCode() == tk::kMouseRight || tk::keyCode() == tk::kMouseRightUp) tk::setKeyCode(0);
  INSERTACTION = 2;
  DELETEACTION = 2;
  CHANGEACTION = 1;
  CANCELACTION = 3;
  AUTOTOOLBAR = 1;
  AUTOREFRESH = 1;
  return 0;
}

int WindowProcedure::run() {
  if (setUp() == 0) runEventLoop();
  int ignored = tearDown();  // 5 only when already torn down
  (void)ignored;
  // RESPONSE still 0 means that no outcome was set, for example after a failed set-up, and it
  // counts as cancelled.
  return RESPONSE != 0 ? static_cast<int>(RESPONSE) : static_cast<int>(ResponseCancelled);
}

int WindowProcedure::runUpdate(int procedure, int request) {
  (void)procedure;
  (void)request;
  return ResponseCancelled;
}

void WindowProcedure::runEventLoop() {
  if (DEAD) return;
  LASTINSERTEDPOSITION.clear();
  // Kept from before the loop so that the close below hits this window, whichever is current by
  // then.
  tk::WindowId window = tk::currentWindow();
  bool ended = false;
  {
    tk::EventLoop loop;
    while (loop.next() != 0) {
      int status = dispatchEvent();
      if (status == kEventEndLoop) {
        ended = true;
        break;
      }
      // Status 5 cycles at once and so skips the toolkit's default handling of the event; after 0
      // that handling follows.
      if (status == kEventHandled) loop.cycle();
    }
  }
  // A loop ended at once takes its window with it.
  if (ended && window) tk::closeWindow(window);
}

int WindowProcedure::tearDown() {
  // A null BROWSES also covers an object that was never set up. The first full call returns 0, a
  // second returns 5 and touches nothing.
  if (DEAD || !BROWSES) return kEventHandled;
  for (BrowseList* list : *BROWSES) list->tearDown();
  BROWSES.reset();
  if (FILEDROPS) {
    for (BrowseList* drop : *FILEDROPS) drop->tearDown();
    FILEDROPS.reset();
  }
  BUTTONS.reset();
  HISTORY.reset();
  if (FILES) {
    for (UpdateFileEntry& f : *FILES) f.MANAGER->putBackBuffer(f.SAVED, false);
    FILES.reset();
  }
  if (PRIMARY && PRIMARY->ME) PRIMARY->ME->putBackBuffer(SAVED, false);
  if (TOOLBAR) TOOLBAR->tearDown();
  if (RESIZE) RESIZE->tearDown();
  DEAD = 1;
  // The scope goes last, so the bindings stay in place while lists, files and resizer are torn
  // down. Clearing the flag keeps the destructor from popping another scope.
  if (scopeOpen_) {
    leaveInExpressionError(popBindScope());
    scopeOpen_ = false;
  }
  return 0;
}

// ---- Dispatch -----------------------------------------------------------------------------

int WindowProcedure::dispatchEvent() {
  int status = 0;
  const int control = tk::field();
  if (control == 0) {
    status = onWindowEvent();
    if (status != 0) return status;
  }
  switch (tk::event()) {
    case tk::kEventAccepted: status = onAccepted(); break;
    case tk::kEventRejected: status = onRejected(); break;
    case tk::kEventSelected: status = onSelected(); break;
    case tk::kEventNewSelection: status = onNewSelection(); break;
    case tk::kEventAlertKey:
      if (HISTORYKEY != 0 && tk::keyCode() == HISTORYKEY) restoreFromHistory(tk::focus());
      break;
    default: break;
  }
  // A button that matched returns 5 here, so neither the field hook nor the lists see that event.
  if (status != 0) return status;
  // Unlike the handlers above, a non-zero status from this hook does not keep the event from the
  // lists; it is returned at the end.
  if (control != 0) status = onFieldEvent();
  // The lists may go while they handle the event (a list that closes the window does
  // not tear it down, but a derived handler might): walk by index over what is left.
  for (size_t i = 0; BROWSES && i < BROWSES->size(); ++i) (*BROWSES)[i]->handleListEvent();
  for (size_t i = 0; FILEDROPS && i < FILEDROPS->size(); ++i) (*FILEDROPS)[i]->handleListEvent();
  if (AUTOREFRESH) {
    // Each list that reports a moved range causes a refresh of the whole window; file drops are
    // not asked.
    for (size_t i = 0; BROWSES && i < BROWSES->size(); ++i)
      if ((*BROWSES)[i]->refreshRange()) refresh(false);
  }
  return status;
}

int WindowProcedure::onWindowEvent() {
  switch (tk::event()) {
    case tk::kEventOpenWindow:
      // OpenWindow or GainFocus may come first: the bit lets the earlier one run openWindow, and a
      // later GainFocus refreshes instead.
      if (!(INITED & kInitedOpened)) openWindow();
      if (FIRSTFIELD != 0) tk::select(FIRSTFIELD);
      return 0;
    case tk::kEventLoseFocus:
      // The flag waits for the next refresh that gets past the accept-all test, such as the one
      // from GainFocus, which then runs forced despite its false argument.
      if (RESETONGAINFOCUS) FORCEDRESET = 1;
      return 0;
    case tk::kEventGainFocus:
      if (INITED & kInitedOpened) refresh(false);
      else openWindow();
      return 0;
    case tk::kEventSized:
      if (!(INITED & kInitedSized)) INITED |= kInitedSized;
      else refresh(false);
      return 0;
    case tk::kEventCompleted:
      return onCompleted();
    case tk::kEventCloseWindow:
    case tk::kEventCloseDown:
      return onCloseRequest();
    default:
      return 0;
  }
}

void WindowProcedure::openWindow() {
  if (TRANSLATOR) TRANSLATOR->translateWindow();
  refresh(false);
  // A replacement that skips the base leaves this bit clear, and openWindow would then run again
  // on each GainFocus.
  INITED |= kInitedOpened;
}

int WindowProcedure::onAccepted() {
  const int accepted = tk::accepted();
  if (TOOLBAR) {
    // Passed by reference, so the target can change the request: the variable behind VCRREQUEST
    // when that is set, else the one navigationRequest() returns.
    TOOLBAR->forwardEvent(VCRREQUEST ? *VCRREQUEST : navigationRequest(), *this);
    if (accepted == kHistoryButton) restoreFromHistory(tk::focus());
  }
  if (BUTTONS) {
    for (const ButtonEntry& b : *BUTTONS) {
      // The first entry wins. With control 8 registered for ResponseCompleted and then
      // ResponseCancelled, a press gives ResponseCompleted, and the OKCONTROL test below is not
      // reached.
      if (b.CONTROL != accepted) continue;
      finishWith(b.ACTION);
      return kEventHandled;
    }
  }
  if (OKCONTROL != 0 && OKCONTROL == accepted) postCompleted();
  return 0;
}

void WindowProcedure::finishWith(int response) {
  RESPONSE = static_cast<uint8_t>(response);
  // post queues the event, so RESPONSE is already set when the close is handled.
  tk::post(tk::kEventCloseWindow);
  if (response == ResponseCancelled && TOOLBAR) {
    if (VCRREQUEST) *VCRREQUEST = 0;
  }
}

void WindowProcedure::postCompleted() {
  if (ORIGINALREQUEST == RequestInsert || ORIGINALREQUEST == RequestChange)
    tk::select(0);  // accept-all: Completed follows when no control refuses
  else
    tk::post(tk::kEventCompleted);
}

int WindowProcedure::onNewSelection() {
  const int control = tk::field();
  if (control == 0 || tk::getPropertyInt(control, tk::kPropType) != tk::kTypeSheet) return 0;
  refresh(false);
  if (AUTOTOOLBAR && TOOLBAR) TOOLBAR->selectTarget(0);
  return 0;
}

int WindowProcedure::onRejected() {
  const int control = tk::field();
  tk::beep(0);
  tk::display(control);
  tk::select(control);
  return 0;
}

void WindowProcedure::refresh(bool force) {
  // This return comes before FORCEDRESET is cleared, so a forced reset that is waiting survives
  // the accept-all pass.
  if (tk::getPropertyInt(0, tk::kPropAcceptAll) != 0) return;
  const bool forced = force || FORCEDRESET != 0;
  FORCEDRESET = 0;
  if (BROWSES) {
    // Two passes, so that every list has its order reapplied before the first one updates its
    // controls.
    for (BrowseList* list : *BROWSES) list->reapplyOrder(forced);
    for (BrowseList* list : *BROWSES) list->updateControls();
  }
  if (FILEDROPS)
    for (BrowseList* drop : *FILEDROPS) drop->reapplyOrder(forced);
  tk::display();
}

void WindowProcedure::registerAlerts() {
  if (BROWSES)
    for (BrowseList* list : *BROWSES) list->registerListKeys();
  if (HISTORY)
    for (const HistoryEntry& h : *HISTORY) tk::setPropertyInt(h.CONTROL, tk::kPropAlert, HISTORYKEY, 255);
}

void WindowProcedure::updateBuffers() {
  if (BROWSES)
    for (BrowseList* list : *BROWSES) list->readCurrentRow();
}

// ---- Registration ------------------------------------------------------------------------

void WindowProcedure::addList(BrowseList& list) {
  if (!BROWSES) return;
  BROWSES->push_back(&list);
  if (REQUEST == RequestSelect) list.setSelecting(true);
}

void WindowProcedure::addFileDrop(BrowseList& list) {
  if (FILEDROPS) FILEDROPS->push_back(&list);
}

void WindowProcedure::addButton(int control, int response) {
  if (BUTTONS) BUTTONS->push_back(ButtonEntry{control, static_cast<uint8_t>(response)});
}

void WindowProcedure::addUpdateFile(FileHandler& file) {
  if (!FILES) FILES = std::make_unique<std::vector<UpdateFileEntry>>();
  FILES->push_back(UpdateFileEntry{&file, 0});
}

void WindowProcedure::addHistoryFile(const RecordRef& record, const RecordRef& historyCopy) {
  if (!HISTORY) HISTORY = std::make_unique<std::vector<HistoryEntry>>();
  // Serves as a template: each addHistoryField copies these two records into its entry until the
  // next addHistoryFile replaces them.
  pendingHistory_ = HistoryEntry{};
  pendingHistory_.FRECORD = record;
  pendingHistory_.SRECORD = historyCopy;
}

void WindowProcedure::addHistoryField(int control, int fieldNumber) {
  if (!HISTORY) return;
  HistoryEntry entry = pendingHistory_;
  entry.CONTROL = control;
  entry.FIELDNO = fieldNumber;
  // Keeps the entries in rising CONTROL order, with equal controls in order of arrival: adding 4,
  // 2, 4 gives 2, then the first 4, then the second.
  auto at = std::upper_bound(HISTORY->begin(), HISTORY->end(), control,
                             [](int c, const HistoryEntry& h) { return c < h.CONTROL; });
  HISTORY->insert(at, entry);
}

void WindowProcedure::attachToolbar(ToolbarRouter& router) {
  TOOLBAR = &router;
  // setUp empties the router and clears its current target, so targets have to be added after this
  // call.
  router.setUp();
}

void WindowProcedure::attachResizer(ResizeController& controller) { RESIZE = &controller; }

}  // namespace qv::framework
