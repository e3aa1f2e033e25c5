#pragma once
// Blobs of an open table: the transfer operations BLOB_SIZE, BLOB_TAKE and
// BLOB_YIELD, and the blob properties (size, memory block, touched flag).
//
// Blobs are numbered from 1 among the table's blobs, in declaration order.
// Byte ranges run from `first` to `last` inclusive, counted from 0.
//
// Property 7C96h names a blob's contents by a memory block number. Programs
// get such numbers only from this registry (registerMemoryBlock, or reading
// 7C96h), so a number given back is looked up here and an unknown one is
// refused; it is never taken for an address.

#include <cstdint>

#include "store/driver.h"
#include "store/quorvane/table_state.h"

namespace qv::quorvane {

// The blob with that number, or null.
MemoState* blobOf(TableState& t, int32_t number);

[[nodiscard]] int32_t blobSize(TableState& t, store::OperationArgs& args);
// Stores args.text into bytes first..last: a longer text is cut to the range,
// a shorter one is padded with spaces; the blob grows (with zero bytes) to
// reach the range.
[[nodiscard]] int32_t blobTake(TableState& t, store::OperationArgs& args);
// Answers bytes first..last, clipped to the blob, and sets the touched flag.
[[nodiscard]] int32_t blobYield(TableState& t, store::OperationArgs& args);

// BLOB_GET_PROP sets a blob property from args.text; BLOB_SET_PROP answers one
// in args.resultText. False when the property is not a blob property.
bool blobProperty(store::DriverOperation op, TableState& t, store::OperationArgs& args, int32_t* result);

// Gives the table's memory blocks back to the registry (CLOSE, end of state).
void releaseBlobBlocks(TableState& t);

// The registry of memory blocks: numbers from 1, never reused in a process.
int64_t registerMemoryBlock(Bytes contents);
bool memoryBlock(int64_t number, Bytes* out);
void releaseMemoryBlock(int64_t number);

}  // namespace qv::quorvane
