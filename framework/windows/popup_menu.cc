// Popup menus: named entries, their menu text, choosing, and the tool box.
#include "framework/windows/popup_menu.h"

#include <algorithm>
#include <cstdlib>

#include "framework/windows/window_procedure.h"
#include "platform/runtime_lock.h"
#include "runtime/values/text_compare.h"
#include "toolkit/resource_module.h"

namespace qv::framework {

namespace {

constexpr size_t kNameLimit = 1024;
constexpr size_t kTextLimit = 1024;
constexpr size_t kIconLimit = 255;
constexpr size_t kSelectionLimit = 1023;

std::string clipTrailingSpaces(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Name characters: those that collate from "A" to "Z", from "a" to "z" or from "0" to
// "9", and "_".
bool nameCharacter(char c) {
  if (c == '_') return true;
  const std::string_view one(&c, 1);
  auto within = [&](std::string_view low, std::string_view high) {
    return compareText(one, low) >= 0 && compareText(one, high) <= 0;
  };
  return within("A", "Z") || within("a", "z") || within("0", "9");
}

bool sameName(std::string_view a, std::string_view b) { return compareText(a, b) == 0; }

// An entry made from a text: the leading "~", "+" and "-" set its flags.
PopupEntry entryFromText(std::string_view text) {
  PopupEntry e;
  // A lone "-" is the separator and must be tested first: the loop below would read it as a check
  // mark and leave an empty text.
  if (text == "-") {
    e.TEXT = "-";
    return e;
  }
  size_t i = 0;
  // Marks may come in any order and the last "+" or "-" wins: "~+-Save" gives DISABLED 1, CHECK 2
  // and the text "Save".
  for (; i < text.size(); ++i) {
    if (text[i] == '~') e.DISABLED = 1;
    else if (text[i] == '+') e.CHECK = 1;
    else if (text[i] == '-') e.CHECK = 2;
    else break;
  }
  e.TEXT = std::string(text.substr(i, kTextLimit));
  return e;
}

// A header has no flag of its own; it is an entry whose successor lies deeper. The last entry is
// therefore never a header.
bool headerAt(const std::vector<PopupEntry>& entries, size_t i) {
  return i + 1 < entries.size() && entries[i + 1].DEPTH > entries[i].DEPTH;
}

// The entry chosen as number n (1-based) of the menu: separators and headers are not
// counted. -1 for none.
int choiceIndex(const std::vector<PopupEntry>& entries, int n) {
  // Take File (depth 1), Open (2), "-" (2), Exit (1). File is a header and "-" a separator, so
  // number 1 gives index 1, Open, and number 2 gives index 3, Exit.
  if (n <= 0) return -1;
  int k = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].isSeparator() || headerAt(entries, i)) continue;
    if (++k == n) return static_cast<int>(i);
  }
  return -1;
}

// The menu text of resolved entries.
std::string buildMenuText(const std::vector<PopupEntry>& entries, TextTranslator* translator) {
  // Once one entry has an icon, each entry except the separators gets a bracket block, an empty
  // one where it has no icon.
  const bool iconBlocks = std::any_of(entries.begin(), entries.end(),
                                      [](const PopupEntry& e) { return !isBlank(e.ICON); });
  std::string out;
  // The sign before an entry tells how its depth compares with the one before. Starting from 1,
  // the depths 1, 2, 1 of File, Open, Exit give "|File{Open}Exit".
  int previous = 1;
  for (const PopupEntry& e : entries) {
    const int depth = e.DEPTH;
    out += depth == previous ? "|" : depth > previous ? "{" : "}";
    previous = depth;
    if (e.DISABLED == 1) out += "~";
    if (e.CHECK == 1) out += "+";
    else if (e.CHECK == 2) out += "-";
    if (iconBlocks && !e.isSeparator()) {
      out += "[";
      if (!isBlank(e.ICON)) out += "31848(~" + clipTrailingSpaces(e.ICON) + ")";
      out += "]";
    }
    out += translator ? translator->translate(e.TEXT) : e.TEXT;
  }
  if (out.size() > kPopupTextLimit) out.resize(kPopupTextLimit);
  return out;
}

