// The icons a program names (a control's icon property, an icon block of a popup menu
// entry): "~name" or "name", in any case, with or without ".ico". The standard names
// take the icons of the desktop's style, so they match the rest of the screen:
//   insert add new, change edit, delete remove, print, query find search, select ok,
//   cancel, close exit, help, open, save, first top, last bottom, previous back,
//   next forward, up, down, refresh reload, stop, zoom view, tools, information,
//   warning, error, question.
// Other names have no icon here: the control shows its text alone.
#pragma once

#include <string>

#include <QIcon>

namespace qv::tk::qt {

// The icon of a name; a null icon for a blank or unknown one (GUI thread).
QIcon iconNamed(const std::string& name);

}  // namespace qv::tk::qt
