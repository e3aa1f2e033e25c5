/*
 * Gives the framework one object per declared file that opens, reads, checks, numbers, writes and
 * closes it, and turns store errors into status codes and reporter messages. Record operations
 * first go through ensureUsable, which logs the use under the current procedure and carries out an
 * open that was put off. Statements run on the calling thread's instance of the file, and a
 * FileThreadState holds the open count, the end-of-file mark and the auto-number mark. Copies of a
 * record wait in BUFFERS and whole positions in SAVED, under ids that putting them back uses up.
 * setUp comes before declareKey and all file work, because FILE is null until then.
 */
#include "framework/data/file_handler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "query/bind_scope.h"
#include "query/expression_error.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "store/field_values.h"
#include "store/file_layer.h"
#include "store/properties.h"
#include "store/file_statements.h"
#include "store/state_word.h"
#include "store/thread_files.h"
#include "platform/runtime_lock.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// File-layer error numbers the handler acts on.
constexpr int32_t kErrNotFound = 2;
constexpr int32_t kErrDenied = 5;
constexpr int32_t kErrNoMoreRecords = 33;
constexpr int32_t kErrDuplicate = 40;
constexpr int32_t kErrHeld = 43;
constexpr int32_t kErrRebuildKeys = 46;
constexpr int32_t kErrAlreadyOpen = 52;
constexpr int32_t kErrChanged = 89;

// File statements can wait: for another process's or thread's lock, a held record, another
// thread's transaction. The runtime lock is given up meanwhile, so that the thread holding what
// we wait for can run on.
template <typename Statement>
int32_t unlocked(Statement statement) {
  // The guard gives the runtime lock back when this function returns, after the statement has
  // finished. No caller here holds one of the handler's mutexes meanwhile: a thread that got the
  // runtime lock and then wanted that mutex would block the way back.
  platform::RuntimeLockYield yield;
  return statement();
}

// Maps original declarations to their handlers. A thread's instance is translated to its original
// before a lookup, so all threads find the same handler.
struct Registry {
  std::mutex mutex;
  std::map<const store::FileDeclaration*, FileHandler*> handlers;
};

Registry& registry() {
  static Registry r;
  return r;
}

// The process-wide use log. Entries of different threads never interact; the mutex only
// keeps the list itself whole.
struct UseLog {
  std::mutex mutex;
  std::vector<FileUseEntry> entries;
};

UseLog& useLog() {
  static UseLog log;
  return log;
}

// The entry of (thread, file) with the highest scope level, or end.
std::vector<FileUseEntry>::iterator topEntry(UseLog& log, int32_t thread, const store::FileDeclaration* file) {
  // The caller must hold the log's mutex, and the iterator is good only until the list changes or
  // the mutex is released.
  auto top = log.entries.end();
  for (auto it = log.entries.begin(); it != log.entries.end(); ++it) {
    if (it->THREAD == thread && it->ID == file && (top == log.entries.end() || it->SCOPELEVEL > top->SCOPELEVEL)) {
      top = it;
    }
  }
  return top;
}

// Removes trailing spaces but leaves at least one character: "AB  " becomes "AB", and both four
// spaces and no bytes at all become one space. A kept record is therefore never an empty string.
std::string clipped(const uint8_t* bytes, size_t n) {
  while (n > 1 && bytes[n - 1] == ' ') --n;
  if (n == 0) return std::string(1, ' ');
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The key (from 1) the file's current sequence runs in, 0 for record order or when the
// driver does not say.
int currentKeyNumber(store::FileDeclaration& file) {
  std::string text;
  if (unlocked([&] { return store::getProperty(file, store::PropCurrentKey, 0, text); }) != 0) return 0;
  int key = std::atoi(text.c_str());
  // Text that is no number gives 0 and so counts as record order. A result other than 0 can be
  // used as file.keys[key - 1] without another check.
  return key >= 1 && key <= file.keyCount ? key : 0;
}

// Where the sequence stands: the current record's position in the sequence's key (or in
// record order). False without a current record.
bool sequencePosition(store::FileDeclaration& file, int* key, std::string* position) {
  store::DriverState* ds = store::driverStateOf(file);
  if (ds == nullptr || (ds->stateWord & store::StateCurrent) == 0) return false;
  *key = currentKeyNumber(file);
  // The two kinds of position do not mix: one taken from a key goes back through resetKey on that
  // key, one in record order through resetFile. That is why the key number is handed out together
  // with the position.
  int32_t error = *key != 0 ? unlocked([&] { return store::positionOf(file.keys[*key - 1], *position); }) : unlocked([&] { return store::positionOf(file, *position); });
  return error == 0 && !position->empty();
}

bool isBlob(const store::MemoDeclaration& memo) { return (memo.flags & store::MemoBlob) != 0; }

// The blob number (from 1, counting blobs only) of memo entry m.
int32_t blobNumber(const store::FileDeclaration& file, int m) {
  int32_t n = 0;
  // With the memos text, blob, text, blob, entry 3 gives 2. For an entry that is not a blob the
  // result is just the number of blobs before it.
  for (int i = 0; i <= m; ++i) n += isBlob(file.memos[i]) ? 1 : 0;
  return n;
}

// The whole contents of a blob; false when the driver cannot give it (file not open).
bool readBlob(store::FileDeclaration& file, int32_t number, std::string* out) {
  // Asks for the size first and then for the inclusive range from 0 to size - 1, so 10 bytes are
  // read as 0 to 9.
  out->clear();
  store::OperationArgs size;
  size.index = number;
  if (unlocked([&] { return store::runOperation(store::DriverOperation::BlobSize, file, size); }) != 0) return false;
  // An empty blob is a success with empty contents; asking for its bytes would give a range ending
  // at -1.
  if (size.answer <= 0) return true;
  store::OperationArgs yield;
  yield.index = number;
  yield.first = 0;
  yield.last = size.answer - 1;
  if (unlocked([&] { return store::runOperation(store::DriverOperation::BlobYield, file, yield); }) != 0) return false;
  *out = std::move(yield.resultText);
  return true;
}

void writeBlob(store::FileDeclaration& file, int32_t number, const std::string& bytes) {
  // Writing nothing leaves the blob as it is. Neither this nor a shorter text cuts the blob down,
  // so putBackBuffer clears the record first when a blob has to shrink.
  if (bytes.empty()) return;
  store::OperationArgs take;
  take.index = number;
  take.first = 0;
  take.last = static_cast<int64_t>(bytes.size()) - 1;
  take.text = bytes;
  unlocked([&] { return store::runOperation(store::DriverOperation::BlobTake, file, take); });
}

// One memo's kept form: its text with trailing spaces removed (a blob: its bytes as they
// are, since a blob has no fixed size to pad back to and may end in spaces that matter).
std::string keptMemo(store::FileDeclaration& file, int m) {
  const store::MemoDeclaration& memo = file.memos[m];
  if (isBlob(memo)) {
    std::string bytes;
    readBlob(file, blobNumber(file, m), &bytes);
    return bytes;
  }
  // A memo without a buffer is kept in the same form as a blank one, and memoEquals accepts blank
  // text for it.
  if (memo.buffer == nullptr) return std::string(1, ' ');
  return clipped(reinterpret_cast<const uint8_t*>(memo.buffer), memo.size);
}

bool memoEquals(store::FileDeclaration& file, int m, const std::string& kept) {
  const store::MemoDeclaration& memo = file.memos[m];
  if (isBlob(memo)) {
    std::string now;
    readBlob(file, blobNumber(file, m), &now);
    return now == kept;
  }
  if (memo.buffer == nullptr) return kept.find_first_not_of(' ') == std::string::npos;
  // The kept text lost its trailing spaces, so it is padded before the comparison: "AB" is
  // compared with a memo of 4 bytes as "AB  ". Text that reaches past the memo's size must be all
  // spaces there, or the two differ.
  std::string padded = kept;
  padded.resize(std::max<size_t>(padded.size(), memo.size), ' ');
  return std::memcmp(padded.data(), memo.buffer, memo.size) == 0 &&
         padded.find_first_not_of(' ', memo.size) == std::string::npos;
}

void putBytes(uint8_t* to, size_t size, const std::string& from) {
  // Longer text is cut and shorter text padded: "AB" put into 4 bytes gives "AB  ", with no old
  // characters left behind.
  size_t n = std::min(from.size(), size);
  std::memcpy(to, from.data(), n);
  std::memset(to + n, ' ', size - n);
}

// Copies one declaration's record and memo buffers into another's (an alias of the same
// physical file), padding with spaces.
void copyRecord(store::FileDeclaration& from, store::FileDeclaration& to) {
  // The record is copied as bytes, not field by field, so both declarations must lay out their
  // fields alike.
  putBytes(to.recordBuffer, to.recordLength, clipped(from.recordBuffer, from.recordLength));
  for (int m = 0; m < from.memoCount && m < to.memoCount; ++m) {
    // Blob contents go through the driver, so one blob on either side is enough to rule out
    // copying between buffers.
    if (isBlob(from.memos[m]) || isBlob(to.memos[m])) {
      std::string bytes;
      if (readBlob(from, blobNumber(from, m), &bytes)) writeBlob(to, blobNumber(to, m), bytes);
      continue;
    }
    if (from.memos[m].buffer == nullptr || to.memos[m].buffer == nullptr) continue;
    putBytes(reinterpret_cast<uint8_t*>(to.memos[m].buffer), to.memos[m].size,
             std::string(from.memos[m].buffer, from.memos[m].size));
  }
}

}  // namespace

