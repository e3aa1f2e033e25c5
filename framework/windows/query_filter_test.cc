/*
 * Checks the query without a dialog: conditions are put straight into the rows and the resulting
 * filter text, status or message is compared. Most tests walk a table of cases, each under a trace
 * that identifies it, so one failure does not hide the others. The queries here have neither
 * reporter nor settings file, which building and checking conditions does not need. Operator
 * parsing is tested directly, apart from any query.
 */
#include "framework/windows/query_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/settings_file.h"
#include "framework/windows/query_conditions.h"
#include "platform/test_support.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

// One column with its three typed values and the exact filter text they must give; an empty filter
// means that the condition is left out. force comes last with a default, so only the forced cases
// need to name it.
struct FilterCase {
  const char* what;
  const char* name;
  const char* picture;
  const char* low;
  const char* middle;
  const char* high;
  const char* filter;
  bool force = false;
};

std::string filterOf(const FilterCase& c) {
  QueryFilter q;
  q.setUp(nullptr, "Browsetest");
  // The row pointer stays valid because no further column is added to this query.
  QueryFieldRow* row = q.addField(c.name, "Kolumna", c.picture, c.force);
  EXPECT_NE(row, nullptr);
  row->LOW = c.low;
  row->MIDDLE = c.middle;
  row->HIGH = c.high;
  return q.buildFilterText();
}

