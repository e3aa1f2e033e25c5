#include "store/quorvane/quorvane_file.h"

#include <cstring>

#include "platform/clock.h"
#include "store/byte_order.h"

namespace qv::quorvane {
namespace {

// Taken reader slots a waiting reader tries before it waits for its own.
constexpr uint64_t kReaderSlotProbes = 8;

}  // namespace

QuorvaneFile::~QuorvaneFile() = default;

StoreStatus QuorvaneFile::open(const std::string& path, uint16_t access, std::string_view password,
                               std::unique_ptr<QuorvaneFile>* out, std::unique_ptr<QuorvaneFile> kept) {
  platform::OpenMode mode;
  const auto disposition =
      (access & kAccessCreate) ? platform::Disposition::kOpenOrCreate : platform::Disposition::kOpenExisting;
  if (!platform::OpenMode::fromAccessByte(uint8_t(access & 0xff), disposition, &mode)) {
    return StoreStatus::os(platform::os_error::kInvalidAccess);
  }
  const uint64_t install = platform::Env::installCount();
  platform::Env& env = platform::Env::current();
  std::unique_ptr<platform::FileHandle> handle;
  platform::OsError err = env.open(path, mode, &handle);
  if (err != platform::os_error::kOk) return StoreStatus::os(err);
  std::unique_ptr<QuorvaneFile> file;
  const bool reused = kept != nullptr && kept->envInstall_ == install && kept->env_ == &env &&
                      kept->sameFileUnchanged(*handle, password);
  if (reused) {
    file = std::move(kept);
  } else {
    kept.reset();
    file.reset(new QuorvaneFile());
    file->cipher_ = PageCipher::fromPassword(password);
  }
  file->env_ = &env;
  file->envInstall_ = install;
  file->handle_ = std::move(handle);
  file->path_ = path;
  file->access_ = access;
  file->writable_ = mode.canWrite();
  file->sharedMode_ = mode.share == platform::Share::kDenyNone || mode.share == platform::Share::kCompatibility;
  file->denyWriteMode_ = mode.share == platform::Share::kDenyWrite;
  // A kept file whose header still reads as the one its pages belong to is the
  // data file it was, with those pages current: the check a reading operation
  // makes without the reader slot. The next acquire goes on from that state.
  if (reused) {
    file->enter(FileState::kReopened);
    if (file->headerBytesUnchanged(kHeaderSize)) {
      file->enter(FileState::kSettled);
      *out = std::move(file);
      return StoreStatus::ok();
    }
  }
  switch (file->acquire(true)) {
    case kAcquired:
      break;
    case kAcquireInvalid:
      return StoreStatus::error(kErrorInvalidDataFile);
    default: {
      // Either the lock could not be taken (5) or the header could not be
      // read: then the read's own error tells the user what went wrong.
      uint8_t header[kHeaderSize];
      const platform::OsError err = file->handle_->readAt(0, header, kHeaderSize, nullptr);
      if (err != platform::os_error::kOk) return StoreStatus::os(err);
      return StoreStatus::error(kErrorAccessDenied);
    }
  }
  StoreStatus s = file->releaseFile();
  if (!s.isOk()) return s;
  *out = std::move(file);
  return StoreStatus::ok();
}

// The file a kept cache came from, and untouched since: the same file (device and
// inode) whose change time has not moved, which any write, truncation or copy over
// it would have moved, opened under the same key. The header, read under the lock
// at the first acquire, must then be byte for byte the one the cache belongs to:
// a commit of another process changes it before it changes any page.
bool QuorvaneFile::sameFileUnchanged(platform::FileHandle& handle, std::string_view password) {
  if (!cipher_.sameKey(PageCipher::fromPassword(password))) return false;
  platform::FileId id;
  platform::FileTimes times;
  if (handle.identity(&id) != platform::os_error::kOk || id != keptId_) return false;
  if (handle.times(&times) != platform::os_error::kOk) return false;
  if (times.changedSeconds != keptTimes_.changedSeconds || times.changedNanos != keptTimes_.changedNanos ||
      times.modifiedSeconds != keptTimes_.modifiedSeconds || times.modifiedNanos != keptTimes_.modifiedNanos) {
    return false;
  }
  unlockedAllowed_ = false;
  pagesReadInAcquisition_ = false;
  searchesMoved_ = false;
  movedOn_ = false;
  return true;
}

bool QuorvaneFile::keepAfterClose() {
  if (memoryOnly() || state_ != FileState::kSettled || lock_ != LockLevel::kNone || inTransaction_ || !readState_ ||
      cache_.dirtyCount() != 0 || cache_.size() == 0 || diskHeader_.pending()) {
    return false;
  }
  // The cache holds the state of the settled header last read or committed; with
  // no change of this process pending, the working header is that header.
  uint8_t settled[kHeaderSize];
  uint8_t working[kHeaderSize];
  diskHeader_.encode(settled);
  header_.encode(working);
  if (std::memcmp(settled, working, kHeaderSize) != 0) return false;
  platform::FileId id;
  platform::FileTimes times;
  if (handle_->identity(&id) != platform::os_error::kOk || handle_->times(&times) != platform::os_error::kOk) {
    return false;
  }
  if (times.changedSeconds == 0 && times.changedNanos == 0) return false;  // no change time to go by
  // The bytes the next open must find: as last read when they decode to this
  // header, else as this process's last commit wrote them.
  uint8_t lastRead[kHeaderSize];
  lastDisk_.encode(lastRead);
  if (!lastDiskKnown_ || std::memcmp(lastRead, settled, kHeaderSize) != 0) {
    std::memcpy(lastDiskBytes_, settled, kHeaderSize);
    lastDisk_ = diskHeader_;
    lastDiskKnown_ = true;
  }
  keptId_ = id;
  keptTimes_ = times;
  handle_.reset();
  builtImages_.clear();
  shadowedPages_.clear();
  shadowMap_.clear();
  cache_.trim();
  enter(FileState::kKept);
  return true;
}

std::unique_ptr<QuorvaneFile> QuorvaneFile::inMemory() {
  std::unique_ptr<QuorvaneFile> file(new QuorvaneFile());
  file->header_ = FileHeader::fresh();
  file->writable_ = true;
  file->readState_ = false;
  file->enter(FileState::kSettled);
  return file;
}

// ---- Block I/O: whole 64-byte blocks, enciphered on disk.

StoreStatus QuorvaneFile::readBlocks(uint64_t offset, uint8_t* buffer, size_t size, size_t* got) {
  if (size % kCipherBlock != 0) return StoreStatus::corruption(kReadLengthNotBlocks);
  size_t n = 0;
  if (handle_->readAt(offset, buffer, size, &n) != platform::os_error::kOk) {
    return StoreStatus::corruption(kReadFailure);
  }
  cipher_.decipher(buffer, n / kCipherBlock * kCipherBlock);
  *got = n;
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::writeBlocks(uint64_t offset, const uint8_t* data, size_t size) {
  if (size % kCipherBlock != 0) return StoreStatus::corruption(kWriteLengthNotBlocks);
  platform::OsError err;
  if (cipher_.active()) {
    Bytes copy(data, data + size);
    cipher_.encipher(copy.data(), copy.size());
    err = handle_->writeAt(offset, copy.data(), copy.size());
  } else {
    err = handle_->writeAt(offset, data, size);
  }
  return err == platform::os_error::kOk ? StoreStatus::ok() : StoreStatus::os(err);
}

StoreStatus QuorvaneFile::writeHeader(const FileHeader& header) {
  uint8_t bytes[kHeaderSize];
  header.encode(bytes);
  return writeBlocks(0, bytes, kHeaderSize);
}

StoreStatus QuorvaneFile::flush() {
  platform::OsError err = handle_->flush();
  return err == platform::os_error::kOk ? StoreStatus::ok() : StoreStatus::os(err);
}

// Settles a header: no commit pending, the change counter moved on.
StoreStatus QuorvaneFile::finishHeader(FileHeader header) {
  header.committedEnd = header.shadowEnd = header.usedEnd();
  header.changeCounter += 1;
  StoreStatus s = writeHeader(header);
  if (s.isOk()) s = flush();
  if (!s.isOk()) return s;
  header_ = diskHeader_ = header;
  return StoreStatus::ok();
}

// ---- Pages.

StoreStatus QuorvaneFile::readPage(int32_t number, int sizeClass, Page** out) {
  if (Page* cached = cache_.find(number)) {
    *out = cached;
    return StoreStatus::ok();
  }
  if (number < 0 || sizeClass < 1 || memoryOnly()) return StoreStatus::corruption(kPageOutsideSections);
  if (lock_ == LockLevel::kOnCache) {
    StoreStatus locked = lockUnlockedRead();
    if (!locked.isOk()) return locked;
  }
  pagesReadInAcquisition_ = true;
  const size_t size = size_t(sizeClass) * kUnitSize;
  uint64_t location = pageAddress(number);
  // Reading through a pending area: its pages come from the area.
  if (!shadowMap_.empty()) {
    auto it = shadowMap_.find(pageAddress(number));
    if (it != shadowMap_.end()) location = it->second.first;
  }
  Bytes& image = readBuffer_;
  image.resize(size);
  size_t got = 0;
  StoreStatus s = readBlocks(location, image.data(), size, &got);
  if (!s.isOk()) return s;
  if (got < size) return StoreStatus::corruption(kShortRead);
  std::unique_ptr<Page> page = cache_.spare();
  page->number = number;
  page->dirty = false;
  page->detached = false;
  s = parsePageImage(image.data(), sizeClass, *page);
  if (!s.isOk()) return s;
  *out = cache_.add(std::move(page));
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::page(int32_t number, Page** out) {
  if (Page* cached = cache_.find(number)) {
    *out = cached;
    return StoreStatus::ok();
  }
  return readPage(number, header_.sizeClassOf(number), out);
}

Page* QuorvaneFile::newPage(uint8_t level) {
  auto page = std::make_unique<Page>();
  page->number = nextTemporary_--;
  page->level = level;
  page->dirty = true;
  noteChange();
  return cache_.add(std::move(page));
}

void QuorvaneFile::markDirty(Page& page) {
  cache_.markDirty(page);
  noteChange();
}

StoreStatus QuorvaneFile::dropPage(Page& page) {
  const int32_t number = page.number;
  noteChange();
  cache_.erase(number);
  if (number < 0) return StoreStatus::ok();
  return freeSlot(header_, number, header_.sizeClassOf(number), *this);
}

bool QuorvaneFile::root(int32_t* number) const {
  *number = header_.root;
  // A file with pages has a tree, even when its root number is damaged:
  // reading that root then reports the damage.
  return header_.root < 0 || header_.sizeClassOf(header_.root) != 0 || header_.usedEnd() > kHeaderSize;
}

void QuorvaneFile::setRoot(int32_t number) {
  header_.root = number;
  noteChange();
}

// A free page number may still have a page cached: one that another process's
// commit freed while this process kept its cache across that commit. Nothing of
// the current state leads to it, so it goes. A changed page there would be a
// page this process itself left behind, which is damage.
StoreStatus QuorvaneFile::claimPageNumber(int32_t number) {
  Page* stale = cache_.find(number);
  if (stale == nullptr) return StoreStatus::ok();
  if (stale->dirty) return StoreStatus::corruption(kSectionGrowthInconsistent);
  cache_.erase(number);
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::movePage(int32_t from, int32_t to, int sizeClass) {
  Page* p = nullptr;
  StoreStatus s = readPage(from, sizeClass, &p);
  if (!s.isOk()) return s;
  s = claimPageNumber(to);
  if (!s.isOk()) return s;
  if (!p->detached) {
    s = tree_.relink(*p, from, to);
    if (!s.isOk()) return s;
  }
  cache_.renumber(*p, to);
  markDirty(*p);
  return StoreStatus::ok();
}

// ---- Operations.

StoreStatus QuorvaneFile::beginChange(int readStateStatus) {
  if (readState_) return StoreStatus::corruption(readStateStatus);
  if (acquire(true) != kAcquired) return acquireFailure(kRootAcquireFailed);
  cache_.trim();
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::afterChange(StoreStatus s) {
  // A consistency failure abandons the operation; none of its changes may
  // reach the disk with a later commit.
  if (s.isCorruption()) discardChanges();
  return s;
}

StoreStatus QuorvaneFile::search(Search kind, ByteView key, Record* out, bool* found) {
  for (int attempt = 0;; ++attempt) {
    if (acquire(true) != kAcquired) return afterChange(acquireFailure(kRootAcquireFailed));
    cache_.trim();
    StoreStatus s;
    switch (kind) {
      case Search::kExact:
        s = tree_.findExact(key, out, found);
        break;
      case Search::kNext:
        s = tree_.findNext(key, out, found);
        break;
      case Search::kPrevious:
        s = tree_.findPrevious(key, out, found);
        break;
    }
    // A commit landed before this search's first page read: it starts again, now
    // holding the reader slot, in the new state.
    if (attempt == 0 && catchUp()) continue;
    return afterChange(s);
  }
}

StoreStatus QuorvaneFile::findExact(ByteView key, Record* out, bool* found) {
  return search(Search::kExact, key, out, found);
}

StoreStatus QuorvaneFile::findNext(ByteView key, Record* out, bool* found) {
  return search(Search::kNext, key, out, found);
}

StoreStatus QuorvaneFile::findPrevious(ByteView key, Record* out, bool* found) {
  return search(Search::kPrevious, key, out, found);
}

StoreStatus QuorvaneFile::insert(RecordView record) {
  StoreStatus s = beginChange(kInsertReadState);
  if (s.isOk()) s = tree_.insert(record);
  return afterChange(s);
}

StoreStatus QuorvaneFile::replace(RecordView record) {
  StoreStatus s = beginChange(kPageChangeReadState);
  if (s.isOk()) s = tree_.replace(record);
  return afterChange(s);
}

StoreStatus QuorvaneFile::addToCount(ByteView key, uint32_t delta, bool* adjusted) {
  *adjusted = false;
  StoreStatus s = beginChange(kPageChangeReadState);
  if (s.isOk()) s = tree_.addToCount(key, delta, adjusted);
  return afterChange(s);
}

StoreStatus QuorvaneFile::remove(ByteView key) {
  StoreStatus s = beginChange(kDeleteReadState);
  if (s.isOk()) s = tree_.remove(key);
  return afterChange(s);
}

StoreStatus QuorvaneFile::issueNumber(uint8_t out[4]) {
  if (readState_) return afterChange(StoreStatus::corruption(kNumberIssuedReadState));
  if (acquire(true) != kAcquired) return afterChange(acquireFailure(kNumberAcquireFailed));
  const uint32_t next = header_.numberCounter + 1;
  if ((next >> 24) >= 0xFE) return afterChange(StoreStatus::corruption(kNumberCounterExhausted));
  header_.numberCounter = next;
  noteChange();
  storeU32Big(out, next);
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::releaseFile() {
  unlockedAllowed_ = false;
  if (!acquired() || inTransaction_) return StoreStatus::ok();
  StoreStatus s = dirty() ? commit() : StoreStatus::ok();
  if (acquired()) unlockAcquire();
  return s;
}

StoreStatus QuorvaneFile::beginUpdate() {
  if (!readState_) return StoreStatus::ok();
  StoreStatus s = releaseFile();
  readState_ = false;
  return s;
}

StoreStatus QuorvaneFile::endUpdate() {
  if (inTransaction_ || memoryOnly()) return StoreStatus::ok();
  StoreStatus s = releaseFile();
  readState_ = true;
  return s;
}

void QuorvaneFile::discardChanges() {
  builtImages_.clear();
  if (memoryOnly()) {
    cache_.clear();
    shadowedPages_.clear();
    nextTemporary_ = -1;
    header_ = FileHeader::fresh();
    enter(FileState::kSettled);
    return;
  }
  dropState();
  unlockAllReaders();
  if (acquired()) unlockAcquire();
}

StoreStatus QuorvaneFile::truncate() {
  if (memoryOnly()) return StoreStatus::ok();
  // Most closes find the header as last read and nothing past its used end:
  // nothing to cut, no lock to take.
  if (!acquired() && headerKnown() && lastDiskKnown_ && !lastDisk_.pending() &&
      headerBytesUnchanged(kHeaderChangeBytes)) {
    uint64_t size = 0;
    if (handle_->size(&size) == platform::os_error::kOk && size <= lastDisk_.usedEnd()) return StoreStatus::ok();
  }
  if (!writable_) return StoreStatus::ok();
  // Only the holder of the update byte may cut. Past the used end lie the new pages
  // and the shadow area of a commit under way in another process, written before it
  // shuts readers out: a cut made holding a reader slot would tear them, and readers
  // would then find pages of no size there. A close in read state takes the update
  // byte for the cut without waiting; while another writer holds it, a later close
  // cuts instead.
  if (!readState_) return cutAtUsedEnd(true);
  StoreStatus s = beginUpdate();
  if (s.isOk()) s = cutAtUsedEnd(false);
  const StoreStatus back = endUpdate();
  return s.isOk() ? back : s;
}

StoreStatus QuorvaneFile::cutAtUsedEnd(bool wait) {
  if (acquire(wait) != kAcquired) {
    if (!wait && recoveryFailure_.isOk()) return StoreStatus::ok();  // another writer is at work
    return afterChange(acquireFailure(kTruncateAcquireFailed));
  }
  // A pending shadow area past the used end must survive until it is replayed.
  if (diskHeader_.pending() || header_.pending()) return StoreStatus::ok();
  uint64_t size = 0;
  platform::OsError err = handle_->size(&size);
  if (err != platform::os_error::kOk) return StoreStatus::os(err);
  const uint64_t end = diskHeader_.usedEnd();
  if (size <= end) return StoreStatus::ok();
  err = handle_->truncate(end);
  return err == platform::os_error::kOk ? StoreStatus::ok() : StoreStatus::os(err);
}

StoreStatus QuorvaneFile::physicalSize(uint64_t* out) {
  *out = 0;
  if (memoryOnly()) return StoreStatus::ok();
  platform::OsError err = handle_->size(out);
  return err == platform::os_error::kOk ? StoreStatus::ok() : StoreStatus::os(err);
}

// ---- Locks.

bool QuorvaneFile::lockAcquire(bool wait) {
  using platform::kLockRegionBase;
  if (readState_) {
    if (readerSlot_ < 0) readerSlot_ = platform::Clock::current().hundredthsOfDay() % int64_t(kReaderSlots);
    // Readers hold their slots for one operation and move on from a taken slot,
    // so a free slot is found among the next few unless a writer is committing
    // and holds them all: then a waiting reader waits for its own slot rather
    // than trying a thousand taken ones, at every operation, while the commit runs.
    const uint64_t probes = wait ? kReaderSlotProbes : kReaderSlots;
    for (uint64_t i = 0; i < probes; ++i) {
      const uint64_t slot = (uint64_t(readerSlot_) + i) % kReaderSlots;
      if (handle_->tryLock(kLockRegionBase + slot, 1) == platform::os_error::kOk) {
        readerSlot_ = heldSlot_ = int64_t(slot);
        lockTo(LockLevel::kReader);
        return true;
      }
    }
    if (!wait) return false;
    if (handle_->lockWait(kLockRegionBase + uint64_t(readerSlot_), 1, platform::kWaitForever) !=
        platform::os_error::kOk) {
      return false;
    }
    heldSlot_ = readerSlot_;
    lockTo(LockLevel::kReader);
    return true;
  }
  if (handle_->tryLock(kUpdateByte, 1) != platform::os_error::kOk) {
    if (!wait || handle_->lockWait(kUpdateByte, 1, platform::kWaitForever) != platform::os_error::kOk) {
      return false;
    }
  }
  lockTo(LockLevel::kUpdate);
  return true;
}

void QuorvaneFile::unlockAcquire() {
  const LockLevel held = acquisition();
  if (held == LockLevel::kReader) {
    platform::ignoreOsError(handle_->unlock(platform::kLockRegionBase + uint64_t(heldSlot_), 1), "unlocking a range this handle holds; closing the handle frees it anyway");
    // The next operation starts at the next slot: a committing writer may be
    // waiting for this one, and taking it again at once would keep it waiting.
    readerSlot_ = (heldSlot_ + 1) % int64_t(kReaderSlots);
    heldSlot_ = -1;
  }
  if (held == LockLevel::kUpdate) platform::ignoreOsError(handle_->unlock(kUpdateByte, 1), "unlocking a range this handle holds; closing the handle frees it anyway");
  if (lock_ == LockLevel::kExclusive) {
    belowExclusive_ = LockLevel::kNone;
  } else {
    lockTo(LockLevel::kNone);
  }
}

// A committing writer must hold every reader slot. Waiting for the whole range
// at once would need a moment when no reader holds any slot, which busy readers,
// freeing one slot and taking the next straight away, may never leave. So the free
// stretches are taken at once and every slot a reader holds is then waited for on
// its own: a reader that finds its slot and the next few taken waits for the commit.
bool QuorvaneFile::lockAllReaders() {
  if (holdsAllReaders()) return true;
  std::vector<uint64_t> taken;
  bool ok = lockFreeSlots(0, kReaderSlots, &taken);
  for (size_t i = 0; ok && i < taken.size(); ++i) {
    ok = handle_->lockWait(platform::kLockRegionBase + taken[i], 1, platform::kWaitForever) ==
         platform::os_error::kOk;
    if (ok) readerRanges_.push_back({taken[i], 1});
  }
  belowExclusive_ = lock_;
  lockTo(LockLevel::kExclusive);
  if (!ok) unlockAllReaders();
  return ok;
}

// Locks the slots [first, first + count) that no other handle holds, halving
// taken stretches down to the single slots that are held, which go into `taken`.
bool QuorvaneFile::lockFreeSlots(uint64_t first, uint64_t count, std::vector<uint64_t>* taken) {
  const platform::OsError e = handle_->tryLock(platform::kLockRegionBase + first, count);
  if (e == platform::os_error::kOk) {
    readerRanges_.push_back({first, count});
    return true;
  }
  if (e != platform::os_error::kLockViolation) return false;
  if (count == 1) {
    taken->push_back(first);
    return true;
  }
  const uint64_t half = count / 2;
  return lockFreeSlots(first, half, taken) && lockFreeSlots(first + half, count - half, taken);
}

void QuorvaneFile::unlockAllReaders() {
  if (!holdsAllReaders()) return;
  for (const auto& [first, count] : readerRanges_) {
    platform::ignoreOsError(handle_->unlock(platform::kLockRegionBase + first, count), "unlocking a range this handle holds; closing the handle frees it anyway");
  }
  readerRanges_.clear();
  lockTo(belowExclusive_);
  belowExclusive_ = LockLevel::kNone;
}

}  // namespace qv::quorvane
