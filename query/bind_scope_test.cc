/*
 * Checks name cutting, scope visibility, rebinding and thread separation of bind scopes, mostly by
 * evaluating small expressions against variables held in the tests. Fixture tests run inside an
 * opaque scope of their own, which is popped afterwards together with any scope a test left
 * behind. A failed parse becomes a text with the error code, so values and errors are compared the
 * same way.
 */
#include "query/bind_scope.h"

#include <gtest/gtest.h>

#include <thread>

#include "query/expression_error.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

TEST(BindScopeTest, NamesAreCutToTheirBindableForm) {
  // The cut comes before "(" or a blank, but just after a first "#", "$" or quote: "A#B" keeps
  // "A#", and "Z$$" loses its second "$".
  const char* cases[][2] = {
      {"TST:NAME$", "TST:NAME$"}, {"TST:NAME(1)", "TST:NAME"}, {"A#B", "A#"},
      {"X\"Y", "X\""},            {"a b", "a"},                 {"(x)", ""},
      {"Z$$", "Z$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(bindableName(c[0]), c[1]);
  }
  EXPECT_EQ(bindableName(std::string(150, 'Q')).size(), 99u);
}

class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { pushBindScope(false); }
  // Pops down to the depth read before SetUp pushed, so the fixture's own scope goes too: from 0,
  // SetUp makes 1 and a scope left open makes 2, hence two pops.
  void TearDown() override {
    while (currentBindScope().depth() > baseDepth_) EXPECT_EQ(popBindScope(), 0);
  }
  std::unique_ptr<ValueRef> longRef(std::int32_t* v) {
    return makeValueRef(reinterpret_cast<std::uint8_t*>(v), TypeLong);
  }
  std::string eval(const char* text) {
    ExpressionTreePtr tree = parseExpression(text);
    if (!tree) return "<error " + std::to_string(lastExpressionError().code) + ">";
    return evaluateExpression(tree.get());
  }
  std::size_t baseDepth_ = currentBindScope().depth();
};

TEST_F(ScopeTest, TransparentScopesSeeOuterNamesOpaqueOnesDoNot) {
  std::int32_t outer = 1, inner = 2;
  ASSERT_EQ(bindVariable("OUTER", *longRef(&outer)), 0);  // the table keeps its own clone
  pushBindScope(true);
  ASSERT_EQ(bindVariable("INNER", *longRef(&inner)), 0);
  EXPECT_EQ(eval("OUTER + INNER"), "3");
  pushBindScope(false);
  // The saved tables still hold both names, but the opaque push hides them.
  EXPECT_EQ(eval("OUTER"), "<error 801>");
  EXPECT_EQ(lastExpressionError().text, "No BIND on variable (OUTER)");
  EXPECT_EQ(eval("LEN('ab')"), "2");  // built-ins come with every table
  EXPECT_EQ(popBindScope(), 0);
  EXPECT_EQ(popBindScope(), 0);
  EXPECT_EQ(eval("INNER"), "<error 801>");
  outer = 5;
  EXPECT_EQ(eval("OUTER"), "5");  // bound by reference, not by value
}

TEST_F(ScopeTest, RebindingReplacesAndUnbindAllForgets) {
  std::int32_t a = 1, b = 2;
  ASSERT_EQ(bindVariable("V", *longRef(&a)), 0);
  ASSERT_EQ(bindVariable("v", *longRef(&b)), 0);  // same name without regard to case
  EXPECT_EQ(eval("V"), "2");
  unbindAll();
  EXPECT_EQ(eval("V"), "<error 801>");
  EXPECT_EQ(eval("1 + 1"), "2");
  // Cutting "()" leaves an empty name, so there is nothing to bind.
  EXPECT_EQ(bindVariable("()", *longRef(&a)), kErrorInvalidExpression);
}

TEST(BindScopePopTest, PopWithoutPushIsError802) {
  // A new thread starts with no saved scope, whatever other tests pushed on the main one.
  std::thread worker([] {
    EXPECT_EQ(popBindScope(), kErrorMismatchedScope);
    EXPECT_EQ(lastExpressionError().code, 802);
    EXPECT_EQ(lastExpressionError().text, "Mismatched POPSCOPE");
  });
  worker.join();
}

TEST(BindScopeThreadTest, EachThreadHasItsOwnScopes) {
  // Two threads bind the same name to different values and pop at different times; neither
  // sees the other's binding.
  auto work = [](std::int32_t value, std::string* result) {
    std::int32_t storage = value;
    pushBindScope(true);
    auto ref = makeValueRef(reinterpret_cast<std::uint8_t*>(&storage), TypeLong);
    if (bindVariable("SHARED:NAME", *ref) != 0) {
      *result = "bind failed";
      return;
    }
    for (int i = 0; i < 200; ++i) {
      ExpressionTreePtr tree = parseExpression("SHARED:NAME * 10");
      if (!tree) {
        *result = "parse failed";
        return;
      }
      *result = evaluateExpression(tree.get());
      // Stops at the first wrong value, leaving it in r1 or r2 for the final comparison.
      if (*result != std::to_string(value * 10)) return;
    }
    if (popBindScope() != 0) *result = "pop failed";
  };
  std::string r1, r2;
  std::thread t1(work, 1, &r1), t2(work, 2, &r2);
  t1.join();
  t2.join();
  EXPECT_EQ(r1, "10");
  EXPECT_EQ(r2, "20");
  EXPECT_EQ(parseExpression("SHARED:NAME"), nullptr);  // never bound on this thread
}

}  // namespace
}  // namespace qv
