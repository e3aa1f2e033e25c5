// Two `test` processes and one `orvik` process at once on one directory, each with
// several people at its screen, every person with a TEST list and a PLI list of its own
// on the program's threads, adding, changing and deleting records and running reports.
// At the end the files hold exactly what the logs say, they are sound, and no one met
// a torn row or a message nobody explains. QV_LOAD_SECONDS sets the time (the long run
// of scripts/torture.sh); QV_LOAD_USERS the people per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "store/scratch_dir_test_util.h"
#include "tests/e2e/load/load_ledger.h"
#include "tests/e2e/load/station_process.h"
#include "tools/qvn/qvn_commands.h"

namespace qv::load {
namespace {

const std::string kTestStation = QV_LOAD_TEST_STATION;
const std::string kOrvikStation = QV_LOAD_ORVIK_STATION;

double setting(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != 0 ? std::atof(text) : fallback;
}

std::set<std::string> rowsOnDisk(const std::string& dir, const std::string& table) {
  std::string out;
  EXPECT_EQ(runToEnd(kTestStation, {"rows", dir, table}, &out), 0) << out;
  std::set<std::string> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) rows.insert(line);
  return rows;
}

int qvnCheck(const std::string& path, std::string* said) {
  qvn::Context context;
  context.out = [&](std::string_view text) { said->append(text); };
  context.err = [&](std::string_view text) { said->append(text); };
  return qvn::runQvn({"check", path}, context);
}

TEST(ProgramsUnderLoad, CountsAreExactAgainstTheLogsAndBothFilesAreSound) {
  store::testing::ScratchDir dir;
  const double seconds = setting("QV_LOAD_SECONDS", 12);
  const int users = static_cast<int>(setting("QV_LOAD_USERS", 3));
  const std::vector<std::string> shared = {"shared 1|shared 1 v0", "shared 2|shared 2 v0", "shared 3|shared 3 v0"};
  const std::vector<std::string> pliSeeded = {"shared 1"};

  // The shared records, added by a person at a `test` screen before the others come.
  {
    StationProcess seeder;
    ASSERT_TRUE(seeder.start(kTestStation, {"script", dir.path()}));
    for (const std::string& row : shared) {
      const std::string name = row.substr(0, row.find('|'));
      ASSERT_EQ(seeder.ask("add\tTEST\t" + name + "\t" + row.substr(row.find('|') + 1)).rfind("done", 0), 0u);
    }
    ASSERT_EQ(seeder.ask("add\tPLI\tshared 1"), "done\t\t\t\t");
    ASSERT_TRUE(seeder.send("quit"));
    ASSERT_EQ(seeder.wait(), 0);
  }

  struct Station {
    std::string program;
    std::string tag;
    std::unique_ptr<StationProcess> process = std::make_unique<StationProcess>();
  };
  std::vector<Station> stations;
  stations.push_back({kTestStation, "t1"});
  stations.push_back({kTestStation, "t2"});
  stations.push_back({kOrvikStation, "o1"});
  const auto began = std::chrono::steady_clock::now();
  unsigned seed = static_cast<unsigned>(setting("QV_LOAD_SEED", 1));
  for (Station& s : stations) {
    ASSERT_TRUE(s.process->start(s.program, {"load", dir.path(), s.tag, std::to_string(users),
                                             std::to_string(seconds), std::to_string(seed++),
                                             dir.file(s.tag + ".log")}));
  }
  std::vector<std::string> logs;
  for (Station& s : stations) {
    EXPECT_EQ(s.process->wait(), 0) << s.tag << " ended with a failure";
    logs.push_back(store::testing::readWhole(dir.file(s.tag + ".log")));
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  const Ledger ledger = readLogs(logs, shared, pliSeeded);
  for (const std::string& p : ledger.problems) ADD_FAILURE() << p;
  const std::set<std::string> test = rowsOnDisk(dir.path(), "TEST");
  const std::set<std::string> pli = rowsOnDisk(dir.path(), "PLI");
  int lost = 0, extra = 0;
  for (const std::string& row : ledger.test) lost += test.count(row) == 0 ? 1 : 0;
  for (const std::string& row : ledger.pli) lost += pli.count(row) == 0 ? 1 : 0;
  for (const std::string& row : test) extra += ledger.test.count(row) == 0 ? 1 : 0;
  for (const std::string& row : pli) extra += ledger.pli.count(row) == 0 ? 1 : 0;
  EXPECT_EQ(test, ledger.test);
  EXPECT_EQ(pli, ledger.pli);
  for (const char* file : {"TEST.QVN", "PLI.QVN"}) {
    std::string said;
    EXPECT_EQ(qvnCheck(dir.file(file), &said), 0) << file << ": " << said;
  }
  EXPECT_EQ(ledger.tornRows, 0);
  EXPECT_GT(ledger.done, 0);

  // Each person keeps a TEST list and a PLI list open on threads of their own, forms
  // open on the lists' threads, reports on threads of theirs; the frame has its own.
  const int threads = static_cast<int>(stations.size()) * (1 + 2 * users);
  std::printf("[ figures ] load: operations %d (done %d, conflicts told %d, refused with a message %d, "
              "not on show %d, reports %d), processes %zu, threads %d (+%d report threads), seconds %.1f, "
              "rows read %d, torn rows %d, records lost %d, records unexplained %d\n",
              ledger.operations, ledger.done, ledger.conflicts, ledger.refused, ledger.missed, ledger.reports,
              stations.size(), threads, ledger.reports, took, ledger.rowsSeen, ledger.tornRows, lost, extra);
}

}  // namespace
}  // namespace qv::load
