// The ledger finds in the stations' logs what must be on disk, and the faults the files
// themselves cannot show: a save that overwrote another without a word, an outcome no
// one explains.
#include "tests/e2e/load/load_ledger.h"

#include <gtest/gtest.h>

namespace qv::load {
namespace {

// A log line as a station writes it: who, op, table, name, value, before, outcome, messages.
std::string line(const std::string& who, const std::string& op, const std::string& table, const std::string& name,
                 const std::string& value, const std::string& before, const std::string& outcome) {
  return who + "\t" + op + "\t" + table + "\t" + name + "\t" + value + "\t" + before + "\t" + outcome + "\t\t\n";
}

const std::vector<std::string> kShared = {"shared 1|shared 1 v0"};

TEST(LoadLedger, OwnRecordsEndAsTheirLastDoneOperationLeftThem) {
  const std::string log = line("t1u1", "add", "TEST", "t1u1 r1", "t1u1 r1 v0", "", "done") +
                          line("t1u1", "add", "TEST", "t1u1 r2", "t1u1 r2 v0", "", "done") +
                          line("t1u1", "change", "TEST", "t1u1 r1", "t1u1 r1 v1", "t1u1 r1 v0", "done") +
                          line("t1u1", "delete", "TEST", "t1u1 r2", "", "", "done") +
                          line("t1u1", "add", "PLI", "t1u1 p3", "", "", "done") +
                          line("t1u1", "change", "PLI", "t1u1 p3", "t1u1 p3 v1", "t1u1 p3", "done") +
                          line("t1u1", "report", "TEST", "", "", "", "done") + "t1u1\trows\t12\t0\n";
  const Ledger l = readLogs({log}, kShared, {});
  EXPECT_TRUE(l.problems.empty());
  EXPECT_EQ(l.test, (std::set<std::string>{"shared 1|shared 1 v0", "t1u1 r1|t1u1 r1 v1"}));
  EXPECT_EQ(l.pli, (std::set<std::string>{"t1u1 p3 v1"}));
  EXPECT_EQ(l.operations, 7);
  EXPECT_EQ(l.reports, 1);
  EXPECT_EQ(l.rowsSeen, 12);
}

TEST(LoadLedger, SharedSavesMustFormOneChainFromTheSeededVersion) {
  struct Case {
    const char* name;
    std::vector<std::string> logs;  // one per station
    const char* last;               // the version the file must hold
    size_t problems;
  } cases[] = {
      {"a chain across stations, a conflict in between",
       {line("t1u1", "change", "TEST", "shared 1", "A", "shared 1 v0", "done") +
            line("t1u1", "change", "TEST", "shared 1", "C", "B", "done"),
        line("o1u1", "change", "TEST", "shared 1", "B", "A", "done") +
            line("o1u1", "change", "TEST", "shared 1", "X", "A", "conflict")},
       "C", 0},
      {"two saves made from one version: one overwrote the other",
       {line("t1u1", "change", "TEST", "shared 1", "A", "shared 1 v0", "done"),
        line("t2u1", "change", "TEST", "shared 1", "B", "shared 1 v0", "done")},
       "A", 2},
      {"a save from a version no one wrote",
       {line("t1u1", "change", "TEST", "shared 1", "A", "shared 1 v7", "done")}, "shared 1 v0", 1},
      {"an unexplained outcome",
       {line("t1u1", "add", "TEST", "t1u1 r1", "t1u1 r1 v0", "", "unexpected")}, "shared 1 v0", 1},
      {"an own record not found",
       {line("t1u1", "delete", "TEST", "t1u1 r1", "", "", "missed")}, "shared 1 v0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ledger l = readLogs(c.logs, kShared, {});
    EXPECT_EQ(l.problems.size(), c.problems);
    EXPECT_EQ(l.test.count(std::string("shared 1|") + c.last), 1u);
  }
}

}  // namespace
}  // namespace qv::load
