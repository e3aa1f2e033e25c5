/*
 * Draws report pages measured in thousandths of an inch, once for SVG bytes and once for paper.
 * Both go through paintPage and differ only in the scale: 1.0 for the SVG, whose unit is that
 * thousandth, and resolution / 1000 for a printer. paintPageFile takes the other way back: it
 * plays finished SVG bytes into a rectangle and needs no page data.
 */
#include "toolkit/qt/page_painter.h"

#include <cmath>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QSvgRenderer>

#include "toolkit/control_types.h"
#include "toolkit/qt/jpeg_decoder.h"

namespace qv::tk::qt {
namespace {

QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

QImage decodeImage(const std::string& data) {
  QImage image;
  // FF D8 opens a JPEG stream, which goes to the toolkit's own decoder; other formats are left to
  // Qt to recognise.
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
      static_cast<unsigned char>(data[1]) == 0xD8) {
    decodeJpeg(data, &image);
  } else {
    image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
  }
  return image;
}

}  // namespace

void paintPage(QPainter* p, const PageImage& page, double k) {
  auto px = [k](int v) { return static_cast<int>(std::lround(v * k)); };
  p->save();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::TextAntialiasing, true);
  QPen pen(Qt::black);
  // Lines are a hundredth of an inch thick: 6 dots at 600 dpi (k = 0.6), and never less than one
  // dot at small scales.
  pen.setWidth(std::max(1, px(10)));
  p->setPen(pen);
  p->setBrush(Qt::NoBrush);
  for (const PageItem& i : page.items) {
    // Rounding can bring a thin item to 0, so each side keeps at least one dot.
    QRect r(px(i.x), px(i.y), std::max(px(i.width), 1), std::max(px(i.height), 1));
    switch (i.type) {
      case kTypeBox:
        p->drawRect(r);
        break;
      case kTypeLine:
        p->drawLine(px(i.x), px(i.y), px(i.x + i.width), px(i.y + i.height));
        break;
      case kTypeImage:
        if (i.imageData) {
          QImage image = decodeImage(*i.imageData);
          // An image that could not be decoded is left out and the rest of the page is still
          // drawn.
          if (!image.isNull()) p->drawImage(r, image);
        }
        break;
      default: {
        QFont font(qs(i.fontName));
        // Point sizes: 1000 thousandths of an inch hold 72 points.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(i.fontSize * 1000.0 / 72.0 * k))));
        font.setBold(i.bold);
        p->setFont(font);
        int align = i.align == 'C' ? Qt::AlignHCenter : i.align == 'R' ? Qt::AlignRight : Qt::AlignLeft;
        p->drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine, qs(i.text));
        break;
      }
    }
  }
  p->restore();
}

std::string renderPageSvg(const PageImage& page) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  int w = std::max(1, page.width), h = std::max(1, page.height);
  svg.setResolution(1000);  // one unit is a thousandth of an inch
  svg.setSize(QSize(w, h));
  svg.setViewBox(QRect(0, 0, w, h));
  svg.setTitle("page " + QString::number(page.number));
  {
    QPainter painter;
    if (!painter.begin(&svg)) return std::string();
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    paintPage(&painter, page, 1.0);
    // The generator completes the SVG when painting ends, so the bytes are read only after this.
    if (!painter.end()) return std::string();
  }
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool paintPageFile(QPainter* painter, const std::string& svg, const QRectF& target) {
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return false;
  renderer.render(painter, target);
  return true;
}

bool printPagesOn(QPrinter* printer, const std::vector<PageImage>& pages) {
  if (pages.empty()) return true;
  const PageImage& first = pages.front();
  double shortSide = std::min(first.width, first.height) / 1000.0;
  double longSide = std::max(first.width, first.height) / 1000.0;
  // The size is given upright and the orientation turns it: a first page of 11000 by 8500 becomes
  // 8.5 by 11 inches, landscape. The whole job keeps the first page's paper.
  printer->setPageSize(QPageSize(QSizeF(shortSide, longSide), QPageSize::Inch));
  printer->setPageOrientation(first.width > first.height ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Puts the origin at the paper's corner instead of inside the margins, as the item positions
  // expect.
  printer->setFullPage(true);
  QPainter painter;
  if (!painter.begin(printer)) return false;
  double k = printer->resolution() / 1000.0;
  for (size_t n = 0; n < pages.size(); ++n) {
    // begin() has already opened the first sheet.
    if (n > 0 && !printer->newPage()) return false;
    paintPage(&painter, pages[n], k);
  }
  return painter.end();
}

}  // namespace qv::tk::qt
