#pragma once
// The link between PICTURE values and the display pictures: a compiled picture seen
// through what a PICTURE value needs of it.
//
// The display pictures of this library compile them unless another compiler is set
// with setDisplayFormatCompiler (tests set stand-ins).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class ValueRef;

class DisplayFormat {
 public:
  virtual ~DisplayFormat() = default;
  virtual std::string_view pictureText() const = 0;
  // Display width; 0 when the picture did not compile.
  virtual uint32_t width() const = 0;
  // ClassLong (date and time pictures), ClassReal, ClassDecimal or ClassString.
  virtual uint8_t numberClass() const = 0;
  // The value formatted under the picture, exactly width() characters.
  virtual std::string format(const ValueRef& value) const = 0;
  // Formatted text back to a plain value text: digits of a LONG (standard date or
  // time for those pictures), a real or decimal number ("-1234.5"), or the text.
  virtual std::string deformat(std::string_view text) const = 0;
};

using DisplayFormatCompiler = std::shared_ptr<const DisplayFormat> (*)(std::string_view picture);

// Start-up only; nullptr goes back to the display pictures.
void setDisplayFormatCompiler(DisplayFormatCompiler compiler);
// The compiled picture (width 0 when it does not compile).
std::shared_ptr<const DisplayFormat> compileDisplayFormat(std::string_view picture);

}  // namespace qv
