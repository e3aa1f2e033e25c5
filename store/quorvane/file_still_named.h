#pragma once
// Whether the path a data file was opened by still names that file.
//
// Another program may delete a data file, or put another file in its place, while this
// one holds it open. Commits would then go on landing in a file no one can open again,
// reported done and lost when the last handle closes. A commit asks first, and fails with
// "File Not Found" instead: the caller's changes are dropped and the user is told.

#include <string>

#include "platform/env.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

// Ok when `path` names the file `handle` holds, or when that cannot be told (the path or
// the handle gives another error than a missing file); kFileNotFound otherwise.
StoreStatus stillNamedByPath(platform::FileHandle& handle, const std::string& path);

}  // namespace qv::quorvane
