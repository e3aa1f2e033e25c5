// The report procedures: every record in key order onto pages, 25 records per timer tick
// under a progress window, then the preview and, when the user asks, the printer.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/orvik/data_files.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/progress_text.h"
#include "apps/orvik/resources.h"
#include "apps/orvik/warnings.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/runtime_lock.h"
#include "query/bind_scope.h"
#include "query/view_declaration.h"
#include "query/view_engine.h"
#include "query/view_state.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "runtime/values/value_ref.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "toolkit/report.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

constexpr int kRecordsPerTick = 25;
const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

// One view per file for the process: every field of the file alone. Views keep their
// reading state per thread.
struct ReportView {
  ViewLevelFile level;
  ViewDeclaration view;
  std::once_flag made;
};

ViewDeclaration* viewOf(const ClassicTable& table) {
  static ReportView views[2];
  ReportView& v = views[&table == &testTable() ? 0 : 1];
  std::call_once(v.made, [&] {
    v.level.file = table.file;
    v.view.primary = table.file;
    v.view.structure = kAllFields;
    v.view.structureLength = sizeof kAllFields;
    v.view.levels = &v.level;
    v.view.levelCount = 1;
  });
  return &v.view;
}

// A view operation; a failure is posted as the error of the view's file.
int32_t onView(const ViewDeclaration& view, store::DriverOperation op, store::OperationArgs& args) {
  platform::RuntimeLockYield yield;
  const int32_t error = performViewOperation(view, op, args);
  if (error != 0) {
    store::postError(error);
    store::postErrorFile(view.primary);
  }
  return error;
}

int32_t onView(const ViewDeclaration& view, store::DriverOperation op, int32_t integer = 0) {
  store::OperationArgs args;
  args.integer = integer;
  return onView(view, op, args);
}

int32_t setViewText(const ViewDeclaration& view, int32_t property, std::string_view text) {
  store::OperationArgs args;
  args.property = property;
  args.text = std::string(text);
  return onView(view, store::DriverOperation::SetProperty, args);
}

// The page files handed to the preview, in page order.
class PageList : public tk::PageSink {
 public:
  void addPage(std::string_view fileName) override { pages.emplace_back(fileName); }
  std::vector<std::string> pages;
};

// Where the pages go when the user asks to print and no printer is set up (and no file was
// named for printing): a PDF file in the current directory, "test-report.pdf". Empty when
// the printer (or the named file) takes them.
std::string pdfWithoutPrinter(const ClassicTable& table) {
  if (std::optional<std::string> named = platform::environmentVariable("ORVIK_PRINT_FILE"); named && !named->empty())
    return std::string();
  tk::View* view = tk::installedView();
  if (view == nullptr || view->printerInstalled()) return std::string();
  std::string directory;
  if (platform::Env::current().currentDirectory(&directory) != 0) directory = ".";
  return directory + "/" + table.name + "-report.pdf";
}

// Pages that cannot be made or printed: the report ends and nothing is printed.
void tellNotPrinted() { tk::message("The report could not be printed.", "Print Error", tk::kIconExclamation); }

class ClassicReport {
 public:
  explicit ClassicReport(const ClassicTable& table) : table_(table) {}
  void run();

 private:
  // Reads the next record: 0, 1 at the end of the data, or an error after its warning.
  int read();
  void count();
  void start();
  void tick();
  void close(bool completed) {
    completed_ = completed;
    tk::post(tk::kEventCloseWindow);
  }

  const ClassicTable& table_;
  ViewDeclaration* view_ = nullptr;
  tk::Report report_;
  PageList pages_;
  int64_t expected_ = 0;
  int64_t read_ = 0;
  int percent_ = -1;
  bool viewOpen_ = false;
  bool completed_ = false;
  bool done_ = false;
};

int ClassicReport::read() {
  const int32_t error = onView(*view_, store::DriverOperation::Next);
  if (error == store::ErrRecordNotAvailable) return 1;
  count();
  if (error != 0) {
    showWarning(35, table_.name);
    return error;
  }
  return 0;
}

void ClassicReport::count() {
  ++read_;
  const int percent = progressPercent(read_, expected_);
  if (percent == percent_) return;
  percent_ = percent;
  tk::setPropertyInt(progress::kBar, tk::kPropProgress, percent);
  tk::setProperty(progress::kPercent, tk::kPropText, progressText(percent));
}

