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
StoreStatus closeShared(QuorvaneFile* file);

}  // namespace qv::quorvane
