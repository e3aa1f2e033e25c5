#pragma once
// File names as programs give them, turned into the paths drivers open.
//
// Programs may write names with "\" or "/" between directories; both work, and the result uses
// "/". A name may carry a table after the marker "\!" ("DATA.QVN\!customers"); the marker always
// keeps its backslash. Paths are limited to 259 characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::store {

inline constexpr size_t kMaxFileName = 259;

// Completes a file name (see the rules in file_names.cc): the current directory for a relative
// name, `defaultExtension` (".QVN", or "QVN") when the name has none, or in place of its own with
// `replaceExtension`. A name that ends in "." keeps no extension. A name that begins with two
// slashes or backslashes, or has a colon other than a drive's, is completed only by the extension.
// Returns 0 with the full name, 45 for a name that is empty or too long, or the operating
// system's error when the current directory cannot be read.
int32_t completeFileName(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                         std::string& full);

// Splits "file\!table" at the first "\!" whose preceding part is not an existing directory.
// `file` gets the part before the marker (all of `name` when there is none) and `table` the
// part after it (empty when there is none).
void splitTableName(std::string_view name, std::string& file, std::string& table);

// True when `name` names an existing directory.
bool namesDirectory(std::string_view name);

// Copies (rename: moves) the file `source` (a full name). The target is taken first as a
// directory (target + "/" + the source's file name); when that fails, as a file name completed
// with the source's own extension. Copying a file onto itself succeeds and changes nothing.
// Errors: rename reports 2 and 3 as such and any other failure as 5; copy reports a bad path as 45.
int32_t copyOrMoveFile(std::string_view source, std::string_view target, bool rename);

}  // namespace qv::store
