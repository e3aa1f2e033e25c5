/*
 * Edits one row of a record browser's list in place, laying an entry control over one cell of the
 * current row at a time. setUp prepares the row, or deletes it, and opens a cell; runEventLoop
 * feeds events to dispatchEvent until the row is finished, and tearDown gives the list back to the
 * browser. Typed text goes to the list's queue when a cell closes, and to the record buffer when
 * finishRowEdit saves. AGAIN carries the outcome: 1 keeps the row in edit, 0 ends the loop.
 * LASTCOLUMN is the column whose control is shown, 0 for none.
 */
#include "framework/windows/inline_editor.h"

#include <algorithm>

#include "toolkit/list_format.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

constexpr int kSlotDoubleClick = 252;
constexpr int kSaveQuestion = 35;  // "Zapisz rekord"
constexpr int kYesNoCancel = tk::kButtonYes | tk::kButtonNo | tk::kButtonCancel;

}  // namespace

// The pointer leads into EQ, so it must not be kept across an insertion there. Null means the
// column has no entry.
EditColumn* InlineEditor::entryFor(int32_t column) {
  if (EQ == nullptr) return nullptr;
  for (EditColumn& entry : *EQ)
    if (entry.FIELD == column) return &entry;
  return nullptr;
}

// An empty format marks the end of the columns, which lets prepareCellEditors count up from 1.
bool InlineEditor::columnExists(int32_t column) const {
  return !tk::getProperty(LISTCONTROL, tk::kPropColumnFormat, column).empty();
}

void InlineEditor::requestNavigation(int32_t code) {
  if (VCRREQUEST != nullptr) *VCRREQUEST = code;
}

// Returns 0 when a cell is open for editing, and kEventEndLoop when a delete has already settled
// the request.
int InlineEditor::setUp() {
  RecordBrowser& bc = *BC;
  const int chosen = tk::choice(LISTCONTROL);
  if (chosen > 0) bc.CURRENTCHOICE = chosen;
  switch (REQ) {
    case RequestInsert: {
      if (bc.rows() > 0) {
        if (INSERT == kInsertAtEnd) bc.jumpToEdge(tk::kEventScrollBottom);
        bc.primeFromRange(false);
        bc.PRIMARY->rememberLinkValues();
        // Taken before CURRENTCHOICE moves, since it decides which end of a full page gives up a
        // row.
        const bool wasLast = bc.CURRENTCHOICE >= bc.rows();
        if (INSERT != kInsertAtCurrent) bc.CURRENTCHOICE += 1;
        // A full page drops one row to make room. With 10 of 10 rows and row 3 current, the choice
        // becomes 4 and row 10 goes; with row 10 current, row 1 goes and the choice steps from 11
        // back to 10.
        if (bc.rows() >= bc.LASTITEMS) {
          if (wasLast) {
            if (bc.LISTQUEUE->get(1) == QueueOk) (void)bc.LISTQUEUE->remove();
            bc.CURRENTCHOICE -= 1;
          } else if (bc.LISTQUEUE->get(bc.rows()) == QueueOk) {
            (void)bc.LISTQUEUE->remove();
          }
        }
      } else {
        bc.primeFromRange(false);
        bc.PRIMARY->rememberLinkValues();
        bc.CURRENTCHOICE = 1;
      }
      bc.CURRENTCHOICE = std::max(1, bc.CURRENTCHOICE);
      bc.fillQueueRow();
      (void)bc.LISTQUEUE->addAt(bc.CURRENTCHOICE);
      tk::display(LISTCONTROL);
      tk::select(LISTCONTROL, bc.CURRENTCHOICE);
      COLUMN = 1;
      break;
    }
    case RequestDelete:
      RESPONSE = bc.PRIMARY->deleteRecord(true) != kStatusOk ? ResponseCancelled : ResponseCompleted;
      return kEventEndLoop;
    default:
      bc.PRIMARY->rememberLinkValues();
      // A double click starts in the column under the mouse. Otherwise COLUMN keeps its value,
      // which is how an arrow action carries the column over to the next row.
      if (tk::keyCode() == tk::kMouseLeft2) COLUMN = tk::getPropertyInt(LISTCONTROL, tk::kPropMouseDownColumn);
      break;
  }
  (void)bc.LISTQUEUE->get(std::clamp(bc.CURRENTCHOICE, 1, std::max(1, bc.rows())));
  // The double click alert is off during the edit; tearDown sets it again.
  tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, 0, kSlotDoubleClick);
  if (COLUMN <= 0) COLUMN = 1;
  LASTCOLUMN = 0;
  REPOST = 0;
  REPOSTFIELD = 0;
  prepareCellEditors();
  openCellEditor();
  return 0;
}

