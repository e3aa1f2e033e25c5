/*
 * Annotates parsed filters and checks what follows from it: the folded tree written back as text,
 * the decision possible at each level, the conditions reported for key ranges, and the bound found
 * for a key. One Levels object both supplies the level of a variable and records the conditions it
 * is told of, in order.
 */
#include "query/expression_annotate.h"

#include <gtest/gtest.h>

#include <map>

#include "query/expression_render.h"
#include "query/expression_test_support.h"

namespace qv {
namespace {

// Levels by variable name; records the conditions it is told of.
class Levels : public LevelContext {
 public:
  explicit Levels(std::map<std::string, int> levels) : levels_(std::move(levels)) {}
  // Throws for a name not in the map, so a variable used in a filter here needs a level in
  // levels_.
  int levelOf(const ExpressionNode& variable) override { return levels_.at(variable.text); }
  void rangeCondition(const ExpressionNode& variable, const ExpressionNode& other, int op) override {
    std::string text = variable.text + " op" + std::to_string(op) + " ";
    std::string scratch;
    text += evaluateNodeText(other, scratch);
    told.push_back(text);
  }
  void otherCondition(const ExpressionNode& node) override {
    told.push_back("other op" + std::to_string(node.op));
  }
  std::vector<std::string> told;

 private:
  std::map<std::string, int> levels_;
};

class AnnotateTest : public BoundVariablesTest {
 protected:
  ExpressionTreePtr annotated(const char* text) {
    ExpressionTreePtr tree = parseExpression(text);
    // Not fatal, because a function that returns a value cannot use ASSERT_TRUE; callers check the
    // tree themselves.
    EXPECT_TRUE(tree) << text;
    if (tree) {
      EXPECT_EQ(annotateExpression(tree.get(), &levels_), 0);
    }
    return tree;
  }
  std::string written(const ExpressionTree* tree) {
    std::string text;
    if (renderExpression(tree, nullptr, text) != 0) return "(not written)";
    return text;
  }
  Levels levels_{{{"N", 1}, {"TST:NAME", 1}, {"R", 2}, {"D", 3}}};
};

TEST_F(AnnotateTest, ConstantPartsFoldAndSettledSidesDrop) {
  const char* cases[][2] = {
      {"TST:NAME >= 'K' AND 1 = 1", "TST:NAME >= 'K'"},
      {"1 = 1 AND TST:NAME >= 'K'", "TST:NAME >= 'K'"},
      {"TST:NAME >= 'K' AND 1 = 2", "0"},
      {"N = 1 OR 1 = 2", "N = 1"},
      {"N = 1 OR 2 > 1", "1"},
      {"N = 2 * 3 + 1", "N = 7"},
      {"N = LEN('abc') & 'x'", "N = '3x'"},
      {"SUB(TST:NAME, 1, 1 + 1) = UPPER('ab')", "SUB(TST:NAME, 1, 2) = 'AB'"},
  };
  // In the LEN case, & is applied before =, so 3 and 'x' join to '3x' and the comparison with N
  // remains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    ExpressionTreePtr tree = annotated(c[0]);
    ASSERT_TRUE(tree);
    EXPECT_EQ(written(tree.get()), c[1]);
  }
}

TEST_F(AnnotateTest, TodayAndRandomAreEvaluatedOnce) {
  ExpressionTreePtr tree = annotated("N + RANDOM(1, 1000000)");
  ASSERT_TRUE(tree);
  const std::string first = evaluateExpression(tree.get());
  // A new draw per evaluation would almost surely differ within 20 tries, so equal results show
  // that annotation left one fixed number.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(evaluateExpression(tree.get()), first);
  ExpressionTreePtr today = annotated("TODAY()");
  ASSERT_TRUE(today);
  EXPECT_EQ(today->root()->kind, NodeKind::Constant);
}

TEST_F(AnnotateTest, LevelsDecideAsFieldsArrive) {
  struct Case {
    const char* filter;
    int n;
    double r;
    int atLevel1, atLevel2;
  } cases[] = {
      {"N = 1 AND R = 2", 1, 2, kUndecided, kDecidedTrue},
      {"N = 1 AND R = 2", 5, 2, kDecidedFalse, kDecidedFalse},  // rejected before R is read
      {"N = 1 OR R = 2", 1, 0, kDecidedTrue, kDecidedTrue},
      {"N = 1 OR R = 2", 5, 0, kUndecided, kDecidedFalse},
      {"NOT (N = 1 AND R = 2)", 5, 0, kDecidedTrue, kDecidedTrue},
      {"NOT (N = 1 AND R = 2)", 1, 2, kUndecided, kDecidedFalse},
      {"N + R = 3", 1, 2, kUndecided, kDecidedTrue},
      {"N = 1 XOR R = 2", 1, 2, kUndecided, kDecidedFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // Both variables get their values before any decision, so kUndecided at level 1 comes from R's
    // level and not from a missing value. With N = 5, "N = 1 AND R = 2" is false whatever R holds,
    // and NOT turns that into true.
    number_ = c.n;
    real_ = c.r;
    ExpressionTreePtr tree = annotated(c.filter);
    ASSERT_TRUE(tree);
    EXPECT_EQ(decideExpression(tree.get(), 1), c.atLevel1);
    EXPECT_EQ(decideExpression(tree.get(), 2), c.atLevel2);
  }
  EXPECT_EQ(decideExpression(nullptr, 1), kUndecided);
  EXPECT_EQ(annotateExpression(nullptr, &levels_), kUndecided);
}

TEST_F(AnnotateTest, RangeConditionsOfTheTopAndChain) {
  ExpressionTreePtr tree =
      annotated("TST:NAME >= 'K' AND 'P' > TST:NAME AND N <> 3 AND R = 1 AND (N = 1 OR N = 2) AND 5 = N");
  ASSERT_TRUE(tree);
  // Conditions are told from left to right, and the mirrored ones name the variable first: 5 = N
  // arrives as "N op10 5".
  collectRangeConditions(tree.get(), 1, levels_);
  const std::vector<std::string> expected = {
      "TST:NAME op15 K",  // >=
      "TST:NAME op12 P",  // 'P' > x is x < 'P'
      "other op11",       // <> is no range
      "other op10",       // R is not of level 1
      "other op18",       // OR
      "N op10 5",
  };
  EXPECT_EQ(levels_.told, expected);
}

TEST_F(AnnotateTest, BoundIsTheClosestConstantInKeyDirection) {
  char key[10];
  auto keyRef = makeValueRef(reinterpret_cast<std::uint8_t*>(key), TypeString, sizeof key);
  auto setKey = [&](const char* text) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, text, std::strlen(text));
  };
  // M, d and T all count, whether joined by AND or OR. By byte order they run M, T, d, so going up
  // from N finds T and from U finds d; without case they run d, M, T, so A finds d and U finds
  // none.
  ExpressionTreePtr tree = annotated("TST:NAME = 'M' OR TST:NAME = 'd' OR TST:NAME >= 'T' AND R = 1");
  ASSERT_TRUE(tree);
  struct Case {
    const char* key;
    bool noCase, descending, found;
    const char* bound;
  } cases[] = {
      {"A", false, false, true, "M"},  {"N", false, false, true, "T"},
      {"U", false, false, true, "d"},  {"A", true, false, true, "d"},
      {"U", true, false, false, ""},   {"S", false, true, true, "M"},
      {"M", false, false, true, "M"},  {"0", false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // findBound overwrites key when it succeeds, so each case sets it afresh.
    setKey(c.key);
    EXPECT_EQ(findBound(tree.get(), 1, *keyRef, c.noCase, c.descending), c.found);
    if (c.found) {
      EXPECT_EQ(std::string(key, 1), c.bound);
    }
  }
}

}  // namespace
}  // namespace qv
