// The in-memory back end: keeps what each window would show, answers message boxes and
// popups from a script, and lets tests act as the user by posting input.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/control_delta.h"
#include "toolkit/toolkit.h"

namespace qv::tk::headless {

struct ShownMessage {
  WindowId owner = 0;
  std::string caption;               // UTF-8
  std::vector<std::string> lines;
  int icon = 0;
  int buttons = 0;
  std::vector<std::string> captions;
  int defaultButton = 0;
  int answer = 0;
  int thread = 0;  // the thread that waits on it (boxes left for the user)
};

struct ShownPopup {
  std::vector<PopupItem> items;
  int x = 0, y = 0;
  int answer = 0;
  int thread = 0;
};

class HeadlessView : public View {
 public:
  // Installs itself as the toolkit's view; the destructor uninstalls it.
  HeadlessView();
  ~HeadlessView() override;

  // ---- Script ----
  // Answers for the next message boxes; with none left a box answers its default button
  // (or its first).
  void answerMessages(std::vector<int> answers);
  void answerPopups(std::vector<int> answers);
  std::vector<ShownMessage> messages();
  std::vector<ShownPopup> popups();
  std::vector<std::pair<WindowId, int>> standardActions();
  int beeps();
  // Batches of deferred moves carried out.
  int batches();
  // Batches shown (each one repaint of a window), and the calls that brought them (one
  // per wait of a thread).
  int repaints();
  int batchCalls();

  // ---- Boxes left for the user ----
  // On: a message box or popup menu without a scripted answer stays on show until
  // pressMessageButton or answerPopup (the driver's way); off: it answers its default.
  void setInteractive(bool on);
  // Waits until a box is on show: the latest, or with `owner` the latest over that window
  // (several threads may show one at once).
  bool waitForMessage(ShownMessage* out, int timeoutMs, WindowId owner = 0);
  // Presses a button (a button bit, or a 1-based caption number) of the box that
  // waitForMessage with the same `owner` describes.
  bool pressMessageButton(int value, WindowId owner = 0);
  bool waitForPopup(ShownPopup* out, int timeoutMs);
  // Waits until each of these threads has its message box or popup menu on show; false
  // after timeoutMs.
  bool waitForBoxesOf(const std::vector<int>& threads, int timeoutMs);
  bool answerPopup(int number);
  bool waitCursor();

  // ---- What is on show (copies; safe from any thread) ----
  bool window(WindowId id, WindowState* out);
  bool control(WindowId id, int number, ControlState* out);
  std::vector<WindowId> openWindows();
  // Waits until a window of this structure name is open; 0 after timeoutMs.
  WindowId waitForWindow(std::string_view name, int timeoutMs);
  int focused(WindowId id);
  // Whether the window takes the user's input: not while a box of its thread is left for
  // the user, nor under a modal window of its thread (toolkit/modality.h).
  bool takesInput(WindowId id);

  // ---- The user ----
  void click(WindowId id, int control);                // button, menu item
  void type(WindowId id, int control, const std::string& utf8Text);  // then Enter: Accepted
  void edit(WindowId id, int control, const std::string& utf8Text);  // text only
  void toggle(WindowId id, int control, bool checked);
  void pressKey(WindowId id, int control, int keyCode, int keyChar = 0);
  void chooseRow(WindowId id, int control, int row, int keyCode = kMouseLeft);
  void wheel(WindowId id, int control, bool up);
  void dragThumb(WindowId id, int control, int percent);
  void scrollImage(WindowId id, int control, int y);  // the image shows its part from y on
  void chooseTab(WindowId id, int sheet, int tab);  // TabChanging; the program lets it through
  void resizeColumn(WindowId id, int list, int column, int width);
  void closeBox(WindowId id);
  void resize(WindowId id, int width, int height);
  void focus(WindowId id, int control);

  // View
  void openWindow(const WindowState& window) override;
  void closeWindow(WindowId id) override;
  void applyBatches(const std::vector<ViewBatch>& batches) override;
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

  // Pages printed so far, and where they went ("" = the printer).
  std::vector<PageImage> printed();
  std::string printedTo();
  void failPrinting(bool fail);

 private:
  void showOwnChange(WindowId id, int control, void (*change)(ControlState*, const Input&), const Input& in);
  // Routes a key as the list `number` on show would (routeListKey), reading its state where
  // it stands: a key press copies no rows. False when the control is no list or the key is
  // not a list's.
  bool routeKeyToList(WindowId id, int number, int keyCode, Input* in);

  void applyBatch(const ViewBatch& batch);
  // The latest box on show over `owner` (any with 0); onShow_.end() for none. Holds mutex_.
  std::vector<std::pair<uint64_t, ShownMessage>>::iterator boxOver(WindowId owner);

  std::mutex mutex_;
  std::map<WindowId, WindowState> windows_;
  std::map<WindowId, int> focus_;
  std::deque<int> messageAnswers_;
  std::deque<int> popupAnswers_;
  std::vector<ShownMessage> messages_;
  std::vector<ShownPopup> popups_;
  std::vector<std::pair<WindowId, int>> actions_;
  std::vector<PageImage> printed_;
  std::string printedTo_;
  bool failPrinting_ = false;
  int beeps_ = 0;
  int batches_ = 0;
  int repaints_ = 0;
  int batchCalls_ = 0;
  bool interactive_ = false;
  std::condition_variable changed_;
  uint64_t nextBox_ = 0;
  std::vector<std::pair<uint64_t, ShownMessage>> onShow_;
  std::vector<std::pair<uint64_t, ShownPopup>> menus_;
  std::map<uint64_t, int> pressed_;
  bool wait_ = false;
};

}  // namespace qv::tk::headless
