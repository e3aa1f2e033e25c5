#include "framework/reports/report_procedure.h"

#include "platform/clock.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

int32_t ReportProcedure::clock() const {
  return static_cast<int32_t>(platform::Clock::current().monotonicHundredths());
}

void ReportProcedure::stopTimer() { tk::setPropertyInt(0, tk::kPropTimer, 0); }

void ReportProcedure::postClose() { tk::post(tk::kEventCloseWindow); }

void ReportProcedure::setUpReport(RecordProcessor& process, tk::Report& report, ReportPreview* preview) {
  PROCESS = &process;
  REPORT = &report;
  PREVIEW = preview;
  if (PREVIEW) {
    PREVIEWQUEUE = std::make_unique<PageImageList>();
    PREVIEW->setUpPreview(PREVIEWQUEUE.get());
  }
  RECORDSPERCYCLE = 1;
  TIMESLICE = 100;
}

int ReportProcedure::run() {
  int status = setUp();
  if (status == 0) {
    status = runEventLoop();
  } else if (RESPONSE == 0) {
    RESPONSE = kResponseCancelled;
  }
  (void)tearDown();
  return RESPONSE ? RESPONSE : kResponseCancelled;
}

int ReportProcedure::runEventLoop() {
  if (DEFERWINDOW) {
    if (WAITCURSOR) {
      tk::setWaitCursor(true);
      waitShown_ = true;
    }
    STARTTIME = clock();
    tk::hide(0);  // every control; shown once the report has run DEFERWINDOW seconds
  }
  tk::EventLoop loop;
  for (int event; (event = loop.next()) != 0;) {
    int status = 0;
    switch (event) {
      case tk::kEventOpenWindow:
        status = openWindow();
        break;
      case tk::kEventAccepted:
        status = onAccepted(tk::accepted());
        break;
      case tk::kEventCloseWindow:
        status = onCloseRequest();
        if (status != 0) loop.cycle();  // stays open
        break;
      default:
        status = onWindowEvent(event);
        break;
    }
    if (status == 3) {
      // The loop ends here: the report closes without printing.
      if (REPORT && REPORT->isOpen()) (void)REPORT->close();
      tk::closeWindow();
      break;
    }
  }
  return 0;
}

int ReportProcedure::openWindow() {
  OPENED = true;
  if (!DEFEROPENREPORT) return startReport();
  return 0;
}

int ReportProcedure::startReport() {
  if (!PROCESS) return 3;
  PROCESS->restart();
  int status = advanceRecord();
  DEFEROPENREPORT = false;
  if (status != 0) {
    onNoRecords();
    return status;
  }
  OPENFAILED = false;
  if (REPORT) {
    if (REPORT->open() != tk::kOk) return 3;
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
      RESPONSE = kResponseCancelled;
      postClose();
      return 3;
    case kStatusFailed:
      if (PROCESS->RECORDSPROCESSED > 0) {
        RESPONSE = kResponseCompleted;
        postClose();
        return 5;
      }
      RESPONSE = kResponseCancelled;
      postClose();
      return 3;
    default:
      return 0;
  }
}

void ReportProcedure::onNoRecords() {
  if (ERRORS) (void)ERRORS->report(MsgNoRecords);
  OPENFAILED = true;
}

int ReportProcedure::onWindowEvent(int event) {
  if (event != tk::kEventTimer) return 0;
  if (DEFEROPENREPORT) (void)startReport();
  if (OPENFAILED) return 3;
  int32_t before = PROCESS->RECORDSPROCESSED;
  int32_t start = clock();
  if (DEFERWINDOW && clock() - STARTTIME > static_cast<int32_t>(DEFERWINDOW) * 100) {
    tk::unhide(0);
    if (waitShown_) {
      tk::setWaitCursor(false);
      waitShown_ = false;
    }
    DEFERWINDOW = 0;
  }
  int32_t spent = 0;
  for (;;) {
    while (PROCESS->RECORDSPROCESSED - before < RECORDSPERCYCLE) {
      int s = PROCESS->processRecord();
      if (s == 3) {
        stopTimer();
        postClose();
        return 5;
      }
      if (s == 5) return 5;  // the same record is offered at the next timer event
      if (advanceRecord() != 0) {
        stopTimer();
        return 5;
      }
    }
    spent = clock() - start;
    if (5 * spent < 4 * static_cast<int32_t>(TIMESLICE)) RECORDSPERCYCLE *= 2;
    if (2 * spent >= static_cast<int32_t>(TIMESLICE)) break;
    before = PROCESS->RECORDSPROCESSED;
  }
  if (2 * spent > 3 * static_cast<int32_t>(TIMESLICE) && RECORDSPERCYCLE > 1) RECORDSPERCYCLE /= 2;
  return 0;
}

int ReportProcedure::onAccepted(int control) {
  if (QUERYCONTROL && control == QUERYCONTROL && PROCESS) PROCESS->askQuery();
  auto it = buttons_.find(control);
  if (it != buttons_.end()) {
    RESPONSE = it->second;
    postClose();
  }
  return 0;
}

int ReportProcedure::onCloseRequest() {
  if (WAITCURSOR && waitShown_) {
    tk::setWaitCursor(false);
    waitShown_ = false;
  }
  stopTimer();
  if (!KEEPVISIBLE) tk::hide(0);
  previewOrFinish();
  if (REPORT && REPORT->isOpen()) {
    std::string pdf = PRINTTARGET ? PRINTTARGET->prepare(*REPORT) : std::string();
    bool printing = REPORT->finishPreview() == 1 && REPORT->pageCount() > 0;
    int status = REPORT->close();
    if (printing && status == tk::kOk && PRINTTARGET) PRINTTARGET->tellUser(pdf);
    if (printing && status != tk::kOk)
      tk::message(pdf.empty() ? "Nie uda\xB3o si\xEA wydrukowa\xE6 stron." : "Nie uda\xB3o si\xEA zapisa\xE6 wydruku w pliku|" + pdf,
                  "Wydruk", tk::kIconExclamation);
  }
  return 0;
}

void ReportProcedure::previewOrFinish() {
  if (!PREVIEW || RESPONSE != kResponseCompleted || !REPORT || !REPORT->isOpen()) return;
  (void)REPORT->endPage();
  int print = SKIPPREVIEW ? 1 : PREVIEW->showPreview(ZOOM, 1, 1, 1);
  REPORT->setFinishPreview(print);
  if (PREVIEWQUEUE) PREVIEWQUEUE->names.clear();
}

int ReportProcedure::tearDown() {
  if (DEAD || !PROCESS) return 5;
  if (REPORT && REPORT->isOpen()) (void)REPORT->close();  // an error path: nothing printed
  PREVIEWQUEUE.reset();
  if (PREVIEW) PREVIEW->tearDown();
  PROCESS->tearDown();
  DEAD = true;
  return 0;
}

}  // namespace qv::framework
