// Progress bars.
#include <algorithm>

#include <QProgressBar>

#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

// show() uses the bar that build() made, so build() has to come first.
class ProgressAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    bar_ = new QProgressBar(parent);
    widget_ = bar_;
    return bar_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    // The range spans at least one step: 0 to 0 would turn the bar into Qt's busy indicator.
    bar_->setRange(c.rangeLow, std::max(c.rangeHigh, c.rangeLow + 1));
    // QProgressBar ignores a value outside its range, so 120 of 100 is shown as 100.
    bar_->setValue(std::clamp(c.progress, c.rangeLow, c.rangeHigh));
    *size = bar_->sizeHint();
  }

 private:
  QProgressBar* bar_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeProgressAdapter(ControlContext* c, int n) {
  return std::make_unique<ProgressAdapter>(c, n);
}

}  // namespace qv::tk::qt
