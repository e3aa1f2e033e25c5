// Spin boxes: each step of the arrows is a new selection the program may take at once;
// leaving the box accepts its value.
#include <QSpinBox>

#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

class SpinAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    spin_ = new QSpinBox(parent);
    QObject::connect(spin_, &QSpinBox::valueChanged, guard(), [this](int value) { report(kEventNewSelection, value); });
    QObject::connect(spin_, &QSpinBox::editingFinished, guard(), [this] { report(kEventAccepted, spin_->value()); });
    widget_ = spin_;
    return spin_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    spin_->blockSignals(true);
    spin_->setRange(c.rangeLow, c.rangeHigh);
    spin_->setValue(qtText(c.text).toInt());
    spin_->blockSignals(false);
    *size = spin_->sizeHint();
  }

 private:
  void report(int kind, int value) {
    Input in;
    in.kind = kind;
    in.control = number_;
    in.hasText = true;
    in.text = std::to_string(value);
    context_->postToProgram(in);
  }
  QSpinBox* spin_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeSpinAdapter(ControlContext* c, int n) { return std::make_unique<SpinAdapter>(c, n); }

}  // namespace qv::tk::qt
