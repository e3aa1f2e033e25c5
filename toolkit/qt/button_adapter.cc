// Push buttons, and check boxes with their radio and option kin: a click is Accepted.
#include <algorithm>

#include <QCheckBox>
#include <QPushButton>

#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

// Qt sends clicked for a press of the mouse and for the keyboard alike, so both arrive at the
// program as the same Accepted with the left-button code.
class ButtonAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    button_ = new QPushButton(parent);
    QObject::connect(button_, &QPushButton::clicked, guard(), [this] {
      Input in;
      in.kind = kEventAccepted;
      in.control = number_;
      in.keyCode = kMouseLeft;
      context_->postToProgram(in);
    });
    widget_ = button_;
    return button_;
  }
  // The width is the larger of 45 dialog units and Qt's own hint, so a long caption widens the
  // button while a short one keeps the 45; the height is fixed at 14 units.
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    button_->setText(qtText(c.text));
    button_->setDefault(c.isDefault);
    *size = QSize(std::max(context_->pxX(45), button_->sizeHint().width()), context_->pxY(14));
  }

 private:
  QPushButton* button_ = nullptr;
};

class CheckAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    box_ = new QCheckBox(parent);
    // clicked, not toggled: setChecked in show would also send toggled, and the program's own
    // change would come back to it as if the user had made it.
    QObject::connect(box_, &QCheckBox::clicked, guard(), [this](bool on) {
      Input in;
      in.kind = kEventAccepted;
      in.control = number_;
      in.hasText = true;
      // The state after the click travels as text, "1" for on and "0" for off, the form
      // kPropChecked uses.
      in.text.assign(1, on ? '1' : '0');
      context_->postToProgram(in);
    });
    widget_ = box_;
    return box_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    box_->setText(qtText(c.text));
    box_->setChecked(c.checked);
    *size = box_->sizeHint();
  }

 private:
  QCheckBox* box_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeButtonAdapter(ControlContext* c, int n) { return std::make_unique<ButtonAdapter>(c, n); }
std::unique_ptr<ControlAdapter> makeCheckAdapter(ControlContext* c, int n) { return std::make_unique<CheckAdapter>(c, n); }

}  // namespace qv::tk::qt
