#pragma once
// The display pictures seen as the DisplayFormat that PICTURE values use.

#include <memory>
#include <string_view>

#include "runtime/values/display_format.h"

namespace qv {

// Compiles picture into a DisplayFormat (never nullptr: a picture that does not
// compile gives a format of width 0).
std::shared_ptr<const DisplayFormat> compilePictureDisplayFormat(std::string_view picture);

// Registers compilePictureDisplayFormat with the value layer (start-up).
void installPictureDisplayFormats();

}  // namespace qv
