/*
 * Prints one table as a list, with everything that differs between tables taken from its
 * TableProcedures. runListReport loads the progress window and hands it, with a preview, to a
 * ListReport. Its setUp opens the files and the window, loads the layout and binds the columns;
 * startReport hooks in the page naming, and ListProcessor prints a band for each record it is
 * given. The result of the run ends up in lastResponse.
 */
#include "apps/test/list_report.h"

#include <memory>
#include <vector>

#include "apps/test/app_globals.h"
#include "apps/test/page_files.h"
#include "apps/test/resources.h"
#include "framework/reports/preview_window.h"
#include "framework/reports/print_target.h"
#include "framework/reports/record_processor.h"
#include "framework/reports/report_procedure.h"
#include "framework/windows/string_scale.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "toolkit/report.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::testapp {
namespace {

// The progress window's controls.
constexpr int kProgressBar = 1;
constexpr int kProgressTitle = 2;
constexpr int kProgressPercent = 3;
constexpr int kProgressCancel = 4;
constexpr int kDetailBand = 1;

// The byte the progress bar shows.
class PercentBinding : public tk::UseBinding {
 public:
  // Keeps only the address, so the byte must outlive the binding; each format call then shows its
  // current value.
  explicit PercentBinding(const uint8_t* value) : value_(value) {}
  std::string format() override { return std::to_string(*value_); }
  // Input is accepted and dropped, because the bar only displays the percentage.
  bool deformat(std::string_view) override { return true; }

 private:
  const uint8_t* value_;
};

class ListProcessor : public framework::RecordProcessor {
 public:
  explicit ListProcessor(tk::Report& report) : report_(report) {}
  int processRecord() override {
    // The base class handles the record first, but its status is returned only if the band prints;
    // a failed print replaces it with 3.
    const int status = framework::RecordProcessor::processRecord();
    // A band that cannot be printed ends the report, told, rather than dropping the record.
    if (report_.print(kDetailBand) != tk::kOk) {
      framework::tellPagesNotMade();
      return 3;
    }
    return status;
  }

 private:
  tk::Report& report_;
};

class ListReport : public framework::ReportProcedure {
 public:
  // report_ is declared before processor_, and percent_ before percentBinding_, so what they refer
  // to is constructed first and destroyed last. Keep that order when adding members.
  ListReport(const TableProcedures& table, const tk::WindowSpec& progress, framework::ReportPreview* preview)
      : table_(table), progressSpec_(progress), view_(table), processor_(report_), preview_(preview),
        percentBinding_(&percent_) {}

  int setUp() override {
    appErrors.enterProcedure(table_.printName);
    takePendingRequest();
    if (const int status = framework::ReportProcedure::setUp(); status != 0) return status;
    FIRSTFIELD = 1;
    VCRREQUEST = &navigationRequest;
    ERRORS = &appErrors;
    clearHandOver();
    framework::RelationHandler& relations = **table_.relations;
    // filesOpened_ is set only after this succeeds, so tearDown closes only what this report
    // opened.
    if (const int status = relations.openAll(false); status != 0) return status;
    filesOpened_ = true;
    if (openProgressWindow(progressSpec_) != tk::kOk) return 3;
    OPENED = 1;
    tk::bindUse(kProgressBar, &percentBinding_);
    if (report_.load(table_.printModule, kReportLayout) != tk::kResourceOk) return 3;
    for (size_t i = 0; i < table_.columns.size(); ++i) {
      // values_ owns the references and keeps the pointers handed to bindValue valid. Growth of
      // the vector moves the unique_ptrs, not the values they point to.
      values_.push_back(columnValue(table_, i));
      if (report_.bindValue(table_.columns[i].reportItem, values_.back().get()) != tk::kOk) return 3;
    }
    scale_.setUp(framework::ScaleLetters | framework::ScaleDigits, framework::ScaleComputed);
    // A reference separate from the printed one. Column 0 has to be the key's field for the
    // progress to follow the key.
    valueField_ = columnValue(table_, 0);
    if (const int status = processor_.setUp(view_.declaration, relations, kProgressPercent, valueField_.get(),
                                            &scale_, &percent_);
        status != 0) {
      return status;
    }
    processor_.addKeyOrder(table_.key);
    addButton(kProgressCancel, framework::ResponseCancelled);
    PRINTTARGET = &printTarget_;
    setUpReport(processor_, report_, preview_);
    tk::setProperty(kProgressTitle, tk::kPropText, "");
    relations.setFastScan(1, 1);
    registerAlerts();
    return 0;
  }

  int tearDown() override {
    const int status = framework::ReportProcedure::tearDown();
    // A nonzero status returns before the files are closed and the procedure is left, so both
    // steps go together with a base tear-down that reports 0.
    if (status != 0) return status;
    if (filesOpened_) {
      const int closed = (*table_.relations)->closeAll(false);
      (void)closed;  // a failed close was shown by the handler
    }
    appErrors.leaveProcedure();
    return 0;
  }

  int startReport() override {
    const int status = framework::ReportProcedure::startReport();
    // The lambda captures this, so it must not outlive the procedure; previewOrFinish removes it.
    report_.setPageNamer([this](int page) { return namePageFile(report_, page); });
    return status;
  }

  void previewOrFinish() override {
    // The finished progress window, its controls hidden, would stand empty beside the
    // preview: it goes out of sight with them.
    if (!KEEPVISIBLE) tk::setPropertyInt(0, tk::kPropIconize, 1);
    framework::ReportProcedure::previewOrFinish();
    report_.setPageNamer(nullptr);
  }

 private:
  const TableProcedures& table_;
  const tk::WindowSpec& progressSpec_;
  TableView view_;
  tk::Report report_;
  ListProcessor processor_;
  framework::ReportPreview* preview_;
  framework::PrintTarget printTarget_{&appSettings};
  // The progress follows the key field's value between the first and the last record.
  framework::StringScale scale_;
  uint8_t percent_ = 0;
  PercentBinding percentBinding_;
  std::vector<std::unique_ptr<ValueRef>> values_;
  std::unique_ptr<ValueRef> valueField_;
  bool filesOpened_ = false;
};

}  // namespace

void runListReport(const TableProcedures& table) {
  tk::WindowSpec progress;
  // Without the window nothing runs, and lastResponse keeps its earlier value.
  if (tk::loadStructure(table.printModule, kProgressWindow, &progress) != tk::kResourceOk) return;
  framework::PreviewWindow preview;
  preview.ALLOWUSERZOOM = true;
  preview.INIMGR = &appSettings;
  // The report keeps references to progress and preview, so both are declared before it.
  ListReport report(table, progress, &preview);
  lastResponse = static_cast<uint8_t>(report.run());
}

}  // namespace qv::testapp