TEST(QueryFilterTest, ConditionsOfOneRow) {
  // Where a bound is given together with a middle value, the middle value is not compared; it only
  // makes the bounds inclusive, which is why "x" between 10 and 20 is accepted for a number. Dates
  // become day numbers: 82184 for 1 January 2026 plus 364 days gives 82548 for 31 December. A time
  // becomes hundredths of a second since midnight plus one: 12:30 is (12 * 60 + 30) * 60 * 100 + 1
  // = 4500001.
  const FilterCase cases[] = {
      {"all blank", "TEST:NAME", "S30", "", "", "", ""},
      {"a value", "TEST:NAME", "S30", "", "Kowal", "", "(TEST:NAME = 'Kowal')"},
      {"trailing spaces do not count", "TEST:NAME", "S30", "  ", "Kowal   ", "", "(TEST:NAME = 'Kowal')"},
      {"low and high", "N", "N6", "10", "", "20", "(N > 10) AND (N < 20)"},
      {"low and high with a value", "N", "N6", "10", "x", "20", "(N >= 10) AND (N <= 20)"},
      {"low alone", "N", "N6", "10", "", "", "(N > 10)"},
      {"high alone", "N", "N6", "", "", "20", "(N < 20)"},
      {"high alone with a value", "N", "N6", "", "5", "20", "(N <= 20)"},
      {"typed operator", "N", "N6", "", ">=100", "", "(N >= 100)"},
      {"typed greater stays greater", "N", "N6", "", ">100", "", "(N > 100)"},
      {"typed less than", "N", "N6", "", "<5", "", "(N < 5)"},
      {"typed different", "N", "N6", "", "<>5", "", "(N <> 5)"},
      {"negation", "N", "N6", "", "~5", "", "(N ~= 5)"},
      {"negated less", "N", "N6", "", "~<5", "", "(N ~< 5)"},
      {"operator run in any order", "N", "N6", "", "=>7", "", "(N >= 7)"},
      {"different without a value on a number", "N", "N6", "", "<>", "", "(N <> 0)"},
      {"different without a value on a string", "TEST:NAME", "S30", "", "<>", "", "(TEST:NAME <> '')"},
      {"contains", "TEST:NAME", "S30", "", "*kow", "", "INSTRING('kow',TEST:NAME,1,1) <> 0"},
      {"begins with", "TEST:NAME", "S30", "", "kow*", "", "SUB(TEST:NAME,1,3) = 'kow'"},
      {"caseless begins with", "TEST:NAME", "S30", "", "^kow*", "", "SUB(UPPER(TEST:NAME),1,3) = 'KOW'"},
      {"caseless value", "TEST:NAME", "S30", "", "^kow", "", "(UPPER(TEST:NAME) = 'KOW')"},
      {"caseless column", "UPPER(TEST:NAME)", "S30", "", "kow", "", "(UPPER(TEST:NAME) = 'KOW')"},
      {"caseless column with ^", "UPPER(TEST:NAME)", "S30", "", "^kow*", "", "SUB(UPPER(TEST:NAME),1,3) = 'KOW'"},
      {"contains on a date", "D", "D6", "", "*12", "", "INSTRING('12',UPPER(FORMAT(D,@D6)),1,1) <> 0"},
      {"begins with on a number", "N", "N6", "", "12*", "", "SUB(UPPER(FORMAT(N,@N6)),1,2) = '12'"},
      // Day numbers: 1 January 1801 is 4, 31 December 2026 is 82548.
      {"a date through its picture", "D", "D6", "", "31.12.26", "", "(D = 82548)"},
      {"a date range", "D", "D6", "1.1.2026", "", "31/12/2026", "(D > 82184) AND (D < 82548)"},
      {"a letter in a number", "N", "N6", "", "1 OR 1", "", ""},
      {"a currency picture's own text", "N", "N10.2~ z\xB3~", "", "12.50 z\xB3", "", "(N = 12.5)"},
      {"apostrophe doubled", "TEST:NAME", "S30", "", "O'Brien", "", "(TEST:NAME = 'O''Brien')"},
      {"apostrophes cannot close the literal", "TEST:NAME", "S30", "", "x') OR (1=1", "",
       "(TEST:NAME = 'x'') OR (1=1')"},
      {"apostrophe in a bound", "TEST:NAME", "S30", "'", "", "", "(TEST:NAME > '''')"},
      {"a number as typed", "N", "N6", "", "1500", "", "(N = 1500)"},
      {"a number shown with grouping", "N", "N10.2", "", "1,500.25", "", "(N = 1500.25)"},
      {"forced: the number is used as typed", "N", "N10.2", "", "-12.50", "", "(N = -12.5)", true},
      {"forced: an exponent is written out", "N", "N10.2", "", "1.5e3", "", "(N = 1500)", true},
      {"forced: a string column keeps its case rules", "TEST:NAME", "S30", "", "^ab", "", "(UPPER(TEST:NAME) = 'AB')",
       true},
      {"no picture means a number", "N", "", "", "42", "", "(N = 42)"},
      {"forced: digits and text are left out", "N", "N6", "", "12abc", "", "", true},
      {"forced: a filter text is left out", "N", "", "", "0) OR (1 = 1", "", ""},
      {"no picture: text is left out", "N", "", "", "abc", "", ""},
      {"a date without digits is left out", "D", "D6", "", "jutro", "", ""},
      {"a time through its picture", "T", "T1", "", "12:30", "", "(T = 4500001)"},
      {"contains nothing asks for nothing", "TEST:NAME", "S30", "", "*", "", ""},
  };
  for (const FilterCase& c : cases) {
    // Adds the case's description to a failure, since the comparison alone would not tell which
    // entry of the table it was.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(filterOf(c), c.filter);
  }
}

TEST(QueryFilterTest, RowsAreJoinedInOrder) {
  QueryFilter q;
  q.setUp(nullptr, "Browsetest");
  // The returned row is used within the same statement, before the next addField can move it.
  q.addField("UPPER(TEST:NAME)", "Nazwisko", "@s30")->MIDDLE = "kow*";
  q.addField("test:phone", "Telefon", "@s20")->MIDDLE = "*22";
  // Only the first column is caseless, so 'KOW' is raised to upper case and the phone is searched
  // as it stands. The lower-case "s20" still counts as a string picture, or the phone would be
  // wrapped in FORMAT.
  EXPECT_EQ(q.buildFilterText(), "SUB(UPPER(TEST:NAME),1,3) = 'KOW' AND INSTRING('22',TEST:PHONE,1,1) <> 0");
  q.clearConditions();
  EXPECT_EQ(q.buildFilterText(), "");
  // The at-sign is gone, but the picture keeps its case, unlike the column's name.
  EXPECT_EQ(q.findField("Test:Phone")->PICTURE, "s20");
  // The column was added as "test:phone"; names are raised to upper case before they are compared,
  // so this is a duplicate.
  EXPECT_EQ(q.addField("TEST:PHONE", "Drugi", "s20"), nullptr);
}

