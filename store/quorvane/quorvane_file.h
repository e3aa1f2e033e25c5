// One physical data file as the page store sees it: the OS handle, the header,
// the page cache, the record tree, the two-phase commit through a shadow area,
// and recovery of a commit a crashed process left pending.
//
// One QuorvaneFile exists per physical file and process (see file_registry.h),
// shared by every table opened in it and by every thread. The page store takes
// no locks of its own: callers hold operationMutex() for one driver operation.
// Between processes, byte-range locks beyond offset 80000000h (reader slots and
// the update byte) keep commits from overlapping readers and other writers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/env.h"
#include "store/quorvane/file_header.h"
#include "store/quorvane/file_state.h"
#include "store/quorvane/page_cache.h"
#include "store/quorvane/page_cipher.h"
#include "store/quorvane/record_tree.h"
#include "store/quorvane/section_layout.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

// The access byte's create bit: open with create-if-missing.
inline constexpr uint16_t kAccessCreate = 0x100;

// Byte-range lock layout.
inline constexpr uint64_t kReaderSlots = 1023;
inline constexpr uint64_t kUpdateByte = platform::kLockRegionBase + kReaderSlots;

// What acquire() answers.
enum [[nodiscard]] AcquireResult : int { kAcquired = 0, kAcquireInvalid = 1, kAcquireBusy = 5 };

// Decides, during recovery, whether the multi-file transaction named by a
// pending commit's TransactionMarker is still registered (then the commit is
// rolled back). The driver installs it; without one every marker counts as
// finished.
using TransactionCheck = std::function<bool(const std::string& dataFilePath, uint32_t transactionId,
                                            const std::string& controlFilePath)>;
void setTransactionCheck(TransactionCheck check);

class QuorvaneFile : private PageSource, private PageMover {
 public:
  // Opens the physical file at `path` with an access byte (plus kAccessCreate)
  // and validates its header: 36 for a file that is not a data file or opened
  // under another password, an OS error from the open otherwise.
  // `kept`, when given, is a file of this path closed earlier and kept by
  // keepAfterClose(): its cached pages are used again when the file opened now is
  // provably the one it left, unchanged; else it is dropped.
  static StoreStatus open(const std::string& path, uint16_t access, std::string_view password,
                          std::unique_ptr<QuorvaneFile>* out, std::unique_ptr<QuorvaneFile> kept = nullptr);
  // A file without a physical file, living in memory only (never committed).
  static std::unique_ptr<QuorvaneFile> inMemory();

  ~QuorvaneFile() override;
  QuorvaneFile(const QuorvaneFile&) = delete;
  QuorvaneFile& operator=(const QuorvaneFile&) = delete;

  // Held by the caller for one driver operation.
  std::mutex& operationMutex() { return operationMutex_; }

  // Takes the lock of the current state and validates or recovers the header.
  AcquireResult acquire(bool wait);
  // What a failed acquire reports: the system's error when completing a pending commit
  // failed on the disk (the next acquire tries again), else the corruption `status`.
  StoreStatus acquireFailure(int status) const {
    return recoveryFailure_.isOsError() ? recoveryFailure_ : StoreStatus::corruption(status);
  }
  // Lets the next acquire of a reading operation go without the reader slot
  // when the header shows the cache current: searches then run on cached pages
  // (the committed state at the header's reading), and the first page that
  // must come from disk takes the slot first. A commit that landed meanwhile
  // makes that search start again in the new state; searchesMoved() then tells
  // the operation that earlier searches of it saw the old state.
  void allowUnlockedRead() { unlockedAllowed_ = true; }
  // Takes the reader slot now for an acquisition made without it; true when a
  // commit landed meanwhile (the new state is loaded; search again).
  bool settleRead();
  // True once per acquisition in which a search had to start again in a newer state.
  bool searchesMoved() {
    const bool moved = searchesMoved_;
    searchesMoved_ = false;
    return moved;
  }
  // Commits when dirty (outside a transaction), then drops the acquire lock.
  StoreStatus releaseFile();
  // Leaves read state: the next acquire takes the update byte.
  StoreStatus beginUpdate();
  // Unless in a transaction: commits, releases and goes back to read state.
  StoreStatus endUpdate();

  // Issues the next table or record number, in its stored (big-endian) form.
  StoreStatus issueNumber(uint8_t out[4]);

  StoreStatus findExact(ByteView key, Record* out, bool* found);
  StoreStatus findNext(ByteView key, Record* out, bool* found);
  StoreStatus findPrevious(ByteView key, Record* out, bool* found);
  // The record's bytes are copied into its page.
  StoreStatus insert(RecordView record);
  StoreStatus replace(RecordView record);
  // Adds to the count that opens a statistics record's data part (RecordTree::addToCount).
  StoreStatus addToCount(ByteView key, uint32_t delta, bool* adjusted);
  StoreStatus remove(ByteView key);

