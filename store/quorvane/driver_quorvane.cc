/*
 * Connects the general file layer to Quorvane tables by turning each numbered operation into a
 * call on the table's state. For an open table, perform takes the file's operation mutex, waits
 * for its turn and dispatches; afterOperation then applies the commit policy, drops a row lock due
 * for release and gives up the mutex. The two must be called as a pair, since the mutex stays held
 * in TableState between them. Builds run at once, or are remembered in TableState and run when the
 * program hands back the build event. Streams, view batches and transactions all work by changing
 * when afterPolicy commits.
 */
#include "store/quorvane/driver_quorvane.h"

#include <array>
#include <cstring>
#include <mutex>

#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/properties.h"
#include "store/quorvane/driver_blobs.h"
#include "store/quorvane/driver_build_events.h"
#include "store/quorvane/driver_commands.h"
#include "store/quorvane/driver_table_files.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/key_maintain.h"
#include "store/quorvane/key_statistics.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/transaction_control.h"
#include "store/state_word.h"

namespace qv::quorvane {
namespace {

using store::DriverOperation;
using Op = store::DriverOperation;

// Commits wait while STREAM batches at most this many operations or dirty pages.
constexpr uint32_t kStreamOperations = 5000;
// Commits wait only while both limits hold, so reaching 40 dirty pages ends a batch even after a
// handful of operations.
constexpr size_t kStreamDirtyPages = 40;

// Operation numbers that implements() answers with true. An entry here needs a matching case in
// perform or performOnOpenTable, or the operation is announced and then refused as unsupported.
constexpr uint8_t kImplemented[] = {
    1,  4,  2,  5,  3,  6,  52, 14, 7,  8,  9,  10, 11, 12, 57, 13, 29, 15, 16, 17, 72, 86, 18, 19,
    20, 21, 22, 23, 24, 65, 25, 26, 27, 28, 61, 62, 31, 30, 54, 32, 33, 66, 67, 36, 37, 38, 63, 64,
    40, 60, 41, 42, 43, 44, 46, 45, 47, 71, 85, 48, 49, 56, 50, 58, 34, 75, 76, 77, 78, 79,
    // answered besides the registration list
    82, 84, 91, 92, 93, 73, 74, 95};

int keyIndex(store::FileDeclaration& file, const store::OperationArgs& args) {
  return store::keyNumber(file, args.key);
}

// Progress and end of a build toward the program.
class BuildEventsAdapter : public KeyBuildEvents {
 public:
  // The sink may be null. Progress is then still recorded in the table, and nothing cancels the
  // build or alters its result.
  BuildEventsAdapter(TableState& t, BuildEventSink* sink) : t_(t), sink_(sink) {}
  int buildKeyEvent(size_t keyNumber, uint32_t rowIndex) override {
    // Both fields are stored before the program's event runs, so properties it reads from inside
    // the event describe this very step. Row index 0 is shown as progress 1.
    t_.buildingKey = int(keyNumber);
    t_.buildProgress = rowIndex + 1;
    return sink_ != nullptr ? sink_->buildKeyEvent(t_.file, keyNumber, rowIndex) : 0;
  }
  // Turns false once one of the program's events has asked for the table to be closed. The close
  // itself waits in closeAfterBuild until the operation has finished.
  bool tableStillOpen() override { return t_.open() && !t_.closeAfterBuild; }
  int buildDoneEvent(const StoreStatus& result) override {
    return sink_ != nullptr ? sink_->buildDoneEvent(t_.file, result.isOk() ? 0 : result.code()) : 0;
  }

