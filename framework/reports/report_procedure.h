#pragma once
// The report procedure: a small progress window whose timer drives a record processor a
// batch of records at a time. Each record is handed to the processor's processRecord,
// which prints the report's detail band; the batch size adapts so that one timer event
// takes about one time slice. When the view is exhausted the report's pages go to the
// print preview, or straight to the printer; an empty view gives the notice "Brak
// rekordów" instead, and a cancelled report prints nothing.
//
// The procedure runs on its own thread, in the event loop of its progress window.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/data/error_reporter.h"
#include "framework/reports/print_target.h"
#include "framework/reports/record_processor.h"
#include "framework/reports/report_preview.h"
#include "framework/windows/window_procedure.h"
#include "toolkit/report.h"

namespace qv::framework {

// The catalogue's notice for a report without records.
inline constexpr uint16_t MsgNoRecords = 22;

// Tells the user that the report's pages could not be made (a page file that cannot be
// created or written): the report ends and prints nothing.
void tellPagesNotMade();

class ReportProcedure : public WindowProcedure {
 public:
  ReportProcedure() = default;
  ~ReportProcedure() override = default;

  // The report set-up: called by the program's setUp after the base setUp and after it
  // opened the progress window.
  void setUpReport(RecordProcessor& process, tk::Report& report, ReportPreview* preview);
  // Opens the progress window, out of sight when the window is deferred (DEFERWINDOW
  // seconds), so that a short report never shows it.
  tk::Status openProgressWindow(const tk::WindowSpec& spec, tk::WindowId* id = nullptr);
  tk::Status openProgressWindow(std::string_view module, std::string_view window, tk::WindowId* id = nullptr);

  // Replaced virtual operations (setUp is the program's).
  void runEventLoop() override;
  int tearDown() override;
  void openWindow() override;
  int onAccepted() override;
  // On CloseWindow: previews or prints the pages, closes the report; 0 lets the window close.
  int onCloseRequest() override;
  // The timer drives the report; every other event goes to the base.
  int onWindowEvent() override;

  // Virtual operations that follow those of the window procedure.
  virtual void previewOrFinish();
  virtual int advanceRecord();
  virtual int startReport();
  virtual void onNoRecords();

  // Where printing goes: none prints on the printer chosen in printer set-up.
  PrintTarget* PRINTTARGET = nullptr;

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

  // The timer's part of onWindowEvent: one timer event's batches.
  int onTimer();

 protected:
  // Switches the progress window's timer off.
  void stopTimer();

 private:
  int32_t clock() const;
  // Prints or discards the report's pages and closes it.
  void closeReport();
  bool waitShown_ = false;
};

}  // namespace qv::framework
