#pragma once
// Windows sharing modes built from open-file-description locks.
//
// Every open handle takes shared OFD locks on reserved bytes far beyond any data or
// lock range: one byte each for "has read access", "has write access", "denies read"
// and "denies write". An opener checks under an exclusive gate byte that nobody denies
// the access it asks for and that nobody holds an access its sharing mode denies, then
// takes its own bytes. OFD locks belong to the open file description, so this works
// between processes and between handles of one process, and closing the handle
// releases everything.

#include <cstdint>

#include "platform/env.h"

namespace qv::platform::share_locks {

// Byte ranges callers may lock end here; the sharing bytes lie above.
inline constexpr uint64_t kReservedBase = 0x4000000000000000ull;

// Registers a fresh descriptor's access and sharing; kSharingViolation on conflict.
// readable, writable: what the descriptor is open for (shared locks need reading,
// exclusive ones writing).
[[nodiscard]] OsError acquire(int fd, bool readable, bool writable, const OpenMode& mode);

// kSharingViolation when some handle has the file open (any access), else kOk.
// Used by delete and rename, which Windows refuses on open files.
[[nodiscard]] OsError checkNotInUse(const char* path);

}  // namespace qv::platform::share_locks
