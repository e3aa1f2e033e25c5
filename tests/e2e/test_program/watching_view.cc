/*
 * Every call reaches the view captured at construction, and its result comes back unaltered.
 * Message boxes, standard actions and successful print jobs also leave a note, guarded by one
 * mutex that is released before or taken after the forwarded call. The accessors take the same
 * mutex and return copies, so a session can read the notes from another thread.
 */
#include "tests/e2e/test_program/watching_view.h"

#include "toolkit/toolkit.h"

namespace qv::testapp::e2e {

// inner_ must be read before this view is installed, or the calls would be forwarded to itself.
// The pointer is borrowed: nothing here deletes it.
WatchingView::WatchingView() : inner_(tk::installedView()) { tk::installView(this); }

WatchingView::~WatchingView() {
  // A view installed later stays in place.
  if (tk::installedView() == this) tk::installView(inner_);
}

std::vector<std::string> WatchingView::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<std::pair<tk::WindowId, int>> WatchingView::standardActions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return standardActions_;
}

std::vector<tk::PageImage> WatchingView::printed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return printed_;
}

std::string WatchingView::printedTo() {
  std::lock_guard<std::mutex> lock(mutex_);
  return printedTo_;
}

void WatchingView::openWindow(const tk::WindowState& window) { inner_->openWindow(window); }
void WatchingView::closeWindow(tk::WindowId id) { inner_->closeWindow(id); }
void WatchingView::applyBatches(const std::vector<tk::ViewBatch>& batches) { inner_->applyBatches(batches); }
void WatchingView::sizedAnswered(tk::WindowId id) { inner_->sizedAnswered(id); }
void WatchingView::destroyControl(tk::WindowId id, int control) { inner_->destroyControl(id, control); }
void WatchingView::focusControl(tk::WindowId id, int control) { inner_->focusControl(id, control); }

void WatchingView::standardAction(tk::WindowId id, int action) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Noted before forwarding, so the note is already there while the inner view acts.
    standardActions_.emplace_back(id, action);
  }
  inner_->standardAction(id, action);
}

int WatchingView::messageBox(const tk::MessageRequest& request) {
  std::string text;
  // The lines "Disk full" and "Retry?" give "Disk full Retry?"; empty lines at the start add no
  // space.
  for (const std::string& line : request.lines) text += (text.empty() ? "" : " ") + line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text);
  }
  // The box waits for its answer outside the lock: the session reads the notes meanwhile.
  return inner_->messageBox(request);
}

int WatchingView::popupMenu(tk::WindowId owner, const std::vector<tk::PopupItem>& items, int x, int y) {
  return inner_->popupMenu(owner, items, x, y);
}

void WatchingView::beep(int kind) { inner_->beep(kind); }
void WatchingView::setWaitCursor(bool on) { inner_->setWaitCursor(on); }

tk::FontMetrics WatchingView::metrics(const std::string& fontName, int fontSize) {
  return inner_->metrics(fontName, fontSize);
}

std::string WatchingView::renderPage(const tk::PageImage& page) { return inner_->renderPage(page); }
std::string WatchingView::pageFileExtension() { return inner_->pageFileExtension(); }
bool WatchingView::printerInstalled() { return inner_->printerInstalled(); }

bool WatchingView::printPages(const std::vector<tk::PageImage>& pages, const std::string& pdfFile) {
  // Printing comes first because only success is noted; a failed job leaves the earlier notes as
  // they were.
  const bool printed = inner_->printPages(pages, pdfFile);
  if (printed) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pages add up over jobs while the file name is replaced: jobs of 2 and 3 pages leave 5 pages
    // and the second job's file.
    printed_.insert(printed_.end(), pages.begin(), pages.end());
    printedTo_ = pdfFile;
  }
  return printed;
}

}  // namespace qv::testapp::e2e
