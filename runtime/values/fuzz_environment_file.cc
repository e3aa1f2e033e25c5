// Environment file texts of any shape: parsing and applying must stay within bounds and
// leave the collation tables permutations.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/values/environment_file.h"
#include "runtime/values/text_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::LocaleTables tables;
  qv::applyEnvironmentText(tables, text);
  bool seen[256] = {};
  for (int c = 0; c < 256; ++c) seen[tables.collation[c]] = true;
  for (bool s : seen) {
    if (!s) std::abort();
  }
  if (tables.digraphCount > qv::kMaxDigraphs) std::abort();
  std::string_view half = text.substr(0, size / 2);
  std::string_view rest = text.substr(size / 2);
  int forward = qv::compareText(tables, half, rest);
  int backward = qv::compareText(tables, rest, half);
  if ((forward < 0) != (backward > 0)) std::abort();
  qv::compareTextNoCase(tables, half, rest);
  return 0;
}
