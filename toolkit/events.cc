/*
 * Turns an event number into the text name of that event through a single switch over the
 * constants of events.h, giving an empty string for other numbers.
 */
#include "toolkit/events.h"

namespace qv::tk {

std::string eventName(int event) {
  // Stays null only on the default path, which returns before the name is joined below. A new case
  // that breaks must set it.
  const char* name = nullptr;
  // Numbers have gaps and are matched exactly: 13 gives MouseMove and 15 AlertKey, but 14 has no
  // case. A constant added to the header without a case here gets an empty name.
  switch (event) {
    case kEventAccepted: name = "Accepted"; break;
    case kEventNewSelection: name = "NewSelection"; break;
    case kEventScrollUp: name = "ScrollUp"; break;
    case kEventScrollDown: name = "ScrollDown"; break;
    case kEventPageUp: name = "PageUp"; break;
    case kEventPageDown: name = "PageDown"; break;
    case kEventScrollTop: name = "ScrollTop"; break;
    case kEventScrollBottom: name = "ScrollBottom"; break;
    case kEventLocate: name = "Locate"; break;
    case kEventMouseUp: name = "MouseUp"; break;
    case kEventMouseIn: name = "MouseIn"; break;
    case kEventMouseOut: name = "MouseOut"; break;
    case kEventMouseMove: name = "MouseMove"; break;
    case kEventAlertKey: name = "AlertKey"; break;
    case kEventPreAlert: name = "PreAlert"; break;
    case kEventDragging: name = "Dragging"; break;
    case kEventDrag: name = "Drag"; break;
    case kEventDrop: name = "Drop"; break;
    case kEventScrollDrag: name = "ScrollDrag"; break;
    case kEventTabChanging: name = "TabChanging"; break;
    case kEventRejected: name = "Rejected"; break;
    case kEventDroppingDown: name = "DroppingDown"; break;
    case kEventDroppedDown: name = "DroppedDown"; break;
    case kEventScrollTrack: name = "ScrollTrack"; break;
    case kEventColumnResize: name = "ColumnResize"; break;
    case kEventSelected: name = "Selected"; break;
    case kEventCloseWindow: name = "CloseWindow"; break;
    case kEventCloseDown: name = "CloseDown"; break;
    case kEventOpenWindow: name = "OpenWindow"; break;
    case kEventOpenFailed: name = "OpenFailed"; break;
    case kEventLoseFocus: name = "LoseFocus"; break;
    case kEventGainFocus: name = "GainFocus"; break;
    case kEventSuspend: name = "Suspend"; break;
    case kEventResume: name = "Resume"; break;
    case kEventTimer: name = "Timer"; break;
    case kEventMove: name = "Move"; break;
    case kEventSize: name = "Size"; break;
    case kEventMaximize: name = "Maximize"; break;
    case kEventIconize: name = "Iconize"; break;
    case kEventCompleted: name = "Completed"; break;
    case kEventMoved: name = "Moved"; break;
    case kEventSized: name = "Sized"; break;
    case kEventBuildFile: name = "BuildFile"; break;
    case kEventBuildKey: name = "BuildKey"; break;
    case kEventBuildDone: name = "BuildDone"; break;
    // Also taken by kEventNone and by numbers a program makes up, such as kEventTimer + 1 = 524.
    // The result is empty, without the prefix.
    default: return std::string();
  }
  // The prefix is made a std::string first because two character pointers cannot be added. For 547
  // the result is "EVENT:Maximize".
  return std::string("EVENT:") + name;
}

}  // namespace qv::tk
