// Acquiring a data file for one operation: validating the header, keeping or
// dropping cached pages, and completing or undoing a commit that a crashed
// process left pending.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "store/byte_order.h"
#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane {
namespace {

std::mutex& checkMutex() {
  static std::mutex m;
  return m;
}

TransactionCheck& installedCheck() {
  static TransactionCheck check;
  return check;
}

constexpr uint8_t kTransactionMarkerKey[1] = {0xFF};

}  // namespace

void setTransactionCheck(TransactionCheck check) {
  std::lock_guard<std::mutex> lock(checkMutex());
  installedCheck() = std::move(check);
}

AcquireResult QuorvaneFile::acquire(bool wait) {
  if (memoryOnly()) {
    if (!acquired()) lockTo(LockLevel::kSole);
    return kAcquired;
  }
  if (acquired()) return kAcquired;
  searchesMoved_ = false;
  recoveryFailure_ = StoreStatus::ok();
  const bool unlockedAllowed = unlockedAllowed_;
  unlockedAllowed_ = false;
  // After an acquisition that read pages from disk the next is likely to read
  // too: it takes the slot at once rather than reading the header twice. With
  // the header mapped, looking costs nothing, and a look may spare the slot.
  const bool cacheServedLast = !pagesReadInAcquisition_ || headerViewed();
  pagesReadInAcquisition_ = false;
  if (unlockedAllowed && cacheServedLast && cacheStillCurrent()) {
    lockTo(LockLevel::kOnCache);
    return kAcquired;
  }
  if (sharedMode_) {
    if (!lockAcquire(wait)) return kAcquireBusy;
  } else {
    lockTo(LockLevel::kSole);
  }
  // A writer never commits on top of a pending shadow area it has only read
  // through or ignored: it reloads, and so replays or discards the area first.
  if (!readState_ && !dirty() && (!shadowMap_.empty() || header_.pending())) dropState();
  if (!sharedMode_ && headerKnown() && state_ != FileState::kReopened) return kAcquired;
  AcquireResult r = loadHeader();
  if (r != kAcquired) unlockAcquire();
  return r;
}

// True when the header on disk is byte for byte the one this process last read
// and that header leaves the cache current (as loadHeader would decide): the
// pages cached are then exactly the file's committed state at this moment.
bool QuorvaneFile::cacheStillCurrent() {
  if (!readState_ || !sharedMode_ || dirty() || !headerKnown() || !lastDiskKnown_) return false;
  if (state_ == FileState::kThroughArea) {
    // Reading through a live commit's area: the state is the one read while the
    // disk still shows the very pending header of that area.
    if (!lastDisk_.pending() || lastDisk_.committedEnd != header_.committedEnd ||
        lastDisk_.shadowEnd != header_.shadowEnd) {
      return false;
    }
  } else if (lastDisk_.pending() || lastDisk_.changeCounter > header_.changeCounter) {
    return false;
  }
  return headerBytesUnchanged(kHeaderChangeBytes);
}

bool QuorvaneFile::headerViewed() { return !memoryOnly() && handle_->viewHead(kHeaderSize) != nullptr; }

bool QuorvaneFile::headerBytesUnchanged(size_t n) {
  static_assert(kHeaderChangeBytes % kCipherBlock == 0, "the bytes compared decipher alone");
  uint8_t bytes[kHeaderSize];
  // A mapped view of the header answers without a system call; it shows the same
  // bytes a read would. Without one, or when it cannot be read, the header is read.
  platform::HeadView* view = handle_->viewHead(kHeaderSize);
  if (view != nullptr && view->copy(0, bytes, n)) {
    cipher_.decipher(bytes, n);
  } else {
    size_t got = 0;
    if (!readBlocks(0, bytes, kHeaderSize, &got).isOk() || got != kHeaderSize) return false;
  }
  return std::memcmp(bytes, lastDiskBytes_, n) == 0;
}

