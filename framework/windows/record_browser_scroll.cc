// Scrolling the list: one row, one page, either end, and the thumb.
#include <algorithm>

#include "framework/windows/record_browser.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

// Takes the first branch that applies: move the selection inside the page or, at the edge of a
// list not held whole, ask fetchRows for one row. Down on row 10 of ten leaves CURRENTCHOICE at 10
// while records 1-10 become 2-11.
void RecordBrowser::stepOneRow(int event) {
  CURRENTEVENT = event;
  const bool up = event == tk::kEventScrollUp;
  if (up && CURRENTCHOICE > 1) {
    CURRENTCHOICE -= 1;
  } else if (!up && CURRENTCHOICE < rows()) {
    CURRENTCHOICE += 1;
  } else if (!FILELOADED) {
    // The selection stays on the edge row while the rows move under it.
    ITEMSTOFILL = 1;
    fetchRows(up ? FetchBackward : FetchForward);
  }
}

void RecordBrowser::stepOnePage(int event) {
  CURRENTEVENT = event;
  const bool up = event == tk::kEventPageUp;
  int n = visibleRows();
  if (!FILELOADED) {
    ITEMSTOFILL = n;
    fetchRows(up ? FetchBackward : FetchForward);
    // fetchRows leaves in ITEMSTOFILL the rows it could not supply, so a full page gives 0. On the
    // last page nothing is read: n stays 10 and a selection on row 1 moves to min(10, 1 + 10) =
    // 10.
    n = ITEMSTOFILL;
  }
  // A full page moved the rows and the selection keeps its screen row; at an end the
  // selection moves by what could not be read.
  if (up) {
    CURRENTCHOICE = std::max(1, CURRENTCHOICE - n);
  } else {
    CURRENTCHOICE = std::min(rows(), CURRENTCHOICE + n);
  }
}

void RecordBrowser::jumpToEdge(int event) {
  CURRENTEVENT = event;
  const bool top = event == tk::kEventScrollTop;
  if (!FILELOADED) {
    (void)LISTQUEUE->free();
    restart();
    ITEMSTOFILL = visibleRows();
    fetchRows(top ? FetchForward : FetchBackward);
  }
  // rows() is asked after the fetch, so the bottom of a four-record list is row 4 although a whole
  // page was requested.
  CURRENTCHOICE = top ? 1 : rows();
}

void RecordBrowser::afterScroll() {
  announceSelection();
  BrowseOrderExtras* extra = orderExtras();
  if (extra != nullptr && extra->LOCATOR != nullptr) extra->LOCATOR->showSearch();
  if (extra == nullptr || extra->THUMB == nullptr) placeThumbByRule();
  copyRowToBuffer();
}

void RecordBrowser::handleScrollEvent(int event) {
  if (event == 0) event = tk::event();
  // An empty list has no row to select; going on would let jumpToEdge set CURRENTCHOICE to 1.
  if (rows() == 0) return;
  switch (event) {
    case tk::kEventScrollUp:
    case tk::kEventScrollDown:
      stepOneRow(event);
      break;
    case tk::kEventPageUp:
    case tk::kEventPageDown:
      stepOnePage(event);
      break;
    case tk::kEventScrollTop:
    case tk::kEventScrollBottom:
      jumpToEdge(event);
      break;
    default:
      return;
  }
  afterScroll();
}

void RecordBrowser::placeThumb() {
  const bool shown = HASTHUMB && rows() >= visibleRows();
  if (!shown) {
    tk::setPropertyInt(LISTCONTROL, tk::kPropVScroll, 0);
    return;
  }
  tk::setPropertyInt(LISTCONTROL, tk::kPropVScroll, 1);
  BrowseOrderExtras* extra = orderExtras();
  SortOrder* order = currentOrder();
  if (extra == nullptr || extra->THUMB == nullptr || order == nullptr || order->FREEELEMENT == nullptr) {
    placeThumbByRule();
  } else if (LOADED && !LOADPENDING) {
    // The position is worked out from FREEELEMENT, so the selected row is copied to the buffer
    // before percentileOf reads it.
    copyRowToBuffer();
    tk::setPropertyInt(LISTCONTROL, tk::kPropVScrollPos, extra->THUMB->percentileOf(*order->FREEELEMENT));
  }
}

void RecordBrowser::placeThumbByRule() {
  int p = 50;
  if (FILELOADED) {
    p = rows() > 0 ? CURRENTCHOICE * 100 / rows() : 0;
  } else if (CURRENTEVENT == tk::kEventScrollTop && CURRENTCHOICE == 1) {
    p = 0;  // at the first record, whether or not the page was full
  } else if (CURRENTEVENT == tk::kEventScrollBottom && CURRENTCHOICE == rows()) {
    p = 100;
  } else if (ITEMSTOFILL != 0) {
    // A nonzero ITEMSTOFILL is taken as a fetch that ran short at an end of the file. The thumb
    // goes to that end only if the selection is on the edge row too; otherwise it stays at 50.
    const bool down = CURRENTEVENT == tk::kEventScrollDown || CURRENTEVENT == tk::kEventPageDown ||
                      CURRENTEVENT == tk::kEventScrollBottom;
    if (down) {
      if (CURRENTCHOICE == rows()) p = 100;
    } else if (CURRENTCHOICE == 1) {
      p = 0;
    }
  }
  tk::setPropertyInt(LISTCONTROL, tk::kPropVScrollPos, p);
}

// The two ends are tested first, so they work with or without a scale. With neither a scale nor
// the whole file loaded, the position only gives a direction, and exactly 50 does nothing.
void RecordBrowser::dragThumb() {
  const int p = tk::getPropertyInt(LISTCONTROL, tk::kPropVScrollPos);
  BrowseOrderExtras* extra = orderExtras();
  SortOrder* order = currentOrder();
  if (p <= 1) {
    tk::post(tk::kEventScrollTop, LISTCONTROL);
  } else if (p >= 100) {
    tk::post(tk::kEventScrollBottom, LISTCONTROL);
  } else if (extra != nullptr && extra->THUMB != nullptr && order != nullptr && order->FREEELEMENT != nullptr) {
    order->FREEELEMENT->fromText(extra->THUMB->valueAt(p));
    repositionByKey();
  } else if (FILELOADED) {
    // With 15 rows, p = 40 gives row 6, and p = 2 gives 0, which is raised to 1. The max keeps
    // clamp's upper bound from falling below its lower one.
    CURRENTCHOICE = std::clamp(p * rows() / 100, 1, std::max(1, rows()));
    afterScroll();
  } else if (p < 50) {
    tk::post(tk::kEventPageUp, LISTCONTROL);
  } else if (p > 50) {
    tk::post(tk::kEventPageDown, LISTCONTROL);
  }
}

}  // namespace qv::framework
