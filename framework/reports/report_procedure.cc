/*
 * Runs a report from the timer of its progress window. openWindow() posts the first timer event,
 * and onTimer() starts the report if that is still to be done, then works through the records in
 * batches. When the window is asked to close, onCloseRequest() previews, prints or drops the
 * pages. Among these methods a status of 0 means go on, while 3 and 5 end the current timer event.
 * setUpReport() must come before the event loop, which works on the processor and report given
 * there.
 */
#include "framework/reports/report_procedure.h"

#include "platform/clock.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

void tellPagesNotMade() {
  tk::message("Nie uda\xB3o si\xEA wydrukowa\xE6 stron.", "Wydruk", tk::kIconExclamation);
}

int32_t ReportProcedure::clock() const {
  return static_cast<int32_t>(platform::Clock::current().monotonicHundredths());
}

void ReportProcedure::stopTimer() { tk::setPropertyInt(0, tk::kPropTimer, 0); }

void ReportProcedure::setUpReport(RecordProcessor& process, tk::Report& report, ReportPreview* preview) {
  PROCESS = &process;
  REPORT = &report;
  PREVIEW = preview;
  if (PREVIEW) {
    PREVIEWQUEUE = std::make_unique<PageImageList>();
    PREVIEW->setUpPreview(PREVIEWQUEUE.get());
  }
  RECORDSPERCYCLE = 1;
  // The clock counts in hundredths of a second, so 100 is a slice of one second.
  TIMESLICE = 100;
}

tk::Status ReportProcedure::openProgressWindow(const tk::WindowSpec& spec, tk::WindowId* id) {
  tk::WindowSpec opened = spec;
  if (DEFERWINDOW) opened.hidden = true;
  return tk::openWindow(opened, id);
}

tk::Status ReportProcedure::openProgressWindow(std::string_view module, std::string_view window, tk::WindowId* id) {
  tk::WindowSpec spec;
  const tk::ResourceStatus loaded = tk::loadStructure(module, window, &spec);
  if (loaded != tk::kResourceOk) return tk::statusOf(loaded);
  return openProgressWindow(spec, id);
}

void ReportProcedure::runEventLoop() {
  if (DEFERWINDOW) {
    if (WAITCURSOR) {
      tk::setWaitCursor(true);
      waitShown_ = true;
    }
    STARTTIME = clock();
    // Out of sight (a window opened otherwise goes before it was ever drawn); shown once
    // the report has run DEFERWINDOW seconds.
    tk::setPropertyInt(0, tk::kPropHide, 1);
  }
  WindowProcedure::runEventLoop();
}

void ReportProcedure::openWindow() {
  WindowProcedure::openWindow();
  if (!DEFEROPENREPORT) (void)startReport();
  // The first batch runs as soon as the window is on show, not one timer period later.
  tk::post(tk::kEventTimer);
}

int ReportProcedure::startReport() {
  if (!PROCESS) return 3;
  PROCESS->restart();
  // The first record is read before the report is opened, so an empty view opens no report. The
  // record stays in hand for onTimer().
  int status = advanceRecord();
  DEFEROPENREPORT = false;
  if (status != 0) {
    onNoRecords();
    return status;
  }
  OPENFAILED = false;
  if (REPORT) {
    if (REPORT->open() != tk::kOk) {
      // No private directory for the pages: said once, and the timer ends the loop.
      OPENFAILED = true;
      tellPagesNotMade();
      return 3;
    }
    if (PREVIEW && PREVIEWQUEUE) REPORT->setPreviewTarget(PREVIEWQUEUE.get());
  }
  return status;
}

int ReportProcedure::advanceRecord() {
  int status = PROCESS->readNextCounted(true);
  switch (status) {
    case kStatusOk:
      return 0;
    case kStatusNotUsable:
      finishWith(ResponseCancelled);
      return 3;
    case kStatusFailed:
      // With no further record to read, the report is completed if at least one was counted and
      // cancelled if there was none.
      if (PROCESS->RECORDSPROCESSED > 0) {
        finishWith(ResponseCompleted);
        return 5;
      }
      finishWith(ResponseCancelled);
      return 3;
    default:
      return 0;
  }
}

void ReportProcedure::onNoRecords() {
  if (ERRORS) (void)ERRORS->report(MsgNoRecords);
  // Makes each later onTimer() return before it touches a record.
  OPENFAILED = true;
}

int ReportProcedure::onWindowEvent() {
  if (tk::event() != tk::kEventTimer) return WindowProcedure::onWindowEvent();
  int status = onTimer();
  if (status != 0) return status;
  return WindowProcedure::onWindowEvent();
}

