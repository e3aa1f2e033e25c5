#pragma once
// The driver interface: how a driver plugs into the file layer and receives operations.
//
// A driver is one object derived from Driver, registered once per process under its name
// (registerDriver). A FileDeclaration names its driver (the `driver` pointer, or `driverName`
// looked up in the registry on first use). Every file statement becomes one DriverOperation that
// the file layer runs through the same frame (file_layer.h, runOperation):
//
//   1. a THREAD file is switched to the calling thread's instance;
//   2. operations that start from the declaration drop an unused driver state;
//   3. without a driver state, Driver::createState makes one (the trace settings are read then);
//   4. a state with a corruption status refuses everything but CLOSE and NAME with 90;
//   5. the operation's state rule is checked; a refusal skips the driver;
//   6. Driver::perform does the work;
//   7. the trace line is written when tracing is on;
//   8. Driver::afterOperation applies the driver's policy (a commit, say);
//   9. the state word is updated by the rule, the error state is reset or posted, and the driver
//      state is dropped where the rule says so.
//
// So a driver's perform() only sees operations whose rule passed, and never needs to check or
// change the state word itself (OPEN and SHARE get writable/exclusive set by the file layer from
// the access byte). It returns 0, an error number (the file layer posts it and names the file), or
// -1 for "not done, nothing to report". Values that a statement answers (EOF, RECORDS, POINTER,
// BYTES, DUPLICATE, COUNTRECORDS) go into OperationArgs::answer and texts into resultText, so the
// return value is always an error outcome. A driver posts its own driver error code and text with
// postDriverError (error_state.h) before it returns the error number.
//
// Thread safety: the file layer calls a driver on the thread that issued the statement. THREAD
// files give every thread its own FileDeclaration instance and DriverState, so a driver state is
// never used by two threads at once; whatever a driver shares between states (a physical file
// opened by several declarations or threads) it guards itself.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/declarations.h"
#include "store/driver_operation.h"

namespace qv::store {

// What a driver does in LOGOUT transactions; the active-file registry keeps it per open file.
struct TransactionCapabilities {
  bool takesPartInLogout = false;  // runs its own "LOGOUT" operation when enlisted
  bool supportsCommit = false;     // runs its own "COMMIT"
  bool supportsRollback = false;   // runs its own "ROLLBACK"
  bool lockOnLogout = false;       // the file is LOCKed when it enters a LOGOUT
  bool unlockAtEnd = false;        // the file is UNLOCKed when the transaction ends
};

// Trace settings of one driver state, read when the state is created.
struct TraceSettings {
  bool enabled = false;       // "Profile" was non-zero (or property 7303h switched it on)
  bool details = false;       // declaration and record dumps are written
  std::string logFile;        // "TraceFile", default "QUORVANE.LOG" for the Quorvane driver
};

// The arguments and answers of one operation. Only the members an operation uses are read.
struct OperationArgs {
  KeyDeclaration* key = nullptr;  // key statements: the key (the frame maps it to the thread's instance)
  int32_t integer = 0;    // access byte (OPEN, SHARE), seconds (HOLD, LOCK, LOGOUT), SKIP count,
                          // CLEAR fill (0 blanks, 1 highest, -1 lowest), COUNTRECORDS limit
  int32_t property = 0;   // property number of the property operations
  int32_t index = 0;      // property index (field, key, component); blob number
  uint32_t pointer = 0;   // record pointer (GET, SET and PUT by pointer)
  uint32_t length = 0;    // record length of the length variants (ADDfilelen, GETfileptrlen, ...)
  int32_t buffer[4] = {0, 0, 0, 0};  // BUFFER's four integers
  std::string text;       // position text (RESET, REGET), new name (COPY, RENAME), component text
                          // (BUILDdyn), driver command (SEND), property value text
  std::string filter;     // filter text of BUILDdynfilter
  void* data = nullptr;   // blob transfer buffer
  int64_t first = 0;      // blob transfer range
  int64_t last = 0;

  int64_t answer = 0;       // EOF, BOF, RECORDS, POINTER, BYTES, DUPLICATE, COUNTRECORDS
  std::string resultText;   // NAME, SEND, POSITION, GET_PROPERTY, BLOB_SET_PROP, GETPROPERTYkey
};

// Per-declaration state of a driver. A driver derives its own state from this class (the
// Quorvane driver's TableState); the file layer owns the object through the FileDeclaration and
// destroys it (virtual destructor) when the rules drop it, so the destructor must free everything
// the driver holds for the declaration.
class DriverState {
 public:
  virtual ~DriverState() = default;

  // Kept by the file layer; drivers read them.
  uint32_t stateWord = 0;          // StateBit bits
  std::vector<uint8_t> keyBuilt;   // per key: 1 when the dynamic index has been built
  uint8_t access = 0;              // the access byte of the last OPEN or SHARE
  std::string name;                // the file's name text: declared, or set by property 7316h
  std::string ownerPassword;       // declared, or set by 7315h; never traced or answered
  std::string driverOptions;       // declared, or set by 7314h
  bool nameReplaced = false;
  bool ownerPasswordReplaced = false;
  bool driverOptionsReplaced = false;
  TraceSettings trace;
  int32_t lastResult = 0;          // the result of the last operation
  // Stamped by every operation run on the state, from one count for the process: while it
  // stays, nothing has moved the file's position or record since.
  uint64_t lastOperation = 0;
  FileDeclaration* file = nullptr; // the declaration (instance) this state belongs to

