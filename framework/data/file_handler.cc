#include "framework/data/file_handler.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/thread_files.h"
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

struct Registry {
  std::mutex mutex;
  std::map<const store::FileDeclaration*, FileHandler*> handlers;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string clipped(const uint8_t* bytes, size_t n) {
  while (n > 1 && bytes[n - 1] == ' ') --n;
  if (n == 0) return std::string(1, ' ');
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace

FileHandler* handlerOf(const store::FileDeclaration& file) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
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
  FILENAMEVALUE = FILE->label != nullptr ? FILE->label : "";
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  r.handlers[FILE] = this;
}

void FileHandler::tearDown() {
  if (FILE == nullptr) return;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.handlers.find(FILE);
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
  FILE = nullptr;
}

void FileHandler::declareKey(store::KeyDeclaration& key, std::string_view displayName, uint8_t autoNumbered) {
  KeyDescription d;
  d.KEY = &key;
  d.PDESCRIPTION = std::string(displayName.substr(0, 80));
  d.AUTOINC = autoNumbered;
  d.DUPS = (key.flags & store::KeyDup) != 0;
  d.NOCASE = (key.flags & store::KeyNoCase) != 0;
  KEYS.push_back(std::move(d));
  if ((key.flags & store::KeyPrimary) != 0) PRIMARYKEY = static_cast<uint8_t>(KEYS.size());
}

store::FileDeclaration& FileHandler::instance() { return store::threadInstance(*FILE); }

store::KeyDeclaration* FileHandler::instanceKey(store::KeyDeclaration* key) {
  return store::threadInstanceKey(instance(), key);
}

FileThreadState& FileHandler::selectThreadState() {
  int32_t id = (FILE->attributes & store::AttributeThread) != 0 ? tk::threadNumber() : 1;
  FileThreadState* state = nullptr;
  {
    std::lock_guard<std::mutex> hold(infoMutex_);
    auto at = std::lower_bound(info_.begin(), info_.end(), id,
                               [](const std::unique_ptr<FileThreadState>& s, int32_t v) { return s->ID < v; });
    if (at == info_.end() || (*at)->ID != id) {
      auto made = std::make_unique<FileThreadState>();
      made->ID = id;
      at = info_.insert(at, std::move(made));
    }
    state = at->get();
  }
  if (ERRORS != nullptr) ERRORS->setFileName(displayName());
  return *state;
}

FileThreadState FileHandler::threadState() { return selectThreadState(); }

std::string FileHandler::displayName() const { return FILENAMEVALUE; }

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

int FileHandler::physicalOpen(bool noisy) {
  FileThreadState& state = selectThreadState();
  store::FileDeclaration& file = instance();
  auto error23 = [&] {
    recordError(MsgOpenFailed);
    return noisy ? reportLastError() : kStatusFailed;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t error = store::openFile(file, OPENMODE);
    if (error == kErrDenied) {
      std::string answer;
      store::sendCommand(file, "Recover=" + std::to_string(LOCKRECOVER), answer);
      error = store::openFile(file, OPENMODE);
    }
    switch (error) {
      case 0:
      case kErrAlreadyOpen:
        state.USED = true;
        state.ATEOF = false;
        state.AUTOINCDONE = false;
        return kStatusOk;
      case kErrNotFound:
        if (!CREATE) return error23();
        if (store::createFile(file) != 0) {
          recordError(MsgCreateFailed);
          return noisy ? reportLastError() : kStatusFailed;
        }
        continue;
      case kErrDenied:
        if ((OPENMODE & store::AccessMask) == 0) return error23();
        OPENMODE = static_cast<uint8_t>(OPENMODE & 0xF0);
        failWith(MsgAccessDenied);
        continue;
      case kErrRebuildKeys:
        recordError(MsgRebuildKeys);
        if (!noisy) return kStatusFailed;
        reportLastError();
        if (store::buildFile(file) != 0) return failWith(MsgRebuildFailed);
        continue;
      default:
        return error23();
    }
  }
  return error23();
}

int FileHandler::openWith(bool noisy) {
  FileThreadState& state = selectThreadState();
  bindRecordFields();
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
  (void)mode;  // the use log of nested procedures is not kept yet
  FileThreadState& state = selectThreadState();
  if (!LAZYOPEN || state.USED) return kStatusOk;
  if (state.OPENED == 0) return failWith(MsgNotOpened);
  int32_t kept = keepBuffer();
  int status = physicalOpen(true);
  putBackBuffer(kept, true);
  return status;
}

int FileHandler::closeFile() {
  FileThreadState& state = selectThreadState();
  if (state.OPENED == 0) return kStatusOk;
  if (--state.OPENED == 0) {
    if (state.USED) store::closeFile(instance());
    state.USED = false;
  }
  return kStatusOk;
}

bool FileHandler::atEnd() { return selectThreadState().ATEOF; }

int32_t FileHandler::keepBuffer() {
  store::FileDeclaration& file = instance();
  std::lock_guard<std::mutex> hold(buffersMutex_);
  int32_t id = 1;
  for (const SavedBuffer& b : BUFFERS) id = std::max(id, b.ID + 1);
  SavedBuffer saved;
  saved.ID = id;
  saved.BUFFER = clipped(file.recordBuffer, file.recordLength);
  auto at = std::lower_bound(BUFFERS.begin(), BUFFERS.end(), id,
                             [](const SavedBuffer& b, int32_t v) { return b.ID < v; });
  BUFFERS.insert(at, std::move(saved));
  return id;
}

void FileHandler::putBackBuffer(int32_t& id, bool restore) {
  if (id == 0 && !restore) return;
  store::FileDeclaration& file = instance();
  std::lock_guard<std::mutex> hold(buffersMutex_);
  auto it = std::find_if(BUFFERS.begin(), BUFFERS.end(), [id](const SavedBuffer& b) { return b.ID == id; });
  if (it != BUFFERS.end()) {
    if (restore) {
      size_t n = std::min<size_t>(it->BUFFER.size(), file.recordLength);
      std::memcpy(file.recordBuffer, it->BUFFER.data(), n);
      std::memset(file.recordBuffer + n, ' ', file.recordLength - n);
    }
    BUFFERS.erase(it);
  }
  id = 0;
}

bool FileHandler::bufferUnchanged(int32_t id) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return false;
  store::FileDeclaration& file = instance();
  std::lock_guard<std::mutex> hold(buffersMutex_);
  auto it = std::find_if(BUFFERS.begin(), BUFFERS.end(), [id](const SavedBuffer& b) { return b.ID == id; });
  if (it == BUFFERS.end()) return false;
  std::string padded = it->BUFFER;
  padded.resize(std::max<size_t>(padded.size(), file.recordLength), ' ');
  return std::memcmp(padded.data(), file.recordBuffer, file.recordLength) == 0 &&
         padded.find_first_not_of(' ', file.recordLength) == std::string::npos;
}