// Reads the controls of another thread's window: the calling thread's calls act on that
// window until the scope ends, then on its own again (both threads hold the runtime lock
// while they run, which is what makes the reading safe).
class TargetScope {
 public:
  // Window 0 leaves the target alone and reached() false, so callers skip resolving instead of
  // reading controls of the wrong window.
  explicit TargetScope(tk::WindowId window) : active_(window != 0) {
    if (active_) tk::setSystemProperty(tk::kPropTarget, std::to_string(window));
    // A window that has closed cannot be the target: the calls would read our own.
    reached_ = active_ && std::atoi(tk::getSystemProperty(tk::kPropTarget).c_str()) == window;
  }
  ~TargetScope() {
    if (active_) tk::setSystemProperty(tk::kPropTarget, "0");
  }
  TargetScope(const TargetScope&) = delete;
  TargetScope& operator=(const TargetScope&) = delete;
  bool reached() const { return reached_; }

 private:
  bool active_;
  bool reached_ = false;
};

}  // namespace

// Returns a copy in which a mimicking entry takes what it lacks from its control; the stored entry
// stays as it was, so the next call sees the control's state anew. The control is read in the
// thread's current target window, which is why the tool box sets up a TargetScope first.
PopupEntry resolveEntry(const PopupEntry& entry) {
  if (entry.MIMICMODE != 1) return entry;
  PopupEntry e = entry;
  const std::string text = tk::getProperty(e.CONTROLID, tk::kPropText);
  // The entry's own text wins unless it is empty, blank or starts with "!", which marks it as a
  // fallback. "!Save" becomes "Store" when the control's text is "Store", and "Save" when that
  // text is blank.
  if (!isBlank(text) && (e.TEXT.empty() || e.TEXT[0] == '!' || isBlank(e.TEXT))) e.TEXT = text;
  if (!e.TEXT.empty() && e.TEXT[0] == '!') e.TEXT.erase(0, 1);
  // 0 means nobody has set the state, so the control decides. A 1 or 2 set by enableEntry or by a
  // leading "~" is kept.
  if (e.DISABLED == 0) e.DISABLED = tk::getPropertyInt(e.CONTROLID, tk::kPropDisable) == 1 ? 1 : 2;
  if (isBlank(e.ICON)) e.ICON = tk::getProperty(e.CONTROLID, tk::kPropIcon);
  return e;
}

// The tool box's thread works on this object, so destruction has to go through the wait in
// tearDown.
PopupMenu::~PopupMenu() { tearDown(); }

// ---- Set-up -------------------------------------------------------------------------------

void PopupMenu::setUp() {
  // Call this on the thread whose event loop is to receive the choices: postChoice sends to the
  // thread number stored here, even when the choice is made on the tool box's thread.
  std::lock_guard<std::mutex> lock(mutex_);
  POPUPITEMS.clear();
  CLEARKEYCODE = 1;
  MYTHREAD = tk::threadNumber();
}

void PopupMenu::tearDown() {
  tk::WindowId window = 0;
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running = toolboxRunning_;
    // A tool box that has not opened its window yet sees this and does not wait.
    closeRequested_ = running;
    window = THISWINDOW;
  }
  if (running) {
    // The tool box reads these entries: ask it to close and wait until its thread ends.
    // The wait gives the runtime lock up, so the tool box's thread can finish.
    if (window) {
      tk::Input close;
      close.kind = tk::kEventCloseWindow;
      close.window = window;
      tk::postInput(close);
    }
    // The yield is declared before the lock, so on leaving the block the mutex is released first.
    // This thread thus does not hold mutex_ when the yield's scope ends.
    platform::RuntimeLockYield yield;
    std::unique_lock<std::mutex> lock(mutex_);
    toolboxEnded_.wait(lock, [&] { return !toolboxRunning_; });
  }
  std::lock_guard<std::mutex> lock(mutex_);
  POPUPITEMS.clear();
}

// ---- Entries ------------------------------------------------------------------------------