 private:
  TableState& t_;
  BuildEventSink* sink_;
};

// Runs one build to its end on the calling thread, which must hold the file's operation mutex. The
// update begun here is not ended here: afterPolicy does that, so each path into this function has
// to reach it.
int32_t runBuild(TableState& t, int operation, int k, const std::string& text, const std::string& filter,
                 KeyBuildEvents* events) {
  StoreStatus s = t.qfile->beginUpdate();
  if (!s.isOk()) return statusResult(t, s);
  KeyBuildOptions options;
  options.events = events;
  options.progressStep = t.buildProgressStep;
  // The setting is copied into the keys before the build and read back after it, so a change made
  // by the build code also reaches the property.
  t.keys.fullBuild = t.fullBuild;
  // Owns the filter until this function returns; options holds only a plain pointer to it, so the
  // build must be finished by then.
  std::unique_ptr<KeyRowFilter> rowFilter;
  switch (Op(operation)) {
    case Op::BuildFile:
    case Op::Pack:
      s = buildTable(t.keys, KeyCollation::current((t.file->attributes & store::AttributeOem) != 0), options);
      // The file is cut only after the table was rebuilt successfully; a failed PACK leaves its
      // length alone.
      if (s.isOk() && Op(operation) == Op::Pack) s = t.qfile->truncate();
      break;
    case Op::BuildKey:
      s = buildOneKey(t.keys, size_t(k), options);
      break;
    case Op::BuildDynFilter: {
      // The filter is made on the calling thread, where the program bound the
      // table's fields to the record buffer each row is loaded into.
      if (!filter.empty()) {
        const int made = store::makeRowFilter(filter, t.file->recordBuffer, t.recordLength, &rowFilter);
        if (made != 0) return made;
        options.filter = rowFilter.get();
      }
      s = buildDynamicIndex(t.keys, size_t(k), text, options);
      break;
    }
    case Op::BuildDyn:
      s = buildDynamicIndex(t.keys, size_t(k), text, options);
      break;
    default:
      return store::ErrUnsupportedFunction;
  }
  t.fullBuild = t.keys.fullBuild;
  // A build leaves no current row, so one has to be read again before an operation that works on
  // the current row.
  t.current = 0;
  return statusResult(t, s);
}

// Chooses between running a build now and remembering it. Without asynchronous mode there are no
// events, so the program can neither follow nor cancel the build.
int32_t build(DriverOperation op, TableState& t, int k, store::OperationArgs& args) {
  if ((t.stateWord & store::StateAsync) != 0) {
    // Remember the request and let the program hand the message back.
    t.buildPending = true;
    // The arguments are copied because args belongs to this call, while the build runs in a later
    // one.
    t.buildOperation = int(op);
    t.buildKeyNumber = k;
    t.buildText = args.text;
    t.buildFilter = args.filter;
    // Asynchronous mode covers a single build: the next BUILD runs at once unless the property is
    // set again.
    t.stateWord &= ~uint32_t(store::StateAsync);
    if (BuildEventSink* sink = buildEventSink()) sink->postBuildMessage(t.file);
    return 0;
  }
  return runBuild(t, int(op), k, args.text, args.filter, nullptr);
}

// Runs the remembered build with the program's events attached. Without a pending request it
// succeeds and does nothing, so a repeated or stray message is harmless.
int32_t buildEvent(TableState& t) {
  if (!t.buildPending) return 0;
  // Cleared before the work starts, so that a request which fails is not run again by the next
  // message.
  t.buildPending = false;
  BuildEventsAdapter events(t, buildEventSink());
  // Building lasts through the end event too: the program's events run while
  // this thread holds the file (see closeTable).
  t.stateWord |= store::StateBuilding;
  // -1 means that no key has been reported yet; until one is, the current key property answers
  // from the reading position.
  t.buildingKey = -1;
  t.buildProgress = 0;
  int32_t r = runBuild(t, t.buildOperation, t.buildKeyNumber, t.buildText, t.buildFilter, &events);
  t.buildingKey = -1;
  StoreStatus result = r == 0 ? StoreStatus::ok() : StoreStatus::error(r);
  // Sends the end event while StateBuilding is still set. The program's answer can change the
  // result, so the value returned comes from here and not from runBuild.
  result = finishAsynchronousBuild(result, events);
  t.stateWord &= ~uint32_t(store::StateBuilding);
  return result.isOk() ? 0 : result.code();
}

// The commit policy after every operation on an open table.
int32_t afterPolicy(TableState& t, int32_t result) {
  // There is nothing to commit without a file, and inside a transaction of this thread the commit
  // belongs to the transaction's own end.
  if (t.qfile == nullptr || inThreadTransaction(t.qfile)) return result;
  if ((t.stateWord & store::StateBuilding) != 0) {
    ++t.operationsSinceCommit;
    return result;
  }
  // A stream keeps collecting while it is under both limits. An ordinary operation never enters
  // here, so its update ends at once.
  if (t.locks->streaming() && t.qfile->dirtyPageCount() < kStreamDirtyPages &&
      t.operationsSinceCommit < kStreamOperations) {
    ++t.operationsSinceCommit;
    return result;
  }
  t.operationsSinceCommit = 0;
  StoreStatus s = t.qfile->endUpdate();
  if (t.locks->streaming()) {
    // The batch went to disk; the stream goes on in write state.
    if (s.isOk()) s = t.qfile->beginUpdate();
  }
  const int32_t r = statusResult(t, s);
  // The operation's own error takes precedence; a commit error shows only when the operation had
  // succeeded.
  return result != 0 ? result : r;
}

// Writes the record buffer to the row at `pointer` without a read by the program. The stored row
// is loaded as if it had just been read, and putRow then treats it as the current one. A hold on
// the previous row is given up first, even if the new row turns out not to exist.
int32_t putAt(TableState& t, uint32_t pointer, uint32_t* unlockAfter) {
  releaseHeld(t);
  Record r;
  bool found = false;
  std::string key = rowRecordKey(t.number, pointer);
  StoreStatus s = t.qfile->findExact(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), &r, &found);
  if (!s.isOk()) return statusResult(t, s);
  if (!found || pointer == 0) return store::ErrRecordNotAvailable;
  t.current = pointer;
  t.saved.assign(r.bytes.begin() + r.keyLength, r.bytes.end());
  // Brings the saved image to exactly the record length, filling a shorter stored row with zero
  // bytes.
  t.saved.resize(t.recordLength, 0);
  t.savedValueKey = -1;
  t.watched = false;
  return putRow(t, unlockAfter);
}

// Takes the lock of the whole table, waiting up to `millis`. Locking a table this state has
// already locked succeeds at once and does not nest, so one Unlock frees it.
int32_t lockTable(TableState& t, int64_t millis) {
  if (t.tableLocked) return 0;
  // Waiting for another process's table lock holds no lock of the file.
  if (!inThreadTransaction(t.qfile) && !t.locks->streaming()) {
    const StoreStatus left = t.qfile->endUpdate();
    if (!left.isOk()) return statusResult(t, left);
  }
  SharedFileLocks* locks = t.locks;
  const uint32_t number = t.tableNumberValue();
  if (!t.waitUnlocked([&] { return locks->waitLockNumber(number, millis); })) return store::ErrFileAlreadyLocked;
  t.tableLocked = true;
  return 0;
}

// Carries out one operation on an open table, with the operation mutex held by perform. Results go
// into args; a lock number left in `unlockAfter` is released by afterOperation once the commit
// policy has run.
int32_t performOnOpenTable(DriverOperation op, store::FileDeclaration& file, TableState& t,
                           store::OperationArgs& args, uint32_t* unlockAfter) {
  // Worked out for each operation, but meaningful only to those that take a key. Record-order
  // calls below pass -1 in place of a key.
  const int k = keyIndex(file, args);
  switch (op) {
    case Op::Add:
      return addRow(t, false);
    case Op::Append:
      return addRow(t, true);
    case Op::Put:
      return putRow(t, unlockAfter);
    case Op::PutFilePtr:
      return putAt(t, args.pointer, unlockAfter);
    case Op::Delete:
      return deleteRow(t, unlockAfter);
    case Op::Next:
      return readSequential(t, true);
    case Op::Previous:
      return readSequential(t, false);
    case Op::Skip:
      return skipRecords(t, args.integer);
    case Op::Eof:
    case Op::Bof: {
      // Starts as true, so if the check fails without setting it, a reading loop sees the end and
      // stops.
      bool end = true;
      const int32_t r = atSequenceEnd(t, op == Op::Eof, &end);
      args.answer = end ? 1 : 0;
      return r;
    }
    case Op::GetFileKey:
      return getByKey(t, k);
    case Op::GetFilePtr:
      return getByPointer(t, args.pointer, -1);
    case Op::GetKeyPtr:
      return getByPointer(t, args.pointer, k);
    case Op::RegetFile:
      return regetFile(t, args.text);
    case Op::RegetKey:
      return regetKey(t, k, args.text);
    case Op::SetFile:
      setFileStart(t);
      return 0;
    case Op::SetFileKey:
      setFileAtKeyValue(t, k);
      return 0;
    case Op::SetFilePtr:
      setFilePointer(t, args.pointer);
      return 0;
    case Op::SetKey:
      setKeyStart(t, k);
      return 0;
    case Op::SetKeyKey:
      setKeyValue(t, k);
      return 0;
    case Op::SetKeyPtr:
      setKeyPointer(t, k, args.pointer);
      return 0;
    case Op::SetKeyKeyPtr:
      setKeyValuePointer(t, k, args.pointer);
      return 0;
    case Op::ResetFile:
      return resetFile(t, args.text);
    case Op::ResetKey:
      return resetKey(t, k, args.text);
    case Op::PositionFile:
      args.resultText = positionText(t, -1);
      return 0;
    case Op::PositionKey:
      args.resultText = positionText(t, k);
      return 0;
    case Op::PointerFile:
    case Op::PointerKey:
      args.answer = t.current;
      return 0;
    case Op::RecordsFile: {
      uint32_t count = 0;
      const int32_t r = rowCount(t, &count);
      args.answer = count;
      return r;
    }
    case Op::RecordsKey: {
      KeyStatistics stats;
      StoreStatus s = readKeyStatistics(t.keys, size_t(k), &stats);
      args.answer = stats.entries;
      return statusResult(t, s);
    }
    case Op::CountRecords: {
      uint32_t count = 0;
      const int32_t r = rowCount(t, &count);
      // Answers whether the table holds more rows than the limit: with a limit of 10, 11 rows give
      // 1 and 10 rows give 0. Both sides are widened so that an unsigned count is not compared
      // with a signed number.
      args.answer = int64_t(count) > int64_t(args.integer) ? 1 : 0;
      return r;
    }
    case Op::Bytes: {
      // With a current row this is the record length; without one it is the size of the whole
      // file.
      if (t.current != 0) {
        args.answer = t.recordLength;
        return 0;
      }
      uint64_t size = 0;
      StoreStatus s = t.qfile->physicalSize(&size);
      args.answer = int64_t(size);
      return statusResult(t, s);
    }
    case Op::Duplicate:
    case Op::DuplicateKey: {
      bool duplicate = false;
      StoreStatus s = op == Op::Duplicate
                          ? isDuplicateAny(t.keys, file.recordBuffer, t.current, &duplicate)
                          : isDuplicate(t.keys, size_t(k), file.recordBuffer, t.current, &duplicate);
      args.answer = duplicate ? 1 : 0;
      return statusResult(t, s);
    }
    case Op::QueryKey:
      // The key number is counted from 1, so the first key, index 0, answers 1. Modes that follow
      // record order answer 0.
      args.answer = (t.mode == PositionMode::kContinueKey || t.mode == PositionMode::kKeyStart ||
                     t.mode == PositionMode::kKeyValue || t.mode == PositionMode::kKeyValuePointer ||
                     t.mode == PositionMode::kKeyPointer)
                        ? t.positionKeyNumber + 1
                        : 0;
      return 0;
    case Op::HoldFile:
    case Op::HoldFileSec:
      // Nothing is locked here; the request is only noted in the state. -1 seconds marks the form
      // without a time limit.
      t.holdRequested = true;
      t.holdSeconds = op == Op::HoldFile ? -1 : args.integer;
      return 0;
    case Op::Release:
      releaseHeld(t);
      return 0;
    case Op::Watch:
      t.watchRequested = true;
      return 0;
    case Op::NoMemo:
      t.noMemoRequested = true;
      return 0;
    case Op::LockFile:
      return lockTable(t, platform::kWaitForever);
    case Op::LockFileSec:
      // Seconds become milliseconds in 64 bits, so a large value does not overflow: 2 gives 2000.
      // A negative time counts as 0.
      return lockTable(t, int64_t(args.integer < 0 ? 0 : args.integer) * 1000);
    case Op::Unlock:
      if (t.tableLocked) t.locks->unlockNumber(t.tableNumberValue());
      t.tableLocked = false;
      return 0;
    case Op::Stream:
    case Op::InView: {
      if (t.streaming) {
        // A STREAM given during a view's batch makes it the program's: only FLUSH ends it.
        if (op == Op::Stream) t.viewStream = false;
        return 0;
      }
      // The file is already streaming although this table did not begin it. t.streaming stays
      // false, so the matching ENDVIEW will not end that stream.
      if (op == Op::InView && t.locks->streaming()) return 0;
      t.streaming = true;
      t.viewStream = op == Op::InView;
      t.locks->beginStream();
      t.operationsSinceCommit = 0;
      StoreStatus s = t.qfile->beginUpdate();
      if (s.isOk() && t.qfile->acquire(true) != kAcquired) return store::ErrAccessDenied;
      return statusResult(t, s);
    }
    case Op::Flush:
    case Op::EndView:
      // ENDVIEW ends only the batch its INVIEW began, never the program's STREAM.
      if (op == Op::EndView && t.streaming && !t.viewStream) return 0;
      if (t.streaming) t.locks->endStream();
      t.streaming = false;
      t.viewStream = false;
      // Puts the counter at its limit so that afterPolicy commits right after this operation, even
      // if the file goes on streaming for another reason.
      t.operationsSinceCommit = kStreamOperations;
      return 0;
    case Op::Logout:
      return transactionLogout(t);
    case Op::Commit:
      return transactionCommit(t);
    case Op::Rollback:
      return transactionRollback(t);
    case Op::Empty:
      return emptyTable(t);
    case Op::BuildFile:
    case Op::Pack:
    case Op::BuildKey:
    case Op::BuildDyn:
    case Op::BuildDynFilter:
      return build(op, t, k, args);
    case Op::BuildEvent:
      return buildEvent(t);
    case Op::Clear:
      clearRecord(t, args.integer);
      return 0;
    case Op::BlobSize:
      return blobSize(t, args);
    case Op::BlobTake:
      return blobTake(t, args);
    case Op::BlobYield:
      return blobYield(t, args);
    default:
      return store::ErrUnsupportedFunction;
  }
}

// BUILD, PACK and a remembered asynchronous build given to a closed table open
// it for the purpose (read/write, deny write) and close it again.
int32_t buildClosedTable(DriverOperation op, store::FileDeclaration& file, TableState& t, store::OperationArgs& args) {
  // Checked before opening, so a stray message does not open the file at all.
  if (op == Op::BuildEvent && !t.buildPending) return 0;
  // An asynchronous request is only remembered and posted, which needs no open file. The file is
  // opened when the event comes back.
  if (op != Op::BuildEvent && (t.stateWord & store::StateAsync) != 0) return build(op, t, keyIndex(file, args), args);
  int32_t r = openTable(t, 0x22);
  if (r != 0) return r;
  {
    std::unique_lock<std::mutex> lock(t.qfile->operationMutex());
    t.locks->waitTurn(lock);
    r = op == Op::BuildEvent ? buildEvent(t) : runBuild(t, int(op), keyIndex(file, args), args.text, args.filter, nullptr);
    // The policy is applied here because this path does not set policyPending, so afterOperation
    // will do nothing for it. It must run before the table closes.
    r = afterPolicy(t, r);
  }
  t.closeAfterBuild = false;  // the table closes here anyway
  // Called after the block has released the operation mutex. The table is closed even when the
  // build failed, and the build's error is preferred to the closing one.
  const int32_t closed = closeTable(t);
  return r != 0 ? r : closed;
}

bool isPropertyOperation(DriverOperation op) {
  switch (op) {
    case Op::GetProperty:
    case Op::SetProperty:
    case Op::GetPropertyKey:
    case Op::SetPropertyKey:
    case Op::BlobGetProp:
    case Op::BlobSetProp:
    case Op::DoProperty:
    case Op::DoPropertyKey:
    case Op::DoPropertyBlob:
      return true;
    default:
      return false;
  }
}

}  // namespace

