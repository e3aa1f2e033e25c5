// Batched NEXT and PREVIOUS: the records are read one by one exactly as the statements read
// them, under one hold of the file's operation lock and one acquisition of the file, so that the
// header check, the lock and the commit rule come once per batch instead of once per record.

#include "store/quorvane/driver_quorvane.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/table_state.h"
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

}  // namespace

bool QuorvaneDriver::readRecords(store::FileDeclaration& file, store::DriverState& state, bool forward,
                                 store::RecordVisitor& visitor, int32_t& result, uint32_t& read) {
  auto& t = static_cast<TableState&>(state);
  result = 0;
  read = 0;
  t.file = &file;
  if (readsAlone(t)) return false;
  // As perform() does: the lock stays until afterOperation has applied the commit rule.
  t.operation = std::unique_lock<std::mutex>(t.qfile->operationMutex());
  t.locks->waitTurn(t.operation);
  t.operationLock = &t.operation;
  t.unlockAfter = 0;
  while (read < kBatchRecords) {
    result = readSequential(t, forward);
    if (result != 0) break;
    ++read;
    if (!visitor.readOn()) break;
  }
  t.operationLock = nullptr;
  t.policyPending = true;
  return true;
}

}  // namespace qv::quorvane