  // Set by the driver: a non-zero status is an internal consistency failure. Every operation but
  // CLOSE and NAME then fails with 90 (the driver posts its error code when it sets the status).
  uint32_t corruptionStatus = 0;

  bool isOpen() const { return (stateWord & 0x1u) != 0; }
};

// Told of each record a batched read (file_layer.h, readRecords) brings into the buffers.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  // The record just read is in the record buffer and memos: true reads on, false stops on it.
  // Runs while the driver holds the file: it must not run statements on any file.
  virtual bool readOn() = 0;
};

// A batched read: NEXT (`forward`) or PREVIOUS run again and again, each read exactly as the
// statement's, `visitor` told of each record, until it stops, a read fails (`result`), or the
// driver ends the batch (`result` 0, the visitor still reading).
struct RecordBatch {
  bool forward = true;
  RecordVisitor* visitor = nullptr;
  // Asked: the position of the record the visitor stops on, as POSITION would answer it right
  // after the read, through key number `positionKey` (from 0; -1: of the file itself).
  bool wantsPosition = false;
  int positionKey = -1;
  // Answered: the records read (each told to the visitor), whether the visitor stopped on the
  // last, and the position when asked and given.
  int32_t result = 0;
  uint32_t read = 0;
  bool stopped = false;
  bool positioned = false;
  std::string position;
};

class Driver {
 public:
  virtual ~Driver() = default;

  // The registered name, e.g. "QUORVANE"; also names the trace section ("VX" + name).
  virtual std::string_view name() const = 0;
  virtual std::string_view title() const { return name(); }
  // The trace log used when the profile names none, e.g. "QUORVANE.LOG".
  virtual std::string defaultTraceFile() const { return std::string(name()) + ".LOG"; }

  virtual TransactionCapabilities transactionCapabilities() const { return {}; }
  // True when the driver implements operation `number`; the others get 80 without a call.
  virtual bool implements(int number) const = 0;
  // True when the driver stores fields of storage type `typeCode`.
  virtual bool storesType(uint8_t typeCode) const = 0;

  // Makes the driver's state for `file`. On failure returns null and sets `error`.
  // The file layer fills the DriverState members it keeps after this returns.
  virtual std::unique_ptr<DriverState> createState(FileDeclaration& file, int32_t& error) = 0;

  // Does the work of one operation whose state rule has passed.
  [[nodiscard]] virtual int32_t perform(DriverOperation op, FileDeclaration& file, DriverState& state,
                          OperationArgs& args) = 0;

  // NEXT or PREVIOUS again and again in one operation (see RecordBatch). False (nothing done)
  // when the driver does not batch this read now; the file layer then runs the statement itself.
  // The file layer checked NEXT's state rule and applies afterOperation once for the batch.
  [[nodiscard]] virtual bool readRecords(FileDeclaration& file, DriverState& state, RecordBatch& batch) {
    (void)file, (void)state, (void)batch;
    return false;
  }

  // The driver's policy after each operation (after the trace line); may turn a success into an
  // error. The default keeps the result.
  [[nodiscard]] virtual int32_t afterOperation(DriverOperation op, FileDeclaration& file, DriverState& state,
                                 int32_t result) {
    (void)op, (void)file, (void)state;
    return result;
  }

  // The file's name as the trace shows it. The default is the state's name text.
  virtual std::string tracedName(const FileDeclaration& file, const DriverState& state) const {
    (void)file;
    return state.name;
  }

  // The contents of memo or blob `index` (counted from 0) as the trace's record dump shows them.
  // The default is a MEMO's declaration buffer; a blob has none, so a driver that keeps blob
  // contents answers them here. The view stays valid until the next operation on the state.
  virtual std::string_view memoContents(const FileDeclaration& file, const DriverState& state, int index) const {
    (void)state;
    if (index < 0 || index >= file.memoCount || file.memos == nullptr) return {};
    const MemoDeclaration& memo = file.memos[index];
    if (memo.buffer == nullptr || (memo.flags & MemoBlob) != 0) return {};
    return std::string_view(memo.buffer, memo.size);
  }
};

// The registration block of a driver, for tools: name, title, capabilities, the operations it
// implements and the types it stores.
struct DriverRegistration {
  std::string name;
  std::string title;
  TransactionCapabilities capabilities;
  std::vector<uint8_t> operations;  // implemented operation numbers
  std::vector<uint8_t> types;       // stored type codes
};
DriverRegistration registrationOf(const Driver& driver);

// The process-wide driver registry. A driver registers once at start-up and stays registered
// (the object must outlive every file statement). Registering a second driver under a name
// already taken replaces it. Thread-safe.
void registerDriver(Driver* driver);
// Takes a driver out of the registry (a driver object that goes away before the process ends).
void unregisterDriver(Driver* driver);
Driver* findDriver(std::string_view name);

}  // namespace qv::store
