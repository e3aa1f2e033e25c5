// The error reporter: every failure or question the framework shows goes through it.
// It keeps a catalogue of numbered messages, fills their placeholders from the last
// file-layer error and from context the callers set, and acts on the severity.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/error_catalogue.h"

namespace qv::framework {

// The file layer's error as the reporter captures it.
struct FileLayerError {
  int code = 0;
  std::string text;
  std::string driverCode;  // the driver's own error code, as text
  std::string driverText;
};

// Where captureErrorState reads the file layer's current error. The default reads the
// calling thread's error state of the file layer.
using FileLayerErrorReader = std::function<FileLayerError()>;
void setFileLayerErrorReader(FileLayerErrorReader reader);

struct CatalogueEntry {
  uint16_t ID = 0;
  std::string_view MESSAGE;  // points into the loaded table
  std::string_view TITLE;
  uint8_t FATALITY = 0;
};

struct ProcedureNameEntry {
  int32_t THREAD = 0;
  std::string NAME;
};

// Exit code of the process after a fatal message: non-zero, so that callers and scripts
// see a failure.
constexpr int kFatalExitCode = 3;

class ErrorReporter {
 public:
  static constexpr size_t kFieldWidth = 254;
  static constexpr size_t kWorkWidth = 1999;

  ErrorReporter() = default;
  virtual ~ErrorReporter() = default;
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;

  void initialize();
  void shutdown();

  int report(uint16_t id);
  int reportWithText(uint16_t id, std::string_view text);
  int dispatch(uint16_t id);
  int ask(uint16_t id, int buttons, int defaultButton);
  void captureErrorState();
  // Sets FILENAME and the calling thread's own file name, which its messages show.
  void setFileName(std::string_view text);
  void setFieldName(std::string_view text);
  void enterProcedure(std::string_view name);
  void leaveProcedure();
  // False when no entry has the id (nothing is selected then).
  bool selectMessage(uint16_t id);
  std::string substitute();

  // Slots an application may replace, in this order.
  // Appends every entry of a stored table; the table must outlive the reporter. False
  // when the table is truncated (the entries before the damage are kept).
  virtual bool loadCatalogue(std::string_view table);
  virtual int onOk();
  virtual int onFatal();
  virtual int onNotice();
  virtual int onOtherSeverity();
  virtual int onDefect();
  virtual int onQuery();

  // The current procedure name of the calling thread ("" when none).
  std::string currentProcedure();

  // Fields, in stored order. Texts are Windows-1250.
  std::vector<CatalogueEntry> ERRORS;
  std::string FIELDNAME;
  std::string FILENAME;
  std::string MESSAGETEXT;
  std::string SAVEERROR;
  int32_t SAVEERRORCODE = 0;
  std::string SAVEFILEERROR;
  std::string SAVEFILEERRORCODE;

 protected:
  // The current entry, or nullptr.
  const CatalogueEntry* currentEntry() const;

 private:
  int current_ = -1;
  // Tells this reporter's per-thread file names from those of an earlier one.
  uint64_t identity_ = 0;
  std::mutex procMutex_;  // PROCNAMES is shared by every thread
  std::vector<ProcedureNameEntry> PROCNAMES;  // guarded by procMutex_
};

}  // namespace qv::framework
