#pragma once
// The file handler: one per data file, shared by every procedure and thread. It counts
// opens and closes per thread, opens the file late (at first real use) when asked to,
// creates a missing file and recovers from a locked or damaged one, and wraps the record
// operations in a quiet form (a status, with the catalogue id of the failure kept) and
// a noisy form (the failure shown through the error reporter, whose severity handling
// gives the status).
//
// Status codes: 0 success, 1 validation failed, 3 file not usable, 4 cancelled, 5 failed.
// Record buffers are always the calling thread's instance of a THREAD file.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/error_reporter.h"
#include "runtime/values/value_ref.h"
#include "store/declarations.h"

namespace qv::framework {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusInvalid = 1;
inline constexpr int kStatusNotUsable = 3;
inline constexpr int kStatusCancelled = 4;
inline constexpr int kStatusFailed = 5;

// Use modes of ensureUsable.
inline constexpr int kUseOrdinary = 2;
inline constexpr int kUseMainFile = 3;
inline constexpr int kUseUnlogged = 4;

// Catalogue ids the handler raises.
enum HandlerMessage : uint16_t {
  MsgReadFailed = 1,
  MsgAccessDenied = 2,
  MsgAddFailed = 4,
  MsgChangedElsewhere = 6,
  MsgCreateFailed = 10,
  MsgDuplicateKey = 13,
  MsgOpenFailed = 23,
  MsgPutFailed = 25,
  MsgRebuildFailed = 26,
  MsgRebuildKeys = 27,
  MsgRecordHeld = 28,
  MsgNumberingFailed = 32,
  MsgNotOpened = 39,
};

struct FileThreadState {
  int32_t ID = 0;
  bool USED = false;
  uint16_t OPENED = 0;
  bool ATEOF = false;
  bool AUTOINCDONE = false;
  uint8_t LASTERROR = 0;
};

struct KeyComponent {
  uint16_t fieldNumber = 0;  // the field of the record layout (its FIELD reference is made
                             // over the calling thread's record when asked for)
  std::string FIELDNAME;
  bool ASCEND = true;
};

struct KeyDescription {
  store::KeyDeclaration* KEY = nullptr;
  std::string PDESCRIPTION;
  std::vector<KeyComponent> FIELDS;
  uint8_t AUTOINC = 0;
  bool DUPS = false;
  bool NOCASE = false;
};

struct SavedBuffer {
  int32_t ID = 0;
  std::string BUFFER;  // trailing spaces removed, at least 1 byte
};

struct SavedFileState {
  uint16_t BUFFER = 0;
  uint16_t ID = 0;
  bool WHELD = false;
  bool WWATCH = false;
  bool AUTOINCDONE = false;
  std::string POS;
  uint8_t KEY = 0;
};

// One entry of the use log: which procedure of which thread uses which file, and the
// state kept for the procedure it interrupted.
struct FileUseEntry {
  int32_t THREAD = 0;
  std::string PROC;
  const store::FileDeclaration* ID = nullptr;  // the file's declared original
  uint8_t USTAT = 0;
  uint16_t HOLD = 0;
  uint16_t SCOPELEVEL = 0;
  uint16_t NESTEDOPEN = 0;
};

// What undoAutoNumber needs of a relation handler: deleting the current record together with
// its related records. The relation handler implements it with its own delete (ask = false:
// no confirmation).
class RelatedDelete {
 public:
  [[nodiscard]] virtual int deleteRecord(bool ask) = 0;

 protected:
  ~RelatedDelete() = default;
};

class FileHandler {
 public:
  FileHandler() = default;
  virtual ~FileHandler();
  FileHandler(const FileHandler&) = delete;
  FileHandler& operator=(const FileHandler&) = delete;

  void setUp(store::FileDeclaration& file, ErrorReporter& reporter);
  void tearDown();
  void declareKey(store::KeyDeclaration& key, std::string_view displayName, uint8_t autoNumbered = 0);

  [[nodiscard]] int ensureUsable(int mode);
  void recordError(uint16_t id);
  int32_t keepBuffer();
  uint16_t keepFileState();
  void putBackFileState(uint16_t& id, bool restore);
  void putBackBuffer(int32_t& id, bool restore);
  bool atEnd();
  std::string displayName() const;
  std::string currentPosition();
  // Key helpers; key is the position in KEYS (from 1), n the component (from 1).
  // selectKey gives the position in KEYS of a declared key (of the original or of a
  // thread's instance), 0 when it was not declared to this handler.
  int selectKey(const store::KeyDeclaration& key);
  int componentCount(int key) const;
  std::unique_ptr<ValueRef> componentField(int key, int n);
  std::string componentName(int key, int n) const;
  std::string keyOrderText(int key, int first) const;
  void clearKeyTail(int key, int first);
  [[nodiscard]] int rereadAt(std::string_view position);

