// Filling the list queue from the view: page by page around the rows on show.
#include <algorithm>
#include <cstring>

#include "framework/windows/record_browser.h"
#include "framework/windows/window_procedure.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

void RecordBrowser::findAnchor(const std::string& anchor, int old, int& shift) {
  const bool blank = anchor.find_first_not_of(' ') == std::string::npos;
  if (blank) {
    CURRENTCHOICE = 1;
  } else {
    CURRENTCHOICE = 0;
    const size_t length = std::min<size_t>(anchor.size(), VIEWPOSITION.length);
    for (int n = 1; n <= rows(); ++n) {
      if (LISTQUEUE->get(n) == QueueOk && anchor.size() == VIEWPOSITION.length &&
          std::memcmp(VIEWPOSITION.address, anchor.data(), length) == 0) {
        CURRENTCHOICE = n;
        break;
      }
    }
  }
  if (RETAINROW) shift = old - CURRENTCHOICE;
}

void RecordBrowser::resetViewAtRow(int n) {
  openView();
  if (resetViewAt(*VIEW, positionOfRow(n)) == 0) return;
  // The row's own key values stand in for its lost position (the row is in the buffer).
  if (LISTQUEUE->get(n) == QueueOk) FIELDS->setLeftFromRight();
  positionView(freeComponentPosition());
}

void RecordBrowser::refillQueue(int mode) {
  if (!ACTIVEINVISIBLE && tk::getPropertyInt(LISTCONTROL, tk::kPropVisible) == 0) {
    LOADPENDING = 1;
    return;
  }
  ensureColumnsShown();
  LOADED = 1;
  LOADPENDING = 0;
  // The wait cursor for a load of the whole result set; a page takes microseconds, and
  // the cursor would only flicker (and redisplay the window twice).
  const bool longLoad = FILELOADED != 0;
  if (longLoad) tk::setWaitCursor(true);
  if (CURRENTCHOICE == 0) CURRENTCHOICE = 1;
  std::string anchor;
  int shift = 0, old = 0;
  bool emptyStart = false;
  if (mode == RefillAtView) {
    if (RETAINROW) shift = CURRENTCHOICE - 1;
  } else if (rows() > 0) {
    anchor = positionOfRow(std::min(CURRENTCHOICE, rows()));
    resetViewAtRow(1);
  } else {
    emptyStart = true;
    restart();
  }
  if (RETAINROW) old = CURRENTCHOICE;
  (void)LISTQUEUE->free();
  ITEMSTOFILL = LASTITEMS - shift;
  fetchRows(FetchForward);
  const bool shortRead = ITEMSTOFILL != 0;
  // The forward fetch read one row and stopped on it, nothing past it.
  const bool oneRowRead = !shortRead && rows() == 1 && LASTITEMS - shift == 1;
  if (anchor.find_first_not_of(' ') == std::string::npos && rows() > 0) anchor = positionOfRow(1);
  findAnchor(anchor, old, shift);
  if (rows() == 0) restart();
  ITEMSTOFILL = ALLOWUNFILLED ? 0 : LASTITEMS - rows();
  if (!emptyStart && (ITEMSTOFILL > 0 || shift > 0)) {
    // Only this thread's queue and fields were touched since the forward fetch read it.
    viewOnFirstRow_ = oneRowRead;
    ITEMSTOFILL = std::max(ITEMSTOFILL, shift);
    fetchRows(FetchBackward);
    viewOnFirstRow_ = false;
    if (anchor.find_first_not_of(' ') == std::string::npos && rows() > 0) anchor = positionOfRow(rows());
    findAnchor(anchor, old, shift);
  }
  if (RETAINROW && (shift < 0 || (rows() < LASTITEMS && !shortRead))) {
    ITEMSTOFILL = std::max(-shift, LASTITEMS - rows());
    fetchRows(FetchForward);
    findAnchor(anchor, old, shift);
  }
  while (rows() > LASTITEMS) {
    if (shift < 0) {
      deleteRow(1);
      shift += 1;
      CURRENTCHOICE -= 1;
    } else {
      deleteRow(rows());
    }
  }
  if (CURRENTCHOICE <= 0) CURRENTCHOICE = 1;
  if (rowCount() > 0) {
    copyRowToBuffer();
  } else {
    clearPrimaryBuffer();
  }
  if (longLoad) tk::setWaitCursor(false);
}

void RecordBrowser::fetchRows(int direction) {
  const bool forward = direction == FetchForward;
  if (QUICKSCAN && ITEMSTOFILL > 1) PRIMARY->setFastScan(1, 0);
  bool skipFirst = false;
  std::string used;
  const bool onFirstRow = viewOnFirstRow_ && !forward && rows() == 1;
  viewOnFirstRow_ = false;
  if (rows() > 0) {
    used = positionOfRow(forward ? rows() : 1);
    // A row whose record has gone elsewhere cannot be read past; the next reload mends it.
    if (!onFirstRow && resetViewAfter(*VIEW, used) != 0) {
      if (QUICKSCAN) PRIMARY->setFastScan(0, 0);
      return;
    }
    skipFirst = true;
  }
  while (ITEMSTOFILL != 0) {
    const int status = forward ? nextRecord() : previousRecord();
    if (status == kStatusNotUsable) return;  // the read failed: the window closes
    if (status != kStatusOk) break;
    if (skipFirst) {
      skipFirst = false;
      std::string at;
      (void)viewPosition(*VIEW, &at);
      at.resize(VIEWPOSITION.length, ' ');
      if (at == used) continue;  // the row already on show
      readPosition_ = std::move(at);  // fillQueueRow need not ask the view again
    }
    if (rows() >= LASTITEMS && rows() > 0) deleteRow(forward ? 1 : rows());
    fillQueueRow();
    readPosition_.reset();
    if (forward) {
      (void)LISTQUEUE->add();
    } else {
      (void)LISTQUEUE->addAt(1);
    }
    ITEMSTOFILL -= 1;
  }
  if (QUICKSCAN) PRIMARY->setFastScan(0, 0);
}

int RecordBrowser::nextRecord() {
  int status = ViewController::nextRecord();
  BrowseOrderExtras* extra = orderExtras();
  if (status == kStatusFailed && extra != nullptr && extra->RESETS) extra->RESETS->setLeftFromRight();
  if (status == kStatusNotUsable) tk::post(tk::kEventCloseWindow);
  return status;
}

int RecordBrowser::previousRecord() {
  int status = ViewController::previousRecord();
  BrowseOrderExtras* extra = orderExtras();
  if (status == kStatusFailed && extra != nullptr && extra->RESETS) extra->RESETS->setLeftFromRight();
  if (status == kStatusNotUsable) tk::post(tk::kEventCloseWindow);
  return status;
}

}  // namespace qv::framework
