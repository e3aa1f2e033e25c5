// Events of the list and its buttons, keys, and the controls that follow the rows.
#include "framework/windows/popup_menu.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/record_browser.h"
#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_procedure.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// Texts are in the ANSI code page.
// Alert slots of the list's keys.
constexpr int kSlotDoubleClick = 252;
constexpr int kSlotRightUp = 249;
constexpr int kSlotInsert = 255;
constexpr int kSlotChange = 253;
constexpr int kSlotDelete = 254;

constexpr int kCtrlEnter = tk::kKeyEnter + tk::kKeyCtrl;

}  // namespace

// The blocks below are tested in turn, not as alternatives: the first needs the list control, the
// Accepted block a nonzero control, and the closing block just the event and SELECTING.
void RecordBrowser::handleListEvent() {
  const int event = tk::event();
  const int control = tk::field();
  // The zero test keeps an event without a control from matching a LISTCONTROL that is not set.
  if (control == LISTCONTROL && control != 0) {
    switch (event) {
      case tk::kEventNewSelection:
        handleRowChange();
        break;
      case tk::kEventScrollUp:
      case tk::kEventScrollDown:
      case tk::kEventPageUp:
      case tk::kEventPageDown:
      case tk::kEventScrollTop:
      case tk::kEventScrollBottom:
        handleScrollEvent(0);
        break;
      case tk::kEventLocate:
        runQuery();
        break;
      case tk::kEventAlertKey:
        (void)handleListKey();
        break;
      case tk::kEventScrollDrag:
        dragThumb();
        break;
      default:
        break;
    }
  }
  if (event == tk::kEventNewSelection && control == QUERYCONTROL && QUERYCONTROL != 0 && QUERY != nullptr &&
      POPUP != nullptr && QUERY->pickQueryFromMenu(*POPUP)) {
    runQuery();
  }
  if (event == tk::kEventAccepted && control != 0) {
    // The value is nonzero here, so a button whose control is left at 0 can never match in the
    // chain below.
    const int accepted = tk::accepted() != 0 ? tk::accepted() : control;
    if (accepted == DELETECONTROL) {
      WINDOW->updateBuffers();
      (void)askUpdate(RequestDelete);
    } else if (accepted == CHANGECONTROL) {
      WINDOW->updateBuffers();
      (void)askUpdate(RequestChange);
    } else if (accepted == INSERTCONTROL) {
      WINDOW->updateBuffers();
      (void)askUpdate(RequestInsert);
    } else if (accepted == SELECTCONTROL) {
      // The response is set before the close is posted, because the CloseWindow block below reads
      // it to tell a selection from a cancel.
      WINDOW->RESPONSE = ResponseCompleted;
      tk::post(tk::kEventCloseWindow);
    } else if (accepted == PRINTCONTROL) {
      // The print procedure gets the whole record reread from the file; afterwards the listed
      // columns are put back from the queue row.
      readCurrentRow();
      (void)WINDOW->runUpdate(PRINTPROCEDURE, 5);
      copyRowToBuffer();
    } else if (accepted == QUERYCONTROL && QUERY != nullptr) {
      QUERY->currentQueryName.clear();
      runQuery();
    } else if (accepted == TOOLCONTROL && POPUP != nullptr) {
      POPUP->openToolbox("Operacje");
    } else {
      // Whatever matches no button may be the entry control of the current order's locator, which
      // is checked there.
      handleLocatorAccepted();
    }
  }
  if (event == tk::kEventCloseWindow && SELECTING) {
    // The kept buffer is given back first and the chosen row loaded after it, so the row is the
    // last thing written to the record. SELECTWHOLERECORD decides between the full record and just
    // the listed columns.
    if (WINDOW->RESPONSE == ResponseCompleted) {
      PRIMARY->ME->putBackBuffer(BUFFER, false);
      if (SELECTWHOLERECORD) {
        readCurrentRow();
      } else {
        copyRowToBuffer();
      }
    } else {
      PRIMARY->ME->putBackBuffer(BUFFER, true);
    }
  }
}