StoreStatus QuorvaneFile::lockUnlockedRead() {
  if (lock_ != LockLevel::kOnCache) return StoreStatus::ok();
  // Until the slot is held a commit may be under way, so no page comes from disk
  // before it; once held, an unchanged header proves the cache still current.
  if (!lockAcquire(true)) {
    lockTo(LockLevel::kNone);  // as a failed acquire: nothing held
    return StoreStatus::corruption(kRootAcquireFailed);
  }
  if (headerBytesUnchanged(kHeaderChangeBytes)) return StoreStatus::ok();
  movedOn_ = true;
  return StoreStatus::corruption(kReadFailure);
}

bool QuorvaneFile::settleRead() {
  if (lock_ != LockLevel::kOnCache) return false;
  if (lockUnlockedRead().isOk()) return false;
  return catchUp();
}

bool QuorvaneFile::catchUp() {
  const bool moved = movedOn_;
  movedOn_ = false;
  if (!moved) return false;
  // The slot is held: take the committed state as any locked acquire would.
  if (loadHeader() != kAcquired) unlockAcquire();
  searchesMoved_ = true;
  return true;
}

AcquireResult QuorvaneFile::loadHeader() {
  uint8_t bytes[kHeaderSize];
  size_t got = 0;
  if (!readBlocks(0, bytes, kHeaderSize, &got).isOk()) return kAcquireBusy;
  const bool sameBytes = lastDiskKnown_ && got == kHeaderSize && std::memcmp(bytes, lastDiskBytes_, kHeaderSize) == 0;
  if (state_ == FileState::kReopened) {
    // A cache kept from an earlier open of this file holds only while the header
    // is the very one it belongs to.
    if (sameBytes) {
      enter(FileState::kSettled);
    } else {
      dropState();
    }
  }
  // Most acquisitions find the very bytes decoded last time: those need no decoding.
  if (!sameBytes) {
    lastDiskKnown_ = false;
    FileHeader decoded = FileHeader::fresh();
    if (got != 0) {
      if (got < kHeaderSize || !decoded.decode(bytes)) return kAcquireInvalid;
    }
    lastDisk_ = decoded;
    if (got == kHeaderSize) {
      std::memcpy(lastDiskBytes_, bytes, kHeaderSize);
      lastDiskKnown_ = true;
    }
  }
  const FileHeader& disk = lastDisk_;
  if (headerKnown() && disk.changeCounter <= header_.changeCounter) {
    // The cache is current, unless the pending area this process reads
    // through has since been settled by another process, or the disk now
    // holds a pending area this process has not seen. A commit's pending
    // header keeps the old ChangeCounter, so a process that died in either
    // phase leaves one behind that the counter alone does not reveal; it
    // must be replayed or discarded before anyone commits on top of it.
    const bool stillAsMapped =
        !shadowMap_.empty() ? (disk.committedEnd == header_.committedEnd && disk.shadowEnd == header_.shadowEnd)
                            : !disk.pending();
    if (stillAsMapped) return kAcquired;
  }
  // A reader that read through a pending area keeps what it cached once the
  // area is settled: the disk then holds exactly the state read through it.
  const bool reading = readState_ && !dirty() && headerKnown();
  if (reading && state_ == FileState::kThroughArea) {
    const FileHeader settled = settledForm(header_);
    if (disk == settled) {
      shadowMap_.clear();
      header_ = diskHeader_ = disk;
      enter(FileState::kSettled);
      return kAcquired;
    }
    // The area was settled unseen and the next commit has started from that
    // state: the cache holds it, as above, and is kept across the new commit
    // as below.
    if (disk.pending() && sameBesidesArea(disk, settled)) {
      shadowMap_.clear();
      header_ = settled;
      enter(FileState::kSettled);
    }
  }
  // It also keeps its cache across the start of a commit it sees: the pending
  // header shows the commit starting from the very state cached (the
  // ChangeCounter never repeats), so only the pages in the area changed (see
  // recoverPending). Pages the commit freed stay cached under their old numbers,
  // where nothing of the new state leads; a page this process later allocates or
  // moves to such a number evicts them (claimPageNumber). The commit writes its
  // new pages past the state's used end without the area, so no page may be
  // cached there: one left by an earlier, larger state of this process's own.
  const int32_t highest = cache_.highestNumber();
  const bool cacheBelowEnd = highest < 0 || pageAddress(highest) < header_.usedEnd();
  const bool commitFromCachedState = reading && cacheBelowEnd && shadowMap_.empty() && !header_.pending() &&
                                     disk.pending() && sameBesidesArea(disk, header_);
  if (commitFromCachedState) {
    tree_.forgetHints();
  } else {
    cache_.clear();
  }
  shadowMap_.clear();
  nextTemporary_ = -1;
  const uint32_t cachedStateEnd = header_.usedEnd();
  header_ = diskHeader_ = disk;
  if (!disk.pending()) {
    enter(FileState::kSettled);
    return kAcquired;
  }
  const FileHeader pendingDisk = disk;  // recovery reads on; keep its own copy
  return recoverPending(pendingDisk, commitFromCachedState ? cachedStateEnd : 0);
}

