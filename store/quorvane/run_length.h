// Run-length packing of page bodies: pairs of (literal length, literal bytes,
// repeat count of the last literal byte), both numbers base-128, low bits first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/quorvane/store_status.h"

namespace qv::quorvane {

// Packs `body`. Only runs of four or more equal bytes are packed; a body that
// ends in a run gets a final literal length of 0.
std::vector<uint8_t> packRuns(const uint8_t* body, size_t size);
// The same into out[0..n), returning n; `out` is grown when it is too small and never
// shrunk, so that a buffer kept for the purpose is filled only once.
size_t packRunsInto(const uint8_t* body, size_t size, std::vector<uint8_t>& out);

// Unpacks `packed` until `outputSize` bytes are produced; bytes after that are
// ignored. A literal running past the output or the input is 522, a repeat
// running past the output 530.
StoreStatus unpackRuns(const uint8_t* packed, size_t packedSize, size_t outputSize,
                       std::vector<uint8_t>& out);
// The same into out[0..outputSize), which the caller provides: a page read unpacks into
// a buffer it keeps, with no zero-fill and no growth. On failure the bytes are undefined.
StoreStatus unpackRunsInto(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outputSize);

}  // namespace qv::quorvane
