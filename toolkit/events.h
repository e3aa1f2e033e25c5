// Event numbers, key codes and mouse codes that the toolkit reports to programs.
#pragma once

#include <string>

namespace qv::tk {

enum Event : int {
  kEventNone = 0,
  kEventAccepted = 1,
  kEventNewSelection = 2,
  kEventScrollUp = 3,
  kEventScrollDown = 4,
  kEventPageUp = 5,
  kEventPageDown = 6,
  kEventScrollTop = 7,
  kEventScrollBottom = 8,
  kEventLocate = 9,
  kEventMouseUp = 10,
  kEventMouseIn = 11,
  kEventMouseOut = 12,
  kEventMouseMove = 13,
  kEventAlertKey = 15,
  kEventPreAlert = 16,
  kEventDragging = 17,
  kEventDrag = 18,
  kEventDrop = 19,
  kEventScrollDrag = 20,
  kEventTabChanging = 21,
  kEventRejected = 26,
  kEventDroppingDown = 27,
  kEventDroppedDown = 28,
  kEventScrollTrack = 29,
  kEventColumnResize = 30,
  kEventSelected = 257,
  kEventCloseWindow = 513,
  kEventCloseDown = 514,
  kEventOpenWindow = 515,
  kEventOpenFailed = 516,
  kEventLoseFocus = 517,
  kEventGainFocus = 518,
  kEventSuspend = 520,
  kEventResume = 521,
  kEventTimer = 523,
  kEventMove = 544,
  kEventSize = 545,
  // The user asks to maximize or iconize a window; cycling the event refuses it.
  kEventMaximize = 547,
  kEventIconize = 548,
  kEventCompleted = 549,
  kEventMoved = 560,
  kEventSized = 561,
  kEventBuildFile = 576,
  kEventBuildKey = 577,
  kEventBuildDone = 578,
};

// "EVENT:Accepted" for 1 and so on; "" for a number that is no event.
std::string eventName(int event);

// Key codes: the virtual key plus these modifier bits.
constexpr int kKeyShift = 256;
constexpr int kKeyCtrl = 512;
constexpr int kKeyAlt = 1024;

// Virtual keys used by the framework.
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kKeyF = 70;  // letter keys are their upper-case character
constexpr int kKeyF1 = 112;
constexpr int kKeyApostrophe = 222;  // Ctrl+' is 734

// Mouse codes, reported as key codes.
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kMouseLeft2 = 5;
constexpr int kMouseRight2 = 6;
constexpr int kMouseLeftUp = 129;
constexpr int kMouseRightUp = 130;

}  // namespace qv::tk
