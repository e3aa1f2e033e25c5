// Process start and end: what is set up, in which order, and what the shipped environment
// file does to the order of names in the files the program creates.
#include "apps/test/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "apps/test/app_globals.h"
#include "platform/env.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::testapp {
namespace {

// Runs each test in an empty directory of its own, with the settings file there too.
class ProgramTest : public ::testing::Test {
 protected:
  // The directory change comes before initializeRuntime, so relative names such as test.INI and
  // the data files resolve inside the scratch directory from the start.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_NE(::getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    ::setenv("QV_CONFIG_DIR", dir_.path().c_str(), 1);
    ASSERT_EQ(initializeRuntime(), 0);
  }
  // Members are destroyed only after TearDown, so the process has left the scratch directory by
  // the time dir_ goes.
  void TearDown() override {
    ::unsetenv("QV_CONFIG_DIR");
    ASSERT_EQ(::chdir(previous_), 0);
  }
  store::testing::ScratchDir dir_;
  char previous_[4096] = {};
  tk::headless::HeadlessView view_;
};

TEST_F(ProgramTest, SetsUpTheReporterSettingsAndBothHandlerPairs) {
  // The globals outlive a single test, so this also requires every earlier test in the process to
  // have torn the application down.
  EXPECT_EQ(testFile, nullptr);
  setUpApplication();
  EXPECT_EQ(appSettings.fileName(), "test.INI");
  EXPECT_EQ(appErrors.currentProcedure(), "");
  // Each row puts what the globals point to beside the object they should point to, so one loop
  // checks both pairs. The rows copy the pointers by value and must therefore be filled after
  // setUpApplication.
  struct Pair {
    framework::FileHandler* file;
    framework::RelationHandler* relations;
    framework::FileHandler* handler;
    AppRelations* relationHandler;
    store::FileDeclaration* declaration;
    const char* name;
    const char* key;
  } pairs[] = {
      {testFile, testRelationsRef, &testFileHandler, &testRelations, &dictionary::TEST, "test", "TEST:Keyname"},
      {pliFile, pliRelationsRef, &pliFileHandler, &pliRelations, &dictionary::PLI, "pli", "PLI:Keynazwy"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.file, p.handler);
    EXPECT_EQ(p.relations, p.relationHandler);
    EXPECT_EQ(p.handler->FILE, p.declaration);
    EXPECT_EQ(p.handler->ERRORS, &appErrors);
    EXPECT_EQ(p.handler->FILENAMEVALUE, p.name);
    EXPECT_TRUE(p.handler->CREATE);
    EXPECT_EQ(p.handler->LOCKRECOVER, 10);
    ASSERT_EQ(p.handler->KEYS.size(), 1u);
    EXPECT_EQ(p.handler->KEYS[0].PDESCRIPTION, p.key);
    EXPECT_EQ(p.handler->KEYS[0].AUTOINC, 0);
    EXPECT_EQ(p.relationHandler->ME, p.handler);
    // Set-up links neither table to the other.
    EXPECT_TRUE(p.relationHandler->RELATIONS.empty());
    EXPECT_EQ(framework::handlerOf(*p.declaration), p.handler);
  }
  tearDownApplication();
  // The globals are read afresh here, because the rows in pairs still hold the addresses from
  // before the tear-down.
  EXPECT_EQ(testFile, nullptr);
  EXPECT_EQ(pliFile, nullptr);
  EXPECT_EQ(testRelationsRef, nullptr);
  EXPECT_EQ(pliRelationsRef, nullptr);
  EXPECT_EQ(testFileHandler.FILE, nullptr);
  EXPECT_EQ(pliFileHandler.FILE, nullptr);
  // The way from a declaration back to its handler must be gone too.
  EXPECT_EQ(framework::handlerOf(dictionary::TEST), nullptr);
}

TEST_F(ProgramTest, RunsMainBetweenSetUpAndTearDownAndEndsWithZero) {
  bool sawHandlers = false;
  // The lambda stands in for Main and looks at one pointer from each pair while they are set;
  // after runBody returns it would be too late, as the tear-down has cleared them.
  const int code = runBody([&] { sawHandlers = testFile != nullptr && pliRelationsRef != nullptr; });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(sawHandlers);
  EXPECT_EQ(testFile, nullptr);
  // Tear-down wrote the sector directory back to the settings file.
  EXPECT_TRUE(platform::Env::current().fileExists(dir_.file("test.INI")));
}

// The scratch directory holds no data files yet, so openAll has to create both. The empty message
// list at the end shows that this happened without telling the user anything.
TEST_F(ProgramTest, FirstStartInAnEmptyDirectoryCreatesBothFilesWithoutAMessage) {
  setUpApplication();
  EXPECT_EQ(testRelations.openAll(false), 0);
  EXPECT_EQ(pliRelations.openAll(false), 0);
  EXPECT_EQ(testRelations.closeAll(false), 0);
  EXPECT_EQ(pliRelations.closeAll(false), 0);
  tearDownApplication();
  EXPECT_TRUE(platform::Env::current().fileExists(dir_.file("TEST.QVN")));
  EXPECT_TRUE(platform::Env::current().fileExists(dir_.file("PLI.QVN")));
  EXPECT_TRUE(view_.messages().empty());
}

// With the environment file the program ships, a TEST file it creates orders names as a
// Polish reader expects.
TEST_F(ProgramTest, TheShippedEnvironmentFileGivesPolishOrder) {
  // Loaded after initializeRuntime but before openAll creates the file, so the new file is made
  // with this collation.
  ASSERT_EQ(loadEnvironment(QV_SHIPPED_ENV_FILE), 0);
  setUpApplication();
  ASSERT_EQ(testRelations.openAll(false), 0);
  // The names are out of order and mix letter case with Polish letters. A plain byte comparison
  // would fail here: it puts "ala" after "Zenon", because lower-case letters have higher codes,
  // and "Łukasz" after both, because its first letter lies above 127.
  const char* names[] = {"Żaneta", "Maria", "Zenon", "Łukasz", "Lucyna", "ala", "Adam"};
  for (const char* name : names) {
    // The record holds ANSI text, so names are converted on the way in and back again before the
    // comparison.
    dictionary::setTestName(tk::utf8ToAnsi(name));
    dictionary::setTestPhone("1");
    ASSERT_EQ(testFile->insertRecord(), 0) << name;
  }
  std::vector<std::string> order;
  // Reading through the key gives its order instead of the order of insertion.
  ASSERT_EQ(store::setKey(dictionary::TEST_KEYNAME), 0);
  while (store::nextRecord(dictionary::TEST) == 0) order.push_back(tk::ansiToUtf8(dictionary::testName()));
  EXPECT_EQ(order, (std::vector<std::string>{"Adam", "ala", "Lucyna", "Łukasz", "Maria", "Zenon", "Żaneta"}));
  EXPECT_EQ(testRelations.closeAll(false), 0);
  tearDownApplication();
}

}  // namespace
}  // namespace qv::testapp
