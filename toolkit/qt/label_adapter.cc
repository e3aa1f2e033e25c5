// Strings, prompts and texts. A prompt shows "&x" as an underlined access key; without
// a buddy Qt would print the ampersand, so it is taken out ("&&" stays one "&").
#include <QLabel>

#include "toolkit/accessible_name.h"
#include "toolkit/qt/control_adapter.h"

namespace qv::tk::qt {
namespace {

class LabelAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    label_ = new QLabel(parent);
    widget_ = label_;
    return label_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    label_->setText(qtText(c.type == kTypePrompt ? withoutAccessMark(c.text) : c.text));
    label_->setWordWrap(c.type == kTypeText);
    if (!c.box.hasSize) {
      label_->adjustSize();
      *size = label_->size();
    }
  }

 private:
  QLabel* label_ = nullptr;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeLabelAdapter(ControlContext* c, int n) { return std::make_unique<LabelAdapter>(c, n); }

}  // namespace qv::tk::qt
