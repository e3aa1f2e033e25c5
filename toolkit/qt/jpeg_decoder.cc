#include "toolkit/qt/jpeg_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace qv::tk::qt {

namespace {
constexpr int kLargestSide = 20000;
}  // namespace

bool decodeJpeg(const std::string& data, QImage* out) {
  *out = QImage();
  if (data.empty()) return false;
  QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  // The format is fixed: bytes of another kind are refused, not decoded as what they are.
  QImageReader reader(&buffer, "jpeg");
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || size.width() > kLargestSide || size.height() > kLargestSide) return false;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return false;
  *out = image.convertToFormat(QImage::Format_RGB888);
  return !out->isNull();
}

}  // namespace qv::tk::qt
