/*
 * Runs textOf over a table with one row per length convention, including the inputs that count as
 * no text, and checks upperNoSpaces on mixed white space and a non-ASCII letter.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "store/declared_text.h"

namespace qv::store {
namespace {

struct TextCase {
  const char* what;
  DeclaredText text;
  std::optional<std::string> expected;
};

// GoogleTest finds this overload through the argument's namespace and shows the row's description
// when a case fails.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class DeclaredTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(DeclaredTexts, FollowTheLengthConventions) {
  EXPECT_EQ(textOf(GetParam().text), GetParam().expected);
}

// The count bounds the read: length 4 of "ab  cd" takes "ab  " and trims it to "ab", and length
// byte 3 leaves the last "zz" unread.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclaredTexts,
    ::testing::Values(TextCase{"no address", {nullptr, 5}, std::nullopt},
                      TextCase{"length 0", {"abc", 0}, std::nullopt},
                      TextCase{"fixed length drops trailing spaces", {"ab  cd", 4}, std::string("ab")},
                      TextCase{"fixed length of only spaces", {"   ", 3}, std::string()},
                      TextCase{"zero-terminated keeps its spaces", {"ab  ", kZeroTerminated}, std::string("ab  ")},
                      TextCase{"length byte first", {"\x03xyzzz", kLengthPrefixed}, std::string("xyz")},
                      TextCase{"an unknown negative length", {"abc", -7}, std::nullopt}));

TEST(DeclaredTexts, UpperNoSpaces) {
  EXPECT_EQ(upperNoSpaces(" a b\tc\r\nÄx "), "ABCÄX");
}

}  // namespace
}  // namespace qv::store
