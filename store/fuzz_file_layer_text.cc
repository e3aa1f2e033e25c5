// Feeds arbitrary bytes to the file layer's text handling: name completion, table markers,
// driver option words and the trace's field values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/driver_options.h"
#include "store/error_state.h"
#include "store/field_text.h"
#include "store/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::store;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string full;
  leaveInErrorState(completeFileName(input, ".QVN", size % 2 == 1, full));  // any answer will do
  std::string file, table;
  splitTableName(input, file, table);

  DriverOptionReader reader(input);
  std::string word;
  size_t needed = 0;
  for (int guard = 0; guard < 512; ++guard) {
    OptionWord outcome = nextDriverOption(reader, 16, word, needed);
    if (outcome == OptionWord::End) break;
    if (outcome == OptionWord::TooLong && nextDriverOption(reader, needed, word, needed) != OptionWord::Word) break;
  }

  if (size >= 3) {
    FieldDeclaration field;
    field.typeCode = data[0] % 32;
    field.places = data[1] % 32;
    const size_t room = size - 2;
    field.size = static_cast<uint32_t>(room < 16 ? room : 16);
    (void)fieldValueText(field, data + 2);
  }
  return 0;
}