std::vector<FileUseEntry> fileUsesOfThisThread() {
  UseLog& log = useLog();
  int32_t me = tk::threadNumber();
  std::lock_guard<std::mutex> hold(log.mutex);
  // Returns copies, so the caller can go through them without holding the mutex.
  std::vector<FileUseEntry> mine;
  for (const FileUseEntry& e : log.entries) {
    if (e.THREAD == me) mine.push_back(e);
  }
  return mine;
}

// Makes one log entry per thread, file and procedure. If procedure A uses the file, it gets level
// 1; when A calls B and B uses it too, B gets level 2 and A's state is kept in HOLD. A second use
// in B finds B's own entry and adds nothing.
void FileHandler::logUse(int mode) {
  std::string proc = ERRORS != nullptr ? ERRORS->currentProcedure() : std::string();
  int32_t me = tk::threadNumber();
  UseLog& log = useLog();
  uint16_t level = 0;
  {
    std::lock_guard<std::mutex> hold(log.mutex);
    auto top = topEntry(log, me, FILE);
    if (top != log.entries.end() && top->PROC == proc) {
      // Another use in the same procedure can only raise the recorded mode, so an ordinary read
      // does not undo an earlier use as main file.
      top->USTAT = std::max<uint8_t>(top->USTAT, static_cast<uint8_t>(mode));
      return;
    }
    level = top == log.entries.end() ? 1 : top->SCOPELEVEL + 1;
  }
  // A nested procedure: keep the outer one's record and position for it (not for a
  // procedure's main file, whose state is its own business).
  uint16_t kept = level > 1 && mode != kUseMainFile ? keepFileState() : 0;
  FileUseEntry e;
  e.THREAD = me;
  e.PROC = proc;
  e.ID = FILE;
  e.USTAT = static_cast<uint8_t>(mode);
  e.HOLD = kept;
  e.SCOPELEVEL = level;
  // The mutex was released while the state was kept, since that calls the driver. The level is
  // still right, because only this thread adds entries under its own number.
  std::lock_guard<std::mutex> hold(log.mutex);
  log.entries.push_back(std::move(e));
}

void FileHandler::logOpen() {
  std::string proc = ERRORS != nullptr ? ERRORS->currentProcedure() : std::string();
  UseLog& log = useLog();
  std::lock_guard<std::mutex> hold(log.mutex);
  auto top = topEntry(log, tk::threadNumber(), FILE);
  // The first open in a procedure finds no entry, as the entry is made by the first use. With
  // open, use, open, close, close, the second open counts 1, the first close takes it back to 0
  // and the last close ends the entry.
  if (top != log.entries.end() && top->PROC == proc) ++top->NESTEDOPEN;
}

void FileHandler::logClose() {
  std::string proc = ERRORS != nullptr ? ERRORS->currentProcedure() : std::string();
  UseLog& log = useLog();
  uint16_t held = 0;
  bool restore = false;
  {
    std::lock_guard<std::mutex> hold(log.mutex);
    auto top = topEntry(log, tk::threadNumber(), FILE);
    // A procedure that opened the file but never used it has no entry of its own; the entry found
    // then belongs to an outer procedure and must stay.
    if (top == log.entries.end() || top->PROC != proc) return;
    if (top->NESTEDOPEN > 0) {
      --top->NESTEDOPEN;
      return;
    }
    held = top->HOLD;
    restore = top->USTAT < kUseMainFile;
    // Zero means that no outer state was kept: this is the outermost use, or the entry was made
    // for a main file.
    if (held == 0) {
      log.entries.erase(top);
      return;
    }
  }
  // The entry has to stay in the log during this call. Putting back the state logs an ordinary
  // use, and without the entry that would open a new level and keep the state all over again.
  putBackFileState(held, restore);
  std::lock_guard<std::mutex> hold(log.mutex);
  // Looked up again, because other threads may have changed the list while the mutex was free and
  // the old iterator may no longer be valid.
  auto top = topEntry(log, tk::threadNumber(), FILE);
  if (top != log.entries.end() && top->PROC == proc) log.entries.erase(top);
}

