/*
 * Takes an open table apart: its locks, trees and use of the physical file go first, then its blob
 * blocks and memo buffers.
 */
#include "store/quorvane/table_state.h"

#include "store/quorvane/driver_blobs.h"
#include "store/quorvane/file_registry.h"

namespace qv::quorvane {

TableState::~TableState() {
  detachFile();
  releaseBlobBlocks(*this);
  if (file != nullptr) {
    for (uint8_t m = 0; m < file->memoCount && m < memoBuffers.size(); ++m) {
      // memoBuffers dies with this object, so the declaration must not keep pointing into it. A
      // pointer that was set to something else is left alone.
      if (file->memos[m].buffer == memoBuffers[m].get()) file->memos[m].buffer = nullptr;
    }
  }
}

void TableState::detachFile() {
  if (qfile == nullptr) return;
  if (locks != nullptr) {
    if (heldNumber != 0) locks->unlockNumber(heldNumber);
    if (tableLocked) locks->unlockNumber(tableNumberValue());
    if (streaming) locks->endStream();
  }
  heldNumber = 0;
  tableLocked = false;
  streaming = false;
  QuorvaneFile* f = qfile;
  // Cleared early, so a second call, such as the destructor's after a close, returns at once.
  qfile = nullptr;
  tree.reset();
  keys.tree = nullptr;
  for (KeyDescriptor& k : keys.keys) {
    k.privateTree.reset();
    k.built = false;
  }
  SharedFileLocks* l = locks;
  locks = nullptr;
  ignoreStatus(SharedFileLocks::detachAndClose(l, f), "the table's close has reported its own result");
}

uint32_t TableState::tableNumberValue() const {
  return uint32_t(number[0]) << 24 | uint32_t(number[1]) << 16 | uint32_t(number[2]) << 8 | uint32_t(number[3]);
}

}  // namespace qv::quorvane
