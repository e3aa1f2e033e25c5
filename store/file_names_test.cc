/*
 * Checks file name completion, the splitting of table markers, and whole-file copy and rename.
 * Completion runs as one table of cases through a single parameterized test, while the other tests
 * work on real files in a scratch directory. The copy fixture makes a fresh source file and an
 * empty subdirectory for each test, so a rename in one test cannot disturb the next.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "store/error_state.h"
#include "store/file_names.h"
#include "store/scratch_dir_test_util.h"

namespace qv::store {
namespace {

// The root directory comes back as an empty text, so that "~/TEST.QVN" expands to "/TEST.QVN" and
// not to "//TEST.QVN".
std::string cwd() {
  std::string current;
  EXPECT_EQ(platform::Env::current().currentDirectory(&current), 0);
  return current == "/" ? "" : current;
}

struct NameCase {
  const char* what;
  std::string name;
  std::string extension;
  // Passed on as replaceExtension: the name's own extension gives way to the default.
  bool replace;
  int32_t result;
  std::string expected;  // "~" stands for the current directory
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class NameCompletion : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCompletion, FollowsTheRules) {
  const NameCase& c = GetParam();
  // The marker text shows that a failed completion leaves the caller's string as it was.
  std::string full = "untouched";
  EXPECT_EQ(completeFileName(c.name, c.extension, c.replace, full), c.result);
  if (c.result == 0) {
    std::string expected = c.expected;
    // Only a leading "~" is expanded; substr(1) keeps the slash that follows it.
    if (expected.rfind("~", 0) == 0) expected = cwd() + expected.substr(1);
    EXPECT_EQ(full, expected);
  } else {
    EXPECT_EQ(full, "untouched");
  }
}

// The last two cases sit just past the limit of 259: the first name is itself 260 characters long,
// while the other is a legal 256 (a slash and 255 letters) until ".QVN" makes it 260.
INSTANTIATE_TEST_SUITE_P(
    Table, NameCompletion,
    ::testing::Values(
        NameCase{"a bare name gets directory and extension", "TEST", ".QVN", false, 0, "~/TEST.QVN"},
        NameCase{"a default without its dot", "TEST", "QVN", false, 0, "~/TEST.QVN"},
        NameCase{"a name with an extension keeps it", "TEST.DAT", ".QVN", false, 0, "~/TEST.DAT"},
        NameCase{"the replace flag swaps the extension", "TEST.DAT", ".QVN", true, 0, "~/TEST.QVN"},
        NameCase{"a name ending in a dot gets none", "TEST.", ".QVN", false, 0, "~/TEST"},
        NameCase{"backslashes separate directories", "sub\\dir/TEST", ".QVN", false, 0, "~/sub/dir/TEST.QVN"},
        NameCase{"dot directories are resolved", "/data/x/../y/./TEST", ".QVN", false, 0, "/data/y/TEST.QVN"},
        NameCase{"a drive letter names the one file system", "C:\\data\\TEST", ".QVN", false, 0,
                 "/data/TEST.QVN"},
        NameCase{"two leading backslashes: extension only", "\\\\server\\share\\TEST", ".QVN", false, 0,
                 "//server/share/TEST.QVN"},
        NameCase{"a colon elsewhere: extension only", "dev:TEST", ".QVN", false, 0, "dev:TEST.QVN"},
        NameCase{"a dot in a directory is not an extension", "v1.2/TEST", ".QVN", false, 0, "~/v1.2/TEST.QVN"},
        NameCase{"the table marker is kept", "TEST\\!customers", ".QVN", false, 0, "~/TEST.QVN\\!customers"},
        NameCase{"an empty name", "", ".QVN", false, 45, ""},
        NameCase{"a directory without a file name", "data/", ".QVN", false, 45, ""},
        NameCase{"260 characters are too many", std::string(260, 'a'), "", false, 45, ""},
        NameCase{"a result past 259 characters", "/" + std::string(255, 'a'), ".QVN", false, 45, ""}));

TEST(TableMarker, SkipsAMarkerThatFollowsADirectory) {
  testing::ScratchDir scratch;
  ASSERT_EQ(platform::Env::current().makeDirectory(scratch.file("d")), 0);
  std::string file, table;
  splitTableName(scratch.path() + "\\!d\\data.qvn\\!t1", file, table);
  // "<scratch>" names a directory, so its marker is a path; the second one splits.
  EXPECT_EQ(file, scratch.path() + "\\!d\\data.qvn");
  EXPECT_EQ(table, "t1");
  splitTableName("plain.qvn", file, table);
  EXPECT_EQ(file, "plain.qvn");
  EXPECT_EQ(table, "");
  EXPECT_TRUE(namesDirectory(scratch.path()));
  EXPECT_FALSE(namesDirectory(scratch.file("d\\x")));
}

class WholeFileCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the tests a target that exists as a directory, so the first way of reading a target
    // succeeds.
    ASSERT_EQ(platform::Env::current().makeDirectory(scratch_.file("other")), 0);
    testing::writeWhole(source(), "records");
  }
  std::string source() { return scratch_.file("a.QVN"); }
  testing::ScratchDir scratch_;
};

TEST_F(WholeFileCopy, OntoItselfSucceedsAndKeepsTheFile) {
  // The directory plus the source's file name is the source again; the second call below reaches
  // the same file by its full name.
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.path(), false), 0);
  EXPECT_EQ(testing::readWhole(source()), "records");
  EXPECT_EQ(copyOrMoveFile(source(), source(), false), 0);
  EXPECT_EQ(testing::readWhole(source()), "records");
}

TEST_F(WholeFileCopy, IntoADirectoryOrOntoANameWithTheSourceExtension) {
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.file("other"), false), 0);
  EXPECT_EQ(testing::readWhole(scratch_.file("other/a.QVN")), "records");
  // No directory "b" exists, so the target is read as a file name and takes ".QVN" from the
  // source.
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.file("b"), false), 0);
  EXPECT_EQ(testing::readWhole(scratch_.file("b.QVN")), "records");
  // A missing directory is 45 for a copy, but 3 for a rename, as the next test shows.
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.file("missing/dir/c"), false), 45);
}

TEST_F(WholeFileCopy, RenameMovesAndReportsMissingPaths) {
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.file("moved"), true), 0);
  EXPECT_EQ(testing::readWhole(scratch_.file("moved.QVN")), "records");
  EXPECT_FALSE(platform::Env::current().fileExists(source()));
  // The first rename took the source away, so the file itself is missing (2); the next call has a
  // source but no target directory (3).
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.file("again"), true), 2);
  EXPECT_EQ(copyOrMoveFile(scratch_.file("moved.QVN"), scratch_.file("missing/dir/x"), true), 3);
}

TEST_F(WholeFileCopy, RenameNeverReplacesAnExistingFile) {
  testing::writeWhole(scratch_.file("b.QVN"), "keep me");
  // The refusal must leave both files whole, so the contents of each are read back.
  EXPECT_EQ(copyOrMoveFile(source(), scratch_.file("b"), true), 5);
  EXPECT_EQ(testing::readWhole(scratch_.file("b.QVN")), "keep me");
  EXPECT_EQ(testing::readWhole(source()), "records");
}

}  // namespace
}  // namespace qv::store
