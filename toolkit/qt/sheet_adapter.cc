// Sheets: a frame with a tab bar. A click on a tab puts the bar back on the program's tab
// and asks with TabChanging: the program lets the change through (the toolkit then
// selects the tab) or refuses it. The tabs themselves are controls the window adds.
#include <algorithm>

#include <QFrame>
#include <QTabBar>

#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

class SheetAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    tabs_ = new QTabBar(frame);
    tabs_->setObjectName("tabs");
    tabs_->setDrawBase(false);
    QObject::connect(tabs_, &QTabBar::currentChanged, guard(), [this](int index) {
      if (index < 0 || index + 1 == selected_) return;
      tabs_->blockSignals(true);
      if (selected_ >= 1 && selected_ <= tabs_->count()) tabs_->setCurrentIndex(selected_ - 1);
      tabs_->blockSignals(false);
      Input in;
      in.kind = kEventTabChanging;
      in.control = number_;
      in.row = index + 1;
      context_->postToProgram(in);
    });
    widget_ = frame;
    return frame;
  }
  QWidget* keyWidget() const override { return tabs_; }
  void show(const ControlState& c, const ControlDelta*, QSize*) override {
    selected_ = c.selected;
    int width = c.box.hasSize ? context_->pxX(c.box.width) : widget_->width();
    tabs_->setGeometry(2, 0, std::max(width - 4, 10), tabs_->sizeHint().height());
    if (c.selected >= 1 && c.selected <= tabs_->count() && tabs_->currentIndex() != c.selected - 1) {
      tabs_->blockSignals(true);
      tabs_->setCurrentIndex(c.selected - 1);
      tabs_->blockSignals(false);
    }
  }

 private:
  QTabBar* tabs_ = nullptr;
  int selected_ = 0;  // the program's tab
};

}  // namespace

std::unique_ptr<ControlAdapter> makeSheetAdapter(ControlContext* c, int n) { return std::make_unique<SheetAdapter>(c, n); }

}  // namespace qv::tk::qt