// Records all that putBackFileState needs to return to this point: the buffer, the position with
// the key it belongs to, the hold and watch marks, and the auto-number mark. It changes neither
// the position nor the buffer. The id it returns goes into HOLD, where 0 means that nothing was
// kept.
uint16_t FileHandler::keepFileState() {
  SavedFileState state;
  state.BUFFER = static_cast<uint16_t>(keepBuffer());
  store::FileDeclaration& file = instance();
  int key = currentKeyNumber(file);
  if (key != 0) {
    unlocked([&] { return store::positionOf(file.keys[key - 1], state.POS); });
    state.KEY = static_cast<uint8_t>(key);
  } else {
    unlocked([&] { return store::positionOf(file, state.POS); });
  }
  if (store::DriverState* ds = store::driverStateOf(file)) {
    state.WHELD = (ds->stateWord & store::StateHeld) != 0;
    state.WWATCH = (ds->stateWord & store::StateWatched) != 0;
  }
  state.AUTOINCDONE = selectThreadState().AUTOINCDONE;
  std::lock_guard<std::mutex> hold(savedMutex_);
  // Entries are added at the end with rising ids, so the last one has the highest. Numbering
  // starts at 1 again once the list is empty.
  state.ID = SAVED.empty() ? 1 : static_cast<uint16_t>(SAVED.back().ID + 1);
  SAVED.push_back(state);
  return state.ID;
}

void FileHandler::putBackFileState(uint16_t& id, bool restore) {
  // When the file cannot be used, or the id is not in the list, id keeps its value; it becomes 0
  // only after the state has been dealt with.
  if (ensureUsable(kUseOrdinary) != kStatusOk) return;
  SavedFileState state;
  {
    std::lock_guard<std::mutex> hold(savedMutex_);
    auto it = std::find_if(SAVED.begin(), SAVED.end(), [id](const SavedFileState& s) { return s.ID == id; });
    if (it == SAVED.end()) return;
    // Copied out and erased under the mutex, so that the driver calls below can run without it.
    state = *it;
    SAVED.erase(it);
  }
  int32_t buffer = state.BUFFER;
  if (restore) {
    store::FileDeclaration& file = instance();
    store::KeyDeclaration* key = state.KEY != 0 ? &file.keys[state.KEY - 1] : nullptr;
    if (!state.POS.empty()) {
      // The reset puts the sequence back in the order it had; the reget further down makes the
      // kept record current again.
      if (key != nullptr) unlocked([&] { return store::resetKey(*key, state.POS); });
      else unlocked([&] { return store::resetFile(file, state.POS); });
      // Hold and watch apply to the read that follows them, so they have to stand before the reget
      // to take effect on the kept record.
      if (state.WHELD) unlocked([&] { return store::holdRecord(file); });
      if (state.WWATCH) unlocked([&] { return store::watchRecord(file); });
      if (key != nullptr) unlocked([&] { return store::regetKey(*key, state.POS); });
      else unlocked([&] { return store::regetFile(file, state.POS); });
    }
    // Comes after the reget, which fills the buffer from the file and would overwrite values the
    // outer procedure had changed but not yet written.
    putBackBuffer(buffer, true);
    selectThreadState().AUTOINCDONE = state.AUTOINCDONE;
  } else {
    // Only frees the kept copy; position and buffer stay as the inner procedure left them.
    putBackBuffer(buffer, false);
  }
  id = 0;
}

FileHandler* handlerOf(const store::FileDeclaration& file) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  // The cast only satisfies the parameter type; the declaration is used as a lookup key.
  auto it = r.handlers.find(&store::declaredOriginal(const_cast<store::FileDeclaration&>(file)));
  return it == r.handlers.end() ? nullptr : it->second;
}

FileHandler::~FileHandler() {
  if (FILE != nullptr) tearDown();
}

void FileHandler::setUp(store::FileDeclaration& file, ErrorReporter& reporter) {
  FILE = &store::declaredOriginal(file);
  ERRORS = &reporter;
  SKIPHELDRECORDS = false;
  OPENMODE = 66;
  CREATE = true;
  LOCKRECOVER = 10;
  PRIMARYKEY = 0;
  LAZYOPEN = true;
  FILENAMEVALUE = store::textOrEmpty(FILE->name);
  // A file without a name goes by its label, and either one is cut to 256 characters.
  if (FILENAMEVALUE.empty() && FILE->label != nullptr) FILENAMEVALUE = FILE->label;
  if (FILENAMEVALUE.size() > 256) FILENAMEVALUE.resize(256);
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  // If the file already has a handler, this one takes its place.
  r.handlers[FILE] = this;
}

void FileHandler::tearDown() {
  if (FILE == nullptr) return;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.handlers.find(FILE);
    // Removes the registration only when it is still this handler's own. A handler set up later
    // for the same file keeps its place.
    if (it != r.handlers.end() && it->second == this) r.handlers.erase(it);
  }
  {
    std::lock_guard<std::mutex> hold(infoMutex_);
    info_.clear();
  }
  KEYS.clear();
  {
    std::lock_guard<std::mutex> hold(buffersMutex_);
    BUFFERS.clear();
  }
  {
    std::lock_guard<std::mutex> hold(savedMutex_);
    SAVED.clear();
  }
  {
    UseLog& log = useLog();
    std::lock_guard<std::mutex> hold(log.mutex);
    // Drops the entries of all threads for this file. FILE is needed for the comparison, so it is
    // set to null only afterwards.
    std::erase_if(log.entries, [this](const FileUseEntry& e) { return e.ID == FILE; });
  }
  FILE = nullptr;
}

