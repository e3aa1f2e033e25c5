// Images: the file's bytes (read on the owner thread) decoded once and drawn into the
// control's box keeping their proportions. A drawing (SVG, the report's page files) is
// drawn from its vectors at the size shown, so a zoomed page stays sharp; a picture is
// decoded (JPEG through the JPEG reader Qt loads on demand) and scaled. A click reports itself, as on a box.
//
// An image given a size of its own (contentWidth, contentHeight) is drawn at that size in
// a scroll area: the box shows the part from (scrollX, scrollY) on, with real scroll bars
// where the picture is larger, and the bars tell the program where the user scrolled to.
// Only the part on show is painted.
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QWidget>

#include <cmath>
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
    area_ = new QScrollArea(parent);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setAlignment(Qt::AlignCenter);
    area_->setFocusPolicy(Qt::NoFocus);  // its keys are the window's, as on a plain picture
    picture_ = new PictureWidget(area_);
    area_->setWidget(picture_);
    // What lies behind the picture shows through, as behind a plain one.
    area_->setAutoFillBackground(false);
    area_->viewport()->setAutoFillBackground(false);
    picture_->setAutoFillBackground(false);
    fit(true);
    for (QScrollBar* bar : {area_->horizontalScrollBar(), area_->verticalScrollBar()})
      QObject::connect(bar, &QScrollBar::valueChanged, guard(), [this] { reportScroll(); });
    widget_ = area_;
    return area_;
  }
  void show(const ControlState& c, const ControlDelta* delta, QSize* size) override {
    if (c.imageData.get() != key_) {
      key_ = c.imageData.get();
      picture_->showBytes(key_, isJpegName(c.text));
    }
    const bool ownSize = c.contentWidth > 0 && c.contentHeight > 0;
    fit(!ownSize);
    if (ownSize) {
      QSize drawn(context_->pxX(c.contentWidth), context_->pxY(c.contentHeight));
      if (picture_->size() != drawn) picture_->resize(drawn);
      if (!delta || (delta->parts & (kPartNew | kPartScroll))) {
        // Once the box has its new size, which the window gives it after this call.
        wanted_ = QPoint(context_->pxX(c.scrollX), context_->pxY(c.scrollY));
        QMetaObject::invokeMethod(guard(), [this] { scrollTo(wanted_); }, Qt::QueuedConnection);
      }
    }
    *size = picture_->naturalSize();
    picture_->update();
  }
  QWidget* mouseWidget() const override { return picture_; }
  bool filter(QObject* watched, QEvent* event, ControlState*) override {
    // On the picture, or beside a small one within the box.
    return reportClick(context_, number_, picture_, watched, event) ||
           reportClick(context_, number_, area_, watched, event);
  }

 private:
  // Fitted into the box, without bars; or at a size of its own, with them where needed.
  void fit(bool on) {
    area_->setWidgetResizable(on);
    Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    area_->setHorizontalScrollBarPolicy(policy);
    area_->setVerticalScrollBarPolicy(policy);
  }
  void scrollTo(QPoint at) {
    applying_ = true;
    area_->horizontalScrollBar()->setValue(at.x());
    area_->verticalScrollBar()->setValue(at.y());
    applying_ = false;
    reportScroll();  // the bars may hold less than the program asked for
  }
  // Tells the program the part on show, in dialog units, when it changed.
  void reportScroll() {
    if (applying_ || area_->widgetResizable()) return;
    const FontMetrics& m = context_->windowMetrics();
    QPoint at(static_cast<int>(std::lround(area_->horizontalScrollBar()->value() / m.pixelsPerDluX)),
              static_cast<int>(std::lround(area_->verticalScrollBar()->value() / m.pixelsPerDluY)));
    if (at == reported_) return;
    reported_ = at;
    Input in;
    in.kind = kInputScrolled;
    in.control = number_;
    in.scrollX = at.x();
    in.scrollY = at.y();
    context_->postToProgram(in);
  }

  QScrollArea* area_ = nullptr;
  PictureWidget* picture_ = nullptr;
  const std::string* key_ = nullptr;  // the bytes shown
  QPoint wanted_;                      // the program's scroll position, in pixels
  QPoint reported_{-1, -1};            // the last position told to the program
  bool applying_ = false;
};

}  // namespace

std::unique_ptr<ControlAdapter> makeImageAdapter(ControlContext* c, int n) { return std::make_unique<ImageAdapter>(c, n); }

}  // namespace qv::tk::qt