int PopupMenu::findLocked(std::string_view name) const {
  // The methods ending in Locked expect the caller to hold mutex_. It is not recursive, so they
  // must not call the public methods, which lock it themselves.
  for (size_t i = 0; i < POPUPITEMS.size(); ++i)
    if (sameName(POPUPITEMS[i].NAME, name)) return static_cast<int>(i);
  return -1;
}

std::string PopupMenu::uniqueNameLocked(std::string_view asked) const {
  std::string base;
  for (char c : clipTrailingSpaces(asked))
    if (nameCharacter(c)) base += c;
  // Six characters stay free for the number added below, so a name numbered up to 999999 still
  // fits kNameLimit. With "Save" taken, the next one becomes "Save1", then "Save2".
  if (base.size() > kNameLimit - 6) base.resize(kNameLimit - 6);
  if (findLocked(base) < 0) return base;
  for (int n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (findLocked(candidate) < 0) return candidate;
  }
}

bool PopupMenu::isHeaderLocked(size_t index) const { return headerAt(POPUPITEMS, index); }

std::string PopupMenu::insertLocked(std::string_view text, std::string_view name, int position, int depth) {
  // An empty answer tells the callers that the menu is full and nothing was inserted.
  if (POPUPITEMS.size() >= kPopupEntryLimit) return std::string();
  PopupEntry e = entryFromText(text);
  // Without a name the text serves as one, except for separators, which become "Separator",
  // "Separator1" and so on.
  e.NAME = uniqueNameLocked(name.empty() ? (e.isSeparator() ? std::string_view("Separator") : text) : name);
  e.DEPTH = static_cast<uint16_t>(std::max(1, depth));
  position = std::clamp(position, 0, static_cast<int>(POPUPITEMS.size()));
  POPUPITEMS.insert(POPUPITEMS.begin() + position, e);
  return e.NAME;
}

std::string PopupMenu::addEntry(std::string_view text) { return addNamedEntry(text, ""); }

std::string PopupMenu::addNamedEntry(std::string_view text, std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return insertLocked(text, name, static_cast<int>(POPUPITEMS.size()), 1);
}

std::string PopupMenu::insertEntry(std::string_view text, std::string_view name, std::string_view afterName,
                                   int depth) {
  std::lock_guard<std::mutex> lock(mutex_);
  int after = findLocked(afterName);
  // p: the 1-based position of the entry the new one follows.
  int p = after >= 0 ? after + 1 : static_cast<int>(POPUPITEMS.size());
  // p is also the 0-based index to insert at. Following the entry at index 2, p is 3: the new
  // entry goes to index 3, and depth 0 copies the depth of index 2. An unknown afterName appends
  // at the end.
  if (depth == 0) depth = p > 0 ? POPUPITEMS[p - 1].DEPTH : 1;
  return insertLocked(text, name, p, depth);
}

void PopupMenu::insertSubmenu(std::string_view headerText, std::string_view entriesText,
                              std::string_view afterName) {
  // The header and its entries become one text that is walked once. "Edit" with "Cut|Copy", placed
  // after a depth-1 entry at index 0, reads "Edit{Cut|Copy}" and puts Edit at index 1 with depth
  // 1, then Cut and Copy at 2 and 3 with depth 2.
  const std::string text = clipTrailingSpaces(headerText) + "{" + clipTrailingSpaces(entriesText) + "}";
  std::lock_guard<std::mutex> lock(mutex_);
  int after = findLocked(afterName);
  int p = after >= 0 ? after + 1 : static_cast<int>(POPUPITEMS.size());
  int d = after >= 0 ? POPUPITEMS[after].DEPTH : 1;
  std::string current;
  auto end = [&] {
    // Two signs in a row, such as "}|", leave nothing between them and make no entry. The position
    // moves on only after an insertion, so the order of the text is kept.
    if (!current.empty()) {
      if (!insertLocked(current, "", p, d).empty()) ++p;
    }
    current.clear();
  };
  for (char c : text) {
    if (c == '|') {
      end();
    } else if (c == '{') {
      end();
      ++d;
    } else if (c == '}') {
      end();
      // A surplus "}" cannot lead above the top level, which is depth 1.
      d = std::max(1, d - 1);
    } else {
      current += c;
    }
  }
  end();
}