// Describes one key for ordering, numbering and messages. autoNumbered is the position, from 1, of
// the component that gets the number, or 0 for none. Fields are looked up through FILE, so setUp
// must have run.
void FileHandler::declareKey(store::KeyDeclaration& key, std::string_view displayName, uint8_t autoNumbered) {
  KeyDescription d;
  d.KEY = &key;
  d.PDESCRIPTION = std::string(displayName.substr(0, 80));
  d.AUTOINC = autoNumbered;
  d.DUPS = (key.flags & store::KeyDup) != 0;
  d.NOCASE = (key.flags & store::KeyNoCase) != 0;
  if (autoNumbered != 0) HASAUTOINC = true;
  for (uint8_t i = 0; i < key.componentCount && key.components != nullptr; ++i) {
    int32_t c = key.components[i];
    KeyComponent k;
    // The sign carries the direction: -3 means field 3, descending.
    k.fieldNumber = static_cast<uint16_t>(c < 0 ? -c : c);
    k.ASCEND = c > 0;
    const char* label = k.fieldNumber < FILE->fieldCount ? FILE->fields[k.fieldNumber].label : nullptr;
    k.FIELDNAME = label != nullptr ? label : "";
    bool text = k.fieldNumber < FILE->fieldCount && (FILE->fields[k.fieldNumber].typeCode == TypeString ||
                                                    FILE->fields[k.fieldNumber].typeCode == TypeCString ||
                                                    FILE->fields[k.fieldNumber].typeCode == TypePString);
    // The order text has to sort as the key does, so text fields of a key that ignores case are
    // wrapped, as in UPPER(TEST:NAME). Numbers have no case and stay plain.
    if (d.NOCASE && text) k.FIELDNAME = "UPPER(" + k.FIELDNAME + ")";
    d.FIELDS.push_back(std::move(k));
  }
  KEYS.push_back(std::move(d));
  // Keeps the key's place in KEYS, counted from 1, so that 0 can mean that no primary key was
  // declared.
  if ((key.flags & store::KeyPrimary) != 0) PRIMARYKEY = static_cast<uint8_t>(KEYS.size());
}

store::FileDeclaration& FileHandler::instance() { return store::threadInstance(*FILE); }

store::KeyDeclaration* FileHandler::instanceKey(store::KeyDeclaration* key) {
  // KEYS holds the keys of the original declaration, while statements need the matching key of the
  // thread's own instance.
  return store::threadInstanceKey(instance(), key);
}

FileThreadState& FileHandler::selectThreadState() {
  // A file without the THREAD attribute has one record buffer for all threads, so they share the
  // state with id 1.
  int32_t id = (FILE->attributes & store::AttributeThread) != 0 ? tk::threadNumber() : 1;
  FileThreadState* state = nullptr;
  {
    std::lock_guard<std::mutex> hold(infoMutex_);
    // The list is ordered by id, and a new state goes in at the place found here, which keeps the
    // binary search valid.
    auto at = std::lower_bound(info_.begin(), info_.end(), id,
                               [](const std::unique_ptr<FileThreadState>& s, int32_t v) { return s->ID < v; });
    if (at == info_.end() || (*at)->ID != id) {
      auto made = std::make_unique<FileThreadState>();
      made->ID = id;
      at = info_.insert(at, std::move(made));
    }
    // The list holds pointers, so states added by other threads move the pointers but not the
    // objects. The reference stays good after the mutex is released, until tearDown.
    state = at->get();
  }
  // Each lookup also names this file to the reporter, so a message that follows shows it and not
  // the file used before.
  if (ERRORS != nullptr) ERRORS->setFileName(displayName());
  return *state;
}

FileThreadState FileHandler::threadState() { return selectThreadState(); }

