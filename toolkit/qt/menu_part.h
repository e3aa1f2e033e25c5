// A menu or a menu item of a window's menu bar: its action (and for a menu, its QMenu),
// placed under its parent, shown from the control's state; choosing an item is Accepted,
// with the new mark of a check item.
#pragma once

#include <QPointer>

#include "toolkit/qt/control_adapter.h"

class QAction;
class QMenu;
class QMenuBar;

namespace qv::tk::qt {

class MenuPart {
 public:
  MenuPart(ControlContext* context, int number) : context_(context), number_(number) {}
  ~MenuPart();
  MenuPart(const MenuPart&) = delete;
  MenuPart& operator=(const MenuPart&) = delete;

  // Places the part at the end of `parent`, or of the bar when it has none. A separator
  // leaves a line and keeps nothing.
  void place(QMenuBar* bar, QMenu* parent, const ControlState& state);
  void show(const ControlState& state);

  QAction* action() const { return action_; }
  QMenu* menu() const { return menu_; }

 private:
  ControlContext* context_;
  int number_;
  bool checkItem_ = false;
  QPointer<QAction> action_;
  QPointer<QMenu> menu_;
  QObject guard_;  // the context of the action's connection
};

}  // namespace qv::tk::qt
