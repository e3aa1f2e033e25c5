/*
 * Wraps the application's style so that two standard icons are handed out as placeholders.
 * standardIcon returns a QIcon around a DeferredIconEngine, which holds the base style and the
 * icon's number; the first request that needs the picture fetches it from the base style, and
 * later ones reuse it. Other icons go straight to the base style.
 */
#include "toolkit/qt/deferred_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace qv::tk::qt {
namespace {

// Asks the base style for its icon on first use and passes every request on to it.
class DeferredIconEngine : public QIconEngine {
 public:
  DeferredIconEngine(QStyle* base, QStyle::StandardPixmap which) : base_(base), which_(which) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return icon().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  // This too fetches the picture: whether it is null is not known before.
  bool isNull() override { return icon().isNull(); }
  QString key() const override { return QStringLiteral("qv-deferred-standard-icon"); }
  // QIcon clones the engine when a shared icon is detached. A copy made before the first use
  // fetches the picture for itself; one made later takes over the picture already read.
  QIconEngine* clone() const override {
    auto* copy = new DeferredIconEngine(base_, which_);
    copy->icon_ = icon_;
    copy->read_ = read_;
    return copy;
  }

 private:
  const QIcon& icon() {
    if (!read_) {
      // Set whether or not the base style still exists, so the question is asked once; with the
      // style gone the icon stays null.
      read_ = true;
      if (base_) icon_ = base_->standardIcon(which_, nullptr, nullptr);
    }
    return icon_;
  }

  // An icon can outlive the style it came from; QPointer turns null when the style is deleted,
  // where a plain pointer would dangle.
  QPointer<QStyle> base_;
  QStyle::StandardPixmap which_;
  QIcon icon_;
  bool read_ = false;
};

bool deferred(QStyle::StandardPixmap icon) {
  return icon == QStyle::SP_ToolBarHorizontalExtensionButton || icon == QStyle::SP_ToolBarVerticalExtensionButton;
}

}  // namespace

DeferredIconStyle::DeferredIconStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  // Only the icons asked for without an option: with one, the picture may depend on it.
  if (deferred(icon) && option == nullptr) return QIcon(new DeferredIconEngine(baseStyle(), icon));
  return QProxyStyle::standardIcon(icon, option, widget);
}

void installDeferredIconStyle() {
  // Without this test a second call would wrap the wrapper.
  if (dynamic_cast<DeferredIconStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new DeferredIconStyle(QApplication::style()->name()));
}

}  // namespace qv::tk::qt
