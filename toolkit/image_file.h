// Reads the file of an image control on the owner thread, through the platform.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::tk {

// The bytes of the file, or nullptr when it cannot be read or is larger than 64 MiB.
std::shared_ptr<const std::string> readImageFile(std::string_view path);

// True for the names libjpeg decodes: ".jpg", ".jpeg", ".jpe", ".jfif" in any case.
bool isJpegName(std::string_view path);

}  // namespace qv::tk