FileHeader QuorvaneFile::settledForm(const FileHeader& copy) {
  FileHeader settled = copy;
  settled.committedEnd = settled.shadowEnd = settled.usedEnd();
  settled.changeCounter += 1;
  return settled;
}

bool QuorvaneFile::sameBesidesArea(const FileHeader& pending, const FileHeader& settled) {
  FileHeader a = pending;
  a.committedEnd = settled.committedEnd;
  a.shadowEnd = settled.shadowEnd;
  return a == settled;
}

bool QuorvaneFile::mapShadowArea(const FileHeader& disk, FileHeader* copy) {
  shadowMap_.clear();
  if (disk.shadowEnd < disk.committedEnd || disk.shadowEnd >= platform::kLockRegionBase) return false;
  uint32_t pos = disk.committedEnd;
  bool headerSeen = false;
  uint8_t block[kHeaderSize];
  while (pos < disk.shadowEnd) {
    if (headerSeen) return false;  // the header copy closes the area
    size_t got = 0;
    if (!readBlocks(pos, block, kHeaderSize, &got).isOk() || got < kHeaderSize) return false;
    const uint32_t own = loadU32(block);
    const uint32_t rounded = uint32_t(roundToUnits(loadU16(block + 4)));
    if (rounded == 0 || rounded > kMaxPageImage || rounded > disk.shadowEnd - pos) return false;
    if (own == 0) {
      if (rounded != kHeaderSize || !copy->decode(block)) return false;
      headerSeen = true;
    } else if (own < kHeaderSize || (own - kHeaderSize) % kUnitSize != 0) {
      return false;
    }
    shadowMap_[own] = {pos, rounded};
    pos += rounded;
  }
  // The copy must describe this very area.
  return headerSeen && copy->committedEnd == disk.committedEnd && copy->shadowEnd == disk.shadowEnd &&
         copy->sectionsConsistent();
}

bool QuorvaneFile::transactionRegistered() {
  TransactionCheck check;
  {
    std::lock_guard<std::mutex> lock(checkMutex());
    check = installedCheck();
  }
  Record marker;
  bool found = false;
  StoreStatus s = tree_.findExact(ByteView(kTransactionMarkerKey, 1), &marker, &found);
  if (!s.isOk()) return true;  // an unreadable area is not replayed
  if (!found || !check) return false;
  ByteView data = marker.data();
  if (data.size() < 4) return true;
  const uint32_t id = loadU32(data.data());
  std::string tcf(data.begin() + 4, std::find(data.begin() + 4, data.end(), uint8_t(0)));
  return check(path_, id, tcf);
}

