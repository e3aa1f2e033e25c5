// A window structure as loaded from a module resource: the window and its controls.
// Texts here are UTF-8; the toolkit converts them at its edge.
#pragma once

#include <string>
#include <vector>

#include "toolkit/control_types.h"

namespace qv::tk {

// A box in dialog units. A missing position or size takes the toolkit's default.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool hasPosition = false;
  bool hasSize = false;
};

struct ControlSpec {
  int number = 0;        // from 1 in declaration order; menus and items negative
  ControlType type = kTypeNone;
  int parent = 0;        // sheet, tab, group or menu it sits in (0 = the window)
  Box box;
  std::string text;      // caption, prompt, button text, image file name
  std::string picture;   // entry picture; a list's format text
  std::string message;   // status-bar message
  std::string tip;
  std::string help;
  std::string use;       // name of the variable the program binds to it
  int stdAction = 0;     // StandardAction of a button or menu item
  int rangeLow = 0;
  int rangeHigh = 100;
  int dropRows = 0;
  bool vscroll = false;
  bool disabled = false;
  bool hidden = false;
  bool checkItem = false;  // a menu item with a check mark
  bool isDefault = false;  // the window's default button
  bool readOnly = false;
  bool noLayout = false;
  bool transparent = false;
  bool separator = false;  // a menu separator (number 0)
};

struct WindowSpec {
  std::string module;
  std::string name;
  std::string caption;
  Box box;
  std::string fontName = "MS Sans Serif";
  int fontSize = 8;
  std::string help;
  bool frame = false;      // the application frame: MDI area, menu bar, status bar
  bool mdi = false;        // opens inside the application frame
  bool resizable = false;
  bool maximized = false;
  bool iconized = false;
  bool modal = false;
  bool tool = false;       // a small floating window kept above the window that owns it
  bool hidden = false;     // opens out of sight, until the program shows it (kPropHide 0)
  int timer = 0;           // hundredths of a second
  std::vector<int> statusWidths;  // zone widths in dialog units, -1 = the rest
  std::vector<ControlSpec> controls;  // declaration order = tab order
};

}  // namespace qv::tk
