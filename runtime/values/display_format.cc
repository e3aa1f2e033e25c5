#include "runtime/values/display_format.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<DisplayFormatCompiler> gCompiler{nullptr};
}  // namespace

void setDisplayFormatCompiler(DisplayFormatCompiler compiler) { gCompiler.store(compiler); }

std::shared_ptr<const DisplayFormat> compileDisplayFormat(std::string_view picture) {
  DisplayFormatCompiler compiler = gCompiler.load();
  return compiler ? compiler(picture) : nullptr;
}

}  // namespace qv
