#pragma once
// Private working directories: a directory of the calling user alone (mode 0700), with a
// name nobody can guess or take first, for files that must not meet another program's or
// another thread's files of the same name (a report's page files, say).
//
// Each directory made here is also kept on a process-wide list, and whatever is left of
// them is removed when the process exits normally (a halt included). A killed process
// cannot clean up: each directory holds a file ".owner" that its process keeps locked
// (an open-file-description lock, which the kernel drops when the process goes), and
// making a directory first removes those of the same prefix and user whose lock is free.

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace qv::platform {

// Where private directories go: $XDG_RUNTIME_DIR when it is set and names a directory the
// user can write, else the temporary directory.
std::string privateDirectoryParent();

// Makes "<parent>/<prefix>XXXXXX" with mkdtemp (mode 0700) and gives its path, after
// removing the ones other processes left behind there. An empty parent means
// privateDirectoryParent(). The prefix must not be empty or contain "/".
OsError makePrivateDirectory(std::string_view prefix, std::string* path,
                             const std::string& parent = std::string());

// Removes a directory made by makePrivateDirectory with the files directly in it (nothing
// deeper is followed: a subdirectory or a link is unlinked as a name, never entered) and
// forgets it (one that could not be removed is tried again at exit). Removing one that is
// already gone succeeds.
OsError removePrivateDirectory(const std::string& path);

}  // namespace qv::platform