std::string PopupMenu::bindEntryToEvent(std::string_view name, int event, int control) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(name);
  if (i < 0) {
    if (insertLocked(name, "", static_cast<int>(POPUPITEMS.size()), 1).empty()) return std::string();
    // The new entry was appended, so it is the last one. Its name may differ from the one asked
    // for, because uniqueNameLocked filters and numbers it; callers should go on with the returned
    // name.
    i = static_cast<int>(POPUPITEMS.size()) - 1;
  }
  PopupEntry& e = POPUPITEMS[i];
  e.CONTROLID = static_cast<int16_t>(control);
  e.EVENT = static_cast<uint16_t>(event);
  e.MIMICMODE = 0;
  e.ONTOOLBOX = 1;
  return e.NAME;
}

std::string PopupMenu::bindEntryToControl(std::string_view name, int control, std::string_view displayText) {
  // This call takes mutex_ itself, so it has to come before the lock below. Another thread may
  // change the entries between the two, hence the second lookup by name.
  std::string bound = bindEntryToEvent(name, tk::kEventAccepted, control);
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(bound);
  if (i < 0) return bound;
  PopupEntry& e = POPUPITEMS[i];
  e.TEXT = std::string(displayText.substr(0, kTextLimit));
  e.MIMICMODE = 1;
  e.ONTOOLBOX = 1;
  return bound;
}

void PopupMenu::removeEntry(std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(name);
  // An unknown name changes nothing, here and in the four setters that follow.
  if (i >= 0) POPUPITEMS.erase(POPUPITEMS.begin() + i);
}

void PopupMenu::enableEntry(std::string_view name, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(name);
  // Enabling stores 2, not 0: with 0, resolveEntry would let the control's own state decide again.
  if (i >= 0 && !POPUPITEMS[i].isSeparator()) POPUPITEMS[i].DISABLED = on ? 2 : 1;
}

void PopupMenu::checkEntry(std::string_view name, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(name);
  if (i >= 0 && !POPUPITEMS[i].isSeparator()) POPUPITEMS[i].CHECK = on ? 1 : 2;
}

void PopupMenu::placeInToolbox(std::string_view name, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(name);
  if (i >= 0) POPUPITEMS[i].ONTOOLBOX = on ? 1 : 0;
}

void PopupMenu::assignEntryIcon(std::string_view name, std::string_view icon) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = findLocked(name);
  if (i >= 0) POPUPITEMS[i].ICON = std::string(icon.substr(0, kIconLimit));
}

int PopupMenu::entryCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(POPUPITEMS.size());
}

std::vector<PopupEntry> PopupMenu::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Callers get a copy, so they can walk the entries and call the toolkit without holding the
  // mutex.
  return POPUPITEMS;
}

std::string PopupMenu::lastChosenName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return LASTSELECTION;
}

tk::WindowId PopupMenu::toolboxWindow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // While the tool box is starting this is still 0; runToolbox stores the window once it is open.
  return toolboxRunning_ ? THISWINDOW : 0;
}

int PopupMenu::toolboxThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return toolboxRunning_ ? toolboxThread_ : 0;
}

// ---- Showing and choosing ---------------------------------------------------------------------

std::string PopupMenu::menuText() const {
  std::vector<PopupEntry> resolved = entries();  // resolved outside the lock
  for (PopupEntry& e : resolved) e = resolveEntry(e);
  return buildMenuText(resolved, TRANSLATOR);
}

