// A use binding over a typed value shown through a display picture: display formats the
// value, update reads the typed text back and refuses text that does not fit.
#pragma once

#include <string>
#include <string_view>

#include "runtime/values/picture_descriptor.h"
#include "toolkit/toolkit.h"

namespace qv {
class ValueRef;
}

namespace qv::tk {

class PictureBinding : public UseBinding {
 public:
  // The value must outlive the binding.
  PictureBinding(ValueRef* value, std::string_view picture);
  std::string format() override;
  // Refuses (and leaves the value unchanged): a number picture given text that is no
  // number, a date or time picture given text it cannot read, and a number too large
  // for the picture.
  bool deformat(std::string_view text) override;

 private:
  ValueRef* value_;
  PictureDescriptor picture_;
};

}  // namespace qv::tk
