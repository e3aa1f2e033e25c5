#pragma once
// The window procedure: the life of every procedure that owns a window (main frame,
// lists, forms, reports). It fixes the order of set-up, event loop and tear-down, turns
// each toolkit event into a call of one virtual operation, owns the lists shown in the
// window and routes events to them, and carries the request and response through which
// one procedure asks another to insert, change, delete or select a record. The record
// form's actions (saving, cancelling, deleting, repeat-last-value) rest on the same fields.
//
// A procedure customises it by deriving and replacing virtual operations; a replacement
// calls the base first and returns at once on a non-zero status.
//
// Threads: an object lives on the thread that made it and is used only there. It runs
// under the runtime lock, which the toolkit gives up whenever the thread waits (for an
// event, a message box), so procedures on several threads run their loops side by side.
//
// Status codes of the handlers: 0 go on (the toolkit's default handling of the event
// follows), 3 end the event loop at once, 5 the event is handled (no default action).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/file_handler.h"
#include "framework/data/relation_handler.h"
#include "framework/windows/browse_list.h"
#include "framework/windows/procedure_globals.h"
#include "runtime/values/field_layout.h"

namespace qv::framework {

class ResizeController;
class ToolbarRouter;

// Handler statuses.
inline constexpr int kEventGoOn = 0;
inline constexpr int kEventEndLoop = 3;
inline constexpr int kEventHandled = 5;

// The toolbar's repeat-last-value button.
inline constexpr int kHistoryButton = 2011;

// Catalogue ids the form actions raise.
enum FormMessage : uint16_t {
  MsgRecordAdded = 3,     // "Dopisano rekord": add another?
  MsgChangesLost = 8,     // "Wprowadzone zmiany utracono": really cancel?
  MsgDeleteRetry = 33,    // "Błąd usuwania rekordu"
  MsgUpdateRetry = 34,    // "Błąd aktualizacji rekordu"
  MsgSaveRecord = 35,     // "Zapisz rekord"
};

// Bits of INITED.
inline constexpr uint8_t kInitedOpened = 1;  // the first-open work is done
inline constexpr uint8_t kInitedSized = 2;   // the first Sized event has been seen

// Translates a window's texts; no procedure of this system sets one.
class TextTranslator {
 public:
  virtual void translateWindow() = 0;
  virtual std::string translate(const std::string& text) = 0;

 protected:
  ~TextTranslator() = default;
};

struct ButtonEntry {
  int32_t CONTROL = 0;
  uint8_t ACTION = 0;  // the response the control gives
};

struct UpdateFileEntry {
  FileHandler* MANAGER = nullptr;
  int32_t SAVED = 0;  // id of the copy kept by keepBuffer
};

// A record buffer as the history sees it: its address, its field list (entry 0 the record
// itself, then its fields) and its size in bytes.
struct RecordRef {
  uint8_t* address = nullptr;
  const std::vector<FieldLayout>* fields = nullptr;
  uint32_t size = 0;
};

struct HistoryEntry {
  RecordRef FRECORD;  // the record the control's field lives in
  RecordRef SRECORD;  // the history copy of that record
  int32_t CONTROL = 0;
  int32_t FIELDNO = 0;  // 1-based field of the record
};

class WindowProcedure {
 public:
  WindowProcedure() = default;
  virtual ~WindowProcedure();
  WindowProcedure(const WindowProcedure&) = delete;
  WindowProcedure& operator=(const WindowProcedure&) = delete;

  // Virtual operations, in slot order.
  virtual void runEventLoop();
  virtual int setUp();
  virtual int tearDown();
  virtual void openWindow();
  virtual void primeFormFields() {}
  virtual int prepareUpdate();
  virtual void refresh(bool force);
  virtual void restoreFromHistory(int control);
  virtual int run();
  virtual int runUpdate(int procedure, int request);
  virtual void registerAlerts();
  virtual void finishWith(int response);
  virtual int onAccepted();
  virtual int onCompleted();
  virtual int onCloseRequest();
  virtual int dispatchEvent();
  virtual int onFieldEvent() { return 0; }
  virtual int onNewSelection();
  virtual int onRejected();
  virtual int onSelected() { return 0; }
  virtual int onWindowEvent();
  virtual void updateBuffers();

  // Non-virtual operations a derived set-up calls.
  void addList(BrowseList& list);
  void addFileDrop(BrowseList& list);
  void addButton(int control, int response);
  void addUpdateFile(FileHandler& file);
  void addHistoryFile(const RecordRef& record, const RecordRef& historyCopy);
  void addHistoryField(int control, int fieldNumber);
  void attachToolbar(ToolbarRouter& router);
  void attachResizer(ResizeController& controller);
  void saveHistory();
  void postCompleted();

  // The hand-over of a derived set-up: REQUEST := the pending request; later
  // clearHandOver sets the pending request and the last response to 0.
  void takePendingRequest() { REQUEST = pendingRequest(); }
  static void clearHandOver() {
    pendingRequest() = 0;
    lastResponse() = 0;
  }

  // Fields, in stored order.
  uint8_t AUTOREFRESH = 1;
  uint8_t AUTOTOOLBAR = 1;
  std::unique_ptr<std::vector<BrowseList*>> BROWSES;
  std::unique_ptr<std::vector<ButtonEntry>> BUTTONS;
  std::unique_ptr<std::vector<BrowseList*>> FILEDROPS;
  uint8_t CANCELACTION = 3;
  uint8_t CHANGEACTION = 1;
  uint8_t DEAD = 0;
  uint8_t DELETEACTION = 2;
  ErrorReporter* ERRORS = nullptr;
  std::unique_ptr<std::vector<UpdateFileEntry>> FILES;
  int32_t FIRSTFIELD = 0;
  uint8_t FORCEDRESET = 0;
  uint8_t RESETONGAINFOCUS = 0;
  std::unique_ptr<std::vector<HistoryEntry>> HISTORY;
  int32_t HISTORYKEY = 0;
  uint8_t INITED = 0;
  uint8_t INSERTACTION = 2;
  std::string LASTINSERTEDPOSITION;  // up to 512 characters
  int32_t OKCONTROL = 0;
  uint8_t OPENED = 0;
  uint8_t ORIGINALREQUEST = 0;
  RelationHandler* PRIMARY = nullptr;
  uint8_t REQUEST = 0;
  ResizeController* RESIZE = nullptr;
  uint8_t RESPONSE = 0;
  int32_t SAVED = 0;  // id of the main file's kept record buffer
  ToolbarRouter* TOOLBAR = nullptr;
  TextTranslator* TRANSLATOR = nullptr;
  int32_t* VCRREQUEST = nullptr;

 private:
  // The pending history entry between addHistoryFile and addHistoryField.
  HistoryEntry pendingHistory_;
  bool scopeOpen_ = false;
};

}  // namespace qv::framework
