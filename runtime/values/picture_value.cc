// Formatting typed values, and the display pictures behind PICTURE values.

#include <string>

#include "runtime/values/picture_display_format.h"
#include "runtime/values/picture_format.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_families.h"
#include "runtime/values/value_ref.h"

namespace qv {
namespace {

// Keeps the picture compiled once and answers from that descriptor, so repeated formatting does
// not compile again. Nothing changes after construction. A picture that fails to compile still
// gives a working object, whose format shows the value's own text.
class PictureDisplayFormat final : public DisplayFormat {
 public:
  explicit PictureDisplayFormat(std::string_view text) : text_(text), picture_(compilePicture(text)) {}

  std::string_view pictureText() const override { return text_; }
  uint32_t width() const override { return picture_.width; }
  uint8_t numberClass() const override {
    switch (picture_.valueKind) {
      case PictureValueKind::Long: return ClassLong;
      case PictureValueKind::Real: return ClassReal;
      case PictureValueKind::Decimal: return ClassDecimal;
      case PictureValueKind::Text: break;
    }
    return ClassString;
  }
  std::string format(const ValueRef& value) const override { return formatValue(value, picture_); }
  std::string deformat(std::string_view text) const override { return deformatText(text, picture_); }

 private:
  // An own copy, so pictureText() stays valid for the life of this object, whatever becomes of the
  // caller's string.
  std::string text_;
  PictureDescriptor picture_;
};

}  // namespace

void formatValue(const ValueRef& value, const PictureDescriptor& picture, std::string& out) {
  // Reals always go through their 14-significant-digit form; other values are read
  // the way the picture consumes them, whatever holder carries them.
  if (value.valueClass() == ClassReal) {
    formatValue(PictureInput::ofReal(value.asReal()), picture, out);
    return;
  }
  if (!picture.valid()) {
    std::string text = value.toText();
    formatValue(PictureInput::ofText(text), picture, out);
    return;
  }
  switch (picture.valueKind) {
    case PictureValueKind::Long:
      formatValue(PictureInput::ofLong(value.asLong()), picture, out);
      return;
    case PictureValueKind::Real:
    case PictureValueKind::Decimal: {
      if (value.valueClass() == ClassLong) {
        formatValue(PictureInput::ofLong(value.asLong()), picture, out);
        return;
      }
      std::string text = value.toText();  // exact digits of decimals and numeric texts
      formatValue(PictureInput::ofDecimal(text), picture, out);
      return;
    }
    case PictureValueKind::Text: {
      // A text field's characters are read where they stand (a list formats a column of
      // each row on show): no string is made of them first.
      if (const auto* field = dynamic_cast<const TextValue*>(&value)) {
        formatValue(PictureInput::ofText(field->content()), picture, out);
        return;
      }
      std::string text = value.toText();
      formatValue(PictureInput::ofText(text), picture, out);
      return;
    }
  }
}

std::string formatValue(const ValueRef& value, const PictureDescriptor& picture) {
  std::string out;
  formatValue(value, picture, out);
  return out;
}

std::shared_ptr<const DisplayFormat> compilePictureDisplayFormat(std::string_view picture) {
  return std::make_shared<PictureDisplayFormat>(picture);
}

// Passes on the address of the function above, so pictures can be compiled elsewhere without
// naming the class in this file.
void installPictureDisplayFormats() { setDisplayFormatCompiler(&compilePictureDisplayFormat); }

}  // namespace qv