void ClassicReport::start() {
  {
    platform::RuntimeLockYield yield;
    (void)store::setKey(*table_.key);
  }
  // The view reads in the key's order: the upper-cased key field.
  const std::string order = std::string("UPPER(") + table_.fields[0].label + ")";
  int32_t error = onView(*view_, store::DriverOperation::Open, store::kUsualAccess);
  viewOpen_ = error == 0;
  if (error == 0) error = setViewText(*view_, kViewPropertyFilter, "");
  if (error == 0) error = setViewText(*view_, kViewPropertyOrder, order);
  if (error == 0) error = onView(*view_, store::DriverOperation::SetView, 0);
  if (error != 0) {
    showWarning(36);
    close(false);
    return;
  }
  const int first = read();
  if (first != 0) {
    close(false);  // an empty file: nothing to print and nothing to say
    return;
  }
  if (report_.open() != tk::kOk) {
    tellNotPrinted();  // no directory for the pages
    close(false);
    return;
  }
  // Page files go to the report's own directory, which goes with the report.
  report_.setPageNamer([this](int page) { return report_.pageFile(page); });
  report_.setPreviewTarget(&pages_);
}

void ClassicReport::tick() {
  if (done_ || !report_.isOpen()) return;
  for (int i = 0; i < kRecordsPerTick; ++i) {
    if (report_.print(report::kDetail) != tk::kOk) {
      // A page that cannot be written ends the report, told, with nothing printed.
      done_ = true;
      tellNotPrinted();
      close(false);
      return;
    }
    const int next = read();
    if (next == 0) continue;
    done_ = true;
    close(next == 1);
    return;
  }
}

void ClassicReport::run() {
  view_ = viewOf(table_);
  if (useDataFile(table_) != 0) return;
  pushBindScope(false);
  std::vector<std::unique_ptr<ValueRef>> values;
  if (report_.load(kModule, table_.report) != tk::kResourceOk) {
    (void)popBindScope();
    releaseDataFile(table_);
    return;
  }
  for (const ClassicField& field : table_.fields) {
    values.push_back(makeValueRef(recordBuffer(table_) + field.offset, TypeString, field.size));
    (void)bindVariable(field.label, *values.back());
    for (const tk::ReportBand& band : report_.spec().bands)
      for (const tk::ReportItem& item : band.items)
        if (item.use == field.label) (void)report_.bindValue(item.number, values.back().get());
  }
  (void)store::recordsOf(*table_.file, expected_);
  if (tk::openStructure(kModule, "ClassicProgress") == tk::kOk) {
    tk::setProperty(progress::kPercent, tk::kPropText, progressText(0));
    tk::setProperty(0, tk::kPropText, "Generating Report");
    tk::setProperty(progress::kUserText, tk::kPropText, "");
    std::string answer;
    (void)store::sendCommand(*table_.file, "QUICKSCAN=on", answer);
    tk::EventLoop loop;
    for (int event = loop.next(); event != 0; event = loop.next()) {
      switch (event) {
        case tk::kEventOpenWindow: start(); break;
        case tk::kEventTimer: tick(); break;
        case tk::kEventAccepted:
          if (tk::accepted() == progress::kCancel) {
            done_ = true;
            close(false);
          }
          break;
        default: break;
      }
    }
    (void)store::sendCommand(*table_.file, "QUICKSCAN=off", answer);
  }
  if (completed_ && report_.isOpen()) {
    if (report_.endPage() != tk::kOk) {
      tellNotPrinted();
    } else if (classicPreview(pages_.pages)) {
      report_.setFinishPreview(1);
    }
  }
  if (report_.isOpen()) {
    const std::string pdf = report_.finishPreview() == 1 ? pdfWithoutPrinter(table_) : std::string();
    if (!pdf.empty()) report_.setPrintTarget(pdf);
    int status = 0;
    {
      platform::RuntimeLockYield yield;
      status = report_.close();
    }
    if (status == tk::kReportPrint) {
      tellNotPrinted();
    } else if (status == tk::kOk && !pdf.empty()) {
      tk::message("There is no printer: the report was printed into the file " + pdf + ".", "Print Report",
                  tk::kIconInformation);
    }
  }
  report_.setPageNamer(nullptr);
  pages_.pages.clear();
  if (viewOpen_) (void)onView(*view_, store::DriverOperation::Close);
  (void)popBindScope();
  releaseDataFile(table_);
}

}  // namespace

void runReport(const ClassicTable& table) {
  ClassicReport report(table);
  report.run();
}

void classicReportTest() { runReport(testTable()); }
void classicReportPli() { runReport(pliTable()); }

}  // namespace qv::orvik
