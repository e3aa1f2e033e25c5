// The window toolkit the framework and the programs call.
//
// Each window belongs to the thread that opened it; the calls below act on the calling
// thread's current window (the one opened last and not yet closed). Texts that cross
// this interface are in the ANSI code page (Windows-1250); the toolkit converts them to
// and from UTF-8 for the screen. Failures are status codes; nothing throws.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/control_types.h"
#include "toolkit/events.h"
#include "toolkit/properties.h"
#include "toolkit/status.h"
#include "toolkit/view.h"
#include "toolkit/window_spec.h"

namespace qv::tk {


// ---- Back end -----------------------------------------------------------------------
// Installs the back end; before the first window opens.
void installView(View* view);
View* installedView();

// ---- Text edge ------------------------------------------------------------------------
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);

// ---- Bindings made by the program on the owner thread ---------------------------------
// The variable behind an entry, check box, spin or progress bar: display formats it,
// update deformats the control's text into it. Texts are ANSI.
class UseBinding {
 public:
  virtual ~UseBinding() = default;
  virtual std::string format() = 0;
  // False when the text does not fit the picture (the control gets Rejected).
  virtual bool deformat(std::string_view text) = 0;
};

// The rows behind a list control, read on the owner thread only. The list asks only for
// the rows it shows.
class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual int rowCount() = 0;
  // The cells of row `row` (1-based), one per column, formatted through the columns'
  // pictures, in ANSI.
  virtual void formatRow(int row, std::vector<std::string>* cells) = 0;
};

// ---- Windows ----------------------------------------------------------------------------
// Opens a structure as the calling thread's current window (OpenWindow is queued). A tool
// window (spec.tool) floats above `owner`, a window of any thread, and is asked to close
// when its owner closes.
Status openWindow(const WindowSpec& spec, WindowId* id = nullptr, WindowId owner = 0);
// loadStructure + openWindow.
Status openStructure(std::string_view module, std::string_view window, WindowId* id = nullptr,
                     WindowId owner = 0);
// Closes a window at once without an event (0 = the current window).
void closeWindow(WindowId id = 0);
// The window control calls act on: the thread's innermost open window, or the window
// made the target with system property 31301 (which may belong to another thread; the
// caller holds the runtime lock, as every procedure thread does).
WindowId currentWindow();
// The id of the application frame, 0 when none is open.
WindowId frameWindow();

// ---- Event loop -------------------------------------------------------------------------
// One loop over the thread's current window. next() first takes the default action of
// the event it returned last unless cycle() was called for it, then waits for the next
// event of this window (events of other windows of the thread wait in the queue) and
// returns its number; 0 when the window has closed. Destroying the loop drops the
// pending default action, so a loop left early does not close its window.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  int next();
  void cycle();

 private:
  WindowId window_;
  bool pending_ = false;
  struct Saved;
  Saved* saved_;
};

int event();
int field();            // control of the current event (0 = the window)
int accepted();         // control of the current Accepted event, else 0
int focus();            // control with the focus
int choice(int control = 0);  // selected row of a list (0 = the current field)
int keyCode();
void setKeyCode(int code);
int keyChar();          // the character of the last key, 0 for none
int mouseX();           // dialog units within the current window
int mouseY();
int firstField();
int lastField();

// Queues an event for a control (0 = the window) of another thread's current window
// (thread 0 = the calling thread).
void post(int event, int control = 0, int thread = 0);

// Registers a hook for an event of a control (0 = the window) of the calling thread's
// current window: the event loop calls it as the event arrives, before returning the
// event to the program. Returns a handle, 0 when the thread has no window. Hooks run on
// the window's thread; unregistering a handle twice, or after the window closed, is
// harmless.
int registerEvent(int event, int control, std::function<void()> hook);
void unregisterEvent(int handle);

