/*
 * Tests the life of view states, the settings read when one is made, and the property operations.
 * The fixture declares a view with one file and no joins, and points the profile at a scratch file
 * so that the user's own settings play no part. Most tests reach the state through state(), which
 * makes it on first use and returns the same one until it is closed.
 */
#include "query/view_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "query/expression_test_support.h"
#include "store/error_state.h"
#include "store/scratch_dir_test_util.h"

namespace qv {
namespace {

// One primary file, no joins, all fields.
const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

class ViewStateTest : public BoundVariablesTest {
 protected:
  void SetUp() override {
    BoundVariablesTest::SetUp();
    // The old value is copied because setenv may invalidate the pointer from getenv. hadIni_ tells
    // an unset variable from an empty one, so TearDown can restore either.
    const char* old = std::getenv("QV_WIN_INI");
    hadIni_ = old != nullptr;
    savedIni_ = hadIni_ ? old : "";
    ini_ = scratch_.file("win.ini");
    ::setenv("QV_WIN_INI", ini_.c_str(), 1);
    level_.file = &file_;
    view_.primary = &file_;
    view_.structure = kAllFields;
    view_.structureLength = sizeof kAllFields;
    view_.levels = &level_;
    view_.levelCount = 1;
  }
  void TearDown() override {
    // The list keeps the address of view_, so the state must go before the fixture does; a later
    // fixture at the same address would otherwise find the stale state.
    closeViewState(view_);
    if (hadIni_) {
      ::setenv("QV_WIN_INI", savedIni_.c_str(), 1);
    } else {
      ::unsetenv("QV_WIN_INI");
    }
    BoundVariablesTest::TearDown();
  }

  ViewState& state() {
    // Starting from -1 shows that obtainViewState() itself sets the error to 0 on success.
    int32_t error = -1;
    ViewState* state = obtainViewState(view_, error);
    EXPECT_EQ(error, 0);
    return *state;
  }
  std::string get(int32_t property, int32_t index) {
    std::string out;
    EXPECT_EQ(getViewProperty(state(), property, index, out), 0);
    return out;
  }

