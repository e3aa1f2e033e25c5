// The GUI thread's side of the Qt back end: the widgets of every open window. Every
// member runs on the GUI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>

#include "toolkit/qt/gui_bridge.h"
#include "toolkit/control_delta.h"
#include "toolkit/toolkit.h"

class QLabel;
class QMainWindow;
class QMdiArea;
class QMenu;
class QMenuBar;
class QMessageBox;
class QAction;
class QPrinter;
class QWidget;

namespace qv::tk::qt {

class GuiWindow;

class GuiHost : public QObject {
 public:
  GuiHost();
  ~GuiHost() override;

  FontMetrics fontMetrics() const { return metrics_; }
  // Dialog units and list rows of a window font; safe from any thread.
  static FontMetrics metricsFor(const std::string& fontName, int fontSize);

  void openWindow(const WindowState& window);
  void closeWindow(WindowId id);
  void closeAll();
  void applyBatch(const ViewBatch& batch);
  void destroyControl(WindowId id, int control);
  void focusControl(WindowId id, int control);
  void standardAction(WindowId id, int action);
  void messageBox(const MessageRequest& request, std::shared_ptr<Reply> reply);
  void popupMenu(WindowId owner, const std::vector<PopupItem>& items, int x, int y, std::shared_ptr<Reply> reply);
  void setWaitCursor(bool on);
  // Prints on the printer chosen in printer set-up, or into a PDF file.
  bool printPages(const std::vector<PageImage>& pages, const std::string& pdfFile);

  bool saveScreenshot(WindowId id, const std::string& path);
  bool saveMessageBoxScreenshot(const std::string& path);
  // Presses the button with this label of shownBox(owner).
  bool pressMessageBoxButton(const std::string& label, WindowId owner = 0);
  bool saveMenuScreenshot(const std::string& path);
  bool choosePopupItem(int number);
  bool sendKey(WindowId id, int control, int qtKey, int qtModifiers);
  bool sendListMouse(WindowId id, int control, int shownRow, int kind);
  bool chooseTab(WindowId id, int sheet, int tab);

  // A message box or modal window of `thread` is on show: its other windows take no
  // input meanwhile (nested boxes count).
  void blockThread(int thread, WindowId except);
  void unblockThread(int thread);

  std::vector<WindowId> windowIds() const;
  // The latest message box on show, or with `owner` the latest over that window (boxes
  // of several threads may be open at once); nullptr when none.
  QMessageBox* shownBox(WindowId owner = 0) const;
  // The items of the popup menu on show; false when none.
  bool shownPopup(std::vector<PopupItem>* items) const;

  // Used by GuiWindow.
  QMdiArea* mdiArea() const { return mdi_; }
  QMainWindow* frame() const { return frameWindow_; }
  GuiWindow* window(WindowId id);

 private:
  FontMetrics metrics_;
  std::map<WindowId, std::unique_ptr<GuiWindow>> windows_;
  QMainWindow* frameWindow_ = nullptr;
  QMdiArea* mdi_ = nullptr;
  WindowId frameId_ = 0;
  std::vector<QPointer<QMessageBox>> boxes_;  // on show, in the order they opened
  QPointer<QMenu> activeMenu_;
  WindowId activeChild_ = 0;  // the MDI child that has the focus
  int waitDepth_ = 0;
  std::map<int, int> blocked_;
  std::vector<PopupItem> popupItems_;
  int popupThread_ = 0;  // thread -> boxes and modal windows on show
  std::unique_ptr<QPrinter> printer_;  // keeps what printer set-up chose
};

}  // namespace qv::tk::qt
