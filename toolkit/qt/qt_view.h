// The desktop back end on Qt 6 Widgets. Every widget lives on the GUI thread, the
// process's main thread; the procedure threads reach them only through QtView, which
// queues the work there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "toolkit/toolkit.h"

namespace qv::tk::qt {

class GuiHost;

class QtView : public View {
 public:
  // Runs the desktop: QApplication and every widget on the calling thread, which must be
  // the process's main thread, while `body` (the program's Main) runs on a thread of its
  // own that is thread number 1. Returns body's result once body and every thread it
  // started have ended and the windows have closed; 1 when Qt could not start.
  static int runApplication(const std::function<int()>& body);
  // The view runApplication installed, nullptr outside it.
  static QtView* running();

  // Runs `work` on the GUI thread and waits for it (tests and benchmarks; the caller
  // must not hold anything the GUI thread waits for).
  void onGui(const std::function<void(GuiHost*)>& work);
  // Calls and bytes that crossed the bridge with control changes so far.
  struct BridgeTraffic {
    uint64_t calls = 0;
    uint64_t bytes = 0;
  };
  BridgeTraffic traffic() const;

  // ---- For tests: each waits for the GUI thread to carry it out ----
  // Saves a PNG of a window (the frame with its MDI children, or a top-level window).
  bool saveScreenshot(WindowId id, const std::string& path);
  // Saves a PNG of the message box on show; false when none is.
  bool saveMessageBoxScreenshot(const std::string& path);
  // Presses the button of the message box on show with this label; false when none.
  bool pressMessageBoxButton(const std::string& utf8Label);
  // Saves a PNG of the popup menu on show; false when none is.
  bool savePopupScreenshot(const std::string& path);
  // Chooses the item with this number in the popup menu on show; false when none.
  bool choosePopupItem(int number);
  // Sends a key (Qt key and modifiers) to a control as if typed; false when none.
  bool sendKey(WindowId id, int control, int qtKey, int qtModifiers = 0);
  // A click (kMouseLeft), double click (kMouseLeft2) or right click (kMouseRightUp) on
  // a shown row (0-based) of a list, or the wheel (3 up, 4 down) over it.
  bool sendListMouse(WindowId id, int control, int shownRow, int kind);
  // Clicks a tab (1-based) of a sheet.
  bool chooseTab(WindowId id, int sheet, int tab);
  // Waits until the GUI thread has done everything queued before.
  void sync();

  // View
  void openWindow(const WindowState& window) override;
  void closeWindow(WindowId id) override;
  void applyBatches(const std::vector<ViewBatch>& batches) override;
  void sizedAnswered(WindowId id) override;
  void destroyControl(WindowId id, int control) override;
  void focusControl(WindowId id, int control) override;
  void standardAction(WindowId id, int action) override;
  int messageBox(const MessageRequest& request) override;
  int popupMenu(WindowId owner, const std::vector<PopupItem>& items, int x, int y) override;
  void beep(int kind) override;
  void setWaitCursor(bool on) override;
  FontMetrics metrics(const std::string& fontName, int fontSize) override;
  std::string renderPage(const PageImage& page) override;
  bool printPages(const std::vector<PageImage>& pages, const std::string& pdfFile) override;
  bool printerInstalled() override;

 private:
  QtView();
  ~QtView() override;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::tk::qt
