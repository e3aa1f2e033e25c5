#pragma once
// The program's global data and objects: one copy per process. The request, response
// and navigation variables are handed over only between a procedure and the procedure it
// calls on the same thread, under the runtime lock, with no wait in between.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/file_handler.h"
#include "framework/data/relation_handler.h"
#include "framework/data/settings_file.h"

namespace qv::testapp {

extern uint8_t pendingRequest;
extern uint8_t lastResponse;
extern int32_t navigationRequest;

// The history copies of the two records (the forms' repeat-last-value key). Each form
// clears its copy the first time it runs in the process.
struct HistoryCopy {
  std::vector<uint8_t> record;  // a copy of the record buffer
  bool setUp = false;
};
extern HistoryCopy testHistory;  // 60 bytes
extern HistoryCopy pliHistory;   // 128 bytes

// The name of the last page file handed to a report (at most 260 characters).
extern thread_local std::string pageFileName;

// The relation handler of each data file: its tear-down first tears down the file
// handler it wraps and clears the global references.
class AppRelations : public framework::RelationHandler {
 public:
  AppRelations(framework::FileHandler*& fileRef, framework::RelationHandler*& relationsRef)
      : fileRef_(fileRef), relationsRef_(relationsRef) {}
  void tearDown() override;

 private:
  framework::FileHandler*& fileRef_;
  framework::RelationHandler*& relationsRef_;
};

extern framework::ErrorReporter appErrors;
extern framework::SettingsFile appSettings;
extern framework::FileHandler testFileHandler;
extern framework::FileHandler pliFileHandler;
extern AppRelations testRelations;
extern AppRelations pliRelations;

// Procedures reach the handlers only through these; set while the handlers are set up,
// empty otherwise.
extern framework::FileHandler* testFile;
extern framework::FileHandler* pliFile;
extern framework::RelationHandler* testRelationsRef;
extern framework::RelationHandler* pliRelationsRef;

// The name of the settings file.
inline constexpr const char* kSettingsFileName = "test.INI";

}  // namespace qv::testapp
