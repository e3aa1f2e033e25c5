/*
 * Measures a page image from at most its first 4096 bytes. The head of the file goes first to the
 * toolkit's own measuring and, when that does not know the format, to the SVG reader here, which
 * cuts out the root element, picks attributes from it and converts their lengths to 100 dots per
 * inch.
 */
#include "framework/reports/page_size.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/env.h"
#include "store/file_names.h"
#include "toolkit/report_page.h"

namespace qv::framework {

namespace {

constexpr size_t kHeadBytes = 4096;

// The value of attribute `name` in the root element, "" when absent.
std::string attribute(const std::string& element, const std::string& name) {
  // A hit counts only when it begins a word and is followed by an equals sign; otherwise the
  // search goes on one character later, so width inside strokewidth is passed over.
  for (size_t at = element.find(name); at != std::string::npos; at = element.find(name, at + 1)) {
    bool wordStart = at == 0 || element[at - 1] == ' ' || element[at - 1] == '\n' || element[at - 1] == '\t' ||
                     element[at - 1] == '\r';
    size_t eq = at + name.size();
    while (eq < element.size() && element[eq] == ' ') ++eq;
    if (!wordStart || eq >= element.size() || element[eq] != '=') continue;
    size_t quote = element.find_first_of("\"'", eq);
    if (quote == std::string::npos) return "";
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    size_t end = element.find(element[quote], quote + 1);
    if (end == std::string::npos) return "";
    return element.substr(quote + 1, end - quote - 1);
  }
  return "";
}

// A length at 100 dots per inch; negative when it cannot be read.
double length(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Written as !(v > 0) so that NaN is turned away too, which v <= 0 would let through.
  if (end == text.c_str() || !(v > 0)) return -1;
  std::string unit(end);
  while (!unit.empty() && unit.back() == ' ') unit.pop_back();
  if (unit == "in") return v * 100;
  // 215.9mm gives 215.9 * 100 / 25.4 = 850.
  if (unit == "mm") return v * 100 / 25.4;
  if (unit == "cm") return v * 1000 / 25.4;
  if (unit == "pt") return v * 100 / 72;
  if (unit == "px" || unit.empty()) return v * 100 / 96;
  return -1;  // percentages and em say nothing of the page
}

}  // namespace

bool svgSize(const std::string& head, int* width, int* height) {
  size_t root = head.find("<svg");
  if (root == std::string::npos) return false;
  size_t close = head.find('>', root);
  std::string element = head.substr(root, close == std::string::npos ? std::string::npos : close - root);
  double w = length(attribute(element, "width")), h = length(attribute(element, "height"));
  // Both lengths must be usable. If either is missing or a percentage, both come from the viewBox,
  // so the proportions stay those of one source.
  if (w <= 0 || h <= 0) {
    std::string box = attribute(element, "viewBox");
    double x = 0, y = 0, bw = 0, bh = 0;
    if (std::sscanf(box.c_str(), "%lf %lf %lf %lf", &x, &y, &bw, &bh) != 4 &&
        std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &bw, &bh) != 4)
      return false;
    if (!(bw > 0) || !(bh > 0)) return false;
    w = bw * 100 / 96;
    h = bh * 100 / 96;
  }
  // Keeps the rounded values within int and also catches infinity, which strtod can return. The
  // outputs are written only after this last test.
  if (w > 1e6 || h > 1e6) return false;
  *width = std::max(1, static_cast<int>(std::lround(w)));
  *height = std::max(1, static_cast<int>(std::lround(h)));
  return true;
}

bool pageNaturalSize(const std::string& fileName, int* width, int* height) {
  std::string path;
  if (store::completeFileName(fileName, "", false, path) != 0) return false;
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  mode.share = platform::Share::kDenyNone;
  std::unique_ptr<platform::FileHandle> file;
  if (platform::Env::current().open(path, mode, &file) != 0 || !file) return false;
  std::string head(kHeadBytes, '\0');
  size_t got = 0;
  // A read error counts only when no bytes arrived. A short file leaves fewer bytes, and the
  // resize cuts off the unread zeros.
  if (file->readAt(0, head.data(), head.size(), &got) != 0 && got == 0) return false;
  head.resize(got);
  if (tk::imageSize(head, width, height)) return true;
  return svgSize(head, width, height);
}

}  // namespace qv::framework
