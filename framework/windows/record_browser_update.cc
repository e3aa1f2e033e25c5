// Inserting, changing and deleting through the form procedure (or in place), the list
// after an update, navigation requests and the query.
#include <algorithm>
#include "framework/windows/query_filter.h"
#include "framework/windows/record_browser.h"
#include "framework/windows/window_procedure.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// Without a window or a request slot the caller gets a per-thread dummy, so askUpdate can write 0
// and read it back as no request.
int32_t& navigation(WindowProcedure* window) {
  static thread_local int32_t none = 0;
  return window != nullptr && window->VCRREQUEST != nullptr ? *window->VCRREQUEST : none;
}

}  // namespace

// Runs the update again for as long as a pass leaves a nonzero navigation request. The slot is
// zeroed at the start of a pass, or an old request would keep the loop going.
int RecordBrowser::askUpdate(int request) {
  int response = 0;
  do {
    navigation(WINDOW) = 0;
    if (tk::keyCode() == tk::kMouseRightUp) tk::setKeyCode(0);
    if (ASKPROCEDURE != 0) {
      if (request == RequestInsert) primeFromRange(false);
      response = WINDOW->runUpdate(ASKPROCEDURE, request);
      resetAfterUpdate(request, response);
    } else {
      response = editInPlace(request);
    }
  } while (navigation(WINDOW) != 0);
  return response;
}

// request is a reference: setting it here is what turns askUpdate's next pass into an insert.
void RecordBrowser::resetAfterUpdate(int& request, int& response) {
  if (response == ResponseCompleted) {
    (void)flushView(*VIEW);
    if (request == RequestDelete) {
      // std::clamp needs a lower bound no greater than the upper one, hence the rows() test. A
      // choice of 0 becomes row 1.
      if (rows() > 0) deleteRow(std::clamp(CURRENTCHOICE, 1, rows()));
      refillQueue(RefillKeepPlace);
    } else {
      repositionToCurrentRecord();
    }
  } else {
    refillQueue(RefillKeepPlace);
  }
  const int32_t n = navigation(WINDOW);
  // After an insert, a request for the next record means another insert, not a scroll.
  if (n == NavigateInsert || (n == NavigateNext && request == RequestInsert)) {
    request = RequestInsert;
    clearPrimaryBuffer();  // the next pass inserts
  } else {
    handleNavigation(n);
  }
  // While a request is pending another pass follows, so controls and selection wait for the last
  // one.
  if (navigation(WINDOW) == 0) {
    resetScaleLimits();
    updateControls();
    announceSelection();
    tk::select(LISTCONTROL);
  }
}

// A code without a scroll event, such as 0, returns before the list or the buffers are touched.
void RecordBrowser::handleNavigation(int code) {
  int event = 0;
  switch (code) {
    case NavigateLast:
      event = tk::kEventScrollBottom;
      break;
    case NavigateFirst:
      event = tk::kEventScrollTop;
      break;
    case NavigateNextPage:
      event = tk::kEventPageDown;
      break;
    case NavigatePreviousPage:
      event = tk::kEventPageUp;
      break;
    case NavigateNext:
      event = tk::kEventScrollDown;
      break;
    case NavigatePrevious:
      event = tk::kEventScrollUp;
      break;
    default:
      return;
  }
  handleScrollEvent(event);
  WINDOW->refresh(false);
  WINDOW->updateBuffers();
}

void RecordBrowser::runQuery() {
  if (QUERY != nullptr && QUERY->editQuery(1) != 0) {
    const std::string filter = QUERY->buildFilterText();
    const size_t current = SORT->current;
    if (QUERYSHARED) {
      // SORT->current is 1-based and steps through the sort entries so that the filter is set
      // under each; the saved value is put back below.
      for (size_t n = 1; n <= SORT->entries.size(); ++n) {
        SORT->current = n;
        setNamedFilter(filter, "9 - QBE");
      }
    } else {
      setNamedFilter(filter, "9 - QBE");
    }
    SORT->current = current;
    if (QUERYRESULT != 0) tk::setProperty(QUERYRESULT, tk::kPropText, filter);
    reapplyOrder(true);
  }
  if (QUERY != nullptr && QUERY->savedQueriesEnabled && POPUP != nullptr)
    QUERY->rebuildQueryMenu(*POPUP, QUERYCONTROL);
}

}  // namespace qv::framework