// ---- Controls: one number, a range first..last, or 0 for all ----------------------------
void display(int first = 0, int last = 0);
// Takes the shown texts into the bound variables; false when one did not fit.
bool update(int first = 0, int last = 0);
// Gives the focus to a control; select(0) starts an accept-all pass: every control that
// takes input gets Accepted in tab order, a refusal selects that control, else the window
// gets Completed. For a list, row selects that row too.
void select(int control = 0, int row = 0);
void enable(int first, int last = 0);
void disable(int first, int last = 0);
void hide(int first, int last = 0);
void unhide(int first, int last = 0);
// Creates a control at run time; number 0 takes the next free number. Returns the
// number, or 0 when it cannot be made.
int createControl(int number, ControlType type, int parent = 0);
void destroyControl(int first, int last = 0);
bool getPosition(int control, Box* box);
// kKeep leaves a coordinate as it is.
constexpr int kKeep = -2147483647 - 1;
void setPosition(int control, int x, int y, int width = kKeep, int height = kKeep);

// Properties by number: control 0 is the window.
std::string getProperty(int control, int property, int index = 0);
int getPropertyInt(int control, int property, int index = 0);
void setProperty(int control, int property, std::string_view value, int index = 0);
void setPropertyInt(int control, int property, int value, int index = 0);
std::string getSystemProperty(int property);
void setSystemProperty(int property, std::string_view value);

void bindUse(int control, UseBinding* binding);
void bindList(int control, ListSource* source);
// Adds a key code to a control's alert keys (0 = the window); removeAlert drops it.
void alert(int control, int keyCode);
void removeAlert(int control, int keyCode);

// ---- Dialogs ------------------------------------------------------------------------------
// text: "|" breaks lines. Returns the value of the button pressed.
int message(std::string_view text, std::string_view caption, Icon icon = kIconNone,
            int buttons = kButtonOk, int defaultButton = 0);
// Buttons given as captions joined by "|": returns the 1-based number of the one pressed.
int messageWithCaptions(std::string_view text, std::string_view caption, Icon icon,
                        std::string_view captions, int defaultButton = 1);
// Returns the number of the chosen item (0 = none). x, y in dialog units (0, 0: at the
// mouse).
int popup(std::string_view text, int x = 0, int y = 0);
void beep(int kind = 0);
void setWaitCursor(bool on);
// Shows text in a box captioned "Halt", runs the halt hook with exitCode, then ends the
// process with exitCode.
[[noreturn]] void halt(int exitCode, std::string_view text);
// The halt hook. A program installs one at start that ends its work abnormally: its file
// layer rolls the calling thread's open transaction back and closes its files
// (store::endProgram(store::ProgramEnd::Abnormal)); the toolkit knows nothing of files.
// A test's hook may end the process itself; a hook that returns lets halt exit.
void setHaltHook(std::function<void(int)> hook);

// The text shown for the help actions (no help file is installed).
void setHelpMissingText(std::string_view caption, std::string_view text);

// ---- Threads ------------------------------------------------------------------------------
// Starts a procedure on a new thread; returns its thread number, 0 on failure.
int startThread(std::function<void()> body, size_t stackSize);
int threadNumber();
// Waits until every thread started with startThread has ended (process end, tests).
void joinThreads();

// ---- Input from the back end (any thread, never blocks on a procedure thread) --------------
// Internal kinds of input that update the model without reaching the program.
constexpr int kInputText = -1;      // an entry's text changed
constexpr int kInputFocus = -2;     // the focus moved
constexpr int kInputKey = -3;       // a key the view did not handle (becomes AlertKey when listed)
constexpr int kInputGeometry = -4;  // the window's size changed without a Sized event
constexpr int kInputScrolled = -5;  // the user scrolled an image (scrollX, scrollY)
struct Input {
  int kind = 0;          // an event number or kInput...
  WindowId window = 0;
  int control = 0;
  int keyCode = -1;      // -1: none
  int keyChar = 0;
  int mouseX = -1;
  int mouseY = -1;
  int row = -1;          // list: absolute row; sheet: tab (1-based)
  int column = -1;       // list: column (1-based)
  bool hasText = false;
  std::string text;      // UTF-8
  int width = -1;        // dialog units (window, or the column of a ColumnResize)
  int height = -1;
  int thumb = -1;
  int scrollX = -1;      // image: the part on show, dialog units within the picture
  int scrollY = -1;
  bool moved = false;    // the window now stands at (x, y), dialog units
  int x = 0;
  int y = 0;
};
void postInput(const Input& input);

// The state of a window as the view would show it (for tests and back ends).
bool snapshotWindow(WindowId id, WindowState* out);

}  // namespace qv::tk
