// The in-memory back end: keeps what each window would show, answers message boxes and
// popups from a script, and lets tests act as the user by posting input.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
};

struct ShownPopup {
  std::vector<PopupItem> items;
  int x = 0, y = 0;
  int answer = 0;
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
  // Changes shown several controls at a time (deferred moves carried out).
  int batches();
  bool waitCursor();

  // ---- What is on show (copies; safe from any thread) ----
  bool window(WindowId id, WindowState* out);
  bool control(WindowId id, int number, ControlState* out);
  std::vector<WindowId> openWindows();
  int focused(WindowId id);

  // ---- The user ----
  void click(WindowId id, int control);                // button, menu item
  void type(WindowId id, int control, const std::string& utf8Text);  // then Enter: Accepted
  void edit(WindowId id, int control, const std::string& utf8Text);  // text only
  void toggle(WindowId id, int control, bool checked);
  void pressKey(WindowId id, int control, int keyCode, int keyChar = 0);
  void chooseRow(WindowId id, int control, int row, int keyCode = kMouseLeft);
  void wheel(WindowId id, int control, bool up);
  void dragThumb(WindowId id, int control, int percent);
  void chooseTab(WindowId id, int sheet, int tab);  // TabChanging; the program lets it through
  void resizeColumn(WindowId id, int list, int column, int width);
  void closeBox(WindowId id);
  void resize(WindowId id, int width, int height);
  void focus(WindowId id, int control);

  // View
  void openWindow(const WindowState& window) override;
  void closeWindow(WindowId id) override;
  void updateWindow(const WindowState& window) override;
  void updateControl(WindowId id, const ControlState& control) override;
  void updateControls(WindowId id, const std::vector<ControlState>& controls) override;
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
  bool wait_ = false;
};

}  // namespace qv::tk::headless
