/*
 * Tests the profile functions against real files, checking both what they return and the exact
 * bytes left on disk. The fixture directs bare names into a scratch directory, while tests that
 * need prepared or shared content use full paths there and so bypass name resolution. One test
 * forks to have two processes write the same file at once.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/test_support.h"

namespace qv::platform {
namespace {

using testing::ScratchDir;

// Binary mode keeps line ends as they are, so CR LF and LF can be told apart.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the data is on file before the
  // next call reads it.
  std::ofstream(path, std::ios::binary) << data;
}

// Points the config directory and WIN.INI at a scratch directory for one test.
class ProfileTest : public ::testing::Test {
 protected:
  // QV_WIN_INI is cleared because a value inherited from the environment would take the empty name
  // out of the scratch directory.
  void SetUp() override {
    ::setenv("QV_CONFIG_DIR", dir_.file("config").c_str(), 1);
    ::unsetenv("QV_WIN_INI");
  }
  void TearDown() override { ::unsetenv("QV_CONFIG_DIR"); }
  ScratchDir dir_;
};

TEST_F(ProfileTest, NamesResolve) {
  EXPECT_EQ(resolveProfilePath(""), dir_.file("config/win.ini"));
  EXPECT_EQ(resolveProfilePath("test.INI"), dir_.file("config/test.INI"));
  EXPECT_EQ(resolveProfilePath("sub/x.ini"), "sub/x.ini");
  ::setenv("QV_WIN_INI", dir_.file("elsewhere.ini").c_str(), 1);
  EXPECT_EQ(resolveProfilePath(""), dir_.file("elsewhere.ini"));
  ::unsetenv("QV_CONFIG_DIR");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  // Only a string is built here, so /xdg need not exist.
  EXPECT_EQ(resolveProfilePath("test.INI"), "/xdg/orvane/test.INI");
  ::unsetenv("QV_WIN_INI");
}

TEST_F(ProfileTest, ReadsWhatIsWrittenAndDefaultsOtherwise) {
  EXPECT_EQ(readProfileString("test.INI", "Main", "XPos", "dflt"), "dflt") << "no file yet";
  ASSERT_EQ(writeProfileString("test.INI", "Main", "XPos", "120"), 0);
  ASSERT_EQ(writeProfileString("test.INI", "Main", "YPos", "45"), 0);
  ASSERT_EQ(writeProfileString("test.INI", "Other", "XPos", "7"), 0);
  // Differs from the first write only in letter case, so it must change that entry; the file check
  // at the end shows XPos keeping its first spelling.
  ASSERT_EQ(writeProfileString("test.INI", "main", "xpos", "121"), 0);
  ASSERT_EQ(writeProfileString("", "intl", "sTime", ":"), 0);
  struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Main", "XPos", "121"},  {"MAIN", "xpos", "121"}, {"Main", "YPos", "45"},
      {"Other", "XPos", "7"},   {"Other", "YPos", "-"},  {"Missing", "XPos", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readProfileString("test.INI", c.section, c.key, "-"), c.expected)
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(readProfileString("", "intl", "sTime", "-"), ":");
  EXPECT_EQ(readProfileInt("test.INI", "Main", "XPos", 0), 121);
  EXPECT_EQ(readProfileInt("test.INI", "Main", "Nope", -3), -3);
  EXPECT_EQ(slurp(dir_.file("config/test.INI")), "[Main]\nXPos=121\nYPos=45\n[Other]\nXPos=7\n");
}

TEST_F(ProfileTest, ToleratesMalformedLinesAndKeepsThem) {
  std::string path = dir_.file("odd.ini");
  // Covers each kind of ignored line: a comment, an entry before any section, a header without
  // "]", a line without "=" and one without a key.
  spit(path,
       "; comment\r\n"
       "orphan=before any section\r\n"
       "[Broken\r\n"
       "[ VXQUORVANE ]\r\n"
       "  Profile = 1 \r\n"
       "no equals sign\r\n"
       "=no key\r\n"
       "TraceFile=\"Q.LOG\"\r\n"
       "Profile=2\r\n");
  EXPECT_EQ(readProfileString(path, "VXQUORVANE", "Profile", "0"), "1") << "the first one counts";
  EXPECT_EQ(readProfileString(path, "VXQUORVANE", "TraceFile", ""), "Q.LOG");
  EXPECT_EQ(readProfileString(path, "Broken", "x", "-"), "-");
  // The key exists, so the default 9 does not apply; Q.LOG has no leading digit and gives 0.
  EXPECT_EQ(readProfileInt(path, "VXQUORVANE", "TraceFile", 9), 0);
  ASSERT_EQ(writeProfileString(path, "VXQUORVANE", "Details", "1"), 0);
  // Untouched lines keep their inner and outer spaces and lose only the CR; the new entry follows
  // the last line of the section.
  EXPECT_EQ(slurp(path),
            "; comment\norphan=before any section\n[Broken\n[ VXQUORVANE ]\n  Profile = 1 \n"
            "no equals sign\n=no key\nTraceFile=\"Q.LOG\"\nProfile=2\nDetails=1\n");
}

TEST_F(ProfileTest, NamesAreCutAndLongValuesReadShort) {
  std::string path = dir_.file("long.ini");
  // The key has 68 characters, of which the 63 K's remain after the cut.
  std::string longSection(70, 'S'), longKey = std::string(63, 'K') + "extra";
  std::string longValue(1500, 'v');
  ASSERT_EQ(writeProfileString(path, longSection, longKey, longValue), 0);
  EXPECT_EQ(profileSectionNames(path), std::vector<std::string>{std::string(63, 'S')});
  EXPECT_EQ(readProfileString(path, std::string(63, 'S'), std::string(63, 'K'), ""),
            std::string(1023, 'v'));
  // Longer names still match, since the lookup cuts them to the same 63 characters.
  EXPECT_EQ(readProfileString(path, longSection + "more", longKey + "more", ""),
            std::string(1023, 'v'));
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  std::string path = dir_.file("del.ini");
  // The blank line belongs to section A, so deleting A removes it as well.
  spit(path, "[A]\nk1=1\nk2=2\n\n[B]\nk=3\n");
  ASSERT_EQ(writeProfileString(path, "A", "k1", std::nullopt), 0);
  EXPECT_EQ(profileSectionKeys(path, "A"), std::vector<std::string>{"k2"});
  ASSERT_EQ(writeProfileString(path, "A", "k3", "x\ny"), 0);
  EXPECT_EQ(readProfileString(path, "A", "k3", ""), "x y") << "a line break cannot split the line";
  ASSERT_EQ(writeProfileString(path, "A", "", std::nullopt), 0);
  EXPECT_EQ(profileSectionNames(path), std::vector<std::string>{"B"});
  EXPECT_EQ(slurp(path), "[B]\nk=3\n");
}

TEST_F(ProfileTest, TwoProcessesWritingDifferentKeysLoseNone) {
  constexpr int kKeys = 40;
  std::string path = dir_.file("shared.ini");
  // Both processes start with no file, so they also compete to create the [S] header; the count at
  // the end proves that just one was made.
  pid_t child = ::fork();
  if (child == 0) {
    int failures = 0;
    for (int i = 0; i < kKeys; ++i) {
      // A failed check in the child would not reach the parent's test result, so failures are
      // counted and passed as the exit status; at most 40, they fit in its eight bits.
      failures += writeProfileString(path, "S", "child" + std::to_string(i), std::to_string(i)) != 0;
    }
    ::_exit(failures);
  }
  for (int i = 0; i < kKeys; ++i) {
    ASSERT_EQ(writeProfileString(path, "S", "parent" + std::to_string(i), std::to_string(i)), 0);
  }
  int status = 0;
  // Waiting before the reads ensures that the child's writes are finished.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_EQ(readProfileString(path, "S", "parent" + std::to_string(i), "lost"), std::to_string(i));
    EXPECT_EQ(readProfileString(path, "S", "child" + std::to_string(i), "lost"), std::to_string(i));
  }
  EXPECT_EQ(profileSectionNames(path).size(), 1u);
}

}  // namespace
}  // namespace qv::platform