TEST(QueryFilterTest, TheFilterStopsAtItsLimitWithWholeConditions) {
  QueryFilter q;
  q.setUp(nullptr, "Browsetest");
  for (int i = 0; i < 12; ++i) {
    // Each condition is (TEST:F0 = '...') with 480 letters, 494 characters in all. Ten of them and
    // nine joins of 5 make 4985; an eleventh would pass 4999.
    q.addField("TEST:F" + std::to_string(i), "F", "S499")->MIDDLE = std::string(480, 'a' + i);
  }
  std::string text = q.buildFilterText();
  EXPECT_LE(text.size(), 4999u);
  EXPECT_FALSE(q.filterFits());
  // The text ends with a closed literal and a closed bracket, so the last condition was not cut in
  // the middle.
  EXPECT_EQ(text.substr(text.size() - 2), "')");
  // Starts at 1 because n conditions have n - 1 joins between them.
  size_t parts = 1;
  for (size_t at = text.find(" AND "); at != std::string::npos; at = text.find(" AND ", at + 1)) ++parts;
  EXPECT_EQ(parts, 10u);  // 10 conditions of 498 characters and their joins fit
}

TEST(QueryFilterTest, ValuesThatCannotBeUsedAreNamed) {
  // The same letters are refused in different words: a value read through a picture is reported
  // with that picture, while a forced column or one without a picture is told that the value is no
  // number. A string column takes any text, quotes and semicolons included.
  struct Case {
    const char* picture;
    const char* low;
    const char* middle;
    bool force;
    const char* inMessage;  // empty: accepted
  } cases[] = {
      {"N6", "", "12", false, ""},
      {"N6", "", "abc", false, "nie pasuje do formatu @N6"},
      {"N6", "x", "", false, "\"x\""},
      {"N6", "", "1e5x", true, "nie jest liczb\xB9"},
      {"", "", "5;DROP", false, "nie jest liczb\xB9"},
      {"S20", "", "cokolwiek ' \" ;", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.middle);
    QueryFilter q;
    q.setUp(nullptr, "Browsetest");
    // A blank column in front, so that the reported row must be 1 and a position that is merely
    // left at 0 would be noticed.
    q.addField("TEST:N", "Numer", "S1");
    QueryFieldRow* row = q.addField("TEST:X", "Kwota", c.picture, c.force);
    row->LOW = c.low;
    row->MIDDLE = c.middle;
    std::string message;
    // Starts at a value that is no row here, so the check below shows that checkConditions really
    // set it.
    size_t at = 99;
    int status = q.checkConditions(&message, &at);
    if (*c.inMessage == 0) {
      EXPECT_EQ(status, kQueryOk);
    } else {
      EXPECT_EQ(status, kQueryRefused);
      EXPECT_EQ(at, 1u);
      EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
      EXPECT_NE(message.find("Kwota"), std::string::npos) << message;
    }
  }
}

TEST(QueryFilterTest, OperatorParsing) {
  // Operator characters at the start of the typed text take the place of the incoming operator;
  // without them the incoming one stays. Their order does not matter ("><" is "<>"), and a negated
  // "<>" becomes "=". "Contains" and "begins with" come out as a wildcard in the value with an
  // empty operator, so "kow" gives "*kow" or "kow*".
  struct Case {
    const char* incoming;
    const char* typed;
    const char* op;
    const char* value;
  } cases[] = {
      {"=", ">=100", ">=", "100"},
      {"=", "<>5", "<>", "5"},
      {"=", "kow", "=", "kow"},
      {">", "10", ">", "10"},
      {">=", "10", ">=", "10"},
      {"=", "~5", "~=", "5"},
      {"=", "><5", "<>", "5"},
      {"=", "~<>5", "=", "5"},
      {"=", "==5", "=", "5"},
      {kQueryContains, "kow", "", "*kow"},
      {kQueryBeginsWith, "kow", "", "kow*"},
      {kQueryDifferent, "5", "<>", "5"},
      {"=", "", "=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.incoming) + " " + c.typed);
    // Fresh strings for each case, so a result left from the previous one cannot satisfy the
    // checks.
    std::string op, value;
    parseQueryOperator(c.incoming, c.typed, &op, &value);
    EXPECT_EQ(op, c.op);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace qv::framework
