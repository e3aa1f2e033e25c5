// The in-memory window and control model kept by the core on each window's thread.
// Internal to the toolkit.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace qv::tk::core {

struct ControlModel {
  ControlState state;      // what the view shows (rows filled at display time)
  ControlState shown;      // what the view was last sent
  bool onView = false;     // the view has the control
  std::string use;         // the structure's use name
  std::string help;
  int dropRows = 0;
  bool noLayout = false;
  bool defaultWidth = false;
  UseBinding* binding = nullptr;
  ListSource* source = nullptr;
  int top = 1;             // list: first row on show
  int mouseRow = 0;
  int mouseColumn = 0;
  std::map<int, int> alertSlots;        // slot -> key code
  std::map<int, int> editControls;      // column -> control
  std::map<int, std::string> extra;     // properties without a meaning here
};

struct CurrentEvent {
  int number = 0;
  int control = 0;
  int row = 0;             // TabChanging: the tab asked for
  bool fromFrameClose = false;
};

struct WindowModel {
  WindowId id = 0;
  int thread = 0;
  WindowId parent = 0;
  WindowId owner = 0;
  WindowSpec spec;
  WindowState state;       // controls empty; they live in `controls`
  std::vector<ControlModel> controls;  // tab order
  std::map<int, int> windowAlertSlots;
  std::map<int, std::string> extra;
  int focus = 0;
  CurrentEvent current;
  int timer = 0;           // hundredths
  int64_t nextTimerMs = 0;
  bool acceptAll = false;
  size_t acceptIndex = 0;
  bool closed = false;
  // A Sized was taken from the queue and the window was sent nothing since.
  bool sizedUnanswered = false;
  // Application frame: children still to be asked to close, in turn.
  bool closing = false;
  std::vector<WindowId> closeOrder;
  WindowId askedChild = 0;
  bool closeAgain = false;  // asked to close again while a round was running

  ControlModel* find(int number) {
    for (ControlModel& c : controls)
      if (c.state.number == number) return &c;
    return nullptr;
  }
};

}  // namespace qv::tk::core

namespace qv::tk::core {

// Owner-thread helpers shared by the core's files.
WindowModel* currentWindowModel();
void publishControlState(WindowModel* w, ControlModel* c);
void publishWindowState(WindowModel* w);
int listVisibleRows(const WindowModel& w, const ControlModel& c);
// Deferred moves of the calling thread: while the count is above 0 changes to controls
// are collected; setting it to 0 or less shows them together.
int deferredMoves();
void setDeferredMoves(int count);
// The window the calling thread's control calls act on (system property 31301).
bool setTarget(WindowId id);
// The default box of a button made at run time, from its text.
void defaultButtonSize(ControlModel* c);
// Runs the calling thread's hooks registered for this event of window id.
void runEventHooks(WindowId id, int event, int control);
std::string utf8(std::string_view ansi);
std::string ansi(std::string_view utf8);
// Sends the view what the calling thread changed since its last wait, as one batch
// (nothing while deferred moves are collected).
void flushChanges();
// How many changes of a control the core has been asked to show so far (each once the
// old way: one call to the view with the whole state).
uint64_t publishRequests();
// Waits until every thread with an open window, but the caller, waits for input (with
// nothing new since it began to wait) or for the user; false after timeoutMs.
bool waitUntilIdle(int timeoutMs);
// A back end has answered the box `thread` waits on: until the thread runs again it
// counts as busy.
void markResuming(int thread);
// The threads that wait for the user in a message box or popup menu. A thread counts from
// the moment it asks for the box, before the back end has put it on show.
std::vector<int> threadsWaitingForTheUser();

}  // namespace qv::tk::core