int FileHandler::readStep(bool next, bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  FileThreadState& state = selectThreadState();
  store::FileDeclaration& file = instance();
  for (;;) {
    state.ATEOF = false;
    int32_t error = next ? store::nextRecord(file) : store::previousRecord(file);
    if (error == 0) return kStatusOk;
    if (error == kErrNoMoreRecords) {
      state.ATEOF = true;
      return kStatusFailed;
    }
    if (error == kErrHeld) {
      if (SKIPHELDRECORDS) continue;
      recordError(MsgRecordHeld);
      return noisy ? reportLastError() : kStatusFailed;
    }
    recordError(MsgReadFailed);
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
  return store::getByKey(instance(), *mine) != 0 ? kStatusFailed : kStatusOk;
}

int FileHandler::fetchByKey(store::KeyDeclaration& key) {
  int status = quietFetchByKey(key);
  if (status != kStatusOk) store::clearRecord(instance());
  return status;
}

int FileHandler::checkField(int) { return kStatusOk; }

int FileHandler::checkFieldRange(int first, int last, int* failing) {
  for (int n = first; n <= last; ++n) {
    int status = checkField(n);
    if (status != kStatusOk) {
      if (failing != nullptr) *failing = n;
      return status;
    }
  }
  return kStatusOk;
}

int FileHandler::checkRecord(int* failing) {
  int fields = FILE->fieldCount > 0 ? FILE->fieldCount - 1 : 0;
  return checkFieldRange(1, fields, failing);
}

int FileHandler::insertWith(bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  int failing = 0;
  if (checkRecord(&failing) != kStatusOk) return kStatusFailed;
  FileThreadState& state = selectThreadState();
  store::FileDeclaration& file = instance();
  // Automatic numbering is not built yet: a record already numbered is written in place.
  int32_t error = state.AUTOINCDONE ? store::putRecord(file) : store::addRecord(file);
  if (error == 0) {
    state.AUTOINCDONE = false;
    return kStatusOk;
  }
  if (error == kErrDuplicate) {
    if (!noisy) {
      recordError(MsgDuplicateKey);
      return kStatusFailed;
    }
    for (KeyDescription& k : KEYS) {
      store::KeyDeclaration* key = instanceKey(k.KEY);
      int64_t duplicate = 0;
      if (key != nullptr && store::duplicateOf(*key, duplicate) == 0 && duplicate != 0) {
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

std::string FileHandler::currentPosition() {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return std::string();
  std::string position;
  if (PRIMARYKEY != 0) {
    store::KeyDeclaration* key = instanceKey(KEYS[PRIMARYKEY - 1].KEY);
    if (key != nullptr) store::positionOf(*key, position);
  } else {
    store::positionOf(instance(), position);
  }
  return position;
}

int FileHandler::rereadAt(std::string_view position) {
  int32_t error = 0;
  store::KeyDeclaration* key = PRIMARYKEY != 0 ? instanceKey(KEYS[PRIMARYKEY - 1].KEY) : nullptr;
  error = key != nullptr ? store::regetKey(*key, position) : store::regetFile(instance(), position);
  return error != 0 ? kStatusFailed : kStatusOk;
}

int FileHandler::updateWith(bool noisy) {
  if (ensureUsable(kUseOrdinary) != kStatusOk) return kStatusNotUsable;
  int failing = 0;
  if (checkRecord(&failing) != kStatusOk) return kStatusInvalid;
  store::FileDeclaration& file = instance();
  std::string kept = currentPosition();
  int32_t error = store::putRecord(file);
  if (error == 0) return kStatusOk;
  if (error == kErrChanged) {
    recordError(MsgChangedElsewhere);
    if (noisy) reportLastError();
    store::watchRecord(file);
    rereadAt(kept);  // the buffer now holds the other station's version
    return kStatusFailed;
  }
  recordError(MsgPutFailed);
  return noisy ? reportLastError() : kStatusFailed;
}

int FileHandler::updateRecord() { return updateWith(true); }
int FileHandler::quietUpdateRecord() { return updateWith(false); }

}  // namespace qv::framework
