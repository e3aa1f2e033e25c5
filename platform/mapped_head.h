#pragma once
// The POSIX HeadView: a read-only shared mapping of a file's first pages. A write through
// any descriptor lands in the same page cache the mapping shows, so a look costs a copy
// and no system call. A file cut short below the viewed pages makes a look fail instead
// of killing the process with SIGBUS.

#include <cstddef>
#include <memory>

#include "platform/env.h"

namespace qv::platform {

// Maps the first `length` bytes of fd (which must stay open while the view lives), or
// null when the file is shorter or cannot be mapped.
std::unique_ptr<HeadView> mapFileHead(int fd, size_t length);

}  // namespace qv::platform
