/*
 * Checks the prefix bounds under several collations and the filter rewrite built on them. The
 * bounds tests install locale tables through a guard, call prefixBounds() and compare texts
 * against the result. The rewrite test parses each filter twice, rewrites one tree and requires
 * both to agree on a set of names, so it catches a bound that is too tight as well as a lost
 * comparison.
 */
#include "query/view_prefix.h"

#include <gtest/gtest.h>

#include "query/expression_test_support.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/text_compare.h"

namespace qv {
namespace {

// Installs locale tables for one test and puts the previous ones back.
class LocaleGuard {
 public:
  // The member is initialised before the body runs, so it copies the former tables. The destructor
  // also puts them back when an ASSERT leaves the test early.
  explicit LocaleGuard(const LocaleTables& tables) : saved_(localeTables()) { setLocaleTables(tables); }
  ~LocaleGuard() { setLocaleTables(saved_); }

 private:
  LocaleTables saved_;
};

// A collation where lower-case letters sort right after their capitals (A a B b ...), as a
// national collation does: 'w' is followed by 'X', not 'x'.
LocaleTables interleavedCollation() {
  LocaleTables tables;
  tables.resetCollation();
  int weight = 0;
  // Characters below 'A' take weights 0 to 64. The letters follow in pairs, 'A' 65 and 'a' 66, up
  // to 'z' with 116, which makes 'w' 110 and 'X' 111.
  for (int c = 0; c < 'A'; ++c) tables.collation[c] = static_cast<uint8_t>(weight++);
  for (int c = 'A'; c <= 'Z'; ++c) {
    tables.collation[c] = static_cast<uint8_t>(weight++);
    tables.collation[c + 32] = static_cast<uint8_t>(weight++);
  }
  for (int c = 'Z' + 1; c < 256; ++c) {
    // The small letters already have their weights. Skipping them keeps the weights distinct, and
    // the last character ends at 255, still within a byte.
    if (c >= 'a' && c <= 'z') continue;
    tables.collation[c] = static_cast<uint8_t>(weight++);
  }
  return tables;
}

LocaleTables withDigraph() {
  LocaleTables tables;
  tables.resetCollation();
  // The byte 0xDF sorts as two letters, so no single weight describes its place. It also directly
  // follows 0xDE in byte order, which the successor case relies on.
  tables.digraphs[0] = Digraph{0xDF, 's', 's'};
  tables.digraphCount = 1;
  return tables;
}

TEST(ViewPrefixTest, BoundsFollowTheCollationOrRefuseToNarrow) {
  struct Case {
    const char* name;
    LocaleTables tables;
    std::string prefix;
    size_t fieldSize;
    bool narrows;
    std::string lower;
    std::string upper;
  };
  LocaleTables identity;
  identity.resetCollation();
  // Lower bounds containing zero bytes are built with an explicit length, since a plain literal
  // would end at the first one. 0xFF has no successor because no character has weight 256.
  const Case cases[] = {
      {"byte order", identity, "Kow", 5, true, std::string("Kow\0\0", 5), "Kox"},
      {"prefix fills the field", identity, "Kow", 3, true, "Kow", "Kox"},
      {"interleaved collation", interleavedCollation(), "Kow", 4, true, std::string("Kow\0", 4), "KoX"},
      {"last character of the highest weight", identity, "Ko\xFF", 4, false, "", ""},
      {"digraph in the prefix", withDigraph(), "Ko\xDF", 4, false, "", ""},
      {"successor is a digraph", withDigraph(), "Ko\xDE", 4, false, "", ""},
      {"empty prefix", identity, "", 4, false, "", ""},
      {"prefix longer than the field", identity, "Kowal", 4, false, "", ""},
  };
  for (const Case& c : cases) {
    // Lives for one case only, so the tables of one case do not reach the next.
    LocaleGuard guard(c.tables);
    PrefixBounds bounds;
    ASSERT_EQ(prefixBounds(c.prefix, c.fieldSize, bounds), c.narrows) << c.name;
    if (!c.narrows) continue;
    EXPECT_EQ(bounds.lower, c.lower) << c.name;
    EXPECT_EQ(bounds.upper, c.upper) << c.name;
  }
}

// Every text starting with the prefix lies inside the bounds, whatever follows it.
TEST(ViewPrefixTest, BoundsNeverDropATextWithThePrefix) {
  // Covers both extremes: zero bytes make the text equal to the lower bound, and 0xFF is the
  // highest character. The tail with \x01 would fall below a lower bound padded with spaces.
  const std::string tails[] = {"   ", "a  ", "z  ", "Z  ", std::string("\x01  ", 3), "\xFF\xFF\xFF",
                               std::string("\0\0\0", 3), "w  ", "X  "};
  LocaleTables identity;
  identity.resetCollation();
  for (const LocaleTables& tables : {identity, interleavedCollation()}) {
    LocaleGuard guard(tables);
    PrefixBounds bounds;
    // Three prefix characters and three of tail fill the 6-byte field.
    ASSERT_TRUE(prefixBounds("Kow", 6, bounds));
    for (const std::string& tail : tails) {
      const std::string text = "Kow" + tail;
      EXPECT_GE(compareText(text, bounds.lower), 0) << text;
      EXPECT_LT(compareText(text, bounds.upper), 0) << text;
    }
    // The range also has to exclude something: under the interleaved collation the upper bound is
    // 'KoX', and 'x' sorts just after 'X'.
    EXPECT_GE(compareText("Kox   ", bounds.upper), 0);
  }
}

int countNodes(const ExpressionNode* node) {
  if (node == nullptr) return 0;
  int count = 1;
  for (const NodePtr& child : node->children) count += countNodes(child.get());
  return count;
}

class ViewPrefixRewriteTest : public BoundVariablesTest {};

TEST_F(ViewPrefixRewriteTest, AddsBoundsAndKeepsTheTest) {
  struct Case {
    const char* filter;
    bool rewritten;
  };
  // The refused rows each break one condition: the length does not match the text, the start is
  // not 1, the test stands under OR, or the operator is not equality.
  const Case cases[] = {
      {"SUB(TST:NAME,1,3)='Kow'", true},
      {"'Kow'=SUB(TST:NAME,1,3) AND N=1", true},
      {"N=1 AND SUB(TST:NAME,1,3)='Kow'", true},
      {"SUB(TST:NAME,1,2)='Kow'", false},
      {"SUB(TST:NAME,2,3)='Kow'", false},
      {"SUB(TST:NAME,1,3)='Kow' OR N=1", false},
      {"SUB(TST:NAME,1,3)<'Kow'", false},
  };
  // Neighbours on both sides of the prefix, another case, a text shorter than the prefix, and a
  // control character after it.
  const char* names[] = {"Kowal", "Kow", "Kox", "Kov", "kowal", "Ko", "Kowx\x01"};
  for (const Case& c : cases) {
    ExpressionTreePtr original = parseExpression(c.filter);
    // `original` stays unrewritten and serves as the reference for the results.
    ExpressionTreePtr tree = parseExpression(c.filter);
    ASSERT_TRUE(tree && original) << c.filter;
    const int before = countNodes(tree->root());
    rewritePrefixTests(*tree, [](const ExpressionNode& node) { return node.text == "TST:NAME"; });
    // The bounds add two comparisons of two operands each and two ANDs.
    EXPECT_EQ(countNodes(tree->root()), before + (c.rewritten ? 8 : 0)) << c.filter;
    // Makes N=1 false and then true, so that in the AND and OR filters the prefix test alone
    // decides the result in one of the two rounds.
    for (int n : {0, 1}) {
      number_ = n;
      for (const char* name : names) {
        setName(name);
        EXPECT_EQ(isTrue(tree.get()), isTrue(original.get())) << c.filter << " with " << name;
      }
    }
  }
  // Variables outside the view are left alone.
  ExpressionTreePtr tree = parseExpression("SUB(TST:NAME,1,3)='Kow'");
  const int before = countNodes(tree->root());
  // The same filter was rewritten above; only the callback's answer differs.
  rewritePrefixTests(*tree, [](const ExpressionNode&) { return false; });
  EXPECT_EQ(countNodes(tree->root()), before);
}

}  // namespace
}  // namespace qv