void RecordBrowser::handleRowChange() {
  if (rows() == 0) return;
  const int chosen = tk::choice(LISTCONTROL);
  // A choice outside the rows leaves both fields as they were, so the row shown before stays
  // current.
  if (chosen >= 1 && chosen <= rows()) CURRENTCHOICE = LASTCHOICE = chosen;
  copyRowToBuffer();
  // handleListKey moves the selection to the row under a right click and posts the event handled
  // here, so the menu opens with that row already loaded.
  if (tk::keyCode() == tk::kMouseRightUp && POPUP != nullptr) {
    (void)POPUP->showAndChoose(0, 0);  // the chosen entry acts through its control
  } else {
    WINDOW->refresh(false);
  }
}

void RecordBrowser::finishKey() {
  // updateControls comes first because it resets CURRENTCHOICE to 0 on an empty list, and
  // announceSelection then uses that value.
  updateControls();
  announceSelection();
}

void RecordBrowser::locatorStep(bool& finish) {
  BrowseOrderExtras* extra = orderExtras();
  // When the locator takes the key, the view is positioned anew and the page reloaded from there.
  // Otherwise the key still counts as finished if there are rows, so the controls are refreshed
  // either way.
  if (extra != nullptr && extra->LOCATOR != nullptr && extra->LOCATOR->searchKey()) {
    positionView(freeComponentPosition());
    refillQueue(RefillAtView);
    finish = true;
    return;
  }
  finish = rows() > 0;
}

int RecordBrowser::handleListKey() {
  const int key = tk::keyCode();
  if (key == tk::kMouseRightUp) {
    const int row = tk::getPropertyInt(LISTCONTROL, tk::kPropMouseDownRow);
    // A press that hits no row gives 0 or less and keeps the current choice.
    if (row > 0) CURRENTCHOICE = row;
    announceSelection();
    return 0;
  }
  bool finish = false;
  if (rows() > 0) {
    // The keys do no work themselves: they post Accepted for the matching button, so key and
    // button share one path in handleListEvent. Without that button the key ends here with 0.
    if (key == tk::kKeyInsert) {
      if (INSERTCONTROL == 0) return 0;
      tk::post(tk::kEventAccepted, INSERTCONTROL);
      finish = true;
    } else if (key == tk::kKeyDelete) {
      if (DELETECONTROL == 0) return 0;
      tk::post(tk::kEventAccepted, DELETECONTROL);
      finish = true;
    } else if (key == kCtrlEnter || (key == tk::kMouseLeft2 && !SELECTING)) {
      if (CHANGECONTROL == 0) return 0;
      tk::post(tk::kEventAccepted, CHANGECONTROL);
      copyRowToBuffer();
      finish = true;
    } else if (key == tk::kMouseLeft2) {
      if (SELECTCONTROL == 0) return 0;
      tk::post(tk::kEventAccepted, SELECTCONTROL);
      finish = true;
    } else {
      locatorStep(finish);
    }
  } else {
    // With no rows there is nothing to change, delete or select, so just the locator and Insert
    // remain.
    locatorStep(finish);
    if (key == tk::kKeyInsert && INSERTCONTROL != 0) {
      tk::post(tk::kEventAccepted, INSERTCONTROL);
      finish = true;
    }
  }
  if (!finish) return 0;
  finishKey();
  return 1;
}

void RecordBrowser::handleLocatorAccepted() {
  BrowseOrderExtras* extra = orderExtras();
  if (extra == nullptr || extra->LOCATOR == nullptr) return;
  Locator& locator = *extra->LOCATOR;
  // The tests stop at the first that fails, so acceptSearch runs only when the locator's own
  // control was accepted, and a refused search leaves the list untouched.
  if (locator.CONTROL == 0 || locator.CONTROL != tk::accepted() || !locator.acceptSearch()) return;
  positionView(freeComponentPosition());
  tk::select(LISTCONTROL);
  refillQueue(RefillAtView);
  locator.clearSearch();
  updateControls();
  announceSelection();
}

