/*
 * Ties one menu, menu item or separator to Qt's menus. place() creates the Qt object and, for an
 * item, posts each choice to the program. show() then carries the control's state onto action_,
 * and does nothing while that is null, as place() leaves it for a separator.
 */
#include "toolkit/qt/menu_part.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace qv::tk::qt {

MenuPart::~MenuPart() {
  // An item made at run time goes with its control; a menu goes with the bar.
  if (action_ && !menu_) action_->deleteLater();
}

void MenuPart::place(QMenuBar* bar, QMenu* parent, const ControlState& c) {
  QString text = qtText(c.text);
  if (c.type == kTypeMenu) {
    menu_ = parent ? parent->addMenu(text) : bar->addMenu(text);
    action_ = menu_->menuAction();
    return;
  }
  if (c.separator) {
    if (parent) parent->addSeparator();
    return;
  }
  action_ = parent ? parent->addAction(text) : bar->addAction(text);
  checkItem_ = c.checkItem;
  // guard_ is the connection's context: once it is destroyed the lambda no longer runs, even while
  // the action still waits for deleteLater.
  QObject::connect(action_, &QAction::triggered, &guard_, [this](bool checked) {
    Input in;
    in.kind = kEventAccepted;
    in.control = number_;
    if (checkItem_) {
      in.hasText = true;
      in.text.assign(1, checked ? '1' : '0');
    }
    context_->postToProgram(in);
  });
}

void MenuPart::show(const ControlState& c) {
  if (!action_) return;
  checkItem_ = c.checkItem;
  if (menu_) menu_->setTitle(qtText(c.text));
  else action_->setText(qtText(c.text));
  action_->setStatusTip(qtText(c.message));
  action_->setEnabled(!c.disabled);
  action_->setVisible(!c.hidden);
  action_->setCheckable(c.checkItem);
  // setChecked emits toggled, not triggered, so this posts nothing back to the program.
  if (c.checkItem) action_->setChecked(c.checked);
}

}  // namespace qv::tk::qt
