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
// Asked holding the file's operation lock: the file and its locks are shared with the process's
// other threads.
bool readsAlone(const TableState& t) {
  if (t.holdRequested || t.watchRequested || t.noMemoRequested) return true;
  if (t.locks->streaming()) return true;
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
  // Kept per thread, so that a batch allocates nothing once they have grown: each search goes
  // into the record the one before did not.
  thread_local Record kept[2];
  const std::string start = t.mode == PositionMode::kContinueFile ? t.positionKey
                            : forward                             ? rows
                                                                  : tableKeyPrefix(t.number, kKindDataRecord + 1);
  ByteView from = view(start);
  const Record* last = nullptr;
  // The table takes the state of the record read last, as its NEXT would have left it.
  const auto settle = [&] {
    if (last == nullptr) return;
    const uint8_t* row = last->bytes.data() + last->keyLength;
    t.saved.assign(row, last->bytes.data() + last->bytes.size());
    t.saved.resize(t.recordLength, 0);
    t.current = getBigEndian32(last->bytes.data() + 5);
    t.mode = PositionMode::kContinueFile;
    t.positionKey.assign(reinterpret_cast<const char*>(last->bytes.data()), last->keyLength);
  };
  // What every read of the batch would do first; no request is pending (see readsAlone).
  releaseHeld(t);
  t.watched = false;
  t.memosSkipped = false;
  while (read < kBatchRecords) {
    Record& record = kept[read & 1];
    t.qfile->allowUnlockedRead();
    bool found = false;
    StoreStatus s = forward ? t.qfile->findNext(from, &record, &found) : t.qfile->findPrevious(from, &record, &found);
    // A search that had to start again did so in the newest state, as the statement's would.
    t.qfile->searchesMoved();
    if (!s.isOk() || !found || record.keyLength < rows.size() ||
        std::memcmp(record.bytes.data(), rows.data(), rows.size()) != 0) {
      // The failed read leaves the record before it as the position, and no current record.
      settle();
      t.current = 0;
      return s.isOk() ? store::ErrRecordNotAvailable : statusResult(t, s);
    }
    uint8_t* row = record.bytes.data() + record.keyLength;
    const size_t size = record.bytes.size() - record.keyLength;
    if (size >= t.recordLength) rowFromStorage(t, row);
    if (uint8_t* buffer = t.file->recordBuffer; buffer != nullptr) {
      std::memcpy(buffer, row, size < t.recordLength ? size : t.recordLength);
    }
    last = &record;
    from = ByteView(record.bytes.data(), record.keyLength);
    ++read;
    if (!visitor.readOn()) {
      stopped = true;
      break;
    }
  }
  settle();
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
  if (!t.open() || t.locks == nullptr) return false;
  // As perform() does: the lock stays until afterOperation has applied the commit rule.
  t.operation = std::unique_lock<std::mutex>(t.qfile->operationMutex());
  t.locks->waitTurn(t.operation);
  if (readsAlone(t)) {
    t.operation.unlock();
    t.operation = std::unique_lock<std::mutex>();
    return false;
  }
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
