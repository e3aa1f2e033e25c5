/*
 * Checks the splitting rules through the call without a limit, and the handling of an oversized
 * word through the call with one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/driver_options.h"

namespace qv::store {
namespace {

struct OptionCase {
  std::string text;
  std::vector<std::string> words;
};

// GoogleTest finds this by argument-dependent lookup and prints the option text when a case fails.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DriverOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DriverOptions, SplitIntoWordsAndStartAgain) {
  const OptionCase& c = GetParam();
  DriverOptionReader reader(c.text);
  // The second round passes only if reaching the end put the reader back at the beginning.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> words;
    std::string word;
    while (nextDriverOption(reader, word)) words.push_back(word);
    EXPECT_EQ(words, c.words) << "round " << round;
  }
}

// In "A/B,/C" the first word begins with A, so its slash is plain text; after the comma is
// consumed, the next word begins with a slash.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverOptions,
    ::testing::Values(OptionCase{"", {}},
                      OptionCase{"ALLOWDETAILS", {"ALLOWDETAILS"}},
                      OptionCase{"A,B ,C", {"A", "B ", "C"}},
                      OptionCase{"/TCF=x /QUICK", {"/TCF=x ", "/QUICK"}},
                      OptionCase{"A/B,/C", {"A/B", "/C"}},
                      OptionCase{"\"a,b\",c", {"\"a,b\"", "c"}},
                      OptionCase{"/P=\"x/y\"/Q", {"/P=\"x/y\"", "/Q"}},
                      OptionCase{"A,,B", {"A", "", "B"}}));

TEST(DriverOptions, ALongWordReportsItsLengthAndStaysUnread) {
  DriverOptionReader reader("LONGWORD,X");
  std::string word = "kept";
  size_t needed = 0;
  EXPECT_EQ(nextDriverOption(reader, 4, word, needed), OptionWord::TooLong);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(word, "kept");
  // A capacity equal to the word's length of 8 is enough.
  EXPECT_EQ(nextDriverOption(reader, 8, word, needed), OptionWord::Word);
  EXPECT_EQ(word, "LONGWORD");
  EXPECT_EQ(nextDriverOption(reader, 8, word, needed), OptionWord::Word);
  EXPECT_EQ(word, "X");
  EXPECT_EQ(nextDriverOption(reader, 8, word, needed), OptionWord::End);
}

}  // namespace
}  // namespace qv::store
