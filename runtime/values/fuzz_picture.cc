// Fuzzes picture compiling, formatting and deformatting: the input is a picture text,
// a 0 byte, and a value text. Every compiled width must hold, and nothing may read or
// write outside its buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/values/picture_descriptor.h"
#include "runtime/values/picture_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string_view pictureText = input.substr(0, split);
  std::string_view valueText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  qv::PictureDescriptor picture = qv::compilePicture(pictureText);
  int size_ = qv::pictureSize(pictureText);
  if (picture.valid() != (size_ != 0)) std::abort();

  int64_t longValue = 0;
  double realValue = 0.0;
  if (!valueText.empty()) {  // an empty view may hold no pointer at all
    std::memcpy(&longValue, valueText.data(), std::min<size_t>(valueText.size(), sizeof longValue));
    std::memcpy(&realValue, valueText.data(), std::min<size_t>(valueText.size(), sizeof realValue));
  }
  const qv::PictureInput inputs[] = {
      qv::PictureInput::ofLong(longValue), qv::PictureInput::ofReal(realValue),
      qv::PictureInput::ofDecimal(valueText), qv::PictureInput::ofText(valueText)};
  for (const qv::PictureInput& value : inputs) {
    std::string shown = qv::formatValue(value, picture);
    if (picture.valid() && shown.size() != picture.width) std::abort();
    std::string back = qv::deformatText(shown, picture);
    (void)back;
  }
  std::string typed = qv::deformatText(valueText, picture);
  (void)typed;
  return 0;
}
