// The report engine: prints the bands of a report layout onto pages, turns every finished
// page into an image file, hands the file names to a preview list, and prints the pages
// that are left when the report closes.
//
// A report belongs to the thread that loaded it; its calls run there. Bound values are
// formatted on that thread; drawing happens in the back end without the runtime lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/page_directory.h"
#include "toolkit/report_page.h"
#include "toolkit/report_spec.h"
#include "toolkit/toolkit.h"

namespace qv {
class ValueRef;
}

namespace qv::tk {

// Status codes of the report engine (beside kOk, kNoControl and kNoView).
constexpr int kReportNotLoaded = 20;
constexpr int kReportNotOpen = 21;
constexpr int kReportPageFile = 22;  // a page file could not be written
constexpr int kReportPrint = 23;     // the printer refused the pages

// Receives the name of each finished page file (ANSI), in page order.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void addPage(std::string_view fileName) = 0;
};

class Report {
 public:
  Report();
  ~Report();  // closes the report without printing
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Loads a layout by module and report name (the resource status), or takes one.
  int load(std::string_view module, std::string_view name);
  void load(ReportSpec spec);
  const ReportSpec& spec() const;

  // The variable printed by an item: through a binding, or a value shown through the
  // item's own picture (the value must outlive the report).
  int bindUse(int control, UseBinding* binding);
  int bindValue(int control, ValueRef* value);

  // Starts printing: no page exists until the first band is printed.
  int open();
  // Prints a band: a detail band goes under the one printed before and starts a new page
  // when it does not fit the detail area; the page header is printed with each new page.
  int print(int band);
  // Ends the current page: prints its footer and writes its file. Nothing without a page.
  int endPage();
  // Ends the current page and finishes: with the finish flag 1 the pages whose files still
  // exist go to the printer; then every page file is deleted. Without a preview target the
  // finish flag starts at 1 (the report prints directly), with one at 0.
  int close();
  bool isOpen() const;

  // Property 31244: gives the name of the file that receives page n (ANSI); without one
  // page n goes to pageFile(n).
  void setPageNamer(std::function<std::string(int)> namer);
  // Page n's file in the report's own private directory ("<dir>/page0007.svg", the
  // extension being the back end's page format), made on first use and removed with its
  // files when the report closes or is destroyed. Page namers hand out these names; empty
  // when the directory cannot be made or there is no back end.
  std::string pageFile(int n);
  // The private directory; empty until a page file was asked for.
  std::string pageDirectory() const;
  // The list that receives each finished page's file name (none: print directly).
  void setPreviewTarget(PageSink* sink);
  // 1 prints the collected pages at close, 0 discards them.
  void setFinishPreview(int flag);
  int finishPreview() const;

  // Where close prints: "" the printer chosen in printer set-up, else this PDF file. Unset,
  // the process-wide choice of setPrintFile holds.
  void setPrintTarget(std::string_view pdfFile);

  int pageCount() const;
  std::vector<std::string> pageFiles() const;  // ANSI, as handed to the preview

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where printed pages go: "" the printer chosen in printer set-up, else this PDF file.
void setPrintFile(std::string_view path);

}  // namespace qv::tk