// Columns without an entry get a default entry control. An entry whose CONTROL is null is left
// alone, which is how a column is barred from editing; it turns grey.
void InlineEditor::prepareCellEditors() {
  for (int32_t n = 1; columnExists(n); ++n) {
    EditColumn* entry = entryFor(n);
    if (entry == nullptr) {
      EQ->push_back(EditColumn{n, 1, new EntryCellEditor()});
      // Adding an entry can move the vector's elements, so the pointer is taken afresh.
      entry = &EQ->back();
    }
    ValueRef* value = BC->queueColumn(n);
    if (entry->CONTROL != nullptr && value != nullptr) {
      entry->CONTROL->setUp(n, LISTCONTROL, *value);
    } else {
      tk::setPropertyInt(LISTCONTROL, tk::kPropColumnColor, tk::kColorGrayText, n);
    }
  }
}

bool InlineEditor::cellEditable() {
  EditColumn* entry = entryFor(COLUMN);
  return entry != nullptr && entry->CONTROL != nullptr && entry->CONTROL->FEQ != 0;
}

// Moves COLUMN to an editable column, backwards unless SEEKFORWARD is set, and turns round at
// either end. With columns 1 and 2 editable, a forward seek from 3 turns back and stops at 2.
// SEEKFORWARD holds for one seek.
void InlineEditor::seekEditableColumn() {
  int32_t highest = 0;
  for (const EditColumn& entry : *EQ) highest = std::max(highest, entry.FIELD);
  bool forward = SEEKFORWARD != 0;
  // Turning back at either end, at most twice over the columns (one must be editable).
  for (int32_t steps = 0; steps <= 2 * highest + 2; ++steps) {
    if (entryFor(COLUMN) != nullptr && cellEditable()) break;
    if (forward) {
      if (COLUMN >= highest) {
        forward = false;
        COLUMN -= 1;
      } else {
        COLUMN += 1;
      }
    } else if (COLUMN <= 1) {
      forward = true;
      COLUMN += 1;
    } else {
      COLUMN -= 1;
    }
  }
  SEEKFORWARD = 0;
}

void InlineEditor::placeOverCell(int32_t control) {
  // The list names the control shown over the cell; the control itself is laid over the
  // cell of the current row here, in the window's dialog units.
  tk::Box list;
  tk::WindowState window;
  if (!tk::getPosition(LISTCONTROL, &list) || !tk::snapshotWindow(0, &window)) return;
  tk::View* view = tk::installedView();
  const tk::FontMetrics m = view != nullptr ? view->metrics(window.fontName, window.fontSize) : tk::FontMetrics{};
  int x = list.x, width = 0;
  for (int32_t n = 1; n <= COLUMN; ++n) {
    std::vector<tk::ListColumn> columns;
    (void)tk::parseListFormat(tk::getProperty(LISTCONTROL, tk::kPropColumnFormat, n), &columns);
    const int w = columns.empty() ? 0 : columns[0].width;
    if (n < COLUMN) {
      x += w;
    } else {
      // A last column without a width takes the rest of the list: with the list at 10, 200 wide,
      // and a first column of 80, column 2 starts at 90 and is 120 wide.
      width = w > 0 ? w : list.x + list.width - x;
    }
  }
  // Font metrics are in pixels; dividing by the pixels per unit and adding 0.5 rounds them to
  // whole dialog units.
  const int rowHeight = std::max(1, static_cast<int>(m.rowHeight / m.pixelsPerDluY + 0.5));
  const int header = static_cast<int>(m.headerHeight / m.pixelsPerDluY + 0.5);
  const int shown = std::max(1, BC->CURRENTCHOICE) - 1;
  tk::setPosition(control, x, list.y + header + shown * rowHeight, std::min(width, list.x + list.width - x),
                  rowHeight);
  tk::unhide(control);
}

void InlineEditor::openCellEditor() {
  tk::setKeyCode(0);
  seekEditableColumn();
  // The control for this column is already shown, so its text and focus are left as they are.
  // Closing a cell resets LASTCOLUMN, so the same column can be reopened.
  if (COLUMN == LASTCOLUMN) return;
  EditColumn* entry = entryFor(COLUMN);
  if (entry == nullptr || entry->CONTROL == nullptr) return;
  tk::setPropertyInt(LISTCONTROL, tk::kPropEditControl, entry->CONTROL->FEQ, COLUMN);
  placeOverCell(entry->CONTROL->FEQ);
  tk::display(entry->CONTROL->FEQ);
  tk::select(entry->CONTROL->FEQ);
  LASTCOLUMN = static_cast<uint8_t>(COLUMN);
}