store::TransactionCapabilities QuorvaneDriver::transactionCapabilities() const {
  return store::TransactionCapabilities{true, true, true, true, true};
}

// Destroy is the one operation whose support depends on the flavour, so it is answered apart from
// the table. Numbers outside 0 to 255 are not implemented.
bool QuorvaneDriver::implements(int number) const {
  if (number == int(Op::Destroy)) return store::classicFlavour();
  // Asked before every operation: a table of the implemented numbers.
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (uint8_t n : kImplemented) t[n] = true;
    return t;
  }();
  return number >= 0 && number < 256 && table[size_t(number)];
}

bool QuorvaneDriver::storesType(uint8_t t) const {
  switch (t) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 18: case 19: case 20: case 21: case 22: case 24: case 27:
      return true;
    default:
      return false;
  }
}

// Builds the state for one file declaration. A declaration with a record buffer is checked by
// working out its layout; the layout itself is discarded and only its error counts. On an error
// the result is null.
std::unique_ptr<store::DriverState> QuorvaneDriver::createState(store::FileDeclaration& file, int32_t& error) {
  error = 0;
  if (file.recordBuffer != nullptr) {
    TableLayout definition;
    error = layoutOfDeclaration(file, &definition);
    if (error != 0) return nullptr;
  }
  auto t = std::make_unique<TableState>();
  t->file = &file;
  for (uint8_t m = 0; m < file.memoCount; ++m) {
    store::MemoDeclaration& memo = file.memos[m];
    MemoState state;
    state.blob = (memo.flags & store::MemoBlob) != 0;
    state.binary = (memo.flags & store::MemoBinary) != 0;
    state.size = state.blob ? 0 : memo.size;
    std::unique_ptr<char[]> buffer;
    if (!state.blob && memo.size > 0) {
      buffer.reset(new char[memo.size]);
      std::memset(buffer.get(), ' ', memo.size);
      // The declaration only borrows this buffer. The state owns it through memoBuffers, so
      // memo.buffer is valid no longer than the state.
      memo.buffer = buffer.get();
    }
    // Pushed for blobs and zero-size memos too, as null, so that memoBuffers and memos share the
    // declaration's memo index.
    t->memoBuffers.push_back(std::move(buffer));
    t->memos.push_back(std::move(state));
  }
  return t;
}

