// The record form's actions: preparing the record before the window opens, storing it
// when the user confirms, guarding against lost changes when the window closes, and
// repeat-last-value.
#include <algorithm>
#include <cstring>

#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_procedure.h"
#include "runtime/values/value_factory.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

namespace {

constexpr size_t kPositionWidth = 512;
// Questions asked with ask: Yes, No and Cancel, Cancel the default.
constexpr int kYesNoCancel = tk::kButtonYes | tk::kButtonNo | tk::kButtonCancel;

// Yes/No questions raised through report answer 0 for Yes and 4 for No.
constexpr int kReportNo = 4;

}  // namespace

int WindowProcedure::prepareUpdate() {
  int status = 0;
  if (PRIMARY && PRIMARY->ME) {
    // A file that cannot be used has been reported; the form cannot work without it.
    int usable = PRIMARY->ME->ensureUsable(kUseMainFile);
    if (usable != 0) return usable;
    PRIMARY->rememberLinkValues();
  }
  if (FILES)
    for (UpdateFileEntry& f : *FILES) f.SAVED = f.MANAGER->keepBuffer();
  if (REQUEST == RequestInsert && INSERTACTION != 0) {
    RESPONSE = ResponseCompleted;
    primeFormFields();
    if (RESPONSE == ResponseCancelled) {
      status = kEventEndLoop;  // the hook abandoned the insert
    } else {
      RESPONSE = ResponseCancelled;
    }
  } else if (REQUEST == RequestDelete && (DELETEACTION == 2 || DELETEACTION == 4) && PRIMARY) {
    int r = PRIMARY->deleteRecord(DELETEACTION == 2);
    RESPONSE = r == 0 ? ResponseCompleted : ResponseCancelled;
    status = kEventEndLoop;
  }
  if (PRIMARY && PRIMARY->ME) SAVED = PRIMARY->ME->keepBuffer();
  return status;
}

int WindowProcedure::onCompleted() {
  saveHistory();
  if (!PRIMARY || !PRIMARY->ME) return 0;
  FileHandler& file = *PRIMARY->ME;
  // The answer to a question; a reporter that is missing answers as Cancel or No.
  auto ask = [&](uint16_t id) { return ERRORS ? ERRORS->ask(id, kYesNoCancel, tk::kButtonCancel) : tk::kButtonCancel; };
  auto reselect = [&] {
    tk::display();
    tk::select(FIRSTFIELD);
  };

  switch (REQUEST) {
    case RequestInsert: {
      if (file.insertRecord() != 0) {
        tk::select(FIRSTFIELD);  // the handler has told the user
        return kEventHandled;
      }
      if (INSERTACTION == 2) {
        finishWith(ResponseCompleted);
        return 0;
      }
      if (INSERTACTION == 4) {
        int answer = ERRORS ? ERRORS->report(MsgRecordAdded) : kReportNo;
        if (answer == kReportNo) {
          finishWith(ResponseCompleted);
          return 0;
        }
      } else if (INSERTACTION != 3) {
        return 0;  // the form stays on the added record
      }
      // Next record: the buffer returns to its primed state and gets the next number.
      LASTINSERTEDPOSITION = file.currentPosition().substr(0, kPositionWidth);
      if (FILES) {
        for (UpdateFileEntry& f : *FILES) {
          f.MANAGER->putBackBuffer(f.SAVED, true);
          f.SAVED = f.MANAGER->keepBuffer();
        }
      }
      file.putBackBuffer(SAVED, true);
      int usable = file.ensureUsable(kUseMainFile);
      if (usable != 0 || file.assignAutoNumber() != 0) {
        tk::post(tk::kEventCloseWindow);
      } else {
        primeFormFields();
        RESPONSE = ResponseCancelled;
      }
      SAVED = file.keepBuffer();
      reselect();
      return kEventHandled;
    }

    case RequestChange:
      for (;;) {
        RESPONSE = ResponseCancelled;
        tk::setWaitCursor(true);
        const bool unchanged = file.bufferUnchanged(SAVED);
        int e = unchanged ? 0 : PRIMARY->updateWithRelations(HISTORYKEY != 0);
        tk::setWaitCursor(false);
        if (e == 1) {
          int answer = ask(MsgUpdateRetry);
          if (answer == tk::kButtonYes) continue;
          if (answer == tk::kButtonNo) {
            tk::post(tk::kEventCloseWindow);
            return 0;
          }
          reselect();
          return 0;
        }
        if (e != 0) {
          reselect();  // a change made elsewhere has been shown already
          return 0;
        }
        const bool navigating = TOOLBAR && (VCRREQUEST ? *VCRREQUEST : navigationRequest()) == 0;
        if (!unchanged || navigating) RESPONSE = ResponseCompleted;
        tk::post(tk::kEventCloseWindow);
        return 0;
      }

    case RequestDelete:
      for (;;) {
        RESPONSE = ResponseCancelled;
        tk::setWaitCursor(true);
        int r = PRIMARY->deleteRecord(DELETEACTION == 2);
        tk::setWaitCursor(false);
        if (r == 0) {
          finishWith(ResponseCompleted);
          return 0;
        }
        int answer = ask(MsgDeleteRetry);
        if (answer == tk::kButtonYes) continue;
        if (answer == tk::kButtonNo) {
          tk::post(tk::kEventCloseWindow);
          return 0;
        }
        // Cancel, or a box that could not be shown: the form stays open.
        reselect();
        return 0;
      }

    default:
      return 0;
  }
}