  store::testing::ScratchDir scratch_;
  std::string ini_, savedIni_;
  bool hadIni_ = false;
  store::FileDeclaration file_;
  ViewLevelFile level_;
  ViewDeclaration view_;
};

TEST_F(ViewStateTest, OneStatePerThreadFreedAtThreadEnd) {
  ViewState* mine = &state();
  EXPECT_EQ(findViewState(view_), mine);
  // Counts are compared with this starting value, so states left by other threads or views would
  // not disturb the test.
  const size_t before = viewStateCount();
  ViewState* theirs = nullptr;
  std::thread other([&] {
    int32_t error = 0;
    theirs = obtainViewState(view_, error);
    EXPECT_EQ(findViewState(view_), theirs);
  });
  // The thread's thread_local objects are destroyed before join() returns, so its state is already
  // freed here and only the pointer value of theirs may be used.
  other.join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(viewStateCount(), before) << "the other thread's state outlived its thread";
  closeViewState(view_);
  EXPECT_EQ(findViewState(view_), nullptr);
  EXPECT_EQ(viewStateCount(), before - 1);
}

TEST_F(ViewStateTest, RefusesAnUnusableDeclaration) {
  // A structure begins with a two-byte field count, so a single byte ends too early to be decoded.
  const uint8_t cut[] = {0xFF};
  view_.structure = cut;
  view_.structureLength = sizeof cut;
  int32_t error = 0;
  EXPECT_EQ(obtainViewState(view_, error), nullptr);
  EXPECT_EQ(error, store::ErrInvalidRecordDeclaration);
}

TEST_F(ViewStateTest, AppliesDeclaredTextsAndTraceSettings) {
  struct Case {
    std::string profile;
    ViewTraceSettings expected;
  };
  // The fourth case names a file but leaves profiling off, so an empty name is expected. The last
  // one gives 300 characters and expects the first 260.
  const Case cases[] = {
      {"", {false, false, ""}},
      {"[VXVIEW]\nProfile=1\n", {true, false, "VIEW.LOG"}},
      {"[VXVIEW]\nProfile=1\nTraceIntoFiles=1\nTraceFile=mine.log\n", {true, true, "mine.log"}},
      {"[VXVIEW]\nTraceFile=mine.log\n", {false, false, ""}},
      {"[VXVIEW]\nProfile=1\nTraceFile=" + std::string(300, 'x') + "\n", {true, false, std::string(260, 'x')}},
  };
  view_.filter = "N=1";
  view_.order = "-N,TST:NAME";
  for (const Case& c : cases) {
    store::testing::writeWhole(ini_, c.profile);
    // Settings and declared texts are applied only when a state is made, so the state from the
    // previous case has to be closed first.
    closeViewState(view_);
    ViewState& s = state();
    EXPECT_EQ(s.trace.profile, c.expected.profile) << c.profile;
    EXPECT_EQ(s.trace.traceIntoFiles, c.expected.traceIntoFiles) << c.profile;
    EXPECT_EQ(s.trace.traceFile, c.expected.traceFile) << c.profile;
    EXPECT_EQ(s.filterText, "N=1");
    ASSERT_EQ(s.terms.size(), 2u);
    EXPECT_TRUE(s.terms[0].descending);
  }
}

TEST_F(ViewStateTest, Properties) {
  ViewState& s = state();
  EXPECT_EQ(setViewProperty(s, kViewPropertyFilter, 0, "N>1 AND"), 0) << "checked when the plan is built";
  EXPECT_EQ(get(kViewPropertyFilter, 0), "N>1 AND");

  // The blanks and the sign are deliberate: index 0 must return the text unchanged, while single
  // terms come back without them.
  ASSERT_EQ(setViewProperty(s, kViewPropertyOrder, 0, " -N , UPPER(TST:NAME)"), 0);
  EXPECT_FALSE(s.planValid);
  // Set after the order text on purpose: a term without a start value is evaluated when the
  // property is read, not when the order is parsed.
  number_ = 7;
  setName("Kowal");
  struct Case {
    int32_t property;
    int32_t index;
    std::string value;
  };
  const Case cases[] = {
      {kViewPropertyOrder, 0, " -N , UPPER(TST:NAME)"},
      {kViewPropertyOrder, 1, "N"},
      {kViewPropertyOrder, 2, "UPPER(TST:NAME)"},
      {kViewPropertyOrder, 3, ""},
      {kViewPropertyStartValue, 1, "7"},  // no start value: the term's current value
      {kViewPropertyStartValue, 2, "KOWAL     "},
      {kViewPropertyFileCount, 0, "1"},
      {kViewPropertyFile, 1, std::to_string(reinterpret_cast<uintptr_t>(&file_))},
      {kViewPropertyFile, 2, ""},
      {kViewPropertyTraceIntoFiles, 0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.property, c.index), c.value) << c.property << "/" << c.index;

  EXPECT_EQ(setViewProperty(s, kViewPropertyStartValue, 2, "KO"), 0);
  // A stored start value is returned as it was given, without the trailing blanks that the
  // evaluated term shows above.
  EXPECT_EQ(get(kViewPropertyStartValue, 2), "KO");
  EXPECT_NE(setViewProperty(s, kViewPropertyStartValue, 3, "x"), 0);
  EXPECT_NE(setViewProperty(s, kViewPropertyStartValue, 0, "x"), 0);
  EXPECT_EQ(setViewProperty(s, kViewPropertyTraceIntoFiles, 0, "1"), 0);
  EXPECT_EQ(get(kViewPropertyTraceIntoFiles, 0), "1");

  // A new order drops the start values.
  ASSERT_EQ(setViewProperty(s, kViewPropertyOrder, 0, "TST:NAME,N"), 0);
  // Term 2 is now N, so "7" proves both that the new terms are in use and that "KO" is gone.
  EXPECT_EQ(get(kViewPropertyStartValue, 2), "7");
  // The file count can be read but not set.
  EXPECT_EQ(setViewProperty(s, kViewPropertyFileCount, 0, "3"), store::ErrUnsupportedFunction);
  std::string out;
  EXPECT_EQ(getViewProperty(s, 12345, 0, out), store::ErrUnsupportedFunction);
}

}  // namespace
}  // namespace qv