// One round of choosing, by the tool box's buttons or by a popup menu. Either way the name is
// remembered, the entry's event is posted and the name returned; an empty name means nothing was
// chosen.
std::string PopupMenu::showAndChoose(int x, int y) {
  std::string answer;
  PopupEntry chosen;
  bool inToolbox = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the tool box's own thread waits on its buttons. The owner's thread still gets the popup
    // menu while the tool box is open.
    inToolbox = INTOOLBOX && toolboxRunning_ && toolboxThread_ == tk::threadNumber();
  }
  if (inToolbox) {
    answer = chooseWithToolbox();
    std::lock_guard<std::mutex> lock(mutex_);
    // The mutex was free while the button was awaited, so the entry is looked up again; one
    // removed in the meantime counts as no choice.
    int i = findLocked(answer);
    if (i >= 0) chosen = POPUPITEMS[i];
    else answer.clear();
  } else {
    // One copy serves the text and the choice, so an entry the tool box's thread adds
    // meanwhile cannot shift the numbers.
    std::vector<PopupEntry> resolved = entries();
    for (PopupEntry& e : resolved) e = resolveEntry(e);
    const int n = tk::popup(buildMenuText(resolved, TRANSLATOR), x, y);
    const int i = choiceIndex(resolved, n);
    if (i >= 0) {
      answer = resolved[i].NAME;
      chosen = resolved[i];
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    LASTSELECTION = answer.substr(0, kSelectionLimit);
  }
  // An entry bound to neither an event nor a control posts nothing; its caller acts on the
  // returned name.
  if (!answer.empty() && (chosen.EVENT != 0 || chosen.MIMICMODE != 0)) postChoice(chosen);
  return answer;
}

void PopupMenu::postChoice(const PopupEntry& entry) {
  if (CLEARKEYCODE) tk::setKeyCode(0);
  // A mimicking entry acts as if its control had been accepted, whatever EVENT holds. The thread
  // number routes the event to the owner, since this may run on the tool box's thread.
  tk::post(entry.MIMICMODE == 1 ? static_cast<int>(tk::kEventAccepted) : static_cast<int>(entry.EVENT),
           entry.CONTROLID, MYTHREAD);
}

// ---- The tool box -------------------------------------------------------------------------------

void PopupMenu::openToolbox(std::string_view title) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (toolboxRunning_) return;
    INTOOLBOX = 1;
    PARENTWINDOW = std::atoi(tk::getSystemProperty(tk::kPropTarget).c_str());
    // Set before the thread starts, so that a second call returns at once and a tearDown in
    // between waits for the thread.
    toolboxRunning_ = true;
    toolboxThread_ = 0;
    THISWINDOW = 0;
    closeRequested_ = false;
  }
  int thread = tk::startThread([this, t = std::string(title)] { runToolbox(t); }, 0);
  // No thread means runToolbox will not reset the state. It is undone here, or tearDown would wait
  // for an end that never comes.
  if (thread == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    INTOOLBOX = 0;
    toolboxRunning_ = false;
    toolboxEnded_.notify_all();
  }
}

namespace {

// Shows entry `e` (resolved) on tool-box button k.
void showOnButton(int k, const PopupEntry& e) {
  // With an icon the button shows only that, and the text moves to the tool tip.
  if (!isBlank(e.ICON)) {
    tk::setProperty(k, tk::kPropIcon, "~" + clipTrailingSpaces(e.ICON));
    tk::setProperty(k, tk::kPropToolTip, e.TEXT);
  } else {
    tk::setProperty(k, tk::kPropText, e.TEXT);
  }
}

}  // namespace