std::string QuorvaneDriver::tracedName(const store::FileDeclaration&, const store::DriverState& state) const {
  const auto& t = static_cast<const TableState&>(state);
  return t.open() ? t.openedName : t.name;
}

// The view for a blob points straight into the state, so it must not be used after the blob's
// contents change. Other memos and indexes out of range go to the base class.
std::string_view QuorvaneDriver::memoContents(const store::FileDeclaration& file, const store::DriverState& state,
                                              int index) const {
  const auto& t = static_cast<const TableState&>(state);
  if (index >= 0 && size_t(index) < t.memos.size() && t.memos[index].blob) {
    const Bytes& contents = t.memos[index].blobContents;
    return std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size());
  }
  return store::Driver::memoContents(file, state, index);
}

// Entry point for each operation. Properties, opening, closing and file-level work are handled
// without the operation mutex; the remaining operations need an open table, apart from the builds
// that open one themselves.
int32_t QuorvaneDriver::perform(DriverOperation op, store::FileDeclaration& file, store::DriverState& state,
                                store::OperationArgs& args) {
  auto& t = static_cast<TableState&>(state);
  t.file = &file;
  // Property requests go through the common, driver and blob handlers in that order, and the first
  // to accept one decides the result. Taking no mutex here is what lets a program ask from inside
  // a build's event.
  if (isPropertyOperation(op)) {
    int32_t result = 0;
    if (store::answerCommonProperty(op, *this, file, state, args, result)) return result;
    if (driverProperty(op, t, args, &result)) return result;
    if (blobProperty(op, t, args, &result)) return result;
    // Reading an unknown property succeeds with an empty text, while setting one is refused.
    if (op == Op::GetProperty || op == Op::GetPropertyKey) {
      args.resultText.clear();
      return 0;
    }
    return store::ErrUnsupportedFunction;
  }
  switch (op) {
    case Op::Open:
    case Op::Share:
      if (store::classicFlavour() && (args.integer & store::AccessMask) == store::AccessWriteOnly) {
        return store::ErrAccessDenied;
      }
      return openTable(t, uint8_t(args.integer));
    case Op::Create:
      return createTable(t);
    case Op::Close:
    case Op::Destroy:
      return closeTable(t);
    case Op::Remove:
      return removeTable(t);
    case Op::Copy:
    case Op::Rename:
      return copyOrRenameTable(t, args.text, op == Op::Rename);
    case Op::Name:
      args.resultText = t.open() ? t.openedName : t.name;
      return 0;
    case Op::QueryView:
      args.answer = 0;
      return 0;
    case Op::Internal91:
      args.resultText = "1";
      return 0;
    case Op::Send: {
      if (!t.open()) return sendCommand(t, args.text, &args.resultText);
      t.operation = std::unique_lock<std::mutex>(t.qfile->operationMutex());
      t.locks->waitTurn(t.operation);
      // Set for a command too, since it may have begun an update, as "FLAGS=" does. afterOperation
      // then commits it and releases the mutex.
      t.policyPending = true;
      return sendCommand(t, args.text, &args.resultText);
    }
    default:
      break;
  }
  if (!t.open()) {
    // The dynamic index builds are absent here, so they need a table that is already open.
    if (op == Op::BuildFile || op == Op::BuildKey || op == Op::Pack || op == Op::BuildEvent) {
      return buildClosedTable(op, file, t, args);
    }
    return store::ErrFileNotOpen;
  }
  // The file stays this operation's until afterOperation has applied the
  // commit policy, so the trace line in between times the work alone.
  t.operation = std::unique_lock<std::mutex>(t.qfile->operationMutex());
  if (op != Op::Commit && op != Op::Rollback) t.locks->waitTurn(t.operation);
  // Gives the functions called below access to the held lock. It is cleared straight afterwards,
  // so the pointer is set only while the operation runs.
  t.operationLock = &t.operation;
  t.unlockAfter = 0;
  const int32_t r = performOnOpenTable(op, file, t, args, &t.unlockAfter);
  t.operationLock = nullptr;
  t.policyPending = true;
  return r;
}

