// Sort orders, range changes and the scale limits of the list.
#include <algorithm>
#include <climits>

#include "framework/windows/record_browser.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

bool RecordBrowser::refreshRange() {
  const int n = visibleRows();
  bool changed = false;
  // LASTITEMS is the page size a refill aims for. A list grown from 10 to 12 rows stores 12 and
  // reports a change; with FILELOADED it becomes INT32_MAX once, so a refill reads to the end.
  if (n != LASTITEMS && !(FILELOADED && LASTITEMS == INT32_MAX)) {
    if (FILELOADED) {
      LASTITEMS = INT32_MAX;
    } else {
      LASTITEMS = n;
      changed = true;
    }
  } else {
    BrowseOrderExtras* extra = orderExtras();
    const bool resetsMoved = extra != nullptr && extra->RESETS && !extra->RESETS->pairsEqual();
    // The base call stands first in the ||, so it runs even when a reset field has moved.
    changed = ViewController::refreshRange() || resetsMoved;
  }
  if (changed) LOADPENDING = 1;
  return changed;
}

bool RecordBrowser::chooseOrder(int n, bool force) {
  bool result = false;
  const bool changed = selectSortOrder(n);
  BrowseOrderExtras* extra = orderExtras();
  if (changed && extra != nullptr && extra->LOCATOR != nullptr) extra->LOCATOR->showSearch();
  // refreshRange is first for the same reason: it must run whatever the other conditions say.
  if (refreshRange() || changed || force || !LOADED || LOADPENDING) {
    // Stores the present values as the reference for the next pairsEqual test in refreshRange.
    if (extra != nullptr && extra->RESETS) extra->RESETS->setRightFromLeft();
    applySortText();
    rebuildFilter();
    if ((SELECTING || STARTATCURRENT) && !LOADED) {
      positionView(freeComponentPosition());
      refillQueue(RefillAtView);
    } else if (rows() > 0) {
      // The reload starts at the current row, which keeps its screen row.
      resetViewAtRow(std::clamp(CURRENTCHOICE, 1, rows()));
      refillQueue(RefillAtView);
    } else {
      refillQueue(RefillKeepPlace);
    }
    // A hidden list makes refillQueue set LOADPENDING and return; the result is then false and a
    // later call loads the rows.
    if (!LOADPENDING) {
      announceSelection();
      resetScaleLimits();
      result = true;
    }
  }
  copyRowToBuffer();
  return result;
}

void RecordBrowser::reapplyOrder(bool force) {
  (void)chooseOrder(SORT != nullptr ? static_cast<int>(SORT->current) : 1, force);
}

void RecordBrowser::resetScaleLimits() {
  BrowseOrderExtras* extra = orderExtras();
  SortOrder* order = currentOrder();
  if (extra == nullptr || extra->THUMB == nullptr || order == nullptr || order->FREEELEMENT == nullptr) return;
  if (!extra->THUMB->limitsWanted()) return;
  if (!ALLOWUNFILLED && rows() < visibleRows()) return;
  restart();
  if (previousRecord() != kStatusOk) return;
  // The high value is cloned because the read of the first record below overwrites the field.
  std::unique_ptr<ValueRef> high = order->FREEELEMENT->cloneRef(true);
  restart();
  if (nextRecord() != kStatusOk) return;
  extra->THUMB->setLimits(*order->FREEELEMENT, *high);
  copyRowToBuffer();  // the reads moved the record buffer off the current row
}

void RecordBrowser::repositionByKey() {
  SortOrder* order = currentOrder();
  // All components of the main key are used for positioning, or one when the order has no key.
  int components = 1;
  if (order != nullptr && order->MAINKEY != nullptr) components = order->MAINKEY->componentCount;
  positionView(components);
  refillQueue(RefillAtView);
  updateControls();
}

void RecordBrowser::repositionToCurrentRecord() {
  openView();
  // If the view cannot be set to the file's current record, the list starts from the beginning.
  if (resetViewToFile(*VIEW) != 0) restart();
  refillQueue(RefillAtView);
}

}  // namespace qv::framework
