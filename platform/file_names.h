#pragma once
// File names as programs give them, turned into the paths the file system opens: the file
// layer's data files, and the toolkit's images and reports alike.
//
// Programs may write names with "\" or "/" between directories; both work, and the result uses
// "/". A name may carry a table after the marker "\!" ("DATA.QVN\!customers"); the marker always
// keeps its backslash. Paths are limited to 259 characters.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace qv::platform {

inline constexpr size_t kMaxFileName = 259;

// How a completion went.
struct [[nodiscard]] NameResult {
  enum Kind : uint8_t { kOk, kInvalidName, kSystemError };
  Kind kind = kOk;
  OsError error = os_error::kOk;  // with kSystemError: reading the current directory failed so

  static NameResult ok() { return {}; }
  static NameResult invalid() { return {kInvalidName, os_error::kOk}; }
  static NameResult system(OsError e) { return {kSystemError, e}; }
  bool isOk() const { return kind == kOk; }
};

// Completes a file name: the current directory for a relative name, `defaultExtension` (".QVN",
// or "QVN") when the name has none, or in place of its own with `replaceExtension`. A name that
// ends in "." keeps no extension. A name that begins with two slashes or backslashes, or has a
// colon other than a drive's, is completed only by the extension. A table after "\!" is kept.
// kInvalidName: a name that is empty, too long, or ends in no file name.
NameResult completeFileName(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                            std::string& full);
// The same for a name without a table part.
NameResult completePath(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                        std::string& full);

// Splits "file\!table" at the first "\!" whose preceding part is not an existing directory.
// `file` gets the part before the marker (all of `name` when there is none) and `table` the
// part after it (empty when there is none).
void splitTableName(std::string_view name, std::string& file, std::string& table);

// True when `name` names an existing directory.
bool namesDirectory(std::string_view name);

// The name with every "\" turned into "/".
std::string withSlashes(std::string_view name);

}  // namespace qv::platform
