// Draws laid-out report pages with Qt: into page files as SVG (any thread; no widget is
// needed), from those files at the scale shown, and onto a printer.
#pragma once

#include <string>
#include <vector>

#include "toolkit/report_page.h"

class QPainter;
class QRectF;
class QPrinter;

namespace qv::tk::qt {

// Paints a page scaled so that one thousandth of an inch is `dotsPerThousandth` dots.
void paintPage(QPainter* painter, const PageImage& page, double dotsPerThousandth);

// The bytes of a page file: the page as SVG, in thousandths of an inch, with its size
// in inches; empty when it cannot be written.
std::string renderPageSvg(const PageImage& page);

// Draws a page file's SVG into `target` (device pixels) at that scale, from its vectors:
// the preview at any zoom and printing stay sharp. False when the bytes are no SVG.
bool paintPageFile(QPainter* painter, const std::string& svg, const QRectF& target);

// Prints the pages, one sheet each; false when the printer could not start.
bool printPagesOn(QPrinter* printer, const std::vector<PageImage>& pages);

}  // namespace qv::tk::qt
