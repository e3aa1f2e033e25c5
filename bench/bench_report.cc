// The TEST report on the headless back end beside its floor, in the same run.
//
// Report: the report procedure over a TEST file of 1 000 to 100 000 rows — its progress
// window and timer, the record processor reading the view in key order, the report engine
// laying the bands out — up to the last page file written. Floor: the same bands drawn by
// a bare loop straight into the same page files: the layout loaded, the rows read in key
// order with the file layer's statements (and, beside it, through a view controller as the
// report reads them), the items placed by hand, each page drawn by the back end and written
// through the same file calls. Each is timed from the same point (its files open), and the
// best of several runs of each is compared, since the machine's other work slows single
// runs down.
//
// Preview: the time to show the first grid of a 3 000-page report, the memory it takes
// (resident size before and while the grid is on show), and how many page files it opens:
// only the pages on show are read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/reports/preview_window.h"
#include "framework/reports/report_test_support.h"
#include "platform/env.h"
#include "platform/forwarding_env.h"
#include "platform/private_directory.h"
#include "platform/runtime_lock.h"
#include "runtime/values/picture_descriptor.h"
#include "runtime/values/picture_format.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/page_directory.h"

namespace qv::framework {
namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scratch directory with the TEST file of `rows` rows, made once per size.
struct Book {
  std::string dir;
  std::string path;
};

const Book& bookOf(int rows) {
  static std::map<int, Book> books;
  auto it = books.find(rows);
  if (it != books.end()) return it->second;
  Book b;
  (void)platform::makePrivateDirectory("qvbench-report-", &b.dir);
  b.path = b.dir + "/TEST";
  {
    testing::PhoneBook book(b.path);
    (void)book.fill(testing::PhoneBook::upTo(rows));
  }
  return books[rows] = b;
}

// The preview's place: it notes when the last page was written and prints nothing.
class Stopwatch : public ReportPreview {
 public:
  void setUpPreview(PageImageList* images) override { images_ = images; }
  int showPreview(int, int, int, int) override {
    done = Clock::now();
    pages = static_cast<int>(images_->names.size());
    return 0;
  }
  void tearDownPreview() override {}
  Clock::time_point done;
  int pages = 0;

 private:
  PageImageList* images_ = nullptr;
};

class BenchReport : public ReportProcedure {
 public:
  BenchReport(testing::ReportFiles& files, ReportPreview* preview) : files_(files), preview_(preview) {}
  int setUp() override {
    int status = ReportProcedure::setUp();
    if (status != 0) return status;
    if (tk::openStructure("test$TEST003", "P1$PROGRESSWINDOW") != tk::kOk) return 3;
    OPENED = 1;
    if (report.load("test$TEST003", "P1$REPORT") != tk::kResourceOk) return 3;
    (void)report.bindValue(8, files_.refs[0].get());
    (void)report.bindValue(9, files_.refs[1].get());
    tk::bindUse(1, &percentBinding_);
    processor.report = &report;
    status = processor.setUp(files_.declaration, files_.relations, 3, nullptr, nullptr, &percent);
    if (status != 0) return status;
    processor.addKeyOrder(&files_.book->keys[0]);
    addButton(4, ResponseCancelled);
    setUpReport(processor, report, preview_);
    return 0;
  }
  struct Processor : RecordProcessor {
    int processRecord() override { return report->print(1) == tk::kOk ? 0 : 3; }
    tk::Report* report = nullptr;
  } processor;
  tk::Report report;
  uint8_t percent = 0;