std::string FileHandler::displayName() const {
  // A bound name variable takes precedence and is read afresh each time, so a change of its value
  // shows at once.
  if (FILENAME == nullptr) return FILENAMEVALUE;
  std::string name = FILENAME->toText();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void FileHandler::bindRecordFields() {
  store::FileDeclaration& file = instance();
  // Field 0 is the record as a whole, so the named fields start at 1.
  for (int n = 1; n < file.fieldCount; ++n) {
    if (file.fields[n].label == nullptr) continue;
    if (std::unique_ptr<ValueRef> value = store::fieldValue(file, n)) leaveInExpressionError(bindVariable(file.fields[n].label, *value));
  }
}

// Captures the error at once, because the next file statement would replace it. The message can
// then be shown later by reportLastError.
void FileHandler::recordError(uint16_t id) {
  if (ERRORS != nullptr) ERRORS->captureErrorState();
  selectThreadState().LASTERROR = static_cast<uint8_t>(id);
}

int FileHandler::failWith(uint16_t id) {
  recordError(id);
  return reportLastError();
}

int FileHandler::reportLastError() {
  uint8_t id = selectThreadState().LASTERROR;
  return ERRORS != nullptr ? ERRORS->dispatch(id) : kStatusFailed;
}

int FileHandler::failWithText(uint16_t id, std::string_view text) {
  return ERRORS != nullptr ? ERRORS->reportWithText(id, text) : kStatusFailed;
}

// Makes at most two attempts. A remedy, such as creating the file, ends an attempt with continue,
// and the next attempt shows whether it helped: a missing file gives error 2, is created, and
// opens on the second pass. If a second remedy is needed as well, the loop ends and the open
// counts as failed.
int FileHandler::physicalOpen(bool noisy) {
  FileThreadState& state = selectThreadState();
  store::FileDeclaration& file = instance();
  auto error23 = [&] {
    recordError(MsgOpenFailed);
    return noisy ? reportLastError() : kStatusFailed;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t error = unlocked([&] { return store::openFile(file, OPENMODE); });
    if (error == kErrDenied) {
      std::string answer;
      // A refusal may come from a lock left behind, so recovery is requested and the open repeated
      // within the same attempt. The switch below judges only that second result.
      unlocked([&] { return store::sendCommand(file, "Recover=" + std::to_string(LOCKRECOVER), answer); });
      error = unlocked([&] { return store::openFile(file, OPENMODE); });
    }
    switch (error) {
      case 0:
      // A file that is open already serves the purpose just as well, so the state is set up as
      // after a fresh open.
      case kErrAlreadyOpen:
        state.USED = true;
        state.ATEOF = false;
        state.AUTOINCDONE = false;
        return kStatusOk;
      case kErrNotFound:
        if (!CREATE) return error23();
        if (unlocked([&] { return store::createFile(file); }) != 0) {
          recordError(MsgCreateFailed);
          return noisy ? reportLastError() : kStatusFailed;
        }
        continue;
      case kErrDenied:
        if ((OPENMODE & store::AccessMask) == 0) return error23();
        // Keeps the upper four bits and clears the lower four, so 66 becomes 64. The handler keeps
        // the lowered mode, so later opens use it too.
        OPENMODE = static_cast<uint8_t>(OPENMODE & 0xF0);
        failWith(MsgAccessDenied);
        continue;
      case kErrRebuildKeys:
        recordError(MsgRebuildKeys);
        // A rebuild can take long, so it is started only after the user has seen the message; the
        // quiet form leaves it to the caller.
        if (!noisy) return kStatusFailed;
        reportLastError();
        if (unlocked([&] { return store::buildFile(file); }) != 0) return failWith(MsgRebuildFailed);
        continue;
      default:
        return error23();
    }
  }
  return error23();
}

int FileHandler::openWith(bool noisy) {
  FileThreadState& state = selectThreadState();
  logOpen();
  bindRecordFields();
  // Only the first open of a thread reaches the file, and with LAZYOPEN not even that: the count
  // rises and ensureUsable opens the file at the first use. A failed open is not counted.
  if (!LAZYOPEN && state.OPENED == 0) {
    int status = physicalOpen(noisy);
    if (status != kStatusOk) return status;
  }
  ++state.OPENED;
  return kStatusOk;
}

int FileHandler::openFile() { return openWith(true); }
int FileHandler::quietOpenFile() { return openWith(false); }

int FileHandler::ensureUsable(int mode) {
  FileThreadState& state = selectThreadState();
  if (mode != kUseUnlogged) logUse(mode);
  if (!LAZYOPEN || state.USED) return kStatusOk;
  if (state.OPENED == 0) return failWith(MsgNotOpened);
  // The caller may have filled the record before its first use of the file. The buffer is
  // therefore kept across the open and written back whatever the result.
  int32_t kept = keepBuffer();
  int status = physicalOpen(true);
  putBackBuffer(kept, true);
  return status;
}

int FileHandler::closeFile() {
  FileThreadState& state = selectThreadState();
  // Must come before the count goes down: ending a nested use may put back the outer state, and
  // ensureUsable refuses a file whose open count is 0.
  logClose();
  if (state.OPENED == 0) return kStatusOk;
  if (--state.OPENED == 0) {
    // With two opens, only the second close gets here. A file that was opened lazily and never
    // used has nothing to close.
    if (state.USED) unlocked([&] { return store::closeFile(instance()); });
    state.USED = false;
  }
  return kStatusOk;
}

bool FileHandler::atEnd() { return selectThreadState().ATEOF; }

int32_t FileHandler::keepBuffer() {
  store::FileDeclaration& file = instance();
  // The values are read before the list is locked: reading a blob is a driver operation.
  std::vector<std::string> values;
  // Trailing spaces are dropped to save room and padded again on the way back.
  values.push_back(clipped(file.recordBuffer, file.recordLength));
  for (int m = 0; m < file.memoCount; ++m) values.push_back(keptMemo(file, m));
  std::lock_guard<std::mutex> hold(buffersMutex_);
  int32_t id = BUFFERS.empty() ? 1 : BUFFERS.back().ID + 1;  // BUFFERS is ordered by ID
  for (size_t i = 0; i < values.size(); ++i) {
    // The record takes the first id and the memos the ones after it. For a file with two memos an
    // empty list gets 1, 2 and 3; the next group starts at 4, and the caller sees only the first
    // id.
    BUFFERS.push_back(SavedBuffer{id + static_cast<int32_t>(i), std::move(values[i])});
  }
  return id;
}

// Ends the life of a kept copy: the group leaves the list whether it is written back or not, and
// id becomes 0, so a repeated call finds nothing.
void FileHandler::putBackBuffer(int32_t& id, bool restore) {
  if (id == 0 && !restore) return;
  store::FileDeclaration& file = instance();
  std::vector<std::string> group;
  {
    std::lock_guard<std::mutex> hold(buffersMutex_);
    auto first = std::find_if(BUFFERS.begin(), BUFFERS.end(), [id](const SavedBuffer& b) { return b.ID == id; });
    if (first != BUFFERS.end()) {
      auto end = first;
      // Ids run on from one group to the next, so consecutive numbers alone would not show where
      // this group ends; the memo count sets the limit.
      for (int32_t n = id; end != BUFFERS.end() && end->ID == n && n <= id + file.memoCount; ++end, ++n) {
        group.push_back(std::move(end->BUFFER));
      }
      BUFFERS.erase(first, end);
    }
  }
  id = 0;
  if (!restore || group.empty()) return;
  // A blob cannot be shortened in place: when one has grown since, the record is cleared
  // first (it is all written back below).
  for (int m = 0; m < file.memoCount && static_cast<size_t>(m + 1) < group.size(); ++m) {
    if (!isBlob(file.memos[m])) continue;
    std::string now;
    if (readBlob(file, blobNumber(file, m), &now) && now.size() > group[m + 1].size()) {
      unlocked([&] { return store::clearRecord(file); });
      break;
    }
  }
  putBytes(file.recordBuffer, file.recordLength, group[0]);
  for (int m = 0; m < file.memoCount && static_cast<size_t>(m + 1) < group.size(); ++m) {
    store::MemoDeclaration& memo = file.memos[m];
    if (isBlob(memo)) {
      writeBlob(file, blobNumber(file, m), group[m + 1]);
    } else if (memo.buffer != nullptr) {
      putBytes(reinterpret_cast<uint8_t*>(memo.buffer), memo.size, group[m + 1]);
    }
  }
}

// Copies the group instead of taking it out, so the question can be asked again and the caller
// still has to release the id with putBackBuffer.
bool FileHandler::bufferUnchanged(int32_t id) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return false;
  store::FileDeclaration& file = instance();
  std::vector<std::string> group;
  {
    std::lock_guard<std::mutex> hold(buffersMutex_);
    auto it = std::find_if(BUFFERS.begin(), BUFFERS.end(), [id](const SavedBuffer& b) { return b.ID == id; });
    for (int32_t n = id; it != BUFFERS.end() && it->ID == n && n <= id + file.memoCount; ++it, ++n) {
      group.push_back(it->BUFFER);
    }
  }
  // An unknown id counts as changed, as does a file that cannot be used.
  if (group.empty()) return false;
  std::string padded = group[0];
  padded.resize(std::max<size_t>(padded.size(), file.recordLength), ' ');
  if (std::memcmp(padded.data(), file.recordBuffer, file.recordLength) != 0 ||
      padded.find_first_not_of(' ', file.recordLength) != std::string::npos) {
    return false;
  }
  for (int m = 0; m < file.memoCount && static_cast<size_t>(m + 1) < group.size(); ++m) {
    if (!memoEquals(file, m, group[m + 1])) return false;
  }
  return true;
}

