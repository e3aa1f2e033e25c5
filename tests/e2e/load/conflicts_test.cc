// The same record edited in two processes, each step of either side taken only after the
// other side answered: the later save gets its program's message and then shows the
// other's version, nothing is overwritten without a word, and a delete of a record that
// a third process holds is refused with its program's message.
#include <gtest/gtest.h>

#include <sstream>

#include "store/scratch_dir_test_util.h"
#include "tests/e2e/load/station_process.h"

namespace qv::load {
namespace {

const std::string kTestStation = QV_LOAD_TEST_STATION;
const std::string kOrvikStation = QV_LOAD_ORVIK_STATION;

struct Reply {
  std::string outcome, before, after, messages, why;
};

Reply parse(const std::string& line) {
  std::vector<std::string> f;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) f.push_back(field);
  f.resize(5);
  return {f[0], f[1], f[2], f[3], f[4]};
}

std::string program(const std::string& name) { return name == "test" ? kTestStation : kOrvikStation; }

std::string testRows(const std::string& dir) {
  std::string out;
  EXPECT_EQ(runToEnd(kTestStation, {"rows", dir, "TEST"}, &out), 0);
  return out;
}

// The messages each program gives when another station changed the record first.
const char* const kTestChangedElsewhere =
    "Rekord nie został zaktualizowany: Rekord został zmieniony na innej stacji roboczej. Wprowadzone zmiany mogą "
    "zostać wyświetlone po wciśnięciu przycisku Przywróć lub klawisza Ctrl+' .";
const char* const kOrvikChangedElsewhere =
    "Record Was Not Updated: This record was changed by another station. Those changes will now be displayed. Use "
    "the Ditto Button or Ctrl+' to recall your changes.";

std::string changedElsewhere(const std::string& name) {
  return name == "test" ? kTestChangedElsewhere : kOrvikChangedElsewhere;
}

class Conflict : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(Conflict, TheLaterSaveIsToldAndShowsTheOthersVersion) {
  const std::string first = GetParam().first, second = GetParam().second;
  store::testing::ScratchDir dir;
  StationProcess a, b;
  ASSERT_TRUE(a.start(program(first), {"script", dir.path()}));
  ASSERT_EQ(parse(a.ask("add\tTEST\tKowalski\t100")).outcome, "done");
  ASSERT_TRUE(b.start(program(second), {"script", dir.path()}));

  // Both open the form on the same record, then the first saves.
  Reply r = parse(a.ask("open\tTEST\tKowalski"));
  ASSERT_EQ(r.outcome, "done") << r.why;
  EXPECT_EQ(r.before, "100");
  r = parse(b.ask("open\tTEST\tKowalski"));
  ASSERT_EQ(r.outcome, "done") << r.why;
  EXPECT_EQ(r.before, "100");
  r = parse(a.ask("save\t200"));
  ASSERT_EQ(r.outcome, "done") << r.messages << r.why;

  // The second is told, its form stays and shows the first one's version.
  r = parse(b.ask("save\t300"));
  EXPECT_EQ(r.outcome, "conflict") << r.why;
  EXPECT_EQ(r.messages, changedElsewhere(second));
  EXPECT_EQ(r.after, "200");
  EXPECT_EQ(testRows(dir.path()), "Kowalski|200\n");
  r = parse(b.ask("cancel"));
  EXPECT_EQ(r.outcome, "done") << r.messages << r.why;
  EXPECT_EQ(testRows(dir.path()), "Kowalski|200\n") << "leaving the form saved nothing";

  // Opened again, the form shows the stored version and saving it now wins.
  r = parse(b.ask("open\tTEST\tKowalski"));
  EXPECT_EQ(r.before, "200");
  r = parse(b.ask("save\t300"));
  EXPECT_EQ(r.outcome, "done") << r.messages << r.why;
  EXPECT_EQ(testRows(dir.path()), "Kowalski|300\n");

  ASSERT_TRUE(a.send("quit"));
  ASSERT_TRUE(b.send("quit"));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, Conflict,
                         ::testing::Values(std::make_pair("test", "test"), std::make_pair("test", "orvik"),
                                           std::make_pair("orvik", "test")),
                         [](const auto& info) { return std::string(info.param.first) + "_then_" + info.param.second; });

TEST(HeldRecord, ADeleteOfARecordAnotherProcessHoldsIsRefusedWithItsMessage) {
  struct Case {
    const char* program;
    const char* message;
  } cases[] = {
      {"test", "Rekord nie został usunięty: Wystąpił błąd (Record Not Available (33)) podczas próby usunięcia "
               "rekordu z pliku test. | Błąd usuwania rekordu: Wystąpił błąd podczas próby usunięcia rekordu. Czy "
               "chcesz spróbować usunąć go ponownie?"},
      {"orvik", "Delete Operation Error: An error (Record Not Available (33)) was experienced when attempting to "
                "delete a record from the file test. | Record Update Error: An error was experienced deleting this "
                "record.  Do you want to try to save again?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    store::testing::ScratchDir dir;
    StationProcess station, holder;
    ASSERT_TRUE(station.start(program(c.program), {"script", dir.path()}));
    ASSERT_EQ(parse(station.ask("add\tTEST\tNowak\t100")).outcome, "done");
    ASSERT_TRUE(holder.start(kTestStation, {"hold", dir.path(), "Nowak"}));
    std::string said;
    ASSERT_TRUE(holder.readLine(&said));
    ASSERT_EQ(said, "held");

    const Reply r = parse(station.ask("delete\tTEST\tNowak"));
    EXPECT_EQ(r.outcome, "refused") << r.why;
    EXPECT_EQ(r.messages, c.message);
    EXPECT_EQ(testRows(dir.path()), "Nowak|100\n");

    // Released, the record goes at the next try.
    ASSERT_TRUE(holder.send("go"));
    ASSERT_TRUE(holder.readLine(&said));
    EXPECT_EQ(said, "released");
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(parse(station.ask("delete\tTEST\tNowak")).outcome, "done");
    EXPECT_EQ(testRows(dir.path()), "");
    ASSERT_TRUE(station.send("quit"));
    EXPECT_EQ(station.wait(), 0);
  }
}

}  // namespace
}  // namespace qv::load
