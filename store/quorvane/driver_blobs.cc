/*
 * Serves a table's blobs from the bytes in MemoState::blobContents, and keeps a process-wide map
 * from block numbers to contents. The handle property joins the two: reading it puts a copy of the
 * blob into the map, and setting it copies a registered block into the blob. The map is guarded by
 * its own mutex, while the table state is used here without taking a lock.
 */
#include "store/quorvane/driver_blobs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "store/error_state.h"
#include "store/properties.h"

namespace qv::quorvane {
namespace {

// The system error "Invalid Memory Block", posted for a block number nobody registered.
constexpr int32_t kInvalidMemoryBlock = store::ErrSystemBase + 9;

// next only grows from 1, which leaves 0 free to mean "no block" in MemoState::block.
struct Blocks {
  std::mutex mutex;
  int64_t next = 1;
  std::map<int64_t, Bytes> blocks;
};

Blocks& blocks() {
  static Blocks* b = new Blocks();  // lives as long as the process
  return *b;
}

// Keeps the number and replaces the contents, so a number the program already holds leads to the
// new bytes.
void setBlock(int64_t number, const Bytes& contents) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.blocks[number] = contents;
}

}  // namespace

int64_t registerMemoryBlock(Bytes contents) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  const int64_t number = b.next++;
  b.blocks[number] = std::move(contents);
  return number;
}

// Leaves *out untouched when the number is unknown; blobProperty relies on this to keep the blob's
// contents after a refused handle.
bool memoryBlock(int64_t number, Bytes* out) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto it = b.blocks.find(number);
  if (it == b.blocks.end()) return false;
  *out = it->second;
  return true;
}

void releaseMemoryBlock(int64_t number) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.blocks.erase(number);
}

MemoState* blobOf(TableState& t, int32_t number) {
  int32_t seen = 0;
  for (MemoState& m : t.memos) {
    // Other memos are passed over without counting: in the order memo, blob, blob, number 2 is the
    // third entry. Zero and negative numbers match nothing, as seen is at least 1 when compared.
    if (m.blob && ++seen == number) return &m;
  }
  return nullptr;
}

int32_t blobSize(TableState& t, store::OperationArgs& args) {
  MemoState* blob = blobOf(t, args.index);
  if (blob == nullptr) return store::ErrUnsupportedFunction;
  args.answer = int64_t(blob->blobContents.size());
  return 0;
}

int32_t blobTake(TableState& t, store::OperationArgs& args) {
  MemoState* blob = blobOf(t, args.index);
  if (blob == nullptr || args.first < 0 || args.last < args.first) return store::ErrUnsupportedFunction;
  const size_t first = size_t(args.first);
  // Both ends belong to the range: 10 to 14 is 5 bytes. A text of 3 bytes then fills 10 to 12, and
  // 13 and 14 become spaces.
  const size_t length = size_t(args.last - args.first) + 1;
  Bytes& contents = blob->blobContents;
  // Only ever grows the blob, so bytes behind the range survive.
  if (contents.size() < first + length) contents.resize(first + length, 0);
  const size_t copied = std::min(length, args.text.size());
  std::memcpy(contents.data() + first, args.text.data(), copied);
  std::memset(contents.data() + first + copied, ' ', length - copied);
  blob->touched = true;
  return 0;
}

int32_t blobYield(TableState& t, store::OperationArgs& args) {
  MemoState* blob = blobOf(t, args.index);
  if (blob == nullptr) return store::ErrUnsupportedFunction;
  const Bytes& contents = blob->blobContents;
  const int64_t size = int64_t(contents.size());
  const int64_t first = std::max<int64_t>(args.first, 0);
  // One past the inclusive end: a blob of 10 bytes asked for 8 to 20 gives end 10, hence 2 bytes.
  // A range that lies wholly past the contents gives an empty text and still succeeds.
  const int64_t end = std::min<int64_t>(args.last + 1, size);
  args.resultText.clear();
  if (end > first) args.resultText.assign(reinterpret_cast<const char*>(contents.data()) + first, size_t(end - first));
  blob->touched = true;
  return 0;
}

bool blobProperty(store::DriverOperation op, TableState& t, store::OperationArgs& args, int32_t* result) {
  const bool set = op == store::DriverOperation::BlobGetProp;
  const bool get = op == store::DriverOperation::BlobSetProp;
  if (!set && !get) return false;
  *result = 0;
  // Tested before the blob is looked up, so a foreign property goes back to the caller even if the
  // blob number is wrong as well.
  if (args.property != store::PropSize && args.property != store::PropBlobHandle &&
      args.property != store::PropBlobTouched) {
    return false;
  }
  MemoState* blob = blobOf(t, args.index);
  if (blob == nullptr) {
    *result = store::ErrUnsupportedFunction;
    return true;
  }
  const int64_t value = set ? store::propertyInteger(args.text) : 0;
  switch (args.property) {
    case store::PropSize:
      if (get) {
        args.resultText = std::to_string(blob->blobContents.size());
      } else {
        // A negative size counts as 0; shrinking cuts the tail and growing appends zero bytes.
        blob->blobContents.resize(size_t(std::max<int64_t>(value, 0)), 0);
        blob->touched = true;
      }
      return true;
    case store::PropBlobHandle:
      if (get) {
        // The blob's own block, holding its contents as they are now.
        if (blob->block == 0) {
          blob->block = registerMemoryBlock(blob->blobContents);
        } else {
          setBlock(blob->block, blob->blobContents);
        }
        args.resultText = std::to_string(blob->block);
        return true;
      }
      if (value == 0) {
        blob->blobContents.clear();
      } else if (!memoryBlock(value, &blob->blobContents)) {
        *result = kInvalidMemoryBlock;
        // Returns before the touched flag is set, since nothing has changed.
        return true;
      }
      blob->touched = true;
      return true;
    default:  // touched
      if (get) {
        args.resultText = blob->touched ? "1" : "0";
      } else {
        blob->touched = value != 0;
      }
      return true;
  }
}

void releaseBlobBlocks(TableState& t) {
  for (MemoState& m : t.memos) {
    if (m.block != 0) releaseMemoryBlock(m.block);
    // With the number back at 0, a second call releases nothing and the next read of the handle
    // registers a new block.
    m.block = 0;
  }
}

}  // namespace qv::quorvane