 private:
  testing::ReportFiles& files_;
  ReportPreview* preview_;
  testing::PercentBinding percentBinding_{&percent};
};

// The report procedure: milliseconds to the last page file; pages written.
double runReport(const Book& b, int* pages) {
  platform::RuntimeLockHold lock;
  testing::ReportFiles files;
  if (!files.setUp(b.path, -1)) return -1;
  Stopwatch preview;
  Clock::time_point start = Clock::now();
  {
    BenchReport report(files, &preview);
    if (report.run() != ResponseCompleted) return -1;
  }
  files.tearDown();
  *pages = preview.pages;
  return std::chrono::duration<double, std::milli>(preview.done - start).count();
}

// A 30-character field through its picture, without the trailing blanks.
std::string fieldText(const uint8_t* at, const PictureDescriptor& picture) {
  std::string s = formatValue(PictureInput::ofText(std::string_view(reinterpret_cast<const char*>(at), 30)), picture);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The floor: the same pages by hand, the rows read with the file layer's statements
// (throughView false) or through a view controller, as the report reads them.
double runFloor(const Book& b, int* pages, bool throughView = false) {
  tk::registerModule("test$TEST003", testing::kReportModule);
  platform::RuntimeLockHold lock;
  testing::ReportFiles files;
  if (!files.setUp(b.path, -1)) return -1;
  // Timed from here, as the report is: the layout is loaded, the rows read, the pages
  // laid out, drawn and written.
  Clock::time_point start = Clock::now();
  tk::ReportSpec spec;
  if (tk::loadReport("test$TEST003", "P1$REPORT", &spec) != tk::kResourceOk) return -1;
  const tk::ReportBand* header = nullptr;
  const tk::ReportBand* detail = spec.band(1);
  const tk::ReportBand* footer = nullptr;
  for (const tk::ReportBand& band : spec.bands) {
    if (band.kind == tk::kBandHeader) header = &band;
    if (band.kind == tk::kBandFooter) footer = &band;
  }
  tk::PageDirectory directory;
  testing::PhoneBook& book = *files.book;
  ViewController controller;
  if (controller.setUp(files.declaration, files.relations) != 0) return -1;
  controller.addKeyOrder(&book.keys[0]);
  tk::View* view = tk::installedView();
  PictureDescriptor pageNumber = compilePicture("pStrona <<<#p");
  PictureDescriptor text30 = compilePicture("@s30");
  if (throughView) {
    controller.restart();
  } else if (store::setKey(book.keys[0]) != 0) {
    return -1;
  }
  auto next = [&] { return throughView ? controller.nextRecord() == 0 : store::nextRecord(book.file) == 0; };
  auto place = [&](tk::PageImage& page, const tk::ReportBand& band, int x, int y,
                   const std::vector<std::string>& texts) {
    size_t next = 0;
    for (const tk::ReportItem& i : band.items) {
      tk::PageItem p;
      p.type = i.type;
      p.x = x + i.box.x;
      p.y = y + i.box.y;
      p.width = i.box.width;
      p.height = i.box.height;
      p.align = i.align;
      p.fontName = i.fontName.empty() ? spec.fontName : i.fontName;
      p.fontSize = i.fontSize ? i.fontSize : spec.fontSize;
      if (i.type == tk::kTypeString) p.text = !i.use.empty() || i.pageNumber ? texts[next++] : i.text;
      page.items.push_back(std::move(p));
    }
  };
  int count = 0;
  tk::PageImage page;
  int cursor = 0;
  auto finish = [&]() -> bool {
    std::string number = formatValue(PictureInput::ofLong(page.number), pageNumber);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    place(page, *footer, footer->box.x, footer->box.y, {tk::ansiToUtf8(number)});
    std::string bytes = view->renderPage(page);
    // Written the way the report engine writes its page files.
    platform::OpenMode mode;
    mode.access = platform::Access::kReadWrite;
    mode.share = platform::Share::kDenyNone;
    mode.disposition = platform::Disposition::kCreateAlways;
    std::unique_ptr<platform::FileHandle> file;
    if (platform::Env::current().open(directory.pageFile(page.number, "txt"), mode, &file) != 0 || !file) return false;
    ++count;
    return file->writeAt(0, bytes.data(), bytes.size()) == 0;
  };
  bool started = false;
  while (next()) {
    if (started && cursor + detail->box.height > spec.area.y + spec.area.height) {
      if (!finish()) return -1;
      started = false;
    }
    if (!started) {
      page = tk::PageImage();
      page.number = count + 1;
      place(page, *header, header->box.x, header->box.y, {});
      cursor = spec.area.y;
      started = true;
    }
    std::string name = fieldText(book.buffer, text30);
    std::string phone = fieldText(book.buffer + 30, text30);
    place(page, *detail, spec.area.x, cursor, {tk::ansiToUtf8(name), tk::ansiToUtf8(phone)});
    cursor += detail->box.height;
  }
  if (started && !finish()) return -1;
  double ms = millisSince(start);
  controller.closeView();
  controller.tearDown();
  files.tearDown();
  *pages = count;
  return ms;
}

void BM_ReportBesideItsFloor(benchmark::State& state) {
  tk::headless::HeadlessView view;
  const Book& b = bookOf(static_cast<int>(state.range(0)));
  double floorTotal = 0, reportTotal = 0, floorBest = 1e18, reportBest = 1e18, viewBest = 1e18;
  int pages = 0, floorPages = 0, viewPages = 0;
  for (auto _ : state) {
    double floor = runFloor(b, &floorPages);
    double viewFloor = runFloor(b, &viewPages, true);
    double report = runReport(b, &pages);
    if (floor < 0 || viewFloor < 0 || report < 0 || pages != floorPages || pages != viewPages) {
      state.SkipWithError("a run failed");
      return;
    }
    floorTotal += floor;
    reportTotal += report;
    floorBest = std::min(floorBest, floor);
    reportBest = std::min(reportBest, report);
    viewBest = std::min(viewBest, viewFloor);
    state.SetIterationTime(report / 1000);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["pages"] = pages;
  state.counters["report_ms"] = reportTotal / n;
  state.counters["floor_ms"] = floorTotal / n;
  // The best runs of each, side by side: the machine's other work slows single runs down.
  state.counters["floor_best_ms"] = floorBest;
  state.counters["report_best_ms"] = reportBest;
  state.counters["ratio"] = reportBest / floorBest;
  // The same floor reading the rows through the view, as the report must: what the
  // report procedure, the processor and the report engine add to reading and drawing.
  state.counters["view_floor_best_ms"] = viewBest;
  state.counters["ratio_to_view_floor"] = reportBest / viewBest;
  state.counters["pages_per_s"] = pages / (reportBest / 1000);
}

// The resident memory of the process in KiB.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Counts the page files opened.
class CountingEnv : public platform::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  platform::OsError open(const std::string& path, platform::OpenMode mode,
                         std::unique_ptr<platform::FileHandle>* out) override {
    if (path.find("/page") != std::string::npos) ++pageOpens;
    return ForwardingEnv::open(path, mode, out);
  }
  int pageOpens = 0;
};

class TimedPreview : public PreviewWindow {
 public:
  void openWindow() override {
    PreviewWindow::openWindow();
    shown = Clock::now();
    residentAtGrid = residentKiB();
    tk::post(tk::kEventCloseWindow);
  }
  Clock::time_point shown;
  long residentAtGrid = 0;
};

void BM_PreviewFirstGridOf3000Pages(benchmark::State& state) {
  tk::headless::HeadlessView view;
  tk::PageDirectory directory;
  PageImageList list;
  tk::PageImage sample;
  for (int n = 1; n <= 3000; ++n) {
    sample.number = n;
    std::string path = directory.pageFile(n, "txt");
    std::ofstream(path) << tk::describePage(sample);
    list.names.push_back(path);
  }
  platform::RuntimeLockHold lock;
  double total = 0;
  long before = 0, grid = 0;
  int opens = 0;
  for (auto _ : state) {
    CountingEnv counting(&platform::Env::current());
    platform::ScopedEnv use(&counting);
    TimedPreview preview;
    preview.setUpPreview(&list);
    before = residentKiB();
    Clock::time_point start = Clock::now();
    (void)preview.showPreview(-2, 1, 4, 3);
    double ms = std::chrono::duration<double, std::milli>(preview.shown - start).count();
    total += ms;
    grid = preview.residentAtGrid;
    opens = counting.pageOpens;
    preview.tearDownPreview();
    state.SetIterationTime(ms / 1000);
  }
  state.counters["first_grid_ms"] = total / static_cast<double>(state.iterations());
  state.counters["rss_before_kib"] = static_cast<double>(before);
  state.counters["rss_grid_kib"] = static_cast<double>(grid);
  state.counters["page_files_opened"] = opens;  // 12 pages on show, each read once to measure, once to show
}

BENCHMARK(BM_ReportBesideItsFloor)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportBesideItsFloor)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportBesideItsFloor)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFirstGridOf3000Pages)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::framework

BENCHMARK_MAIN();