// Moves one record forwards or backwards. The end of the sequence sets ATEOF and gives
// kStatusFailed without a message, which is how callers tell it from a real error through atEnd.
int FileHandler::readStep(bool next, bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  FileThreadState& state = selectThreadState();
  store::FileDeclaration& file = instance();
  auto read = [&] { return next ? unlocked([&] { return store::nextRecord(file); }) : unlocked([&] { return store::previousRecord(file); }); };
  for (;;) {
    state.ATEOF = false;
    // A held record is met only by a read that asked for a hold. The failed read ends the
    // sequence, so to read on the handler needs the record it stands on.
    int key = 0;
    std::string standing;
    // The position is asked for only when held records may be skipped, which spares ordinary reads
    // the extra driver calls.
    bool canPassOver = SKIPHELDRECORDS && sequencePosition(file, &key, &standing);
    int32_t error = read();
    if (error == 0) return kStatusOk;
    if (error == kErrNoMoreRecords) {
      state.ATEOF = true;
      return kStatusFailed;
    }
    if (error == kErrHeld) {
      if (canPassOver) {
        // Back to the record we stood on (read again: the pending hold goes with it), then
        // over the held one without holding it; the reads after it hold without waiting.
        int32_t back = key != 0 ? unlocked([&] { return store::resetKey(file.keys[key - 1], standing); }) : unlocked([&] { return store::resetFile(file, standing); });
        // Suppose we stood on A, B is held and C follows. The first read returns A again, the
        // second passes B without a hold, and the next turn of the loop reads C with a hold.
        if (back == 0) back = read();
        if (back == 0) back = read();
        if (back == 0) {
          unlocked([&] { return store::holdRecord(file, 0); });
          continue;
        }
        if (back == kErrNoMoreRecords) {
          state.ATEOF = true;
          return kStatusFailed;
        }
      }
      // Reached when skipping is off, when there was no record to go back to, or when going back
      // failed.
      recordError(MsgRecordHeld);
      return noisy ? reportLastError() : kStatusFailed;
    }
    recordError(MsgReadFailed);
    // The quiet form returns a different status here than for a held record or the end, so its
    // caller can tell a broken read from those.
    return noisy ? reportLastError() : kStatusNotUsable;
  }
}

int FileHandler::readNext() { return readStep(true, true); }
int FileHandler::quietReadNext() { return readStep(true, false); }
int FileHandler::readPrevious() { return readStep(false, true); }
int FileHandler::quietReadPrevious() { return readStep(false, false); }

int FileHandler::quietFetchByKey(store::KeyDeclaration& key) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  store::KeyDeclaration* mine = instanceKey(&key);
  if (mine == nullptr) return kStatusFailed;
  // Failures are neither recorded nor shown: a key without a record is an ordinary answer here.
  return unlocked([&] { return store::getByKey(instance(), *mine); }) != 0 ? kStatusFailed : kStatusOk;
}

int FileHandler::fetchByKey(store::KeyDeclaration& key) {
  int status = quietFetchByKey(key);
  // Without this a caller that ignores the status would go on with the values it searched for. The
  // quiet form leaves them in place.
  if (status != kStatusOk) unlocked([&] { return store::clearRecord(instance()); });
  return status;
}

// Runs a check by the alias's rules on our values: they are lent to the alias's buffer, checked
// there, and the alias gets its own back. Nothing is copied to our record, so a check cannot
// correct it this way.
int FileHandler::checkThroughAlias(const std::function<int(FileHandler&)>& check) {
  FileHandler& alias = *ALIASEDFILE;
  int32_t kept = alias.keepBuffer();
  copyRecord(instance(), alias.instance());
  int status = check(alias);
  alias.putBackBuffer(kept, true);
  return status;
}

int FileHandler::checkField(int fieldNumber) {
  if (ALIASEDFILE != nullptr) {
    return checkThroughAlias([fieldNumber](FileHandler& alias) { return alias.checkField(fieldNumber); });
  }
  return kStatusOk;
}

int FileHandler::checkFieldRange(int first, int last, int* failing) {
  // Hands over the whole range at once, so the record is copied once and not for each field.
  if (ALIASEDFILE != nullptr) {
    return checkThroughAlias(
        [first, last, failing](FileHandler& alias) { return alias.checkFieldRange(first, last, failing); });
  }
  for (int n = first; n <= last; ++n) {
    int status = checkField(n);
    if (status != kStatusOk) {
      // Holds the first field that failed and is left untouched when all pass.
      if (failing != nullptr) *failing = n;
      return status;
    }
  }
  return kStatusOk;
}

int FileHandler::checkRecord(int* failing) {
  if (ALIASEDFILE != nullptr) {
    return checkThroughAlias([failing](FileHandler& alias) { return alias.checkRecord(failing); });
  }
  int fields = FILE->fieldCount > 0 ? FILE->fieldCount - 1 : 0;
  // fieldCount includes the whole record as field 0, so a count of 5 means the fields 1 to 4.
  return checkFieldRange(1, fields, failing);
}

// Adds the record in one of three ways: a plain add without numbering, a put when priming has
// already added the numbered record, or numbering now, which adds it. The fields are checked
// before any of them, so an invalid record never reaches the file.
int FileHandler::insertWith(bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  int failing = 0;
  if (checkRecord(&failing) != kStatusOk) return kStatusFailed;
  FileThreadState& state = selectThreadState();
  store::FileDeclaration& file = instance();
  int32_t error = 0;
  if (!HASAUTOINC) {
    error = unlocked([&] { return store::addRecord(file); });
  } else if (state.AUTOINCDONE) {
    error = unlocked([&] { return store::putRecord(file); });  // the number already added the record
  } else {
    // Numbering adds the record itself.
    if ((noisy ? assignAutoNumber() : quietAssignAutoNumber()) != kStatusOk) return kStatusFailed;
    // The record is complete, so the mark is taken back; otherwise the next insert would overwrite
    // this record instead of adding one.
    state.AUTOINCDONE = false;
    return kStatusOk;
  }
  if (error == 0) {
    state.AUTOINCDONE = false;
    return kStatusOk;
  }
  if (error == kErrDuplicate) {
    if (!noisy) {
      recordError(MsgDuplicateKey);
      return kStatusFailed;
    }
    // Without numbering the record was never added: leave the current record behind first,
    // so that the duplicate check does not take it for the clash.
    if (!HASAUTOINC) unlocked([&] { return store::getByPointer(file, 0); });
    for (KeyDescription& k : KEYS) {
      store::KeyDeclaration* key = instanceKey(k.KEY);
      int64_t duplicate = 0;
      // Asks one key after another and names the first on which another record has the same
      // values, so the user sees a single message.
      if (key != nullptr && unlocked([&] { return store::duplicateOf(*key, duplicate); }) == 0 && duplicate != 0) {
        failWithText(MsgDuplicateKey, k.PDESCRIPTION);
        break;
      }
    }
    return kStatusFailed;
  }
  recordError(MsgAddFailed);
  return noisy ? reportLastError() : kStatusFailed;
}

