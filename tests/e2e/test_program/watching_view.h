// What the program asked of the screen during a session, whichever back end shows it: a
// view that stands in front of the installed one, passes every call on unchanged and
// notes the message boxes shown, the standard actions asked for and the pages printed.
// The sessions check these the same way on the headless back end and on the desktop.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/view.h"

namespace qv::testapp::e2e {

class WatchingView : public tk::View {
 public:
  // Stands in front of the view installed now, until it is destroyed.
  WatchingView();
  ~WatchingView() override;
  WatchingView(const WatchingView&) = delete;
  WatchingView& operator=(const WatchingView&) = delete;

  // Each box's lines joined by " ", in the order they were shown.
  std::vector<std::string> messages();
  std::vector<std::pair<tk::WindowId, int>> standardActions();
  // The pages printed so far, and the file the last of them went into ("": the printer).
  std::vector<tk::PageImage> printed();
  std::string printedTo();

  void openWindow(const tk::WindowState& window) override;
  void closeWindow(tk::WindowId id) override;
  void applyBatches(const std::vector<tk::ViewBatch>& batches) override;
  void sizedAnswered(tk::WindowId id) override;
  void destroyControl(tk::WindowId id, int control) override;
  void focusControl(tk::WindowId id, int control) override;
  void standardAction(tk::WindowId id, int action) override;
  int messageBox(const tk::MessageRequest& request) override;
  int popupMenu(tk::WindowId owner, const std::vector<tk::PopupItem>& items, int x, int y) override;
  void beep(int kind) override;
  void setWaitCursor(bool on) override;
  tk::FontMetrics metrics(const std::string& fontName, int fontSize) override;
  std::string renderPage(const tk::PageImage& page) override;
  std::string pageFileExtension() override;
  bool printerInstalled() override;
  bool printPages(const std::vector<tk::PageImage>& pages, const std::string& pdfFile) override;

 private:
  tk::View* inner_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::vector<std::pair<tk::WindowId, int>> standardActions_;
  std::vector<tk::PageImage> printed_;
  std::string printedTo_;
};

}  // namespace qv::testapp::e2e
