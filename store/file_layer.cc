#include "store/file_layer.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "store/active_files.h"
#include "store/error_state.h"
#include "store/field_text.h"
#include "store/state_word.h"
#include "store/thread_files.h"
#include "store/trace.h"

namespace qv::store {
namespace {

std::atomic<FileLayerFlavour> gFlavour{FileLayerFlavour::Framework};
std::atomic<uint64_t> gOperations{0};  // the stamps of DriverState::lastOperation

// The state bits OPEN and SHARE start from: a fresh open keeps only what configures the file.
constexpr uint32_t kKeptOverOpen = StateConfigured | StateAsync;

Driver* resolveDriver(FileDeclaration& file) {
  if (file.driver != nullptr) return file.driver;
  if (file.driverName == nullptr) return nullptr;
  Driver* driver = findDriver(file.driverName);
  // A failed search stores null again, so a later call repeats the search by name instead of
  // remembering the failure.
  file.driver = driver;
  return driver;
}

void clearToBlanks(FileDeclaration& file) {
  if (file.recordBuffer == nullptr || file.recordLength == 0) return;
  std::memset(file.recordBuffer, 0, file.recordLength);
  if (file.fields == nullptr) return;
  // Entry 0 is the whole record, so the loop starts at 1. STRING fields get blanks over the zeros;
  // the other types stay zero.
  for (int i = 1; i < file.fieldCount; ++i) {
    const FieldDeclaration& field = file.fields[i];
    if (field.typeCode != TypeString) continue;
    uint32_t count = 1;
    for (int d = 0; d < field.dimensionCount && d < kMaxDimensions; ++d) count *= field.extents[d];
    // The end is worked out in 64 bits, and a field reaching past the record is left as zeros.
    // Size 20 with 3 elements at offset 40 ends at 100 and is filled if the record has at least
    // 100 bytes.
    uint64_t end = field.offset + static_cast<uint64_t>(field.size) * count;
    if (end <= file.recordLength) std::memset(file.recordBuffer + field.offset, ' ', end - field.offset);
  }
}

// Takes the name, owner password and driver option texts from the declaration, each unless a
// property has replaced it. The classic flavour takes a text only when the declaration gives it
// a length other than 0.
void refreshTexts(FileDeclaration& file, DriverState& state, bool classic) {
  auto refresh = [&](const DeclaredText& declared, std::string& target, bool replaced) {
    if (replaced) return;
    if (classic && declared.length == 0) return;
    target = textOrEmpty(declared);
  };
  refresh(file.name, state.name, state.nameReplaced);
  refresh(file.ownerPassword, state.ownerPassword, state.ownerPasswordReplaced);
  refresh(file.driverOptions, state.driverOptions, state.driverOptionsReplaced);
}

// The classic flavour refreshes the texts only before these operations on a closed file.
bool classicRefreshes(DriverOperation op) {
  switch (op) {
    case DriverOperation::BuildFile:
    case DriverOperation::Copy:
    case DriverOperation::Create:
    case DriverOperation::Empty:
    case DriverOperation::Name:
    case DriverOperation::Open:
    case DriverOperation::Pack:
    case DriverOperation::Remove:
    case DriverOperation::Rename:
    case DriverOperation::Share:
    case DriverOperation::Bytes:
    case DriverOperation::Send:
    case DriverOperation::GetProperty:
      return true;
    default:
      return false;
  }
}

// A key number outside the marks, negative ones included, counts as not built.
bool keyBuilt(const DriverState& state, int key) {
  return key >= 0 && static_cast<size_t>(key) < state.keyBuilt.size() && state.keyBuilt[key] != 0;
}

// Checks the state rule of an operation (state bits, build in progress, position text).
int32_t checkRule(DriverOperation op, const OperationRule& rule, const DriverState& state,
                  const KeyDeclaration* key, int keyIndex, const OperationArgs& args) {
  const uint32_t word = state.stateWord;
  const bool dynamicKey = key != nullptr && isDynamicIndex(*key);
  // StateBuilt is kept per key in keyBuilt and not in the state word. It is therefore masked out
  // here and added back below for a dynamic index; for other keys it never counts as missing.
  uint32_t missing = rule.required & ~word & ~StateBuilt;
  if (missing == 0 && (rule.required & StateBuilt) != 0 && dynamicKey && !keyBuilt(state, keyIndex)) {
    missing = StateBuilt;
  }
  if (missing == 0) {
    // While a build runs, just these five operations get past this point; others are turned away
    // even though their required bits are present.
    if ((word & StateBuilding) != 0 && op != DriverOperation::Close && op != DriverOperation::Name &&
        op != DriverOperation::GetProperty && op != DriverOperation::BuildEvent &&
        op != DriverOperation::GetPropertyKey) {
      return ErrBuildInProgress;
    }
    uint32_t present = word & rule.forbidden & ~StateBuilt;
    if ((rule.forbidden & StateBuilt) != 0 && dynamicKey && keyBuilt(state, keyIndex)) present |= StateBuilt;
    if (present != 0) {
      if (present & StateOpen) return ErrFileAlreadyOpen;
      if (present & StateLogout) return ErrLogoutAlreadyActive;
      return kRefused;
    }
  } else {
    // Several bits can be missing at once, and the order of these tests decides which error is
    // told. A closed file comes first, since it explains the rest.
    if (missing & StateOpen) return ErrFileNotOpen;
    if (missing & StateBuilt) return ErrKeyFileMustBeRebuilt;
    if ((word & StateOpen) == 0) return 0;  // BUILD and PACK may be given to a closed file
    if (missing & (StateCurrent | StateSequence)) return ErrRecordNotAvailable;
    if (missing & StateExclusive) return ErrExclusiveAccessRequired;
    if (missing & StateWritable) return ErrAccessDenied;
    return kRefused;
  }
  // Covers an empty text as well as one of blanks, so the driver is not asked to look up a
  // position that names no record.
  if (takesPosition(op) && args.text.find_first_not_of(' ') == std::string::npos) {
    return ErrRecordNotFound;
  }
  return 0;
}

// Moves a requested watch or hold to the record just read, or forgets an old one.
void settleRequest(uint32_t& word, uint32_t clears, uint32_t asked, uint32_t granted) {
  // Acts when the operation clears the request bit. A pending request then turns into the granted
  // bit; without one, a grant left from an earlier record is removed.
  if (clears & asked) {
    if (word & asked) {
      word = (word & ~asked) | granted;
    } else {
      word &= ~granted;
    }
  }
}

void updateStateWord(DriverOperation op, const OperationRule& rule, DriverState& state,
                     const KeyDeclaration* key, int keyIndex, int32_t result, uint8_t access) {
  uint32_t& word = state.stateWord;
  const bool dynamicKey = key != nullptr && isDynamicIndex(*key);
  if (result != 0) {
    // The built bit is masked out because it belongs to the key, whose mark is cleared separately
    // below. A failure also ends both a requested and a granted watch.
    word &= ~(rule.clearsOnFailure & ~StateBuilt);
    word &= ~(StateWatch | StateWatched);
    if ((rule.clearsOnFailure & StateBuilt) && dynamicKey && keyIndex >= 0) state.keyBuilt[keyIndex] = 0;
    return;
  }
  // Both calls must run before rule.clears is applied further down, which would wipe the request
  // bits they look at.
  settleRequest(word, rule.clears, StateWatch, StateWatched);
  settleRequest(word, rule.clears, StateHold, StateHeld);
  if (op == DriverOperation::Open || op == DriverOperation::Share) {
    // The reset has to come before rule.sets is added, or the bits this operation sets would be
    // lost again.
    word &= kKeptOverOpen;
    if (accessWrites(access)) word |= StateWritable;
    if (accessExcludes(access)) word |= StateExclusive;
  }
  word |= rule.sets & ~StateBuilt;
  word &= ~(rule.clears & ~StateBuilt);
  // UNLOCK brings exclusiveness back to what the access mode stored at OPEN or SHARE says,
  // whatever the word held in between.
  if (op == DriverOperation::Unlock && accessExcludes(state.access)) word |= StateExclusive;
  if (op == DriverOperation::Unlock && !accessExcludes(state.access)) word &= ~StateExclusive;
  if (dynamicKey && keyIndex >= 0) {
    if (rule.sets & StateBuilt) state.keyBuilt[keyIndex] = 1;
    if (rule.clears & StateBuilt) state.keyBuilt[keyIndex] = 0;
  }
  if (op == DriverOperation::Close) {
    // Dynamic indexes vanish with the open file.
    for (uint8_t& built : state.keyBuilt) built = 0;
  }
}

void dropState(FileDeclaration& file) {
  DriverState* state = file.driverState;
  if (state == nullptr) return;
  // An open file must leave the active list before its state goes. The pointer is cleared before
  // the delete, so the file does not keep the address of a freed state.
  if (state->isOpen()) unregisterActiveFile(file);
  file.driverState = nullptr;
  delete state;
}

// For exits before the state rules are reached: posts the error with its file and skips trace,
// state update and dropping.
int32_t fail(FileDeclaration& file, int32_t error) {
  postError(error);
  postErrorFile(&file);
  return error;
}

// One batch of readRecords through the frame of runOperation, cut to what NEXT and PREVIOUS
// need. False when the batch was not run (the caller reads one record the usual way).
bool runBatch(FileDeclaration& declared, RecordBatch& batch, KeyDeclaration* positionKey) {
  const bool classic = classicFlavour();
  const DriverOperation op = batch.forward ? DriverOperation::Next : DriverOperation::Previous;
  const int number = static_cast<int>(op);
  const OperationRule& rule = operationRule(number, classic);
  FileDeclaration& file = threadInstance(declared);
  Driver* driver = resolveDriver(file);
  DriverState* known = file.driverState;
  // Whatever the frame would refuse, report or trace is left to the statement itself.
  if (!rule.exists || driver == nullptr || known == nullptr || known->trace.enabled || known->corruptionStatus != 0 ||
      !known->isOpen() || !driver->implements(number)) {
    return false;
  }
  DriverState& state = *known;
  if (checkRule(op, rule, state, nullptr, -1, OperationArgs{}) != 0) return false;
  KeyDeclaration* key = positionKey != nullptr ? threadInstanceKey(file, positionKey) : nullptr;
  batch.positionKey = keyNumber(file, key);
  batch.wantsPosition = batch.wantsPosition && (positionKey == nullptr || key != nullptr);
  if (!driver->readRecords(file, state, batch)) return false;
  state.lastOperation = gOperations.fetch_add(1, std::memory_order_relaxed) + 1;
  int32_t& result = batch.result;
  result = driver->afterOperation(op, file, state, result);
  if (result == 0 && batch.read == 0) return false;  // no record and no end: the statement goes on
  // The state word as the reads one after another leave it: a second read already settles what
  // the first asked for (a WATCH, a HOLD), later ones change nothing more.
  for (uint32_t i = 0; i < batch.read && i < 2; ++i) updateStateWord(op, rule, state, nullptr, -1, 0, 0);
  if (result != 0 && result != kRefused) updateStateWord(op, rule, state, nullptr, -1, result, 0);
  state.lastResult = result;
  if (batch.read > 0 && rule.clearsError) resetErrors();
  if (result != 0 && result != kRefused) {
    postError(result);
    postErrorFile(&file);
  }
  // The position counts only where POSITION itself would have answered it.
  if (batch.positioned) {
    const DriverOperation asked = key != nullptr ? DriverOperation::PositionKey : DriverOperation::PositionFile;
    const OperationRule& positionRule = operationRule(static_cast<int>(asked), classic);
    batch.positioned = result == 0 && batch.stopped &&
                       checkRule(asked, positionRule, state, key, batch.positionKey, OperationArgs{}) == 0;
  }
  return true;
}

int32_t readBatches(FileDeclaration& file, bool forward, RecordVisitor& visitor, KeyDeclaration* key,
                    std::string* position, bool* positioned) {
  for (;;) {
    RecordBatch batch;
    batch.forward = forward;
    batch.visitor = &visitor;
    batch.wantsPosition = position != nullptr;
    if (!runBatch(file, batch, key)) {
      OperationArgs args;
      batch.result = runOperation(forward ? DriverOperation::Next : DriverOperation::Previous, file, args);
      batch.stopped = batch.result == 0 && !visitor.readOn();
      batch.positioned = false;
    }
    if (batch.result != 0) return batch.result;
    if (batch.stopped) {
      if (positioned != nullptr) *positioned = batch.positioned;
      if (position != nullptr && batch.positioned) *position = std::move(batch.position);
      return 0;
    }
  }
}

}  // namespace

void setFileLayerFlavour(FileLayerFlavour flavour) { gFlavour.store(flavour); }
// A relaxed load is enough, because the flavour is set before any file statement and no other data
// is published through it.
FileLayerFlavour fileLayerFlavour() { return gFlavour.load(std::memory_order_relaxed); }

int32_t declareFile(FileDeclaration& file) {
  // The buffer is cleared even when no driver is found and the call returns an error.
  clearToBlanks(file);
  return resolveDriver(file) != nullptr ? 0 : ErrUnsupportedFunction;
}

DriverState* driverStateOf(FileDeclaration& file) { return threadInstance(file).driverState; }

void dropDriverState(FileDeclaration& file) { dropState(threadInstance(file)); }

int32_t runOperation(int number, FileDeclaration& declared, OperationArgs& args) {
  const bool classic = classicFlavour();
  const OperationRule& rule = operationRule(number, classic);
  FileDeclaration& file = threadInstance(declared);
  if (!rule.exists) return fail(file, ErrUnsupportedFunction);
  const auto op = static_cast<DriverOperation>(number);

  KeyDeclaration* key = nullptr;
  if (args.key != nullptr) {
    key = threadInstanceKey(file, args.key);
    if (key == nullptr) return fail(file, ErrInvalidKeyFile);
    args.key = key;
  }
  const int keyIndex = keyNumber(file, key);

  Driver* driver = resolveDriver(file);
  if (driver == nullptr) return fail(file, ErrUnsupportedFunction);

  // Operations on closed files start from the declaration, not from a leftover state.
  if (!classic && startsFromDeclaration(op) && op != DriverOperation::Close && file.driverState != nullptr &&
      (file.driverState->stateWord & (StateOpen | StateConfigured)) == 0) {
    dropState(file);
  }

  if (file.driverState == nullptr) {
    int32_t error = 0;
    std::unique_ptr<DriverState> created = driver->createState(file, error);
    if (created == nullptr) {
      args.resultText.clear();
      return fail(file, error != 0 ? error : ErrInsufficientMemory);
    }
    created->file = &file;
    created->keyBuilt.assign(file.keyCount, 0);
    refreshTexts(file, *created, false);
    readTraceSettings(*driver, file, *created);
    file.driverState = created.release();
  }
  DriverState& state = *file.driverState;
  state.lastOperation = gOperations.fetch_add(1, std::memory_order_relaxed) + 1;

  const bool tracing = state.trace.enabled;
  const int64_t started = tracing ? platform::Clock::current().monotonicHundredths() : 0;

  int32_t result;
  bool performed = false;
  if (state.corruptionStatus != 0 && op != DriverOperation::Close && op != DriverOperation::Name) {
    // The table stays refused; its driver error is told again with every refusal.
    postDriverError(std::to_string(state.corruptionStatus), "Possible data corruption in file");
    result = ErrFileSystemError;
  } else {
    result = checkRule(op, rule, state, key, keyIndex, args);
    if (result == 0) {
      if (!state.isOpen() && (classic ? classicRefreshes(op) : (rule.required & StateOpen) == 0)) {
        refreshTexts(file, state, classic);
      }
      if (driver->implements(number)) {
        result = driver->perform(op, file, state, args);
      } else {
        result = ErrUnsupportedFunction;
      }
      performed = true;
    }
  }

  if (tracing) {
    const int64_t taken = platform::Clock::current().monotonicHundredths() - started;
    traceOperation(number, *driver, file, state, args, result, taken);
  }
  if (performed) result = driver->afterOperation(op, file, state, result);

  const bool wasOpen = state.isOpen();
  if (result != kRefused) {
    const uint8_t access = static_cast<uint8_t>(args.integer);
    if (result == 0 && (op == DriverOperation::Open || op == DriverOperation::Share)) state.access = access;
    updateStateWord(op, rule, state, key, keyIndex, result, access);
  }
  if (result == 0 && !wasOpen && state.isOpen()) registerActiveFile(file, *driver, state.access);
  if (wasOpen && !state.isOpen()) unregisterActiveFile(file);

  state.lastResult = result;
  if (result == 0 && rule.clearsError) resetErrors();

  bool drop;
  if (classic) {
    drop = op == DriverOperation::Destroy;
  } else {
    const bool failedOpen = (op == DriverOperation::Open || op == DriverOperation::Share) && result != 0 &&
                            result != kRefused && result != ErrFileAlreadyOpen;
    drop = !state.isOpen() && (rule.dropsState || result == ErrFileNotOpen || failedOpen);
    // A CLOSE from an event of a running BUILD keeps the state the build still works on;
    // the build's own end drops it.
    if ((state.stateWord & StateBuilding) != 0) drop = false;
  }
  if (drop) dropState(file);

  if (result != 0 && result != kRefused) {
    postError(result);
    postErrorFile(&file);
  }
  return result;
}

int32_t readRecords(FileDeclaration& file, bool forward, RecordVisitor& visitor) {
  return readBatches(file, forward, visitor, nullptr, nullptr, nullptr);
}

int32_t readRecords(FileDeclaration& file, bool forward, RecordVisitor& visitor, KeyDeclaration* key,
                    std::string& position, bool& positioned) {
  positioned = false;
  return readBatches(file, forward, visitor, key, &position, &positioned);
}

}  // namespace qv::store
