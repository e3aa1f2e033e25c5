/*
 * Checks that posted error numbers, driver errors and system errors read back with the right
 * texts, are clipped to their limits, and stay with the thread that posted them. The tests post
 * through the public calls and then read the parts back one by one. Every test resets the errors,
 * because the state lives on in the thread that runs the next test.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/values/runtime_texts.h"
#include "store/error_state.h"

namespace qv::store {
namespace {

struct TextCase {
  int32_t number;
  std::string text;
};

// googletest calls this to show a failing parameter, so a failure names the error number instead
// of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.number; }

class ErrorTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTexts, AreTheNumberedTexts) {
  const TextCase& c = GetParam();
  EXPECT_EQ(describeError(c.number), c.text);
  postError(c.number);
  EXPECT_EQ(lastErrorNumber(), c.number);
  resetErrors();
}

// The trailing spaces in the texts for 78 and 350 are part of the expected value. The last three
// numbers have no text of their own and check the fallback, which carries the number.
INSTANTIATE_TEST_SUITE_P(Table, ErrorTexts,
                         ::testing::Values(TextCase{2, "File Not Found"}, TextCase{37, "File Not Open"},
                                           TextCase{53, "Invalid Velmora File"},
                                           TextCase{78, "Invalid Number Of Parameters "},
                                           TextCase{90, "File System Error"}, TextCase{96, "Remote Object Not Found"},
                                           TextCase{301, "Invalid Function"}, TextCase{350, "Not Supported "},
                                           TextCase{391, "Unknown Error"},
                                           TextCase{801, "No BIND on variable"},
                                           TextCase{1, "Unknown Error Posted : 1"},
                                           TextCase{314, "Unknown Error Posted : 314"},
                                           TextCase{9999, "Unknown Error Posted : 9999"}));

TEST(ErrorState, PostsAndResetsAllFiveParts) {
  FileDeclaration* file = reinterpret_cast<FileDeclaration*>(0x10);
  (void)file;
  postError(35);
  EXPECT_EQ(lastErrorText(), "Record Not Found");
  EXPECT_EQ(lastErrorFile(), nullptr);
  postDriverError("1173");
  EXPECT_EQ(driverErrorCode(), "1173");
  EXPECT_EQ(driverErrorText(), "File System Error : 1173");
  postDriverError("12", "Own text");
  EXPECT_EQ(driverErrorText(), "Own text");
  // Both inputs are longer than the limits, so the sizes read back must equal the limits
  // themselves.
  postDriverError(std::string(200, '9'), std::string(400, 'x').c_str());
  EXPECT_EQ(driverErrorCode().size(), kMaxDriverErrorCode);
  EXPECT_EQ(driverErrorText().size(), kMaxDriverErrorText);
  resetErrors();
  EXPECT_EQ(lastErrorNumber(), 0);
  EXPECT_EQ(lastErrorText(), "");
  EXPECT_EQ(driverErrorCode(), "");
  EXPECT_EQ(driverErrorText(), "");
}

TEST(ErrorState, CodeZeroPostsTheLastSystemError) {
  // A noted system error of 32 is posted as 300 + 32 = 332.
  noteSystemError(32);
  postError(0);
  EXPECT_EQ(lastErrorNumber(), 332);
  EXPECT_EQ(lastErrorText(), "Sharing Violation");
  resetErrors();
}

TEST(ErrorState, RegisteredTextsComeFirstAndAreTrimmedAndClipped) {
  // The blanks must go before clipping, or the kept part would start with them and lose an "m" for
  // each.
  registerRuntimeText(4711, "   " + std::string(100, 'm'));
  postError(4711);
  EXPECT_EQ(lastErrorText(), std::string(kMaxErrorText, 'm'));
  resetErrors();
}

TEST(ErrorState, BelongsToItsThread) {
  postError(52);
  int32_t seen = -1;
  std::thread other([&] {
    seen = lastErrorNumber();
    postError(2);
  });
  // Joining first makes it certain that the other thread has written seen and posted its own error
  // before this thread compares.
  other.join();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(lastErrorNumber(), 52);
  resetErrors();
}

}  // namespace
}  // namespace qv::store
