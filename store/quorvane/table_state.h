#pragma once
// TableState: the Quorvane driver's state of one FileDeclaration. The file
// layer's state word lives in its DriverState base; the rest is the open
// table: its physical file, number, definition and keys, the position of
// NEXT and PREVIOUS, the current record with its saved copy, and the
// requests for the next read (HOLD, WATCH, NOMEMO).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/driver.h"
#include "store/quorvane/key_file_tree.h"
#include "store/quorvane/key_table.h"
#include "store/quorvane/quorvane_file.h"
#include "store/quorvane/sharing_locks.h"
#include "store/quorvane/table_state_definition.h"

namespace qv::quorvane {

// How the next NEXT or PREVIOUS finds its record.
enum class PositionMode {
  kNone,
  kContinueFile,      // after (before) the record key in `positionKey`, in file order
  kContinueKey,       // after (before) the entry key in `positionKey`, in key order
  kFileStart,
  kFilePointer,       // row `positionPointer`, else the next (previous), else the last
  kFileAtKeyValue,    // first entry at or after (before) `positionValue`, then file order
  kKeyStart,
  kKeyValuePointer,   // the entry (positionValue, positionPointer), else the next (previous)
  kKeyValue,          // as kFileAtKeyValue, then key order
  kKeyPointer,        // the row `positionPointer` itself, else the key's last entry
};

// One MEMO or BLOB of the table.
struct MemoState {
  bool blob = false;
  bool binary = false;
  uint32_t size = 0;           // MEMO: declared size
  Bytes blobContents;          // BLOB
  bool touched = false;        // BLOB
  int64_t block = 0;           // BLOB: its memory block number once asked for (property 7C96h)
  Bytes watchedText;           // MEMO: the stored text when read under WATCH
};

class TableState : public store::DriverState {
 public:
  ~TableState() override;

  // Open table.
  QuorvaneFile* qfile = nullptr;
  SharedFileLocks* locks = nullptr;
  std::string physicalPath;
  std::string tableName;       // upper case; "UNNAMED" for a file opened without "\!"
  TableNumber number{};
  TableLayout definition;
  KeyTable keys;
  std::unique_ptr<FileKeyTree> tree;
  std::vector<MemoState> memos;
  uint32_t recordLength = 0;

  // The current record.
  uint32_t current = 0;        // its RecordNumber, 0 when none
  Bytes saved;                 // the row as last read or written
  // The encoded value of key `savedValueKey` in `saved` (-1: none), taken from the key
  // entry the read came through: a position of the row needs no encoding of it again.
  int savedValueKey = -1;
  std::string savedValue;

  // The position.
  PositionMode mode = PositionMode::kNone;
  int positionKeyNumber = -1;  // the key the position belongs to
  std::string positionKey;     // record or entry key part last reached
  std::string positionValue;   // encoded key value
  uint32_t positionPointer = 0;

  // Requests for the next read and what they gave.
  bool holdRequested = false;
  int32_t holdSeconds = 0;     // -1: no limit
  uint32_t heldNumber = 0;     // the row this table holds, 0 when none
  bool watchRequested = false;
  bool watched = false;
  bool noMemoRequested = false;
  bool memosSkipped = false;

  // The file's operation lock while an operation of this table runs: waits for
  // another process (HOLD, LOCK) give it up so the process's other threads go on.
  std::unique_lock<std::mutex>* operationLock = nullptr;
  // The file's operation lock, kept from perform() until afterOperation() has
  // applied the commit policy (and released `unlockAfter`, the brief lock of
  // PUT or DELETE).
  std::unique_lock<std::mutex> operation;
  bool policyPending = false;
  uint32_t unlockAfter = 0;

  // Sharing and commits.
  bool tableLocked = false;
  bool streaming = false;
  bool closeAfterBuild = false; // CLOSE came from a build's event: done when the build returns
  bool viewStream = false;     // the stream was begun by INVIEW (ENDVIEW ends it)
  bool inTransaction = false;
  uint32_t operationsSinceCommit = 0;

  // Asynchronous BUILD: the remembered request.
  bool buildPending = false;
  int buildOperation = 0;
  int buildKeyNumber = -1;
  std::string buildText;
  std::string buildFilter;
  int buildProgressStep = 1;
  int buildingKey = -1;        // the key an asynchronous build is working on
  uint32_t buildProgress = 0;  // rows its scan has passed

  // Table-level settings that outlive OPEN.
  bool fullBuild = false;

  bool open() const { return qfile != nullptr; }
  const uint8_t* row() const { return file != nullptr ? file->recordBuffer : nullptr; }

  // The name the open table answers.
  std::string openedName;
  // MEMO buffers the driver gave the declaration.
  std::vector<std::unique_ptr<char[]>> memoBuffers;

  uint32_t tableNumberValue() const;
  // Gives up the table's locks and its use of the physical file.
  void detachFile();
  // Runs `wait` without the file's operation lock, then takes the lock and the
  // file's turn (another thread's transaction) back.
  template <typename Wait>
  auto waitUnlocked(Wait wait) {
    if (operationLock == nullptr) return wait();
    operationLock->unlock();
    auto result = wait();
    operationLock->lock();
    if (locks != nullptr) locks->waitTurn(*operationLock);
    return result;
  }
};

}  // namespace qv::quorvane
