/*
 * Lays report bands out as page items, has the installed view render a finished page to bytes,
 * writes them to a file and, at close, may send the pages on to be printed. A report is loaded,
 * then opened; print fills the current page and calls finishPage when a detail band does not fit,
 * while endPage and close call it for the last page. finishPage extends pages, names and paths
 * together, so one index finds the same page in the three lists. The file set by setPrintFile is
 * shared by the reports of the process, hence its mutex.
 */
#include "toolkit/report.h"

#include <map>
#include <mutex>

#include "platform/env.h"
#include "runtime/values/picture_format.h"
#include "store/file_names.h"
#include "toolkit/image_file.h"
#include "toolkit/picture_binding.h"
#include "toolkit/resource_module.h"
#include "platform/runtime_lock.h"

namespace qv::tk {

namespace {

std::mutex g_printMutex;
std::string g_printFile;

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new file.
std::string printFile() {
  std::lock_guard<std::mutex> lock(g_printMutex);
  return g_printFile;
}

// Strips trailing blanks in the caller's own string, as pictures may pad a value: "Anna   "
// becomes "Anna", and a string of blanks becomes empty.
std::string trimRight(std::string&& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A page file name as the program gave it (ANSI, "\" or "/") turned into a path.
std::string pathOf(const std::string& name) {
  std::string full;
  // A name that cannot be completed gives an empty path, which finishPage turns into
  // kReportPageFile.
  if (store::completeFileName(name, "", false, full) != 0) return std::string();
  return full;
}

// Empty data skips the write and still counts as success once the file is open.
bool writeWhole(const std::string& path, const std::string& data) {
  platform::OpenMode mode;
  mode.access = platform::Access::kReadWrite;
  mode.share = platform::Share::kDenyNone;
  mode.disposition = platform::Disposition::kCreateAlways;
  std::unique_ptr<platform::FileHandle> file;
  if (platform::Env::current().open(path, mode, &file) != 0 || !file) return false;
  // A page file is scratch that lives as long as its report: it is not synced to the disk.
  return data.empty() || file->writeAt(0, data.data(), data.size()) == 0;
}

}  // namespace

void setPrintFile(std::string_view path) {
  std::lock_guard<std::mutex> lock(g_printMutex);
  g_printFile = std::string(path);
}

struct Report::Impl {
  ReportSpec spec;
  bool loaded = false;
  bool open = false;
  // Holds plain pointers: those from bindUse belong to the caller, those from bindValue point into
  // ownBindings.
  std::map<int, UseBinding*> bindings;
  std::map<int, std::unique_ptr<PictureBinding>> ownBindings;
  std::function<std::string(int)> namer;
  PageDirectory directory;
  std::string extension;  // of the back end's page files, asked once
  // Tells an empty target set on purpose, which means the printer, from no target at all, which
  // falls back to the process-wide file.
  bool hasTarget = false;
  std::string target;     // setPrintTarget
  PageSink* sink = nullptr;
  int finish = -1;  // -1: not set (follows whether there is a preview target)
  // The page being filled.
  bool pageStarted = false;
  PageImage page;
  int cursor = 0;  // y of the next detail band
  // Finished pages.
  std::vector<PageImage> pages;
  std::vector<std::string> names;  // as handed out (ANSI)
  std::vector<std::string> paths;  // where they were written

  // The first match in band order wins if a number occurs twice. The pointer leads into spec, so
  // it holds until the next load.
  const ReportItem* item(int number) const {
    for (const ReportBand& b : spec.bands)
      for (const ReportItem& i : b.items)
        if (i.number == number) return &i;
    return nullptr;
  }

  // Turns the band's items into page items, moved by x and y: an item at y 50 in a band placed at
  // 1500 lands at 1550. Bound values are formatted here, so the page keeps what they held when the
  // band was printed, whatever the program stores in them later.
  void place(const ReportBand& band, int x, int y) {
    for (const ReportItem& i : band.items) {
      PageItem p;
      p.type = i.type;
      p.x = x + i.box.x;
      p.y = y + i.box.y;
      p.width = i.box.width;
      p.height = i.box.height;
      p.align = i.align;
      p.fontName = i.fontName.empty() ? spec.fontName : i.fontName;
      p.fontSize = i.fontSize ? i.fontSize : spec.fontSize;
      p.bold = i.bold;
      if (i.type == kTypeString) {
        // The page number goes before a binding on the same item, and an item with neither shows
        // its layout text.
        if (i.pageNumber) {
          std::string text = formatValue(PictureInput::ofLong(page.number), compilePicture(i.picture));
          p.text = ansiToUtf8(trimRight(std::move(text)));
        } else if (auto it = bindings.find(i.number); it != bindings.end() && it->second) {
          p.text = ansiToUtf8(trimRight(it->second->format()));
        } else {
          p.text = i.text;
        }
      } else if (i.type == kTypeImage) {
        p.imageData = readImageFile(i.text);
      }
      page.items.push_back(std::move(p));
    }
  }

  // The number follows from the finished pages, so after three of them this one is page 4. The
  // cursor returns to the top of the detail area, and the headers go on before the band that
  // caused the page.
  void startPage() {
    page = PageImage();
    page.number = static_cast<int>(pages.size()) + 1;
    page.width = spec.landscape ? spec.pageHeight : spec.pageWidth;
    page.height = spec.landscape ? spec.pageWidth : spec.pageHeight;
    pageStarted = true;
    cursor = spec.area.y;
    for (const ReportBand& b : spec.bands)
      if (b.kind == kBandHeader) place(b, b.box.x, b.box.y);
  }

  int finishPage() {
    if (!pageStarted) return kOk;
    for (const ReportBand& b : spec.bands)
      if (b.kind == kBandFooter) place(b, b.box.x, b.box.y);
    // Cleared before the steps that can fail, so a failed page is not finished a second time. The
    // next band then starts a new page with the same number, since pages has not grown.
    pageStarted = false;
    View* v = installedView();
    if (!v) return kNoView;
    std::string name, path;
    if (namer) {
      name = namer(page.number);
      path = pathOf(name);
    } else {
      name = path = ownFile(v, page.number);
    }
    if (path.empty()) return kReportPageFile;
    std::string bytes;
    {
      platform::RuntimeLockYield yield;  // drawing takes a while and needs nothing of the runtime
      bytes = v->renderPage(page);
    }
    if (!writeWhole(path, bytes)) return kReportPageFile;
    pages.push_back(std::move(page));
    page = PageImage();
    names.push_back(name);
    paths.push_back(path);
    // Comes after the file is written and recorded, so the receiver can open it at once.
    if (sink) sink->addPage(name);
    return kOk;
  }

  std::string ownFile(View* v, int number) {
    // An empty answer from the back end is not remembered: it is asked again for the next file,
    // and "page" serves as the extension meanwhile.
    if (extension.empty()) {
      platform::RuntimeLockYield yield;
      extension = v->pageFileExtension();
    }
    return directory.pageFile(number, extension.empty() ? "page" : extension);
  }

  void dropFiles() {
    // The result is ignored because the file may be gone already, as when the preview deleted a
    // page.
    for (const std::string& p : paths) (void)platform::Env::current().deleteFile(p);
    pages.clear();
    names.clear();
    paths.clear();
  }

  // Ends the report's use of its files: the page files and the private directory go.
  void dropAll() {
    dropFiles();
    directory.remove();
  }
};

Report::Report() : impl_(new Impl) {}

Report::~Report() {
  impl_->open = false;
  impl_->dropAll();
}

int Report::load(std::string_view module, std::string_view name) {
  ReportSpec spec;
  int status = loadReport(module, name, &spec);
  if (status != kResourceOk) return status;
  load(std::move(spec));
  return kOk;
}

void Report::load(ReportSpec spec) {
  impl_->spec = std::move(spec);
  impl_->loaded = true;
  // Bindings go by item number, which means nothing in another layout, so they must be set again
  // after each load.
  impl_->bindings.clear();
  impl_->ownBindings.clear();
}

const ReportSpec& Report::spec() const { return impl_->spec; }

// The binding is not owned and must live as long as bands are printed through it. A null one
// leaves the item with its layout text.
int Report::bindUse(int control, UseBinding* binding) {
  if (!impl_->item(control)) return kNoControl;
  impl_->bindings[control] = binding;
  return kOk;
}

int Report::bindValue(int control, ValueRef* value) {
  const ReportItem* i = impl_->item(control);
  if (!i) return kNoControl;
  auto binding = std::make_unique<PictureBinding>(value, i->picture.empty() ? "@s255" : i->picture);
  // The new pointer is stored before the next line destroys an earlier binding of the same
  // control, so the map does not point to a dead one.
  impl_->bindings[control] = binding.get();
  impl_->ownBindings[control] = std::move(binding);
  return kOk;
}

int Report::open() {
  if (!impl_->loaded) return kReportNotLoaded;
  // Opening an open report drops its finished pages and files, so numbering starts at 1 again;
  // layout and bindings stay.
  if (impl_->open) impl_->dropFiles();
  impl_->open = true;
  impl_->pageStarted = false;
  return kOk;
}

bool Report::isOpen() const { return impl_->open; }

int Report::print(int number) {
  Impl& r = *impl_;
  if (!r.open) return kReportNotOpen;
  const ReportBand* band = r.spec.band(number);
  if (!band) return kNoControl;
  if (band->kind != kBandDetail) {
    // A header or footer printed by the program goes where its layout puts it.
    if (!r.pageStarted) r.startPage();
    r.place(*band, band->box.x, band->box.y);
    return kOk;
  }
  int bottom = r.spec.area.y + r.spec.area.height;
  // With an area from 1500 of height 1000, bands of 300 end at 1800, 2100 and 2400; a fourth would
  // reach 2700, past 2500, and starts a new page. The cursor test lets a band taller than the area
  // print on a fresh page instead of first finishing one without details.
  if (r.pageStarted && r.cursor > r.spec.area.y && r.cursor + band->box.height > bottom) {
    int status = r.finishPage();
    if (status != kOk) return status;
  }
  if (!r.pageStarted) r.startPage();
  r.place(*band, r.spec.area.x + band->box.x, r.cursor);
  r.cursor += band->box.height;
  return kOk;
}

int Report::endPage() {
  if (!impl_->open) return kReportNotOpen;
  return impl_->finishPage();
}

int Report::close() {
  Impl& r = *impl_;
  if (!r.open) return kReportNotOpen;
  int status = r.finishPage();
  // Read before the flag is reset at the end of close.
  bool print = finishPreview() == 1;
  r.open = false;
  // If the last page could not be finished nothing is printed, but the clean-up below still runs.
  if (print && status == kOk && !r.pages.empty()) {
    // The preview deletes the files of the pages the user left out.
    std::vector<PageImage> left;
    for (size_t i = 0; i < r.pages.size(); ++i)
      if (platform::Env::current().fileExists(r.paths[i])) left.push_back(r.pages[i]);
    View* v = installedView();
    if (!v) {
      status = kNoView;
    } else if (!left.empty()) {
      std::string pdf = r.hasTarget ? r.target : printFile();
      platform::RuntimeLockYield yield;
      if (!v->printPages(left, pdf)) status = kReportPrint;
    }
  }
  r.dropAll();
  // The flag holds for one run; the next follows the preview target again unless it is set anew.
  r.finish = -1;
  return status;
}

void Report::setPageNamer(std::function<std::string(int)> namer) { impl_->namer = std::move(namer); }
std::string Report::pageFile(int n) {
  View* v = installedView();
  if (!v) return std::string();
  return impl_->ownFile(v, n);
}

std::string Report::pageDirectory() const { return impl_->directory.path(); }

void Report::setPrintTarget(std::string_view pdfFile) {
  impl_->hasTarget = true;
  impl_->target = std::string(pdfFile);
}

void Report::setPreviewTarget(PageSink* sink) { impl_->sink = sink; }
// Any nonzero flag is stored as 1, so even -1 from the caller cannot be taken for the "not set"
// mark.
void Report::setFinishPreview(int flag) { impl_->finish = flag ? 1 : 0; }
int Report::finishPreview() const {
  if (impl_->finish >= 0) return impl_->finish;
  return impl_->sink ? 0 : 1;
}

// Counts finished pages: the one being filled is left out, and after close the count is 0.
int Report::pageCount() const { return static_cast<int>(impl_->pages.size()); }
std::vector<std::string> Report::pageFiles() const { return impl_->names; }

}  // namespace qv::tk
