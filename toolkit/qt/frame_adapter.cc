// Boxes, regions, lines and group frames: shapes without input.
#include <QFrame>
#include <QGroupBox>

#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

// build creates either a group box or a plain frame, by control type, and show tells them apart by
// which pointer is set. *size is left as the caller passed it.
class FrameAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState& c) override {
    if (c.type == kTypeGroup) {
      group_ = new QGroupBox(parent);
      widget_ = group_;
      return group_;
    }
    frame_ = new QFrame(parent);
    if (c.type == kTypeLine) frame_->setFrameShape(QFrame::HLine);
    widget_ = frame_;
    return frame_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize*) override {
    if (group_) {
      group_->setTitle(qtText(c.text));
      return;
    }
    // Lines and regions have nothing to update here. A box with colour 0 and fill 0xFF0000 gets
    // "QFrame{border:1px solid #000000;background:#0000ff;}"; a negative fill leaves the
    // background part out.
    if (c.type == kTypeBox) {
      QString style = QString("QFrame{border:1px solid %1;").arg(colorName(c.color));
      if (c.fill >= 0) style += QString("background:%1;").arg(colorName(c.fill));
      frame_->setStyleSheet(style + "}");
    }
  }

 private:
  QFrame* frame_ = nullptr;
  QGroupBox* group_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeFrameAdapter(ControlContext* c, int n) { return std::make_unique<FrameAdapter>(c, n); }

}  // namespace qv::tk::qt
