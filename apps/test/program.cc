#include "apps/test/program.h"

#include "apps/dictionary/dictionary.h"
#include "apps/test/app_globals.h"
#include "apps/test/resources.h"
#include "framework/windows/procedure_globals.h"
#include "query/view_driver.h"
#include "runtime/values/environment_file.h"
#include "store/transactions.h"
#include "toolkit/toolkit.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv::testapp {
namespace {

void setUpPair(framework::FileHandler& file, AppRelations& relations, store::FileDeclaration& declaration,
               store::KeyDeclaration& key, const dictionary::FileHandlerSettings& settings,
               framework::FileHandler*& fileRef) {
  file.setUp(declaration, appErrors);
  file.FILENAMEVALUE = settings.fileNameValue;
  file.CREATE = settings.create != 0;
  file.LOCKRECOVER = static_cast<int16_t>(settings.lockRecover);
  file.declareKey(key, settings.keyDisplayName, 0);
  fileRef = &file;
  relations.setUp(file, dictionary::kRelationUsesTransactions != 0);
}

}  // namespace

int initializeRuntime() {
  quorvane::registerQuorvaneDriver();
  registerViewDriver();
  // The environment file beside the program sets the collation ("VELCOLSEQ=WINDOWS"), so
  // the files this program creates keep their names in Polish order.
  initializeLocale();
  const int declared = dictionary::declareDictionary();
  registerResources();
  pageFileName.clear();
  pendingRequest = 0;
  lastResponse = 0;
  navigationRequest = 0;
  framework::bindProcedureGlobals(pendingRequest, lastResponse, navigationRequest);
  return declared;
}

void setUpApplication() {
  appErrors.initialize();
  appSettings.setUp(kSettingsFileName);
  testRelationsRef = &testRelations;
  pliRelationsRef = &pliRelations;
  setUpPair(testFileHandler, testRelations, dictionary::TEST, dictionary::TEST_KEYNAME,
            dictionary::kTestFileHandler, testFile);
  setUpPair(pliFileHandler, pliRelations, dictionary::PLI, dictionary::PLI_KEYNAZWY,
            dictionary::kPliFileHandler, pliFile);
}

void tearDownApplication() {
  appSettings.beforeSave();
  appSettings.tearDown();
  testRelations.tearDown();
  pliRelations.tearDown();
  appErrors.shutdown();
  // The main thread's own files and any transaction it left open.
  store::endProgram();
}

int runBody(const std::function<void()>& mainProcedure) {
  setUpApplication();
  mainProcedure();
  // A procedure started from the menu just before the frame closed may still be on its
  // way; the handlers it uses stay until it has ended.
  tk::joinThreads();
  tearDownApplication();
  return 0;
}

}  // namespace qv::testapp
