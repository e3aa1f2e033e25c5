// The two-phase commit of one data file. Phase one places the dirty pages,
// writes new pages straight to their homes past the old used end, and every
// page that would overwrite committed data (and the header) to a shadow area
// past the new end; once that is durable, the header at offset 0 marks the
// area pending. Phase two copies the shadowed pages home and settles the
// header. A crash at any point leaves the old state or a pending area that
// the next writer completes.
#include <algorithm>
#include <unordered_map>

#include "store/quorvane/quorvane_file.h"
#include "store/quorvane/file_still_named.h"

namespace qv::quorvane {
namespace {

constexpr int kMaxPlacementRounds = 64;
// Page images built while placing pages are kept for writing up to this many bytes;
// the images of a larger commit beyond them are built again when written.
constexpr size_t kMaxKeptImageBytes = size_t(4) << 20;
// How often phase two tries a step that failed.
constexpr int kPhaseTwoAttempts = 2;

}  // namespace

StoreStatus QuorvaneFile::placePage(Page& page, int sizeClass) {
  StoreStatus s;
  if (page.number >= 0) {
    const int32_t old = page.number;
    const int oldClass = header_.sizeClassOf(old);
    const int32_t temporary = nextTemporary_--;
    s = tree_.relink(page, old, temporary);
    if (!s.isOk()) return s;
    cache_.renumber(page, temporary);
    s = freeSlot(header_, old, oldClass, *this);
    if (!s.isOk()) return s;
  }
  int32_t unit = 0;
  s = allocateSlot(header_, sizeClass, *this, unit);
  if (!s.isOk()) return s;
  s = claimPageNumber(unit);
  if (!s.isOk()) return s;
  s = tree_.relink(page, page.number, unit);
  if (!s.isOk()) return s;
  cache_.renumber(page, unit);
  return StoreStatus::ok();
}

// Gives every dirty page a slot of its size class, then closes the gaps.
// Moving pages dirties their parents, so this repeats until nothing moves.
StoreStatus QuorvaneFile::placePages() {
  Bytes image;
  // A page's size class depends on its records alone; placing pages changes only child
  // numbers and own addresses, so each dirty page is built once here, not once per round,
  // and its image is kept for the write (restamped with its final numbers).
  std::unordered_map<const Page*, int> sizeClasses;
  builtImages_.clear();
  size_t keptBytes = 0;
  for (int round = 0; round < kMaxPlacementRounds; ++round) {
    bool placed = false;
    for (Page* p : cache_.dirtyPages()) {
      auto known = sizeClasses.find(p);
      if (known == sizeClasses.end()) {
        StoreStatus s = buildPageImage(*p, 0, image);
        if (!s.isOk()) return s;
        known = sizeClasses.emplace(p, int(image.size() / kUnitSize)).first;
        if (keptBytes + image.size() <= kMaxKeptImageBytes) {
          keptBytes += image.size();
          builtImages_[p] = image;
        }
      }
      const int sizeClass = known->second;
      const int current = p->number >= 0 ? header_.sizeClassOf(p->number) : 0;
      if (current == sizeClass) continue;
      const StoreStatus s = placePage(*p, sizeClass);
      if (!s.isOk()) return s;
      placed = true;
    }
    StoreStatus s = compactSections(header_, *this);
    if (!s.isOk()) return s;
    if (!placed) return StoreStatus::ok();
  }
  return StoreStatus::corruption(kSectionGrowthInconsistent);
}

StoreStatus QuorvaneFile::commit() {
  if (!dirty() || inTransaction_ || memoryOnly()) return StoreStatus::ok();
  StoreStatus s = writeArea(true);
  if (!s.isOk()) return s;
  // The change is durable from here: the area and the pending header are on the disk,
  // and every later reader reads through the area and every later writer replays it.
  // Phase two failing even after its second try is no failure of the commit, which a
  // caller told so would make again and store twice. The file has forgotten its state
  // (settleAfterFailure) and gives up the acquisition, so that the next search or
  // change acquires it afresh and so completes the commit, or reports why it cannot.
  s = commitPhaseTwo();
  if (!s.isOk() && acquired()) unlockAcquire();
  ignoreStatus(s, "the commit is durable; its home writes are completed by the next acquire");
  return StoreStatus::ok();
}

// Whether readers may read this commit through its shadow area while its flushes
// run. They then see the old state until the pending header is on the disk and the
// new one from then on: the area is complete and durable before that header is
// written, and a reader that finds the header pending reads every page the commit
// rewrites below the old end from the area, never from its home, so the home writes
// of phase two cannot reach it. Readers are kept out while the pending header is
// written (none may read it half written and take the old homes for current), and
// the header that settles the area waits until every reader of the area is done,
// because the next commit writes past the used end, over the area, without taking
// the reader slots.
//
// Not so for a commit that is part of a multi-file transaction, nor for one whose
// state carries a TransactionMarker: a reader finding such an area asks the control
// file whether the transaction is still registered and, while it is, reads the old
// state from the homes that phase two overwrites. Those commits keep readers out
// from the pending header until the settled one.
bool QuorvaneFile::readersThroughShadow(bool singleFile) {
  if (!singleFile || !(sharedMode_ || denyWriteMode_)) return false;
  static constexpr uint8_t kMarkerKey[1] = {0xFF};
  Record marker;
  bool found = true;
  const StoreStatus s = tree_.findExact(ByteView(kMarkerKey, 1), &marker, &found);
  return s.isOk() && !found;
}

// Writes a header at offset 0 with every reader slot held, unless the commit
// holds them all already.
StoreStatus QuorvaneFile::writeHeaderApartFromReaders(const FileHeader& header) {
  if (holdsAllReaders() || !(sharedMode_ || denyWriteMode_)) return writeHeader(header);
  if (!lockAllReaders()) return StoreStatus::error(kErrorAccessDenied);
  const StoreStatus s = writeHeader(header);
  unlockAllReaders();
  return s;
}

StoreStatus QuorvaneFile::commitPhaseOne() { return writeArea(false); }

// Phase one. `singleFile`: the commit runs both phases at once, not as part of a
// multi-file transaction.
bool QuorvaneFile::stillNamedByItsPath() {
  return memoryOnly() || stillNamedByPath(*handle_, path_).isOk();
}

StoreStatus QuorvaneFile::writeArea(bool singleFile) {
  if (!dirty() || inTransaction_ || memoryOnly()) return StoreStatus::ok();
  if (StoreStatus named = stillNamedByPath(*handle_, path_); !named.isOk()) {
    discardChanges();  // the file is gone from its name: nothing of this commit may land in it
    return named;
  }
  const FileHeader old = diskHeader_;
  const uint32_t oldEnd = old.usedEnd();
  StoreStatus s;
  if (old.changeCounter == 0 && oldEnd == kHeaderSize) {
    // A file never committed has no header on the disk yet, and this commit puts
    // its own there last. An empty header goes first, so that a commit failing or
    // dying before then leaves a file that opens, holding nothing, and not one
    // without a signature that no CREATE can make again.
    FileHeader empty = old;
    empty.committedEnd = empty.shadowEnd = oldEnd;
    s = writeHeader(empty);
    if (s.isOk()) s = flush();
    if (!s.isOk()) {
      discardChanges();
      return s;
    }
  }
  const bool readersThroughArea = readersThroughShadow(singleFile);
  s = placePages();
  if (!s.isOk()) {
    discardChanges();
    return s;
  }
  header_.committedEnd = header_.shadowEnd = std::max(header_.usedEnd(), oldEnd);
  header_.changeCounter += 1;

  shadowedPages_.clear();
  StoreStatus failure;
  for (Page* p : cache_.dirtyPages()) {
    const uint32_t home = pageAddress(p->number);
    Bytes image;
    auto built = builtImages_.find(p);
    if (built != builtImages_.end()) {
      image = std::move(built->second);
      restampPageImage(*p, home, image);
    } else if (!(s = buildPageImage(*p, home, image)).isOk()) {
      failure = s;
      break;
    }
    if (home >= oldEnd) {
      // Past the old end nothing committed can be overwritten.
      failure = writeBlocks(home, image.data(), image.size());
      if (!failure.isOk()) break;
      cache_.markClean(*p);
    } else {
      failure = writeBlocks(header_.shadowEnd, image.data(), image.size());
      if (!failure.isOk()) break;
      header_.shadowEnd += uint32_t(image.size());
      shadowedPages_.push_back({p, std::move(image)});
    }
  }
  builtImages_.clear();
  if (failure.isOk()) {
    // The copy of the header closes the area and records where it ends.
    const uint32_t at = header_.shadowEnd;
    header_.shadowEnd += uint32_t(kHeaderSize);
    uint8_t bytes[kHeaderSize];
    FileHeader copy = header_;
    copy.encode(bytes);
    failure = writeBlocks(at, bytes, kHeaderSize);
  }
  if (failure.isOk()) failure = flush();
  // Readers are shut out only from here: so far every write went past the old
  // used end, where no reader of the settled file looks, and the area's flush
  // ran while they went on reading. Readers of the area (see readersThroughShadow)
  // are back once the pending header is written.
  if (failure.isOk() && (sharedMode_ || denyWriteMode_) && !readersThroughArea && !lockAllReaders()) {
    failure = StoreStatus::error(kErrorAccessDenied);
  }
  bool pendingWritten = false;
  if (failure.isOk()) {
    FileHeader pending = old;
    pending.committedEnd = header_.committedEnd;
    pending.shadowEnd = header_.shadowEnd;
    pendingWritten = true;
    failure = writeHeaderApartFromReaders(pending);
    if (failure.isOk()) failure = flush();
  }
  if (!failure.isOk()) {
    // The header on disk may already call the area pending: settle it back, so
    // that no later opener replays a commit reported as failed. Readers of the
    // area are waited for first (discardChanges gives the slots back).
    if (pendingWritten) {
      if (readersThroughArea && !holdsAllReaders()) lockAllReaders();
      ignoreStatus(finishHeader(old), "the commit's failure is reported; a header left pending is "
                                      "settled by the next writer");
    }
    discardChanges();
    return failure;
  }
  enter(FileState::kAreaWritten);
  return StoreStatus::ok();
}

StoreStatus QuorvaneFile::commitPhaseTwo() {
  if (!dirty() || memoryOnly()) return StoreStatus::ok();
  const FileHeader settled = settledForm(header_);
  // A failed step is tried once more, from where it failed: the area stays complete
  // and durable meanwhile, so the homes may be written again, and a disk that failed
  // once (a moment without space, one bad write) often takes the second try.
  bool settledWritten = false;
  StoreStatus s;
  for (int attempt = 0; attempt < kPhaseTwoAttempts; ++attempt) {
    s = settledWritten ? flush() : writeHomes(settled, &settledWritten);
    if (s.isOk()) break;
  }
  if (!s.isOk()) {
    settleAfterFailure();
    return s;
  }
  header_ = diskHeader_ = settled;
  for (auto& entry : shadowedPages_) cache_.markClean(*entry.first);
  shadowedPages_.clear();
  enter(FileState::kSettled);
  return StoreStatus::ok();
}

// The steps of phase two up to the settled header's flush; `settledWritten` tells
// whether the settled header was written, so that only its flush is left to do.
StoreStatus QuorvaneFile::writeHomes(const FileHeader& settled, bool* settledWritten) {
  StoreStatus s;
  for (auto& [page, image] : shadowedPages_) {
    s = writeBlocks(pageAddress(page->number), image.data(), image.size());
    if (!s.isOk()) return s;
  }
  // Readers of the area may read this header half written: it differs from the
  // pending one it replaces only outside offsets 6 and 10, and a reader finding a
  // pending header takes no more from it than those two, then reads the copy in
  // the area.
  s = writeHeader(header_);
  // Every home write must be durable before the header stops pointing at
  // the shadow area.
  if (s.isOk()) s = flush();
  if (s.isOk()) s = writeHeaderApartFromReaders(settled);
  if (!s.isOk()) return s;
  *settledWritten = true;
  // Readers see the committed state from the settled header on, whether or not
  // it has reached the disk yet (a crash before that replays the same state), so
  // they go on while it is flushed.
  unlockAllReaders();
  return flush();
}

// A home write failed after the shadow area became durable: the file stays
// pending, and the next acquire in write state replays the area.
void QuorvaneFile::settleAfterFailure() {
  dropState();
  unlockAllReaders();
}

StoreStatus QuorvaneFile::discardShadow() {
  if (memoryOnly()) return StoreStatus::ok();
  StoreStatus s;
  if (header_.pending() || diskHeader_.pending()) s = finishHeader(diskHeader_);
  discardChanges();
  return s;
}

}  // namespace qv::quorvane
