// Any bytes as UTF-8 for the code pages, and as code-page text for UTF-8: no crash,
// and code-page text always survives the trip through UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int number : {1250, 852, 1252, 850, 437}) {
    const qv::platform::CodePage& page = *qv::platform::CodePage::get(number);
    std::string bytes;
    page.fromUtf8(input, &bytes);
    std::string back;
    if (!page.fromUtf8(page.toUtf8(input), &back) || back != input) std::abort();
  }
  return 0;
}
