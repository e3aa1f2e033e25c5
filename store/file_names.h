#pragma once
// File names as programs give them, turned into the paths drivers open (the rules are the
// platform's, platform/file_names.h), with the file layer's error numbers.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_names.h"

namespace qv::store {

using platform::kMaxFileName;
using platform::namesDirectory;
using platform::splitTableName;

// platform::completeFileName. Returns 0 with the full name, 45 for a name that is empty or too
// long, or 300 + the operating system's error when the current directory cannot be read.
[[nodiscard]] int32_t completeFileName(std::string_view name, std::string_view defaultExtension,
                                       bool replaceExtension, std::string& full);

// Copies (rename: moves) the file `source` (a full name). The target is taken first as a
// directory (target + "/" + the source's file name); when that fails, as a file name completed
// with the source's own extension. Copying a file onto itself succeeds and changes nothing.
// Errors: rename reports 2 and 3 as such and any other failure as 5; copy reports a bad path as 45.
[[nodiscard]] int32_t copyOrMoveFile(std::string_view source, std::string_view target, bool rename);

}  // namespace qv::store
