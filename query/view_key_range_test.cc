// Key ranges taken from a view's filter: which reads of the primary file they save, and that
// they never lose a record the filter accepts.

#include "query/view_key_range.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "query/view_test_files.h"
#include "runtime/values/locale_test_support.h"

namespace qv::view_testing {
namespace {

using store::DriverOperation;

class ViewKeyRangeTest : public ThreeFiles {
 protected:
  void SetUp() override {
    const char* old = std::getenv("QV_WIN_INI");
    hadIni_ = old != nullptr;
    savedIni_ = hadIni_ ? old : "";
    log_ = scratch_.file("quorvane.log");
    const std::string ini = scratch_.file("win.ini");
    store::testing::writeWhole(ini, "[VXQUORVANE]\nProfile=1\nTraceFile=" + log_ + "\n[VXVIEW]\nTraceIntoFiles=1\n");
    ::setenv("QV_WIN_INI", ini.c_str(), 1);
    ThreeFiles::SetUp();
    // In the case-insensitive key: Adams, Ka, Kow_a, Kowal, Kowalczyk, kowalski, Kox, Nowak.
    const char* names[] = {"Kowal", "Adams", "Nowak", "Kowalczyk", "kowalski", "Kox", "Ka", "Kow_a"};
    int32_t id = 0;
    for (const char* name : names) {
      ++id;
      ASSERT_EQ(test_->addRow(name, id, 10 * (id % 4)), 0);
    }
  }
  void TearDown() override {
    ThreeFiles::TearDown();
    if (hadIni_) {
      ::setenv("QV_WIN_INI", savedIni_.c_str(), 1);
    } else {
      ::unsetenv("QV_WIN_INI");
    }
  }
  // The number of NEXT and PREVIOUS reads traced since the last call.
  int readsTraced() {
    const std::string text = store::testing::readWhole(log_);
    int count = 0;
    for (size_t at = seen_; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
      const size_t begin = text.rfind("\r\n", at == 0 ? 0 : at - 1);
      const std::string line = text.substr(begin == std::string::npos ? 0 : begin + 2, at - (begin == std::string::npos ? 0 : begin + 2));
      if (line.rfind("NEXT(", 0) == 0 || line.rfind("PREVIOUS(", 0) == 0) ++count;
    }
    seen_ = text.size();
    return count;
  }

  std::string log_, savedIni_;
  bool hadIni_ = false;
  size_t seen_ = 0;
};

TEST_F(ViewKeyRangeTest, StartsAndStopsTheReadWithoutLosingRecords) {
  struct Case {
    const char* order;
    const char* filter;
    const char* delivered;
    int reads;  // of the primary file, the read past the range or the end included
  };
  const Case cases[] = {
      // 'Kow' to 'Kox' in the key's own (lower-case) order: Kow_a lies inside it there.
      {"UPPER(T:NAME)", "SUB(T:NAME,1,3) = 'Kow'", "Kow_a Kowal Kowalczyk", 5},
      {"-UPPER(T:NAME)", "SUB(T:NAME,1,3) = 'Kow'", "Kowalczyk Kowal Kow_a", 5},
      {"UPPER(T:NAME)", "SUB(T:NAME,1,3) = 'Kox'", "Kox", 2},
      {"UPPER(T:NAME)", "T:NAME = 'Nowak'", "Nowak", 2},
      {"UPPER(T:NAME)", "UPPER(T:NAME) = 'KOX' OR T:ID = 1", "Kowal Kox", 9},
      // Upper case sorts '_' after the letters, the key's lower case before them: no range.
      {"UPPER(T:NAME)", "UPPER(T:NAME) < 'KOW_'", "Adams Ka Kowal Kowalczyk kowalski", 9},
      {"UPPER(T:NAME)", "UPPER(T:NAME) >= 'KOW_'", "Kow_a Kox Nowak", 9},
      {"UPPER(T:NAME)", "T:NAME >= 'Kow' AND T:NAME < 'Kox'", "Kow_a Kowal Kowalczyk", 9},
      // Numbers: the group key, 10 * (ID mod 4).
      {"T:GROUPNO", "T:GROUPNO >= 20 AND T:GROUPNO < 30", "Adams Kox", 3},
      {"-T:GROUPNO", "T:GROUPNO <= 10", "kowalski Kowal Kow_a Kowalczyk", 5},
      {"T:GROUPNO", "T:GROUPNO > 25", "Nowak Ka", 3},
      // A bound the field cannot hold: read from the start, stop nowhere early.
      {"T:GROUPNO", "T:GROUPNO = 3000000000.5", "", 9},
  };
  for (const Case& c : cases) {
    TestView view(*test_, {}, c.order, c.filter);
    ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
    readsTraced();
    std::string names;
    while (run(view.view, DriverOperation::Next) == 0) names += (names.empty() ? "" : " ") + test_->name();
    EXPECT_EQ(names, c.delivered) << c.order << " / " << c.filter;
    EXPECT_EQ(readsTraced(), c.reads) << c.order << " / " << c.filter;
  }
}

// Tables whose letters are in byte order, or in dictionary order (each capital just before its
// small letter); A..Z and a..z pair up in both.
LocaleTables lettersIn(bool dictionary) {
  LocaleTables tables = localeTables();
  for (int c = 0; c < 256; ++c) {
    tables.collation[c] = static_cast<uint8_t>(c);
    tables.caseTable[c] = 0;
    tables.classFlags[c] = 0;
  }
  for (int i = 0; i < 26; ++i) {
    const int upper = 'A' + i;
    const int lower = 'a' + i;
    tables.caseTable[upper] = static_cast<uint8_t>(lower);
    tables.caseTable[lower] = static_cast<uint8_t>(upper);
    tables.classFlags[upper] = LocaleUpper;
    tables.classFlags[lower] = LocaleLower;
  }
  if (dictionary) {
    // 'A'..'Z' and 'a'..'z' take the weights 65..116 in the order A a B b ..., and the six
    // characters between the two runs ([ \ ] ^ _ `) the weights after them.
    int weight = 'A';
    for (int i = 0; i < 26; ++i) {
      tables.collation['A' + i] = static_cast<uint8_t>(weight++);
      tables.collation['a' + i] = static_cast<uint8_t>(weight++);
    }
    for (int c = '[' ; c <= '`'; ++c) tables.collation[c] = static_cast<uint8_t>(weight++);
  }
  return tables;
}

TEST(CaseFoldOrderTest, AnswersForTheTablesInForce) {
  testing::LocaleGuard guard;
  // In byte order 'Z' sorts before '_' but its small letter after it; the answer changes with
  // the tables, also when they come back.
  const struct {
    bool dictionary;
    bool keeps;
  } cases[] = {{false, false}, {true, true}, {false, false}, {true, true}};
  for (const auto& c : cases) {
    setLocaleTables(lettersIn(c.dictionary));
    EXPECT_EQ(caseFoldKeepsOrder(), c.keeps) << (c.dictionary ? "dictionary order" : "byte order");
  }
}

}  // namespace
}  // namespace qv::view_testing
