// Outcome of a page-store operation: success, a numbered consistency failure
// (a CorruptionStatus) or a file-layer error number (2, 5, 36, an OS error ...).
// The driver turns a corruption into error 90 with the number as its file error.
#pragma once

namespace qv::quorvane {

// Consistency failures of the page store, numbered as the driver reports them.
enum CorruptionStatus : int {
  kCursorInsertReadState = 231,
  kCursorAcquireFailed = 232,
  kCursorRefindAcquireFailed = 256,
  kCursorParentLinkBroken = 300,
  kPageChangeReadState = 337,
  kUnpackLiteralOverrun = 522,
  kUnpackRepeatOverrun = 530,
  kInsertDuplicateKey = 706,
  kDeleteRecordMissing = 780,
  kRecordTooLong = 824,
  kRootAcquireFailed = 1013,
  kTruncateAcquireFailed = 1143,
  kNumberIssuedReadState = 1163,
  kNumberAcquireFailed = 1164,
  kNumberCounterExhausted = 1173,
  kInsertReadState = 1194,
  kDeleteReadState = 1203,
  kSplitTooFewRecords = 1364,
  kPageSizeClassMismatch = 1477,
  kRecordsShortOfPage = 1602,
  kImageLargerThanEstimate = 1659,
  kImageTooLarge = 1678,
  kPageOutsideSections = 1735,
  kSectionGrowthInconsistent = 1781,
  kMovedPageParentMissing = 1891,
  kMovedPageLinkMissing = 1894,
  kShortRead = 2172,
  kTooManyControlFiles = 2183,
  kReadLengthNotBlocks = 2272,
  kReadFailure = 2277,
  kWriteLengthNotBlocks = 2286,
  kLockMixesKinds = 2328,
  kSeekFailure = 2341,
  kUnlockMixesKinds = 2352,
};

// File-layer error numbers the page store reports itself.
enum StoreError : int {
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidDataFile = 36,
};

class [[nodiscard]] StoreStatus {
 public:
  // kError carries a file-layer error number; kOsError an operating-system
  // error number (platform/os_error.h) that the driver posts as such.
  enum class Kind : unsigned char { kOk, kCorruption, kError, kOsError };

  StoreStatus() = default;
  static StoreStatus ok() { return {}; }
  static StoreStatus corruption(int status) { return StoreStatus(Kind::kCorruption, status); }
  static StoreStatus error(int code) { return StoreStatus(Kind::kError, code); }
  static StoreStatus os(int osError) { return StoreStatus(Kind::kOsError, osError); }

  bool isOk() const { return kind_ == Kind::kOk; }
  bool isCorruption() const { return kind_ == Kind::kCorruption; }
  bool isError() const { return kind_ == Kind::kError; }
  bool isOsError() const { return kind_ == Kind::kOsError; }
  Kind kind() const { return kind_; }
  // The CorruptionStatus number or the file-layer error number; 0 on success.
  int code() const { return code_; }

  bool operator==(const StoreStatus&) const = default;

 private:
  StoreStatus(Kind kind, int code) : kind_(kind), code_(code) {}
  Kind kind_ = Kind::kOk;
  int code_ = 0;
};

// A status its caller has nothing to do with, and says why: cleanup after the error that is
// reported, or a step whose failure the next operation meets again (`why` is for the reader).
inline void ignoreStatus(const StoreStatus&, const char* /*why*/) {}

}  // namespace qv::quorvane
