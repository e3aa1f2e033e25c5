// Images: the file's bytes (read on the owner thread) decoded once and drawn into the
// control's box keeping their proportions. A drawing (SVG, the report's page files) is
// drawn from its vectors at the size shown, so a zoomed page stays sharp; a picture is
// decoded (JPEG through libjpeg) and scaled. A click reports itself, as on a box.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <memory>

#include "toolkit/image_file.h"
#include "toolkit/qt/control_adapter.h"
#include "toolkit/qt/jpeg_decoder.h"

namespace qv::tk::qt {
namespace {

// True when the bytes are an SVG drawing: its root element within the first bytes.
bool isSvg(const std::string& data) {
  std::string_view head(data.data(), std::min<size_t>(data.size(), 1024));
  return head.find("<svg") != std::string_view::npos;
}

class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(QWidget* parent) : QWidget(parent) {}

  void showBytes(const std::string* data, bool jpeg) {
    image_ = QImage();
    scaled_ = QImage();
    drawing_.reset();
    if (data && isSvg(*data)) {
      auto renderer = std::make_unique<QSvgRenderer>(QByteArray(data->data(), static_cast<qsizetype>(data->size())));
      if (renderer->isValid()) drawing_ = std::move(renderer);
    } else if (data && jpeg) {
      decodeJpeg(*data, &image_);
    } else if (data) {
      image_.loadFromData(reinterpret_cast<const uchar*>(data->data()), static_cast<int>(data->size()));
    }
    update();
  }
  QSize naturalSize() const { return drawing_ ? drawing_->defaultSize() : image_.size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QSize natural = naturalSize();
    if (natural.isEmpty() || width() <= 0 || height() <= 0) return;
    QSize fitted = natural.scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    if (drawing_) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      drawing_->render(&painter, QRectF(target));  // from the vectors, at the device's scale
      return;
    }
    // A picture is scaled once per size, at the device's pixels.
    qreal ratio = devicePixelRatioF();
    QSize pixels(qRound(fitted.width() * ratio), qRound(fitted.height() * ratio));
    if (scaled_.size() != pixels) {
      scaled_ = image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      scaled_.setDevicePixelRatio(ratio);
    }
    painter.drawImage(target.topLeft(), scaled_);
  }

 private:
  QImage image_, scaled_;
  std::unique_ptr<QSvgRenderer> drawing_;
};

class ImageAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* build(QWidget* parent, const ControlState&) override {
    picture_ = new PictureWidget(parent);
    widget_ = picture_;
    return picture_;
  }
  void show(const ControlState& c, const ControlDelta*, QSize* size) override {
    if (c.imageData.get() != key_) {
      key_ = c.imageData.get();
      picture_->showBytes(key_, isJpegName(c.text));
    }
    *size = picture_->naturalSize();
    picture_->update();
  }
  bool filter(QObject* watched, QEvent* event, ControlState*) override {
    return reportClick(context_, number_, widget_, watched, event);
  }

 private:
  PictureWidget* picture_ = nullptr;
  const std::string* key_ = nullptr;  // the bytes shown
};

}  // namespace

std::unique_ptr<ControlAdapter> makeImageAdapter(ControlContext* c, int n) { return std::make_unique<ImageAdapter>(c, n); }

}  // namespace qv::tk::qt