  StoreStatus commit();
  StoreStatus commitPhaseOne();
  StoreStatus commitPhaseTwo();
  // Settles a pending header without replaying its shadow area, and drops
  // every uncommitted change.
  StoreStatus discardShadow();
  // Drops every cached page, dirty ones included; the header is reloaded at
  // the next acquire. Releases the acquire lock.
  void discardChanges();
  // Cuts the physical file at its used end, holding the update byte; a file in
  // read state stays in it, and leaves the cut while another writer holds the byte.
  StoreStatus truncate();
  // Called when the last user has closed the file (committed and released):
  // closes the OS handle but keeps the clean cached pages and the header they
  // belong to, with the file's identity and change time, for the next open of
  // the same path. False (nothing kept; the caller frees the file) when the
  // cache does not reflect a settled state of the file on disk.
  bool keepAfterClose();
  // The decoded sizes of the pages cached.
  size_t cachedBytes() const { return cache_.cleanBytes(); }
  StoreStatus physicalSize(uint64_t* out);

  // Takes part in a multi-file transaction: nothing is committed on release.
  void setInTransaction(bool on) { inTransaction_ = on; }
  bool inTransaction() const { return inTransaction_; }

  bool readState() const { return readState_; }
  bool acquired() const { return acquisition() != LockLevel::kNone; }
  bool dirty() const { return state_ == FileState::kChanged || state_ == FileState::kAreaWritten; }
  FileState state() const { return state_; }
  LockLevel lockLevel() const { return lock_; }
  size_t dirtyPageCount() const { return cache_.dirtyCount(); }
  const std::string& path() const { return path_; }
  // False once another program deleted the file or put another in its place: its path
  // names it no longer (true when that cannot be told, or for a file in memory).
  bool stillNamedByItsPath();
  uint16_t access() const { return access_; }
  const PageCipher& cipher() const { return cipher_; }
  // The header as this process sees it (uncommitted changes included).
  const FileHeader& header() const { return header_; }

 private:
  QuorvaneFile() = default;

  // PageSource
  StoreStatus page(int32_t number, Page** out) override;
  Page* cachedPage(int32_t number) override { return cache_.find(number); }
  Page* newPage(uint8_t level) override;
  void markDirty(Page& page) override;
  StoreStatus dropPage(Page& page) override;
  bool root(int32_t* number) const override;
  void setRoot(int32_t number) override;
  bool pageGeneration(uint64_t* out) const override {
    *out = cache_.generation();
    return true;
  }
  void pageUsed(Page& page) override { cache_.used(page); }
  // PageMover
  StoreStatus movePage(int32_t from, int32_t to, int sizeClass) override;

  StoreStatus readPage(int32_t number, int sizeClass, Page** out);
  StoreStatus readBlocks(uint64_t offset, uint8_t* buffer, size_t size, size_t* got);
  StoreStatus writeBlocks(uint64_t offset, const uint8_t* data, size_t size);
  StoreStatus writeHeader(const FileHeader& header);
  StoreStatus finishHeader(FileHeader header);
  StoreStatus flush();
  StoreStatus attachHandle(std::unique_ptr<platform::FileHandle> handle, const std::string& path,
                           uint16_t access, const platform::OpenMode& mode);
  bool sameFileUnchanged(platform::FileHandle& handle, std::string_view password);

  // Recovery.
  AcquireResult loadHeader();
  bool cacheStillCurrent();
  // Whether the first `bytes` bytes of the header on disk are the ones last read:
  // kHeaderChangeBytes to tell whether the committed state moved, the whole header
  // where a file must be proved to be the very one it was.
  bool headerBytesUnchanged(size_t bytes);
  // Whether the header can be looked at without a system call (a mapped view).
  bool headerViewed();
  StoreStatus lockUnlockedRead();
  bool catchUp();
  enum class Search { kExact, kNext, kPrevious };
  StoreStatus search(Search kind, ByteView key, Record* out, bool* found);
  // `cachedStateEnd`: the used end of the settled state the cache holds when the
  // pending area's commit started from it, else 0 (the cache is empty).
  AcquireResult recoverPending(const FileHeader& diskHeader, uint32_t cachedStateEnd = 0);
  static FileHeader settledForm(const FileHeader& copy);
  // Whether `pending` is the header of a commit that starts from `settled`.
  static bool sameBesidesArea(const FileHeader& pending, const FileHeader& settled);
  bool mapShadowArea(const FileHeader& diskHeader, FileHeader* copy);
  bool transactionRegistered();
  StoreStatus replayShadowArea(const FileHeader& copy);
  StoreStatus lockReadersForRecovery(bool* locked);

