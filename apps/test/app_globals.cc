/*
 * Defines the state the whole process shares, and the tear-down that unwinds one file's pair of
 * handlers.
 */
#include "apps/test/app_globals.h"

namespace qv::testapp {

uint8_t pendingRequest = 0;
uint8_t lastResponse = 0;
int32_t navigationRequest = 0;

HistoryCopy testHistory;
HistoryCopy pliHistory;

thread_local std::string pageFileName;

framework::ErrorReporter appErrors;
framework::SettingsFile appSettings;
framework::FileHandler testFileHandler;
framework::FileHandler pliFileHandler;

framework::FileHandler* testFile = nullptr;
framework::FileHandler* pliFile = nullptr;
framework::RelationHandler* testRelationsRef = nullptr;
framework::RelationHandler* pliRelationsRef = nullptr;

// The object binds to the pointers themselves, so it does not matter that both are still null
// here: tearDown clears whatever set-up stored in them later.
AppRelations testRelations(testFile, testRelationsRef);
AppRelations pliRelations(pliFile, pliRelationsRef);

void AppRelations::tearDown() {
  if (ME != nullptr) ME->tearDown();
  fileRef_ = nullptr;
  framework::RelationHandler::tearDown();
  relationsRef_ = nullptr;
}

}  // namespace qv::testapp