AcquireResult QuorvaneFile::recoverPending(const FileHeader& disk, uint32_t cachedStateEnd) {
  FileHeader copy;
  bool replay = mapShadowArea(disk, &copy);
  if (cachedStateEnd != 0) {
    // The cache holds the state the area's commit started from, all of it below
    // that state's used end. Below it the commit rewrote exactly the pages in the
    // area; at and above it, it wrote new pages the cache cannot hold. A commit that
    // shrinks the file frees what lies past its new end, where a later commit writes
    // without the area: the pages cached there go too.
    if (!replay) {
      cache_.clear();
    } else {
      for (const auto& entry : shadowMap_) {
        if (entry.first != 0) cache_.erase(int32_t((entry.first - kHeaderSize) / kUnitSize));
      }
      const uint32_t newEnd = copy.usedEnd();
      if (newEnd < cachedStateEnd) cache_.eraseFrom(int32_t((newEnd - kHeaderSize + kUnitSize - 1) / kUnitSize));
    }
  }
  if (replay) {
    header_ = copy;
    replay = !transactionRegistered();
  }
  // A writer in deny-write mode holds no update byte of its own: it takes it for
  // the recovery's writes.
  const bool lockForWrite = denyWriteMode_ && acquisition() != LockLevel::kUpdate;
  if (!replay) {
    // Torn, truncated or belonging to an unfinished transaction: the old
    // state stands.
    cache_.clear();
    shadowMap_.clear();
    header_ = disk;
    enter(FileState::kOldBesideArea);
    if (readState_ || !writable_) return kAcquired;
    if (lockForWrite && handle_->lockWait(kUpdateByte, 1, platform::kWaitForever) != platform::os_error::kOk) {
      return kAcquireBusy;
    }
    bool readersLocked = false;
    StoreStatus s = lockReadersForRecovery(&readersLocked);
    if (s.isOk()) s = finishHeader(disk);
    if (readersLocked) unlockAllReaders();
    if (lockForWrite) platform::ignoreOsError(handle_->unlock(kUpdateByte, 1), "unlocking a range this handle holds; closing the handle frees it anyway");
    if (!s.isOk()) {
      recoveryFailure_ = s;
      dropState();
      return kAcquireBusy;
    }
    enter(FileState::kSettled);
    return kAcquired;
  }
  enter(FileState::kThroughArea);
  if (readState_ || !writable_) return kAcquired;  // pages are read through the shadow map
  cache_.clear();
  if (lockForWrite && handle_->lockWait(kUpdateByte, 1, platform::kWaitForever) != platform::os_error::kOk) {
    return kAcquireBusy;
  }
  bool readersLocked = false;
  StoreStatus s = lockReadersForRecovery(&readersLocked);
  if (s.isOk()) s = replayShadowArea(copy);
  if (readersLocked) unlockAllReaders();
  if (lockForWrite) platform::ignoreOsError(handle_->unlock(kUpdateByte, 1), "unlocking a range this handle holds; closing the handle frees it anyway");
  if (!s.isOk()) {
    // Nothing is lost: the area stays pending on the disk, and the next acquire in
    // write state replays it again.
    recoveryFailure_ = s;
    dropState();
    return kAcquireBusy;
  }
  shadowMap_.clear();
  enter(FileState::kSettled);
  return kAcquired;
}

// Other processes may be reading the pending area through their shadow maps.
// Settling it waits until they are done and keeps new readers out until the
// header says settled: a commit writes past the used end before it shuts
// readers out, over the area a reader might still be reading.
StoreStatus QuorvaneFile::lockReadersForRecovery(bool* locked) {
  *locked = false;
  if (!(sharedMode_ || denyWriteMode_) || holdsAllReaders()) return StoreStatus::ok();
  if (!lockAllReaders()) return StoreStatus::error(kErrorAccessDenied);
  *locked = true;
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::replayShadowArea(const FileHeader& copy) {
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> blocks(shadowMap_.begin(), shadowMap_.end());
  std::sort(blocks.begin(), blocks.end(),
            [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
  Bytes raw;
  for (const auto& [own, where] : blocks) {
    // Blocks are enciphered independently of their position: copy them as they are.
    raw.resize(where.second);
    size_t got = 0;
    if (handle_->readAt(where.first, raw.data(), raw.size(), &got) != platform::os_error::kOk) {
      return StoreStatus::corruption(kReadFailure);
    }
    if (got < raw.size()) return StoreStatus::corruption(kShortRead);
    platform::OsError err = handle_->writeAt(own, raw.data(), raw.size());
    if (err != platform::os_error::kOk) return StoreStatus::os(err);
  }
  // The homes must be durable before the header says the area is done with.
  StoreStatus s = flush();
  if (!s.isOk()) return s;
  return finishHeader(copy);
}

}  // namespace qv::quorvane