int FileHandler::insertRecord() { return insertWith(true); }
int FileHandler::quietInsertRecord() { return insertWith(false); }

// Gives the position by the primary key when there is one, otherwise in record order. rereadAt
// makes the same choice, so its argument must come from here.
std::string FileHandler::currentPosition() {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return std::string();
  std::string position;
  if (PRIMARYKEY != 0) {
    store::KeyDeclaration* key = instanceKey(KEYS[PRIMARYKEY - 1].KEY);
    if (key != nullptr) unlocked([&] { return store::positionOf(*key, position); });
  } else {
    unlocked([&] { return store::positionOf(instance(), position); });
  }
  return position;
}

int FileHandler::rereadAt(std::string_view position) {
  int32_t error = 0;
  store::KeyDeclaration* key = PRIMARYKEY != 0 ? instanceKey(KEYS[PRIMARYKEY - 1].KEY) : nullptr;
  error = key != nullptr ? unlocked([&] { return store::regetKey(*key, position); }) : unlocked([&] { return store::regetFile(instance(), position); });
  return error != 0 ? kStatusFailed : kStatusOk;
}

int FileHandler::updateWith(bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  int failing = 0;
  if (checkRecord(&failing) != kStatusOk) return kStatusInvalid;
  store::FileDeclaration& file = instance();
  // Taken while the record is still the one to be written; a conflict needs it to find that record
  // again.
  std::string kept = currentPosition();
  int32_t error = unlocked([&] { return store::putRecord(file); });
  if (error == 0) return kStatusOk;
  if (error == kErrChanged) {
    recordError(MsgChangedElsewhere);
    // The update has failed whatever the message answers and whether or not the other
    // station's version can be read into the buffer.
    if (noisy) reportLastError();
    // Placed before the reread so that the version then read is watched, and the next update
    // notices a further change too.
    unlocked([&] { return store::watchRecord(file); });
    static_cast<void>(rereadAt(kept));
    return kStatusFailed;
  }
  recordError(MsgPutFailed);
  return noisy ? reportLastError() : kStatusFailed;
}

int FileHandler::updateRecord() { return updateWith(true); }
int FileHandler::quietUpdateRecord() { return updateWith(false); }


size_t FileHandler::savedBufferCount() {
  std::lock_guard<std::mutex> hold(buffersMutex_);
  return BUFFERS.size();
}

size_t FileHandler::savedStateCount() {
  std::lock_guard<std::mutex> hold(savedMutex_);
  return SAVED.size();
}
}  // namespace qv::framework

