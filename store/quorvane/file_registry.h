// The process-wide registry of open data files: one QuorvaneFile per physical
// file, found by its path without regard to case, shared by every table opened
// in it, freed when its last user closes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane {

// Finds the file for `path` or opens it. A later opener must give the same
// owner password as the first (else 36); the first opener's access mode stays.
StoreStatus openShared(const std::string& path, uint16_t access, std::string_view password, QuorvaneFile** out);

// Drops one use. The last user commits, releases and closes the file; others
// only leave the update state (which may commit), under the file's
// operationMutex(), which closeShared takes itself. So the caller must not hold
// operationMutex() (nor the mutex of anything an operation waits for).
//
// A file whose last user closed it keeps its cached pages for a while, without
// an OS handle: the next open of the path uses them again when it finds the same
// file unchanged (see QuorvaneFile::keepAfterClose).
StoreStatus closeShared(QuorvaneFile* file);

// Frees every file kept after its last close.
void dropKeptFiles();

}  // namespace qv::quorvane