  // Virtual operations, in slot order.
  // Binds every field of the calling thread's record buffer by its label, so filter texts
  // can name the file's fields.
  virtual void bindRecordFields();
  // Deletes the record automatic numbering added, when the user gives up the new record:
  // through the relation handler (with its related records) when one is given, else
  // directly.
  [[nodiscard]] virtual int undoAutoNumber(RelatedDelete* relations = nullptr);
  [[nodiscard]] virtual int closeFile();
  virtual bool bufferUnchanged(int32_t id);
  [[nodiscard]] virtual int fetchByKey(store::KeyDeclaration& key);
  [[nodiscard]] virtual int insertRecord();
  [[nodiscard]] virtual int readNext();
  [[nodiscard]] virtual int openFile();
  [[nodiscard]] virtual int readPrevious();
  [[nodiscard]] virtual int assignAutoNumber();
  // Hook called while priming a new record; empty here.
  virtual void primeDefaults() {}
  // Clears the record buffer (unless keepBuffer) and numbers the new record.
  [[nodiscard]] virtual int primeNewRecord(bool keepBuffer);
  virtual int failWith(uint16_t id);
  virtual int reportLastError();
  virtual int failWithText(uint16_t id, std::string_view text);
  [[nodiscard]] virtual int quietFetchByKey(store::KeyDeclaration& key);
  [[nodiscard]] virtual int quietInsertRecord();
  [[nodiscard]] virtual int quietReadNext();
  [[nodiscard]] virtual int quietOpenFile();
  [[nodiscard]] virtual int quietReadPrevious();
  [[nodiscard]] virtual int quietAssignAutoNumber();
  [[nodiscard]] virtual int quietUpdateRecord();
  [[nodiscard]] virtual int updateRecord();
  [[nodiscard]] virtual int checkField(int fieldNumber);
  [[nodiscard]] virtual int checkFieldRange(int first, int last, int* failing);
  [[nodiscard]] virtual int checkRecord(int* failing);

  // BUFFER: the calling thread's record buffer, as the record GROUP over its layout.
  std::unique_ptr<ValueRef> recordBuffer();

  // The calling thread's state (a copy, for callers and tests).
  FileThreadState threadState();
  // How many saved buffers (BUFFERS) and saved file states (SAVED) the handler holds.
  size_t savedBufferCount();
  size_t savedStateCount();

  // Fields, in stored order.
  // Priming and validation are done by this handler on a copy of our record (a second
  // declaration of the same physical file).
  FileHandler* ALIASEDFILE = nullptr;
  bool CREATE = true;
  ErrorReporter* ERRORS = nullptr;
  store::FileDeclaration* FILE = nullptr;
  // A variable that holds the file's name at run time (not owned), or none.
  const ValueRef* FILENAME = nullptr;
  std::string FILENAMEVALUE;
  bool HASAUTOINC = false;
  std::vector<KeyDescription> KEYS;
  bool LAZYOPEN = true;
  int16_t LOCKRECOVER = 10;
  uint8_t OPENMODE = 66;
  uint8_t PRIMARYKEY = 0;
  bool SKIPHELDRECORDS = false;

 private:
  // Selects (adds when missing) the calling thread's state and names the file to the
  // reporter. The state lives as long as the handler; its fields belong to that thread.
  FileThreadState& selectThreadState();
  int physicalOpen(bool noisy);
  int openWith(bool noisy);
  int readStep(bool next, bool noisy);
  int insertWith(bool noisy);
  int autoNumberWith(bool noisy);
  // The next number for component n of a key, or a status when the read fails.
  int nextNumberFor(KeyDescription& key, bool noisy, int32_t* number);
  int updateWith(bool noisy);
  int primeWithAlias(bool keepBuffer);
  // Runs `check` on the aliased handler over a copy of our record.
  int checkThroughAlias(const std::function<int(FileHandler&)>& check);
  // Clears the calling thread's record buffer (and its memos) even before the physical open.
  void clearBuffer();
  store::FileDeclaration& instance();
  void logUse(int mode);
  void logOpen();
  void logClose();
  store::KeyDeclaration* instanceKey(store::KeyDeclaration* key);

  std::mutex infoMutex_;  // INFO is shared by every thread
  std::vector<std::unique_ptr<FileThreadState>> info_;  // INFO, ordered by ID
  std::mutex buffersMutex_;
  std::vector<SavedBuffer> BUFFERS;  // guarded by buffersMutex_
  std::mutex savedMutex_;
  std::vector<SavedFileState> SAVED;  // guarded by savedMutex_
};

// The use log's entries of the calling thread (a copy, for tests and diagnostics).
std::vector<FileUseEntry> fileUsesOfThisThread();

// Process-wide list of the handlers by file: the view controller finds a file's handler
// here.
FileHandler* handlerOf(const store::FileDeclaration& file);

}  // namespace qv::framework
