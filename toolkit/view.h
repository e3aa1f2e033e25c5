// The back end's side of the toolkit. The core keeps the window, control and event
// model on each window's own thread and tells the view what changed, in one batch per
// window each time the thread waits; the view feeds the user's input back with
// postInput. Every View call comes from a procedure thread; only messageBox and
// popupMenu wait, and they wait for the user, never for a thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/list_format.h"
#include "toolkit/popup_text.h"
#include "toolkit/report_page.h"
#include "toolkit/window_spec.h"

namespace qv::tk {

using WindowId = int;
struct ViewBatch;

// What one control shows. Texts are UTF-8.
struct ControlState {
  int number = 0;
  int type = 0;
  int parent = 0;
  Box box;                 // dialog units
  std::string text;
  std::string picture;
  std::string tip;
  std::string message;
  std::string icon;        // the icon the program names (property 31848), blank for none
  int stdAction = 0;
  bool disabled = false;
  bool hidden = false;
  bool readOnly = false;
  bool isDefault = false;
  bool checked = false;
  bool checkItem = false;
  bool separator = false;
  bool transparent = false;
  bool vscroll = false;
  bool trackMouse = false; // reports MouseMove while the pointer is over it
  int progress = 0;
  int rangeLow = 0;
  int rangeHigh = 100;
  int fill = -1;           // 0xBBGGRR, -1 none
  int color = 0;
  std::vector<int> alerts; // key codes reported as AlertKey while it has the focus
  // Lists: the formatted rows on show, the first of them being row firstRow (1-based).
  std::vector<ListColumn> columns;
  std::vector<std::vector<std::string>> rows;
  int firstRow = 1;
  int rowCount = 0;        // rows of the whole source
  int selected = 0;        // list: selected row (absolute); sheet: selected tab (1-based)
  int thumb = 0;           // percent
  std::vector<int> columnColors;
  // Lists edited in place: (column, control) of the edit controls laid over the cells of
  // the selected row.
  std::vector<std::pair<int, int>> editors;
  // Combo boxes: the choices of the drop-down list.
  std::vector<std::string> choices;
  // Images: the bytes of the file named by `text`, read on the owner thread (empty when
  // the file cannot be read).
  std::shared_ptr<const std::string> imageData;
  // Images: the size (dialog units) the picture is drawn at; 0 fits it into the box. A
  // picture larger than its box shows the part from (scrollX, scrollY) on, with scroll
  // bars; a smaller one stands centred in the box.
  int contentWidth = 0;
  int contentHeight = 0;
  int scrollX = 0;
  int scrollY = 0;
};

struct WindowState {
  WindowId id = 0;
  int thread = 0;
  WindowId parent = 0;     // the application frame for MDI children
  WindowId owner = 0;      // a tool window: the window it floats above
  std::string name;        // structure name, for diagnostics
  std::string caption;
  Box box;
  std::string fontName;
  int fontSize = 8;
  bool frame = false;
  bool mdi = false;
  bool modal = false;
  bool tool = false;
  bool resizable = false;
  bool maximized = false;
  bool iconized = false;
  bool hidden = false;     // not on show: opened hidden, or hidden since (shown again later)
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  std::vector<int> statusWidths;
  std::vector<std::string> statusTexts;  // zone 1 first
  std::vector<int> alerts;  // window-wide alert keys
  std::vector<ControlState> controls;
};

enum Icon : int {
  kIconNone = 0,
  kIconQuestion = 1,
  kIconExclamation = 2,
  kIconInformation = 3,
  kIconHand = 4,
};

// Button values of a message box.
constexpr int kButtonOk = 1;
constexpr int kButtonYes = 2;
constexpr int kButtonNo = 4;
constexpr int kButtonAbort = 8;
constexpr int kButtonRetry = 16;
constexpr int kButtonIgnore = 32;
constexpr int kButtonCancel = 64;
constexpr int kButtonHelp = 128;

struct MessageRequest {
  WindowId owner = 0;
  std::vector<std::string> lines;  // the text split at "|" (UTF-8)
  std::string caption;
  int icon = kIconNone;
  // Either standard buttons (bits, in the order of their values) or captions.
  int buttons = kButtonOk;
  std::vector<std::string> captions;
  int defaultButton = 0;  // a bit, or a 1-based caption number
};

// Pixels per dialog unit and list row sizes of a window font.
struct FontMetrics {
  double pixelsPerDluX = 1.5;
  double pixelsPerDluY = 1.625;
  int rowHeight = 15;      // pixels of one list row
  int headerHeight = 17;   // pixels of a list heading
  int scrollBarWidth = 16; // pixels a scroll bar takes beside what it scrolls
};

class View {
 public:
  virtual ~View() = default;
  virtual void openWindow(const WindowState& window) = 0;
  virtual void closeWindow(WindowId id) = 0;
  // What one thread changed between two of its waits, one batch per window
  // (control_delta.h): shown as one change, one repaint of each window.
  virtual void applyBatches(const std::vector<ViewBatch>& batches) = 0;
  // The window's thread took a Sized of the window and waits again, having sent the
  // window nothing since: a view that holds a resized window's paint for the program's
  // answer paints it now.
  virtual void sizedAnswered(WindowId) {}
  virtual void destroyControl(WindowId id, int control) = 0;
  virtual void focusControl(WindowId id, int control) = 0;
  virtual void standardAction(WindowId id, int action) = 0;
  // Returns the value of the button pressed (a bit, or a 1-based caption number);
  // 0 when no box could be shown.
  virtual int messageBox(const MessageRequest& request) = 0;
  // Returns the number of the chosen item, 0 for none. x, y in dialog units of the
  // owner window; both 0: at the mouse.
  virtual int popupMenu(WindowId owner, const std::vector<PopupItem>& items, int x, int y) = 0;
  virtual void beep(int kind) = 0;
  virtual void setWaitCursor(bool on) = 0;
  // Safe from any thread.
  virtual FontMetrics metrics(const std::string& fontName, int fontSize) = 0;
  // Draws a report page into the bytes of an image file. Called on a procedure thread
  // without the runtime lock; touches no widget.
  virtual std::string renderPage(const PageImage& page) = 0;
  // The extension of the page files renderPage writes ("svg"); by default found from the
  // bytes of a blank page.
  virtual std::string pageFileExtension() { return pageExtensionOf(renderPage(PageImage())); }
  // Whether printer set-up has a printer to print on; without one pages go to a PDF file.
  virtual bool printerInstalled() { return false; }
  // Prints pages into the PDF file `pdfFile`, or on the printer chosen in printer set-up
  // when it is empty. False when they could not be printed.
  virtual bool printPages(const std::vector<PageImage>& pages, const std::string& pdfFile) = 0;
};

}  // namespace qv::tk