  // Commit.
  StoreStatus writeHeaderApartFromReaders(const FileHeader& header);
  StoreStatus placePages();
  // Makes way for a page given `number`: evicts a stale clean page cached there.
  StoreStatus claimPageNumber(int32_t number);
  StoreStatus placePage(Page& page, int sizeClass);
  StoreStatus writeHomes(const FileHeader& settled, bool* settledWritten);
  void settleAfterFailure();
  StoreStatus writeArea(bool singleFile);
  bool readersThroughShadow(bool singleFile);

  // Locks.
  bool lockAcquire(bool wait);
  void unlockAcquire();
  bool lockAllReaders();
  bool lockFreeSlots(uint64_t first, uint64_t count, std::vector<uint64_t>* taken);
  void unlockAllReaders();

  // State transitions (file_state.h): each checks, in debug and sanitizer builds, that
  // the machine allows it and that the new state's invariants hold.
  void enter(FileState next);
  void lockTo(LockLevel next);
  void checkStateInvariants() const;
  void checkLockInvariants() const;
  // The level of the acquisition, below an exclusive hold of every reader slot.
  LockLevel acquisition() const { return lock_ == LockLevel::kExclusive ? belowExclusive_ : lock_; }
  bool holdsAllReaders() const { return lock_ == LockLevel::kExclusive; }
  // A change of a page or the header: a settled or read state becomes kChanged.
  void noteChange();
  // Forgets header, cache and shadow map: kUnloaded.
  void dropState();
  bool headerKnown() const { return state_ != FileState::kUnloaded; }

  StoreStatus beginChange(int readStateStatus);
  StoreStatus afterChange(StoreStatus s);
  bool memoryOnly() const { return handle_ == nullptr; }
  // truncate's cut in write state; `wait`: for the update byte, else a writer
  // holding it leaves the file as it is.
  StoreStatus cutAtUsedEnd(bool wait);

  std::mutex operationMutex_;
  platform::Env* env_ = nullptr;
  std::unique_ptr<platform::FileHandle> handle_;
  std::string path_;
  uint16_t access_ = 0;
  bool writable_ = false;
  PageCipher cipher_;

  FileHeader header_;           // working header, uncommitted changes included
  FileHeader diskHeader_;       // the header of the last settled state this process knows
  FileState state_ = FileState::kUnloaded;
  LockLevel lock_ = LockLevel::kNone;
  LockLevel belowExclusive_ = LockLevel::kNone;  // the acquisition under kExclusive
  // The header bytes last read at offset 0 and their decoding.
  uint8_t lastDiskBytes_[kHeaderSize] = {};
  FileHeader lastDisk_;
  bool lastDiskKnown_ = false;
  PageCache cache_;
  Bytes readBuffer_;  // the image of the page being read, reused from read to read
  RecordTree tree_{*this};
  // Own address -> (location, rounded size) of the blocks of the pending shadow area read
  // through (kThroughArea, and the changes made on top of it); empty otherwise.
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> shadowMap_;
  // Pages written to the shadow area by phase one, with their home images.
  std::vector<std::pair<Page*, Bytes>> shadowedPages_;
  // Images built while placing the pages of a commit, written by its phase one.
  std::unordered_map<const Page*, Bytes> builtImages_;
  int32_t nextTemporary_ = -1;

  // The modes the callers set: which lock the next acquire takes, and whether commits wait
  // for the transaction. The sharing mode is the open's.
  bool readState_ = true;
  bool inTransaction_ = false;
  bool sharedMode_ = false;
  bool denyWriteMode_ = false;

  int64_t readerSlot_ = -1;     // first slot this handle tries
  int64_t heldSlot_ = -1;       // slot held at LockLevel::kReader

  std::vector<std::pair<uint64_t, uint64_t>> readerRanges_;  // (first slot, count) held at kExclusive
  // Hints of one acquisition of a reading operation.
  bool unlockedAllowed_ = false;  // the next acquire may go without the reader slot
  bool movedOn_ = false;          // taking the slot found a newer committed state
  StoreStatus recoveryFailure_;   // why the last acquire could not settle a pending area
  bool searchesMoved_ = false;
  bool pagesReadInAcquisition_ = false;

  // A file kept after its last close: what it was, and what the next acquire must find.
  uint64_t envInstall_ = 0;  // Env::installCount() when env_ was taken
  platform::FileId keptId_;
  platform::FileTimes keptTimes_;
};

}  // namespace qv::quorvane
