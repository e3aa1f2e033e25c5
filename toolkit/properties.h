// Property numbers for getProperty/setProperty on windows, controls and the system.
// Values travel as texts; numeric properties read and write decimal text.
#pragma once

namespace qv::tk {

enum Property : int {
  kPropParent = 31239,          // control: number of the control it sits in (0 = window)
  kPropPageFileNamer = 31244,   // report: page-file naming routine (kept for the report engine)
  kPropUse = 31248,             // control: a use binding is attached ("1"/"0"; set it with bindUse)
  kPropNoLayout = 31257,        // control: left out of automatic resizing
  kPropDefaultWidth = 31296,    // control: its width is the toolkit's default
  kPropTarget = 31301,          // system: the window the calling thread's calls act on (0: its own)
  kPropClientWidth = 31311,     // window: inner width in dialog units
  kPropClientHeight = 31312,    // window: inner height in dialog units
  kPropText = 31744,            // window caption or control text (image: file name)
  kPropType = 31745,            // control type (ControlType)
  kPropMouseDownRow = 31776,    // list: row under the mouse at the last click (0 = none)
  kPropMouseDownColumn = 31781, // list: column under the mouse at the last click
  kPropDefault = 31838,         // button: the window's default button
  kPropDisable = 31839,         // control: disabled
  kPropDrop = 31840,            // list: drop-down row count (0 = plain list)
  kPropHide = 31845,            // control: hidden; window: not on show (kept until shown again)
  kPropIcon = 31848,            // control or window: icon name
  kPropIconize = 31849,         // window: iconized
  kPropResize = 31850,          // window: the user may resize it
  kPropMaximize = 31855,        // window: maximized
  kPropReadOnly = 31867,        // entry: read-only
  kPropTrn = 31880,             // text, prompt: transparent background
  kPropVScroll = 31883,         // list: vertical scroll bar shown
  kPropItems = 31886,           // list: number of visible rows
  kPropSelected = 31887,        // list: selected row; sheet: selected tab (1-based)
  kPropAcceptAll = 31898,       // window: an accept-all pass is running
  kPropVScrollPos = 31902,      // list: thumb position in percent (0-100)
  kPropToolTip = 31904,         // control: tip text
  kPropVisible = 31911,         // control: visible on screen (not hidden, on the shown tab)
  kPropMinWidth = 31917,        // window: least width
  kPropMinHeight = 31918,
  kPropMaxWidth = 31919,        // window: greatest width
  kPropMaxHeight = 31920,
  kPropDeferMove = 31933,       // system, per thread: above 0 changes are collected; 0 or less shows them together
  kPropEditControl = 32005,     // list, index = column: control shown over the cell (0 = none)
  kPropAlert = 32006,           // control (0 = window), index = slot 1-255: alert key code
  kPropNextControl = 32011,     // window, index = control: next control in tab order (0 = end)
  kPropColumnPicture = 32261,   // list, index = column: the column's picture text
  kPropColumnFormat = 32266,    // list, index = column: the column's group of the format text ("" = no column)
  kPropColumnColor = 32296,     // list, index = column: text colour (-1 = none)

  // Numbers below are this toolkit's own.
  kPropXPos = 33001,            // dialog units
  kPropYPos = 33002,
  kPropWidth = 33003,
  kPropHeight = 33004,
  kPropTimer = 33010,           // window: timer period in hundredths of a second, 0 = off
  kPropStatusText = 33011,      // window, index = zone (1-based): status bar text
  kPropStatusWidths = 33012,    // window: zone widths in dialog units, "100,60,-1"
  kPropProgress = 33020,        // progress bar: value
  kPropRangeLow = 33021,        // progress bar, spin: range
  kPropRangeHigh = 33022,
  kPropFill = 33031,            // box: fill colour (0xBBGGRR, -1 none)
  kPropColor = 33032,           // box: frame colour
  kPropChecked = 33033,         // check box, menu item: "1"/"0"
  kPropMessage = 33040,         // control: status-bar message shown while it has focus
  kPropHelp = 33041,            // window or control: help topic
  kPropFirstField = 33050,      // window: first control number
  kPropLastField = 33051,       // window: last control number
  kPropThread = 33052,          // system: calling thread's number
  kPropFrame = 33053,           // system: id of the application frame window (0 = none)
  kPropStdAction = 33054,       // button or menu item: standard action (StandardAction)
  kPropTrackMouse = 33055,      // control: reports MouseMove while the pointer is over it
  kPropFrom = 33056,            // combo box: its choices joined by "|"
  kPropImageWidth = 33057,      // image: natural width of the picture in pixels (0 = none)
  kPropImageHeight = 33058,     // image: natural height
  kPropContentWidth = 33059,    // image: width the picture is drawn at (dialog units, 0 = fit the box)
  kPropContentHeight = 33060,
  kPropScrollX = 33061,         // image: left edge of the part on show, within the picture (dialog units)
  kPropScrollY = 33062,         // image: top edge of the part on show
};

// Colours as 0xBBGGRR.
constexpr int kColorNone = -1;
constexpr int kColorGrayText = static_cast<int>(0x80000011u);

}  // namespace qv::tk