namespace qv::framework {

int FileHandler::selectKey(const store::KeyDeclaration& key) {
  store::FileDeclaration& file = store::declaredOriginal(*FILE);
  const store::KeyDeclaration* original = &key;
  if (key.file != nullptr && key.file != &file) {
    // A key of a thread's instance has another address than the one in KEYS, so it is matched by
    // its number within its file.
    int n = store::keyNumber(*key.file, &key);
    if (n >= 0 && n < file.keyCount) original = &file.keys[n];
  }
  for (size_t i = 0; i < KEYS.size(); ++i) {
    if (KEYS[i].KEY == original) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::unique_ptr<ValueRef> FileHandler::recordBuffer() { return store::fieldValue(*FILE, 0); }

int FileHandler::componentCount(int key) const {
  // Gives 0 for a key number out of range, so the loops and checks built on it need no test of
  // their own.
  return key >= 1 && static_cast<size_t>(key) <= KEYS.size() ? static_cast<int>(KEYS[key - 1].FIELDS.size()) : 0;
}

std::unique_ptr<ValueRef> FileHandler::componentField(int key, int n) {
  if (n < 1 || n > componentCount(key)) return nullptr;
  const store::FieldDeclaration& f = FILE->fields[KEYS[key - 1].FIELDS[n - 1].fieldNumber];
  // Refers to the calling thread's record buffer, so setting the value changes the record itself.
  return makeValueRef(store::threadRecordBuffer(*FILE) + f.offset, f.typeCode, f.size, f.places);
}

std::string FileHandler::componentName(int key, int n) const {
  if (n < 1 || n > componentCount(key)) return std::string();
  return KEYS[key - 1].FIELDS[n - 1].FIELDNAME;
}

// Builds the order for a sort, with a minus for descending parts: TEST:NAME ascending and
// TEST:CODE descending give "TEST:NAME,-TEST:CODE", and from component 2 on only "-TEST:CODE".
std::string FileHandler::keyOrderText(int key, int first) const {
  std::string text;
  for (int n = first < 1 ? 1 : first; n <= componentCount(key); ++n) {
    const KeyComponent& c = KEYS[key - 1].FIELDS[n - 1];
    if (!text.empty()) text += ',';
    if (!c.ASCEND) text += '-';
    text += c.FIELDNAME;
  }
  if (text.size() > 511) text.resize(511);
  return text;
}

void FileHandler::clearKeyTail(int key, int first) {
  for (int n = first < 1 ? 1 : first; n <= componentCount(key); ++n) {
    std::unique_ptr<ValueRef> field = componentField(key, n);
    // Each remaining component gets the value that sorts first in its direction, so a SET on the
    // key starts at the first record with the given leading values.
    if (field) field->clear(KEYS[key - 1].FIELDS[n - 1].ASCEND ? kClearLowest : kClearHighest);
  }
}

// Finds the record with the highest number in the key and adds 1. It reads into the record buffer
// and moves the sequence, so the caller must keep the buffer. key must be an element of KEYS,
// since its index comes from its address.
int FileHandler::nextNumberFor(KeyDescription& key, bool noisy, int32_t* number) {
  int index = static_cast<int>(&key - KEYS.data()) + 1;
  int n = key.AUTOINC;
  store::FileDeclaration& file = instance();
  store::KeyDeclaration* k = instanceKey(key.KEY);
  std::unique_ptr<ValueRef> field = componentField(index, n);
  if (k == nullptr || field == nullptr) return kStatusFailed;
  bool ascending = key.FIELDS[n - 1].ASCEND;
  auto prefixText = [&] {
    std::string prefix = "|";
    for (int c = 1; c < n; ++c) prefix += componentField(index, c)->toText() + "|";
    return prefix;
  };
  std::string prefix;
  int32_t error = 0;
  if (n == 1) {
    error = unlocked([&] { return store::setKey(*k); });
  } else {
    prefix = prefixText();
    field->clear(kClearHighest);  // the end of the prefix's group in either direction
    error = unlocked([&] { return store::setKeyFromBuffer(*k); });
  }
  // The highest number stands last in an ascending key and first in a descending one, which
  // decides the direction of the read.
  if (error == 0) error = ascending ? unlocked([&] { return store::previousRecord(file); }) : unlocked([&] { return store::nextRecord(file); });
  // With components before the number, the read may land in a neighbouring group. If group 7 has
  // the numbers 1 to 3, the next is 4; for an empty group 8 the read finds a record of group 7,
  // "|7|" differs from "|8|", and numbering starts at 1.
  if (error == kErrNoMoreRecords || (error == 0 && n > 1 && prefixText() != prefix)) {
    *number = 1;
    return kStatusOk;
  }
  if (error != 0) {
    recordError(MsgReadFailed);
    return noisy ? reportLastError() : kStatusFailed;
  }
  *number = field->asLong() + 1;
  return kStatusOk;
}

int FileHandler::autoNumberWith(bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  FileThreadState& state = selectThreadState();
  // A second call for the same record must not add another one.
  if (!HASAUTOINC || state.AUTOINCDONE) return kStatusOk;
  store::FileDeclaration& file = instance();
  int failures = 0;
  for (;;) {
    for (KeyDescription& key : KEYS) {
      if (key.AUTOINC == 0) continue;
      int32_t kept = keepBuffer();
      unlocked([&] { return store::noMemo(file); });
      int32_t number = 0;
      int status = nextNumberFor(key, noisy, &number);
      // Put back before the status is looked at, so a failure too leaves the caller's values, and
      // before the number is set, which it would otherwise wipe out.
      putBackBuffer(kept, true);
      if (status != kStatusOk) return status;
      componentField(static_cast<int>(&key - KEYS.data()) + 1, key.AUTOINC)->setLong(number);
    }
    if (unlocked([&] { return store::addRecord(file); }) == 0) {
      state.AUTOINCDONE = true;
      return kStatusOk;
    }
    // Another station may have taken the number: compute it again, and ask after the
    // third failure in a row.
    if (++failures == 3) {
      recordError(MsgNumberingFailed);
      if (!noisy || reportLastError() != kStatusOk) return kStatusFailed;
      // When the answer is to go on, three more tries follow before the question comes again.
      failures = 0;
    }
  }
}

int FileHandler::assignAutoNumber() { return autoNumberWith(true); }
int FileHandler::quietAssignAutoNumber() { return autoNumberWith(false); }

int FileHandler::undoAutoNumber(RelatedDelete* relations) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusOk;
  FileThreadState& state = selectThreadState();
  if (!HASAUTOINC || !state.AUTOINCDONE) return kStatusOk;
  int status = kStatusOk;
  if (relations != nullptr) {
    status = relations->deleteRecord(false);
  } else {
    status = unlocked([&] { return store::deleteRecord(instance()); }) != 0 ? kStatusFailed : kStatusOk;
  }
  // The mark stays after a failed delete, so the undo can be tried again.
  if (status == kStatusOk) state.AUTOINCDONE = false;
  return status;
}

void FileHandler::clearBuffer() {
  store::FileDeclaration& file = instance();
  if (unlocked([&] { return store::clearRecord(file); }) == 0) return;
  // Not open yet (a lazy open): the file layer refuses CLEAR, so clear the fields here.
  if (std::unique_ptr<ValueRef> record = store::fieldValue(file, 0)) record->clear(kClearBlank);
  for (int m = 0; m < file.memoCount; ++m) {
    store::MemoDeclaration& memo = file.memos[m];
    if (!isBlob(memo) && memo.buffer != nullptr) {
      // Binary memos are blank when filled with zeros, text memos when filled with spaces.
      std::memset(memo.buffer, (memo.flags & store::MemoBinary) != 0 ? 0 : ' ', memo.size);
    }
  }
}

// Lets the alias prime and number the record by its own rules and brings the result back. The
// alias's own record and position are kept around the work, and its open is paired with the close
// at the end.
int FileHandler::primeWithAlias(bool keepBuffer) {
  FileHandler& alias = *ALIASEDFILE;
  static_cast<void>(alias.openFile());  // a failed open shows in the reads that follow
  uint16_t aliasState = alias.keepFileState();
  store::FileDeclaration& mine = instance();
  if (keepBuffer) copyRecord(mine, alias.instance());
  int status = alias.primeNewRecord(keepBuffer);
  if (status == kStatusOk) {
    copyRecord(alias.instance(), mine);
    FileThreadState& state = selectThreadState();
    state.AUTOINCDONE = false;
    if (alias.selectThreadState().AUTOINCDONE) {
      // The alias added the numbered record: make it our current record too (held when
      // the alias holds it), so that insert writes it in place and undoAutoNumber removes it.
      std::string position = alias.currentPosition();
      store::DriverState* ds = store::driverStateOf(alias.instance());
      bool held = ds != nullptr && (ds->stateWord & store::StateHeld) != 0;
      if (ensureUsable(kUseOrdinary) == kStatusOk) {
        // The reread fills our buffer from the file, so the values just copied from the alias are
        // kept and put back after it.
        int32_t kept = this->keepBuffer();
        if (held) unlocked([&] { return store::holdRecord(mine); });
        bool reread = rereadAt(position) == kStatusOk;
        this->putBackBuffer(kept, true);
        // Set only when the numbered record really is current here, because insertWith would
        // otherwise put a record that was never read.
        state.AUTOINCDONE = reread;
      }
    }
  }
  // Done before the close, since putting back the state needs the alias to be still open.
  alias.putBackFileState(aliasState, true);
  static_cast<void>(alias.closeFile());  // the priming's status is the one that counts
  return status;
}

int FileHandler::primeNewRecord(bool keepBuffer) {
  if (ALIASEDFILE != nullptr) return primeWithAlias(keepBuffer);
  if (!keepBuffer) clearBuffer();
  // The defaults come after the clearing, which would erase them, and before the numbering, which
  // writes the record to the file.
  primeDefaults();
  if (!HASAUTOINC) return kStatusOk;
  // A new record starts here. A mark left from the one before would make assignAutoNumber return
  // without giving it a number.
  selectThreadState().AUTOINCDONE = false;
  return assignAutoNumber();
}

}  // namespace qv::framework
