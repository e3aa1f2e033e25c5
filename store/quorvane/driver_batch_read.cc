// Batched NEXT and PREVIOUS: the records are read one by one exactly as the statements read
// them, under one hold of the file's operation lock and one acquisition of the file, so that the
// header check, the lock and the commit rule come once per batch instead of once per record.

#include <cstring>

#include "store/error_state.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/key_table.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/table_state.h"
#include "store/quorvane/table_state_oem.h"
#include "store/quorvane/transaction_control.h"

namespace qv::quorvane {
namespace {

// Records per batch: other threads of the process wait for the file while a batch runs.
constexpr uint32_t kBatchRecords = 256;

// A read the statement must run itself: one that asks something of the record it reads (HOLD,
// WATCH, NOMEMO), and one after which the commit rule could write (a changed file outside a
// transaction, a STREAM's count of operations).
bool readsAlone(const TableState& t) {
  if (!t.open() || t.holdRequested || t.watchRequested || t.noMemoRequested) return true;
  if (t.locks == nullptr || t.locks->streaming()) return true;
  return t.qfile->dirty() && !inThreadTransaction(t.qfile);
}

// Reads in file order of a table without memos: each record is what readSequential makes of it
// (the same search from the same position, the row in the buffer, the current record, the saved
// row and the position), taken straight from its search.
bool readsFileOrder(const TableState& t) {
  return t.memos.empty() && (t.mode == PositionMode::kContinueFile || t.mode == PositionMode::kFileStart);
}

int32_t readFileOrder(TableState& t, bool forward, store::RecordVisitor& visitor, uint32_t& read, bool& stopped) {
  const std::string rows = tableKeyPrefix(t.number, kKindDataRecord);
  // Kept per thread, so that a batch allocates nothing once they have grown.
  thread_local std::string kept;
  thread_local Record keptRecord;
  std::string& from = kept;
  Record& record = keptRecord;
  if (t.mode == PositionMode::kContinueFile) {
    from = t.positionKey;
  } else {
    from = forward ? rows : tableKeyPrefix(t.number, kKindDataRecord + 1);
  }
  // What every read of the batch would do first; no request is pending (see readsAlone).
  releaseHeld(t);
  t.watched = false;
  t.memosSkipped = false;
  while (read < kBatchRecords) {
    t.current = 0;
    t.qfile->allowUnlockedRead();
    bool found = false;
    StoreStatus s = forward ? t.qfile->findNext(view(from), &record, &found)
                            : t.qfile->findPrevious(view(from), &record, &found);
    // A search that had to start again did so in the newest state, as the statement's would.
    t.qfile->searchesMoved();
    if (!s.isOk()) return statusResult(t, s);
    if (!found || record.keyLength < rows.size() || std::memcmp(record.bytes.data(), rows.data(), rows.size()) != 0) {
      return store::ErrRecordNotAvailable;
    }
    uint8_t* row = record.bytes.data() + record.keyLength;
    const size_t size = record.bytes.size() - record.keyLength;
    if (size >= t.recordLength) rowFromStorage(t, row);
    if (uint8_t* buffer = t.file->recordBuffer; buffer != nullptr) {
      std::memcpy(buffer, row, size < t.recordLength ? size : t.recordLength);
    }
    t.saved.assign(row, row + size);
    t.saved.resize(t.recordLength, 0);
    t.current = getBigEndian32(record.bytes.data() + 5);
    t.mode = PositionMode::kContinueFile;
    from.assign(reinterpret_cast<const char*>(record.bytes.data()), record.keyLength);
    t.positionKey = from;
    ++read;
    if (!visitor.readOn()) {
      stopped = true;
      break;
    }
  }
  return 0;
}

}  // namespace

bool QuorvaneDriver::readRecords(store::FileDeclaration& file, store::DriverState& state, store::RecordBatch& batch) {
  auto& t = static_cast<TableState&>(state);
  batch.result = 0;
  batch.read = 0;
  batch.stopped = false;
  batch.positioned = false;
  t.file = &file;
  if (readsAlone(t)) return false;
  // As perform() does: the lock stays until afterOperation has applied the commit rule.
  t.operation = std::unique_lock<std::mutex>(t.qfile->operationMutex());
  t.locks->waitTurn(t.operation);
  t.operationLock = &t.operation;
  t.unlockAfter = 0;
  store::RecordVisitor& visitor = *batch.visitor;
  if (readsFileOrder(t)) {
    batch.result = readFileOrder(t, batch.forward, visitor, batch.read, batch.stopped);
  } else {
    while (batch.read < kBatchRecords) {
      batch.result = readSequential(t, batch.forward);
      if (batch.result != 0) break;
      ++batch.read;
      if (!visitor.readOn()) {
        batch.stopped = true;
        break;
      }
    }
  }
  // What POSITION would answer now, while the file is still held.
  if (batch.wantsPosition && batch.stopped && batch.result == 0) {
    batch.position = positionText(t, batch.positionKey);
    batch.positioned = true;
  }
  t.operationLock = nullptr;
  t.policyPending = true;
  return true;
}

}  // namespace qv::quorvane