void PopupMenu::runToolbox(std::string title) {
  tk::WindowId parent = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    toolboxThread_ = tk::threadNumber();
    parent = PARENTWINDOW;
  }
  tk::WindowSpec spec;
  tk::WindowId window = 0;
  int status = tk::loadStructure(tk::kToolboxModule, tk::kToolboxWindow, &spec);
  if (status == tk::kResourceOk) status = tk::openWindow(spec, &window, parent);
  if (status == tk::kOk && window) {
    bool closing = false;
    {
      // Storing the window and reading the request under one lock leaves no gap, because tearDown
      // does the reverse under the same mutex: either it finds the window and posts a close, or
      // its request is seen here.
      std::lock_guard<std::mutex> lock(mutex_);
      THISWINDOW = window;
      closing = closeRequested_;
    }
    tk::setProperty(0, tk::kPropText, title);
    // The buttons, one per entry placed in the tool box, side by side.
    std::vector<PopupEntry> shown;
    for (const PopupEntry& e : entries())
      if (e.ONTOOLBOX) shown.push_back(e);
    std::vector<PopupEntry> resolved = shown;
    {
      // The scope ends with this block, so the controls created below go to the tool box's own
      // window and not to the owner's.
      TargetScope owner(parent);
      if (owner.reached())
        for (PopupEntry& e : resolved) e = resolveEntry(e);
    }
    int x = 0, height = 0;
    for (size_t k = 1; k <= resolved.size(); ++k) {
      const int n = static_cast<int>(k);
      // A button that cannot be created leaves its number unused. The others keep theirs, which
      // chooseWithToolbox needs to map a button back to its entry.
      if (tk::createControl(n, tk::kTypeButton) == 0) continue;
      tk::hide(n);
      showOnButton(n, resolved[k - 1]);
      // Available as its control is from the start, not only from the first timer tick.
      if (resolved[k - 1].DISABLED == 1) tk::disable(n);
      tk::Box b;
      if (!tk::getPosition(n, &b)) continue;
      tk::setPosition(n, x, 0);
      // x is the left edge of the next button and at the end the window's width: buttons 40 and 50
      // wide stand at 0 and 40, and the window becomes 90 wide. Its height is that of the tallest
      // button.
      x += b.width;
      height = std::max(height, b.height);
    }
    if (!resolved.empty()) tk::unhide(1, static_cast<int>(resolved.size()));
    tk::setPosition(0, tk::kKeep, tk::kKeep, x, height);
    // Each pass handles one button press; an empty name, as after the window closes, ends the
    // loop.
    while (!closing && !showAndChoose(0, 0).empty()) {
    }
    tk::closeWindow(window);
  }
  // Reached also when the window could not be opened, since tearDown waits for this reset.
  // Notifying under the lock keeps the waiter, and so the destructor, from going on before
  // notify_all returns. Nothing may use the members after this block.
  std::lock_guard<std::mutex> lock(mutex_);
  INTOOLBOX = 0;
  THISWINDOW = 0;
  toolboxRunning_ = false;
  toolboxEnded_.notify_all();
}

std::string PopupMenu::chooseWithToolbox() {
  tk::WindowId parent = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    parent = PARENTWINDOW;
  }
  // The button k stands for the k-th entry placed in the tool box when it opened.
  auto buttonEntries = [&] {
    std::vector<PopupEntry> shown;
    for (const PopupEntry& e : entries())
      if (e.ONTOOLBOX) shown.push_back(e);
    return shown;
  };
  tk::EventLoop loop;
  while (loop.next() != 0) {
    const int event = tk::event();
    if (event == tk::kEventTimer) {
      std::vector<PopupEntry> resolved = buttonEntries();
      {
        TargetScope owner(parent);
        if (!owner.reached()) continue;  // the owner has gone; its close reaches us next
        for (PopupEntry& e : resolved) e = resolveEntry(e);
      }
      // On each timer tick the buttons take over the current text, icon and availability of the
      // owner's controls. The target scope has ended by now, so these calls act on the tool box.
      for (size_t k = 1; k <= resolved.size(); ++k) {
        const int n = static_cast<int>(k);
        showOnButton(n, resolved[k - 1]);
        if (resolved[k - 1].DISABLED == 1) tk::disable(n);
        else tk::enable(n);
      }
      continue;
    }
    if (event == tk::kEventAccepted) {
      const int k = tk::accepted();
      std::vector<PopupEntry> shown = buttonEntries();
      // Buttons count from 1 and the vector from 0. The entries may have become fewer since the
      // buttons were made, so a number beyond them is ignored.
      if (k >= 1 && static_cast<size_t>(k) <= shown.size()) return shown[k - 1].NAME;
      continue;
    }
    if (event == tk::kEventCloseWindow || event == tk::kEventCloseDown) {
      std::lock_guard<std::mutex> lock(mutex_);
      INTOOLBOX = 0;
      // The default action closes the window; next() then ends the loop.
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  INTOOLBOX = 0;
  // The empty name passes through showAndChoose and ends the loop in runToolbox.
  return std::string();
}

}  // namespace qv::framework
