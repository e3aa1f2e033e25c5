// Feeds arbitrary bytes to the page reader as a page image of some size class.
// Whatever parses must rebuild into an image that parses to the same page.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "store/quorvane/page_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::quorvane;
  if (size < 1) return 0;
  const int sizeClass = data[0] % kMaxSizeClass + 1;
  Bytes image(size_t(sizeClass) * kUnitSize, kPadByte);
  std::memcpy(image.data(), data + 1, std::min(size - 1, image.size()));
  Page page;
  if (!parsePageImage(image.data(), sizeClass, page).isOk()) return 0;
  Bytes rebuilt;
  if (!buildPageImage(page, 512, rebuilt).isOk()) return 0;
  Page again;
  if (!parsePageImage(rebuilt.data(), int(rebuilt.size() / kUnitSize), again).isOk()) __builtin_trap();
  if (again.records != page.records || again.children != page.children || again.level != page.level) {
    __builtin_trap();
  }
  return 0;
}
