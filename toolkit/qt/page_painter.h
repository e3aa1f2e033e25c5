// Draws laid-out report pages with Qt: into an image file's bytes (any thread; a QImage
// needs no widget) and onto a printer.
#pragma once

#include <string>
#include <vector>

#include "toolkit/report_page.h"

class QPainter;
class QPrinter;

namespace qv::tk::qt {

// Dots per inch of page image files.
constexpr int kPageDpi = 120;

// Paints a page scaled so that one thousandth of an inch is `dotsPerThousandth` dots.
void paintPage(QPainter* painter, const PageImage& page, double dotsPerThousandth);

// The PNG bytes of a page drawn at kPageDpi on white; empty when it cannot be encoded.
std::string renderPagePng(const PageImage& page);

// Prints the pages, one sheet each; false when the printer could not start.
bool printPagesOn(QPrinter* printer, const std::vector<PageImage>& pages);

}  // namespace qv::tk::qt
