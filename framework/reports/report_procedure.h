#pragma once
// The report procedure: a small progress window whose timer drives a record processor a
// batch of records at a time. Each record is handed to the processor's processRecord,
// which prints the report's detail band; the batch size adapts so that one timer event
// takes about one time slice. When the view is exhausted the report's pages go to the
// print preview, or straight to the printer; an empty view gives the notice "Brak
// rekordów" instead, and a cancelled report prints nothing.
//
// The procedure runs on its own thread, in its own event loop over the progress window.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/data/error_reporter.h"
#include "framework/reports/print_target.h"
#include "framework/reports/record_processor.h"
#include "framework/reports/report_preview.h"
#include "toolkit/report.h"

namespace qv::framework {

// Response codes.
inline constexpr int kResponseCompleted = 1;
inline constexpr int kResponseCancelled = 2;

// The catalogue's notice for a report without records.
inline constexpr uint16_t MsgNoRecords = 22;

class ReportProcedure {
 public:
  ReportProcedure() = default;
  virtual ~ReportProcedure() = default;
  ReportProcedure(const ReportProcedure&) = delete;
  ReportProcedure& operator=(const ReportProcedure&) = delete;

  // setUp, the event loop and tearDown; returns RESPONSE.
  int run();

  // The report set-up: called by the program's setUp after it opened the progress window.
  void setUpReport(RecordProcessor& process, tk::Report& report, ReportPreview* preview);
  // Pressing `control` ends the procedure with `response`.
  void addButton(int control, int response) { buttons_[control] = response; }

  // Virtual operations.
  virtual int setUp() { return 0; }  // the program opens its files and the progress window
  virtual int runEventLoop();
  virtual int tearDown();
  virtual int openWindow();
  virtual int onAccepted(int control);
  // On CloseWindow: prints or previews; 0 lets the window close.
  virtual int onCloseRequest();
  // Every event but Accepted and CloseWindow; the timer drives the report.
  virtual int onWindowEvent(int event);
  virtual void previewOrFinish();
  virtual int advanceRecord();
  virtual int startReport();
  virtual void onNoRecords();

  // From the window procedure.
  bool DEAD = false;
  ErrorReporter* ERRORS = nullptr;
  bool OPENED = false;
  int RESPONSE = 0;
  PrintTarget* PRINTTARGET = nullptr;  // where printing goes; none: the printer, as chosen

  // Fields, in stored order.
  bool DEFEROPENREPORT = true;
  uint16_t DEFERWINDOW = 0;
  bool KEEPVISIBLE = false;
  bool OPENFAILED = false;
  ReportPreview* PREVIEW = nullptr;
  std::unique_ptr<PageImageList> PREVIEWQUEUE;
  RecordProcessor* PROCESS = nullptr;
  int32_t RECORDSPERCYCLE = 1;
  int32_t QUERYCONTROL = 0;
  tk::Report* REPORT = nullptr;
  bool SKIPPREVIEW = false;
  int32_t STARTTIME = 0;
  uint16_t TIMESLICE = 100;
  bool WAITCURSOR = false;
  int16_t ZOOM = 0;

 protected:
  // Switches the progress window's timer off.
  void stopTimer();
  // Asks for the window to close (CloseWindow to this thread).
  void postClose();

 private:
  int32_t clock() const;
  bool waitShown_ = false;
  std::map<int, int> buttons_;
};

}  // namespace qv::framework