void RecordBrowser::registerListKeys() {
  tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, tk::kMouseLeft2, kSlotDoubleClick);
  tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, tk::kMouseRightUp, kSlotRightUp);
  // HASTHUMB must be read before the next line turns the scroll bar off; the declared setting
  // cannot be read from the control afterwards.
  HASTHUMB = tk::getPropertyInt(LISTCONTROL, tk::kPropVScroll) != 0 ? 1 : 0;
  tk::setPropertyInt(LISTCONTROL, tk::kPropVScroll, 0);  // shown by the browser itself
  // Locators, button controls and QUERY have to be assigned before this call, as they are looked
  // at once here.
  for (BrowseOrderExtras& extra : extras_)
    if (extra.LOCATOR != nullptr) extra.LOCATOR->registerSearchKeys(LISTCONTROL);
  // Without a popup the method ends here, so the alerts for Insert, Ctrl+Enter and Delete below
  // are not set either.
  if (POPUP == nullptr) return;
  if (INSERTCONTROL != 0) {
    tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, tk::kKeyInsert, kSlotInsert);
    (void)POPUP->bindEntryToControl("&Dopisz", INSERTCONTROL, "!&Dopisz");
  }
  if (CHANGECONTROL != 0) {
    tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, kCtrlEnter, kSlotChange);
    (void)POPUP->bindEntryToControl("&Popraw", CHANGECONTROL, "!&Popraw");
  }
  if (DELETECONTROL != 0) {
    tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, tk::kKeyDelete, kSlotDelete);
    (void)POPUP->bindEntryToControl("&Usu\xf1", DELETECONTROL, "!&Usu\xf1");
  }
  if (PRINTCONTROL != 0) (void)POPUP->bindEntryToControl("D&rukuj", PRINTCONTROL, "!D&rukuj");
  if (QUERYCONTROL != 0 && QUERY != nullptr) {
    if (QUERY->savedQueriesEnabled) QUERY->rebuildQueryMenu(*POPUP, QUERYCONTROL);
    // A hidden query control gets no entry of its own, though its saved queries were still added
    // above.
    if (tk::getPropertyInt(QUERYCONTROL, tk::kPropHide) == 0) {
      (void)POPUP->addNamedEntry("-", "Separator2");
      (void)POPUP->bindEntryToControl("&Zapytanie", QUERYCONTROL, "!&Zapytanie");
    }
  }
  if (SELECTCONTROL != 0 && SELECTING) (void)POPUP->bindEntryToControl("&Wybierz", SELECTCONTROL, "!&Wybierz");
  // The literal is split because a hex escape takes in all hex digits after it: unsplit, the d of
  // "dzia" would become part of the character code.
  if (TOOLCONTROL != 0) {
    (void)POPUP->addEntry("-");
    (void)POPUP->bindEntryToControl("&Narz\xea" "dzia", TOOLCONTROL, "!&Narz\xea" "dzia");
  }
}

void RecordBrowser::updateControls() {
  BrowseOrderExtras* extra = orderExtras();
  if (extra != nullptr && extra->LOCATOR != nullptr) extra->LOCATOR->refreshSearch();
  // rowCount is used instead of rows for its side effects: it switches the locator and clears
  // CURRENTCHOICE on an empty list before the selection is set at the end.
  const bool any = rowCount() > 0;
  for (int control : {CHANGECONTROL, DELETECONTROL, PRINTCONTROL}) {
    if (control == 0) continue;
    if (any) {
      tk::enable(control);
    } else {
      tk::disable(control);
    }
  }
  if (SELECTCONTROL != 0) {
    if (SELECTING) {
      // The select button becomes the default button only with rows on show in a window opened for
      // selection; otherwise a selecting browser disables it.
      if (any && WINDOW->REQUEST == RequestSelect) {
        tk::enable(SELECTCONTROL);
        tk::setPropertyInt(SELECTCONTROL, tk::kPropDefault, 1);
      } else {
        tk::disable(SELECTCONTROL);
      }
    } else if (HIDESELECT) {
      tk::disable(SELECTCONTROL);
      tk::hide(SELECTCONTROL);
    }
  }
  placeThumb();
  if (TOOLBAR != nullptr) TOOLBAR->showTargetButtons();
  tk::display(LISTCONTROL);
  tk::setPropertyInt(LISTCONTROL, tk::kPropSelected, CURRENTCHOICE);
}

}  // namespace qv::framework