// Finishes what perform left open: commit policy first, then the row lock, then the mutex. It does
// nothing for operations that did not set policyPending.
int32_t QuorvaneDriver::afterOperation(DriverOperation, store::FileDeclaration&, store::DriverState& state,
                                       int32_t result) {
  auto& t = static_cast<TableState&>(state);
  if (!t.policyPending) return result;
  t.policyPending = false;
  result = afterPolicy(t, result);
  // Has to follow the policy: released earlier, the lock could be taken by another program before
  // the change was committed.
  if (t.unlockAfter != 0) t.locks->unlockNumber(t.unlockAfter);
  t.unlockAfter = 0;
  if (t.operation.owns_lock()) t.operation.unlock();
  // Detaches the state from the file's mutex before closeTable may run below.
  t.operation = std::unique_lock<std::mutex>();
  if (t.closeAfterBuild) {
    // The program closed the table from one of the build's events.
    const int32_t closed = closeTable(t);
    // closeTable runs without the operation mutex, as it does for an ordinary Close. Its error is
    // returned only if the operation itself succeeded.
    if (result == 0) result = closed;
  }
  return result;
}

// The static initializer makes this run once, however many threads call it. The transaction check
// is installed before the driver is registered and can be used.
QuorvaneDriver& registerQuorvaneDriver() {
  static QuorvaneDriver* driver = [] {
    auto* d = new QuorvaneDriver();  // registered for the life of the process
    installTransactionCheck();
    store::registerDriver(d);
    return d;
  }();
  return *driver;
}

// The first call, whatever its handle, also registers the driver. Only handle 1 gives the block,
// which is never freed, so the pointer stays valid.
const store::DriverRegistration* registrationForHandle(int64_t handle) {
  static const store::DriverRegistration* block =
      new store::DriverRegistration(store::registrationOf(registerQuorvaneDriver()));
  return handle == 1 ? block : nullptr;
}

}  // namespace qv::quorvane
