// Images: the file's bytes (read on the owner thread) decoded once, JPEG through
// libjpeg, and scaled into the control's box keeping their proportions.
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "toolkit/image_file.h"
#include "toolkit/qt/control_adapter.h"
#include "toolkit/qt/jpeg_decoder.h"

namespace qv::tk::qt {
namespace {

class ImageAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    label_ = new QLabel(parent);
    label_->setAlignment(Qt::AlignCenter);
    widget_ = label_;
    return label_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    if (c.imageData.get() != key_) {
      key_ = c.imageData.get();
      image_ = QImage();
      if (c.imageData) {
        if (isJpegName(c.text)) decodeJpeg(*c.imageData, &image_);
        else image_.loadFromData(reinterpret_cast<const uchar*>(c.imageData->data()),
                                 static_cast<int>(c.imageData->size()));
      }
    }
    int width = c.box.hasSize ? context_->pxX(c.box.width) : image_.width();
    int height = c.box.hasSize ? context_->pxY(c.box.height) : image_.height();
    *size = image_.size();
    if (!image_.isNull() && width > 0 && height > 0)
      label_->setPixmap(QPixmap::fromImage(image_.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
      label_->clear();
  }

 private:
  QLabel* label_ = nullptr;
  const std::string* key_ = nullptr;  // the bytes decoded last
  QImage image_;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeImageAdapter(ControlContext* c, int n) { return std::make_unique<ImageAdapter>(c, n); }

}  // namespace qv::tk::qt