int ReportProcedure::onTimer() {
  if (DEFEROPENREPORT) (void)startReport();
  if (OPENFAILED) return 3;
  int32_t before = PROCESS->RECORDSPROCESSED;
  int32_t start = clock();
  // DEFERWINDOW is in seconds: with 3, the window appears once more than 300 hundredths have
  // passed.
  if (DEFERWINDOW && clock() - STARTTIME > static_cast<int32_t>(DEFERWINDOW) * 100) {
    tk::setPropertyInt(0, tk::kPropHide, 0);
    if (waitShown_) {
      tk::setWaitCursor(false);
      waitShown_ = false;
    }
    DEFERWINDOW = 0;
  }
  int32_t spent = 0;
  for (;;) {
    while (PROCESS->RECORDSPROCESSED - before < RECORDSPERCYCLE) {
      // The record in hand was read by startReport() or by an earlier pass, so it is processed
      // first and the next one is read after it.
      int s = PROCESS->processRecord();
      if (s == 3) {
        stopTimer();
        tk::post(tk::kEventCloseWindow);
        return 5;
      }
      if (s == 5) return 5;  // the same record is offered at the next timer event
      if (advanceRecord() != 0) {
        stopTimer();
        return 5;
      }
    }
    spent = clock() - start;
    // With a slice of 100, less than 80 hundredths spent in this event doubles the batch, and 50
    // or more ends the event. After 30, a batch of 4 becomes 8 and runs at once; after 60 it also
    // becomes 8 but waits for the next timer event.
    if (5 * spent < 4 * static_cast<int32_t>(TIMESLICE)) RECORDSPERCYCLE *= 2;
    if (2 * spent >= static_cast<int32_t>(TIMESLICE)) break;
    before = PROCESS->RECORDSPROCESSED;
  }
  // Past 150 hundredths the batch is halved, say from 8 to 4, but it stays at least 1.
  if (2 * spent > 3 * static_cast<int32_t>(TIMESLICE) && RECORDSPERCYCLE > 1) RECORDSPERCYCLE /= 2;
  return 0;
}

int ReportProcedure::onAccepted() {
  if (QUERYCONTROL && tk::accepted() == QUERYCONTROL && PROCESS) PROCESS->askQuery();
  return WindowProcedure::onAccepted();
}

int ReportProcedure::onCloseRequest() {
  if (WAITCURSOR && waitShown_) {
    tk::setWaitCursor(false);
    waitShown_ = false;
  }
  // The timer goes off first so that it starts no batch while the preview is open. The preview
  // comes before closeReport(), which acts on its answer.
  stopTimer();
  if (!KEEPVISIBLE) tk::hide(0);
  previewOrFinish();
  closeReport();
  return 0;
}

void ReportProcedure::closeReport() {
  if (!REPORT || !REPORT->isOpen()) return;
  bool printing = REPORT->finishPreview() == 1 && REPORT->pageCount() > 0;
  // The target must be set before close(), which does the printing.
  std::string pdf = printing && PRINTTARGET ? PRINTTARGET->prepare(*REPORT) : std::string();
  int status = REPORT->close();
  if (!printing) return;
  if (status == tk::kOk) {
    if (PRINTTARGET) PRINTTARGET->tellUser(pdf);
    return;
  }
  // "Nie udało się wydrukować stron." / "... zapisać wydruku w pliku"
  if (pdf.empty()) return tellPagesNotMade();
  tk::message("Nie uda\xB3o si\xEA zapisa\xE6 wydruku w pliku|" + pdf, "Wydruk", tk::kIconExclamation);
}

void ReportProcedure::previewOrFinish() {
  if (!PREVIEW || RESPONSE != ResponseCompleted || !REPORT || !REPORT->isOpen()) return;
  // Ending the page puts the last one in the list before the preview shows it.
  if (REPORT->endPage() != tk::kOk) {
    // The last page cannot be kept: nothing is previewed or printed.
    REPORT->setFinishPreview(0);
    tellPagesNotMade();
    return;
  }
  int print = SKIPPREVIEW ? 1 : PREVIEW->showPreview(ZOOM, 1, 1, 1);
  REPORT->setFinishPreview(print);
  if (PREVIEWQUEUE) PREVIEWQUEUE->names.clear();
}

int ReportProcedure::tearDown() {
  if (DEAD || !PROCESS) return kEventHandled;
  if (REPORT && REPORT->isOpen()) (void)REPORT->close();  // an error path: nothing printed
  PREVIEWQUEUE.reset();
  if (PREVIEW) PREVIEW->tearDownPreview();
  PROCESS->tearDown();
  return WindowProcedure::tearDown();
}

}  // namespace qv::framework
