// Opening the data files: made silently on first use, and a file that cannot be opened tells
// the user and ends the program.
#include <cstdio>
#include <cstdlib>

#include "apps/orvik/session_fixture.h"
#include "apps/orvik/warnings.h"

namespace qv::orvik::testing {
namespace {

class OpenDataFileTest : public SessionTest {};

// Both uses come from this one thread, so the count goes 2, 1, 0 and each use needs its own
// release. Only the release that reaches 0 closes the file, after which asking for its record
// count fails.
TEST_F(OpenDataFileTest, AMissingFileIsCreatedWithoutAWordAndCountedPerThread) {
  ASSERT_EQ(useDataFile(testTable()), 0);
  ASSERT_EQ(useDataFile(testTable()), 0);
  EXPECT_EQ(dataFileUses(testTable()), 2);
  EXPECT_TRUE(view.messages().empty());
  std::string name;
  ASSERT_EQ(store::nameOf(dictionary::TEST, name), 0);
  EXPECT_NE(name.find("TEST.QVN"), std::string::npos) << name;
  releaseDataFile(testTable());
  EXPECT_EQ(dataFileUses(testTable()), 1);
  releaseDataFile(testTable());
  EXPECT_EQ(dataFileUses(testTable()), 0);
  int64_t records = -1;
  EXPECT_NE(store::recordsOf(dictionary::TEST, records), 0) << "the last release closed the file";
}

TEST_F(OpenDataFileTest, AFileThatIsNoDataFileShowsWarning30AndHaltsWithDiskError) {
  // The file exists but holds 4096 letters, so the creation of a missing file cannot hide the
  // failure to open.
  store::testing::writeWhole(scratch_.file("TEST.QVN"), std::string(4096, 'x'));
  // The threadsafe style starts the test program afresh for the child instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tk::setHaltHook([this](int code) {
          // The parent sees only the child's exit code and stderr, so the hook writes the messages
          // there. The fall-through exit also gives 3, so it is this text that proves the halt
          // happened.
          std::string shown;
          for (const auto& m : view.messages()) shown += "[" + m.caption + ": " + (m.lines.empty() ? "" : m.lines[0]) + "]";
          std::fprintf(stderr, "%s\n", shown.c_str());
          std::_Exit(code);
        });
        (void)openDataFile(testTable());
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "\\[File Access Error: File \\(test\\) could not be opened.  Error: .*\\]\\[Halt: Disk Error\\]");
}

}  // namespace
}  // namespace qv::orvik::testing
