/*
 * Routes each picture to the compiler held in one process-wide pointer, or to
 * compilePictureDisplayFormat while that pointer is null, as it is at first.
 */
#include "runtime/values/display_format.h"

#include <atomic>

#include "runtime/values/picture_display_format.h"

namespace qv {

namespace {
std::atomic<DisplayFormatCompiler> gCompiler{nullptr};
}  // namespace

void setDisplayFormatCompiler(DisplayFormatCompiler compiler) { gCompiler.store(compiler); }

std::shared_ptr<const DisplayFormat> compileDisplayFormat(std::string_view picture) {
  // Loaded once, so the null test and the call use the same pointer.
  DisplayFormatCompiler compiler = gCompiler.load();
  return compiler ? compiler(picture) : compilePictureDisplayFormat(picture);
}

}  // namespace qv