// The update has to come before the put, or the queue would store the row without the text just
// typed. Does nothing when no cell is open.
void InlineEditor::closeCellEditor() {
  if (LASTCOLUMN == 0) return;
  (void)tk::update();  // text that does not fit its picture leaves the column as it was
  (void)BC->LISTQUEUE->put();
  const int shownControl = tk::getPropertyInt(LISTCONTROL, tk::kPropEditControl, LASTCOLUMN);
  if (shownControl != 0) tk::hide(shownControl);
  tk::setPropertyInt(LISTCONTROL, tk::kPropEditControl, 0, LASTCOLUMN);
  LASTCOLUMN = 0;
}

int InlineEditor::dispatchEvent() {
  switch (tk::event()) {
    case tk::kEventSize:
    case tk::kEventMaximize:
    case tk::kEventIconize:
      return kEventHandled;  // refused while a row is in edit
    case tk::kEventCloseWindow:
    case tk::kEventCloseDown:
    case tk::kEventSized:
      // The row is finished first; the event is then kept for tearDown to post, so that the
      // browser's own loop can act on it.
      onEditFocusLoss();
      REPOST = tk::event();
      REPOSTFIELD = 0;
      return kEventEndLoop;
    default:
      break;
  }
  // Set beforehand, so that an event which does not finish the row keeps the loop running;
  // finishRowEdit clears it.
  AGAIN = 1;
  const int status = WindowProcedure::dispatchEvent();
  if (status != 0) return status;
  return AGAIN ? 0 : kEventEndLoop;
}

int InlineEditor::onFieldEvent() {
  const int control = tk::field();
  if (control == LISTCONTROL) return 0;
  for (const EditColumn& entry : *EQ) {
    if (entry.CONTROL != nullptr && entry.CONTROL->FEQ == control && control != 0) {
      applyEditAction(entry.CONTROL->editActionFor(tk::event()));
      return 0;
    }
  }
  if (tk::event() == tk::kEventSelected && tk::getPropertyInt(control, tk::kPropType) == tk::kTypeButton) return 0;
  // The event belongs to another control of the browser's window. It ends the row and is posted
  // again from tearDown, so a click on a button is not lost.
  REPOST = tk::event();
  REPOSTFIELD = control;
  onEditFocusLoss();
  return 0;
}

int InlineEditor::onNewSelection() {
  if (tk::field() != LISTCONTROL) return 0;
  const int chosen = tk::choice(LISTCONTROL);
  // Still the same row: a mouse click just moves the editor to the clicked cell.
  if (chosen == BC->CURRENTCHOICE) {
    if (tk::keyCode() == tk::kMouseLeft) {
      closeCellEditor();
      COLUMN = tk::getPropertyInt(LISTCONTROL, tk::kPropMouseDownColumn);
      openCellEditor();
    }
    return 0;
  }
  onEditFocusLoss();
  // The row could not be left, so the list's selection bar goes back to it.
  if (AGAIN) {
    tk::select(LISTCONTROL, BC->CURRENTCHOICE);
    return 0;
  }
  BC->CURRENTCHOICE = chosen;
  RESPONSE = ResponseCancelled;
  return kEventEndLoop;
}

// Looks at the low three bits alone: 9 (8 + 1) saves, 2 abandons, 3 to 7 ask. A null pointer
// counts as 0, which asks for Tab and saves for the others.
int InlineEditor::finishCodeOf(const uint8_t* action, bool zeroAsks) const {
  const uint8_t row = action != nullptr ? (*action & kRowActionMask) : 0;
  if (row == kRowActionSave || (row == 0 && !zeroAsks)) return FinishSave;
  if (row == kRowActionAbandon) return FinishAbandon;
  return FinishAsk;
}