int WindowProcedure::onCloseRequest() {
  if (RESPONSE == ResponseCompleted || !PRIMARY || !PRIMARY->ME) return 0;
  FileHandler& file = *PRIMARY->ME;
  if (CANCELACTION != 0 && (REQUEST == RequestInsert || REQUEST == RequestChange) &&
      !file.bufferUnchanged(SAVED)) {
    const bool offerSave = (CANCELACTION & 1) != 0;
    const bool askFirst = (CANCELACTION & 2) != 0;
    if (offerSave && askFirst) {
      int answer = ERRORS ? ERRORS->ask(MsgSaveRecord, kYesNoCancel, tk::kButtonCancel) : tk::kButtonCancel;
      if (answer == tk::kButtonYes) {
        tk::post(tk::kEventAccepted, OKCONTROL);  // saved as if OK were pressed
        return kEventHandled;
      }
      if (answer != tk::kButtonNo) {
        tk::select(FIRSTFIELD);
        return kEventHandled;
      }
    } else if (offerSave) {
      tk::post(tk::kEventAccepted, OKCONTROL);
      return kEventHandled;
    } else {
      int answer = ERRORS ? ERRORS->report(MsgChangesLost) : kReportNo;
      if (answer == kReportNo) {
        tk::select(FIRSTFIELD);
        return kEventHandled;
      }
    }
  }
  if (ORIGINALREQUEST == RequestInsert && RESPONSE == ResponseCancelled) {
    if (PRIMARY->undoAutoNumber() != 0) {
      tk::select(FIRSTFIELD);
      return kEventHandled;
    }
  }
  if (!LASTINSERTEDPOSITION.empty()) {
    // Records were added in next-record mode: the caller finds the last one.
    RESPONSE = ResponseCompleted;
    int reread = file.rereadAt(LASTINSERTEDPOSITION);
    (void)reread;  // a failure has left the error state for the caller
  }
  return 0;
}

// ---- History ----------------------------------------------------------------------------

void WindowProcedure::saveHistory() {
  if (!HISTORY) return;
  const uint8_t* last = nullptr;
  for (HistoryEntry& h : *HISTORY) {
    if (!h.FRECORD.address || !h.SRECORD.address || h.FRECORD.address == last) continue;
    uint32_t n = std::min(h.FRECORD.size, h.SRECORD.size);
    std::memcpy(h.SRECORD.address, h.FRECORD.address, n);
    if (h.SRECORD.size > n) std::memset(h.SRECORD.address + n, ' ', h.SRECORD.size - n);
    last = h.FRECORD.address;
  }
}

void WindowProcedure::restoreFromHistory(int control) {
  if (!HISTORY) return;
  for (HistoryEntry& h : *HISTORY) {
    if (h.CONTROL != control) continue;
    const std::vector<FieldLayout>* to = h.FRECORD.fields;
    const std::vector<FieldLayout>* from = h.SRECORD.fields;
    if (!to || !from || h.FIELDNO < 1 || static_cast<size_t>(h.FIELDNO) >= to->size() ||
        static_cast<size_t>(h.FIELDNO) >= from->size())
      return;
    std::unique_ptr<ValueRef> target = makeFieldRef(h.FRECORD.address, (*to)[h.FIELDNO]);
    std::unique_ptr<ValueRef> source = makeFieldRef(h.SRECORD.address, (*from)[h.FIELDNO]);
    if (!target || !source) return;
    target->assign(*source);
    tk::display(control);
    return;
  }
}

}  // namespace qv::framework
