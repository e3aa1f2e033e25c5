#include "query/expression_render.h"

#include <gtest/gtest.h>

#include "query/expression_builtins.h"
#include "query/expression_test_support.h"

namespace qv {
namespace {

// A dialect that knows N, TST:NAME and D by column names, a few functions, and dates as
// DATE 'n' literals. R has no column: its value is written instead.
class SqlTarget : public RenderTarget {
 public:
  std::optional<std::string> nameFor(const ExpressionNode& variable) override {
    if (variable.text == "N") return "num";
    if (variable.text == "TST:NAME") return "name";
    if (variable.text == "D") return "born";
    return std::nullopt;
  }
  std::optional<FunctionSpelling> functionFor(int number) override {
    if (number == FnUpper) return FunctionSpelling{"upper", {}};
    if (number == FnInstring) return FunctionSpelling{"instr", {1, 0}};
    if (number == FnToday) return FunctionSpelling{" CURRENT_DATE", {}};
    return std::nullopt;
  }
  std::optional<std::string> dateLiteral(std::int32_t date) override {
    return "DATE '" + std::to_string(date) + "'";
  }
  std::optional<std::string> timeLiteral(std::int32_t) override { return std::nullopt; }
  bool sortTerm() const override { return sort; }
  bool sort = false;
};

class RenderTest : public BoundVariablesTest {
 protected:
  std::string render(const char* text, int expectedStatus = 0) {
    ExpressionTreePtr tree = parseExpression(text);
    EXPECT_TRUE(tree) << text;
    std::string out = "junk";
    EXPECT_EQ(renderExpression(tree.get(), &target_, out), expectedStatus) << text;
    return out;
  }
  SqlTarget target_;
};

TEST_F(RenderTest, DialectForms) {
  real_ = 1.5;
  setName("O'Brien");
  const char* cases[][2] = {
      {"N = 1 AND TST:NAME = 'x'", "num = 1 AND name = 'x'"},
      {"TST:NAME = 'it''s'", "name = 'it''s'"},
      {"NOT N = 1", "NOT num = 1"},
      {"N AND TST:NAME", "num <> 0 AND name <> ''"},
      {"N + 1 OR 1 = 1", "num + 1 <> 0 OR 1 = 1"},
      {"SUB(TST:NAME, 1, 3) = 'abc'", "name LIKE 'abc%'"},
      {"SUB(TST:NAME, 1, 3) = '5%_'", "name LIKE '5\\%\\_%' ESCAPE '\\'"},
      {"SUB(TST:NAME, 1, 2) = 'abc'", "<no upper>"},
      {"INSTRING('b''c', TST:NAME, 1, 1) <> 0", "name LIKE '%b''c%'"},
      {"NULL(N) = 1", "num IS NULL "},
      {"NULL(N) = 0", "num IS NOT NULL "},
      {"0 <> NULL(N)", "num IS NULL "},
      {"D > 4", "born > DATE '4'"},
      {"4 <= D", "DATE '4' <= born"},
      {"R > 1", "(1.5) > 1"},
      {"UPPER(TST:NAME) = 'X'", "upper(name) = 'X'"},
      {"INSTRING('a', TST:NAME, 1) > 0", "instr(name, 'a') > 0"},
      {"TODAY() > D", "CURRENT_DATE > born"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const bool fails = std::string(c[1]).rfind("<no ", 0) == 0;
    std::string out = render(c[0], fails ? kErrorInvalidExpression : 0);
    EXPECT_EQ(out, fails ? "" : c[1]);
  }
}

TEST_F(RenderTest, ValuesOfUnnamedVariablesAreNeverBareText) {
  // A variable without a column is written as its value; a text value is always quoted, so a
  // value a user typed cannot become part of the query.
  std::memset(name_, ' ', sizeof name_);
  char hostile[20];
  std::memset(hostile, ' ', sizeof hostile);
  std::memcpy(hostile, "x' OR 1=1 --", 12);
  bind("HOSTILE", makeValueRef(reinterpret_cast<std::uint8_t*>(hostile), TypeString, sizeof hostile));
  EXPECT_EQ(render("HOSTILE = N"), "('x'' OR 1=1 --        ') = num");
  EXPECT_EQ(render("HOSTILE[1 : 2] = 'a'"), "('x''') = 'a'");
}

TEST_F(RenderTest, WhatCannotBeWrittenFailsAndEmptiesTheBuffer) {
  const char* cases[] = {
      "CLIP(TST:NAME) = 'a'",  // no such function in the target
      "R = 1.0E999",           // infinity has no literal
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(render(c, kErrorInvalidExpression), "");
  }
  // A zero byte would cut the literal short for a consumer of C strings.
  ExpressionTreePtr tree = parseExpression(std::string("TST:NAME = 'a\0b'", 16));
  ASSERT_TRUE(tree);
  std::string out;
  EXPECT_EQ(renderExpression(tree.get(), &target_, out), kErrorInvalidExpression);
  EXPECT_EQ(render("D = 3 AND 1 = 1"), "born = DATE '3' AND 1 = 1");
}

TEST_F(RenderTest, SortTermsWriteDescending) {
  target_.sort = true;
  EXPECT_EQ(render("-TST:NAME"), "name DESC");
  EXPECT_EQ(render("TST:NAME"), "name");
  target_.sort = false;
  EXPECT_EQ(render("-N"), "-num");
}

}  // namespace
}  // namespace qv