void InlineEditor::applyEditAction(int action) {
  switch (action) {
    case EditNextCell: {
      closeCellEditor();
      const int32_t c = COLUMN;
      COLUMN = c + 1;
      SEEKFORWARD = 1;
      seekEditableColumn();
      // The seek came back to where it began, so no editable column follows and Tab ends the row.
      if (COLUMN == c) {
        finishRowEdit(finishCodeOf(TAB, true));
        if (TAB != nullptr && (*TAB & kActionNextRecord) && !AGAIN) requestNavigation(NavigateNext);
      } else {
        openCellEditor();
      }
      break;
    }
    case EditPreviousCell:
      if (COLUMN > 1) {
        closeCellEditor();
        COLUMN -= 1;
        openCellEditor();
      }
      break;
    case EditEnter:
      finishRowEdit(finishCodeOf(ENTER, false));
      if (ENTER != nullptr && (*ENTER & kActionNextRecord) && !AGAIN) requestNavigation(NavigateNext);
      break;
    case EditEscape:
      finishRowEdit(FinishAbandon);
      break;
    case EditDown:
    case EditUp: {
      const int32_t kept = COLUMN;
      finishRowEdit(finishCodeOf(ARROW, false));
      if (ARROW != nullptr && (*ARROW & kActionNextRecord) && !AGAIN)
        requestNavigation(action == EditDown ? NavigateNext : NavigatePrevious);
      // finishRowEdit has put COLUMN back to 1, so the column is restored afterwards.
      if (ARROW != nullptr && (*ARROW & kActionKeepColumn) && !AGAIN) COLUMN = kept;
      break;
    }
    default:
      break;
  }
}

void InlineEditor::onEditFocusLoss() { finishRowEdit(finishCodeOf(FOCUSLOSS, false)); }

// Ends the row by a finish code and leaves the result in RESPONSE and AGAIN. The cell is closed
// first, so that the comparison of the field pairs sees the last text typed.
void InlineEditor::finishRowEdit(int code) {
  RecordBrowser& bc = *BC;
  AGAIN = 0;
  closeCellEditor();
  int answer = code == FinishAsk ? FinishSave : code;
  if (FIELDS->pairsEqual()) {
    answer = FinishAbandon;  // nothing changed: neither asked nor saved
  } else if (code == FinishAsk) {
    // The button is compared with the finish codes below, so kButtonYes must equal FinishSave and
    // kButtonNo FinishAbandon. Without ERRORS the answer is yes.
    answer = ERRORS != nullptr ? ERRORS->ask(kSaveQuestion, kYesNoCancel, tk::kButtonYes) : tk::kButtonYes;
  }
  RESPONSE = ResponseCancelled;
  if (answer == tk::kButtonCancel) {
    AGAIN = 1;
  } else if (answer == FinishAbandon) {
    // A new row is taken out of the queue again, and the choice steps back unless the row was put
    // at the current place. A change needs no undoing of the record buffer, which is written on a
    // save alone.
    if (REQ == RequestInsert) {
      if (bc.LISTQUEUE->get(std::clamp(bc.CURRENTCHOICE, 1, std::max(1, bc.rows()))) == QueueOk)
        (void)bc.LISTQUEUE->remove();
      if (bc.CURRENTCHOICE != 0 && INSERT != kInsertAtCurrent) bc.CURRENTCHOICE -= 1;
      (void)bc.PRIMARY->ME->undoAutoNumber(bc.PRIMARY);
    }
  } else if (answer == FinishSave) {
    int32_t kept = bc.PRIMARY->ME->keepBuffer();
    bc.copyRowToBuffer();
    const int status = REQ == RequestInsert ? bc.PRIMARY->ME->insertRecord() : bc.PRIMARY->updateWithRelations(false);
    if (status != kStatusOk) {
      AGAIN = 1;
    } else {
      RESPONSE = ResponseCompleted;
    }
    // The saved buffer is put back when the write failed, so the refused row does not stay in the
    // record.
    bc.PRIMARY->ME->putBackBuffer(kept, AGAIN != 0);
    (void)flushView(*bc.VIEW);
  }
  // A row that stays in edit starts again from its first editable column.
  COLUMN = 1;
  if (AGAIN) openCellEditor();
}

int InlineEditor::tearDown() {
  int request = REQ;
  int response = RESPONSE;
  BC->resetAfterUpdate(request, response);
  if (EQ != nullptr) {
    for (EditColumn& entry : *EQ) {
      if (entry.CONTROL != nullptr) {
        entry.CONTROL->tearDown();
      } else {
        tk::setPropertyInt(LISTCONTROL, tk::kPropColumnColor, tk::kColorNone, entry.FIELD);
      }
    }
  }
  tk::setPropertyInt(LISTCONTROL, tk::kPropAlert, tk::kMouseLeft2, kSlotDoubleClick);
  // Posted after the cell controls are torn down, for the browser's window to handle.
  if (REPOST != 0) {
    tk::post(REPOST, REPOSTFIELD);
    REPOST = 0;
  }
  return WindowProcedure::tearDown();
}

void InlineEditor::runEventLoop() {
  tk::EventLoop loop;
  while (loop.next() != 0) {
    const int status = dispatchEvent();
    if (status == kEventEndLoop) break;
    if (status == kEventHandled) loop.cycle();
  }
}

}  // namespace qv::framework
