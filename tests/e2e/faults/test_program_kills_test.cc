// The program `test` killed with SIGKILL at random moments of its form saves, deletes and
// reports: each round a child process runs the whole program headless with a scripted user
// on one directory of data files, and notes every step it begins and every step the user
// saw done. After each kill the files must be sound, hold every step the user saw done (and
// the one in hand entirely or not at all), and the next program must open them without a word.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/e2e/faults/kill_ledger.h"
#include "tests/e2e/faults/kill_rounds.h"
#include "tests/e2e/test_program/headless_program.h"
#include "tests/torture/torture_child.h"
#include "tests/torture/torture_settings.h"

namespace qv::e2e::faults {
namespace {

using testapp::e2e::Do;
using testapp::e2e::HeadlessProgramHarness;
using testapp::e2e::Step;
using torture::TortureChild;

const char* const kTestList = "Przeglądaj plik test";
const char* const kTestInsert = "Dopisywanie rekordu w pliku test";
const char* const kTestChange = "Aktualizacja rekordu w pliku test";
const char* const kPreview = "Podgląd wydruku";
constexpr int kMenuBrowseTest = -9;
constexpr int kMenuReportTest = -12;
constexpr int kList = 1;
constexpr int kInsert = 2;
constexpr int kDelete = 4;
constexpr int kName = 4;
constexpr int kPhone = 6;
constexpr int kSave = 7;
constexpr int kPrint = 11;

int failuresSoFar() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info != nullptr ? info->result()->total_part_count() : 0;
}

// The scripted user of one round, in the child: opens the list, then adds, changes and
// deletes records and prints the report at random until it is killed (or has done `limit`).
void scriptedUser(HeadlessProgramHarness& program, uint64_t seed, int round, int limit, int fd) {
  auto say = [fd](const KillNote& n) { (void)TortureChild::report(fd, n); };
  const int failuresBefore = failuresSoFar();
  auto failed = [&](const std::string& what) {
    if (failuresSoFar() == failuresBefore) return false;
    say(note(KillNote::kFailed, KillNote::kNone, "", "", what + " (the child's output says more)"));
    return true;
  };
  if (!program.start()) {
    say(note(KillNote::kFailed, KillNote::kNone, "", "", "the frame did not open"));
    return;
  }
  program.run({{Do::Menu, "", kMenuBrowseTest}, {Do::SeeWindow, kTestList}});
  if (failed("opening the list")) return;
  (void)program.user.settle();
  if (!program.view.messages().empty()) {
    std::string said;
    for (const std::string& line : program.view.messages().front().lines) said += line + " ";
    say(note(KillNote::kOpenMessage, KillNote::kNone, "", "", said));
    return;
  }
  say(note(KillNote::kOpened, KillNote::kNone));
  std::mt19937_64 random(seed);
  for (int seq = 1; seq <= limit; ++seq) {
    tk::ControlState list;
    if (!program.user.read(program.window(kTestList), kList, &list)) {
      say(note(KillNote::kFailed, KillNote::kNone, "", "", "the list cannot be read"));
      return;
    }
    const int shown = static_cast<int>(list.rows.size());
    const int dice = static_cast<int>(random() % 100);
    const std::string phone = std::to_string(round) + "-" + std::to_string(seq);
    // Every box the program shows is kept: a step shows exactly the boxes it asks with.
    const size_t told = program.view.messages().size();
    auto toldOnly = [&](size_t asked) {
      if (program.view.messages().size() == told + asked) return;
      std::string said;
      for (const std::string& line : program.view.messages().back().lines) said += line + " ";
      ADD_FAILURE() << "the program said: " << said;
    };
    if (shown == 0 || dice < 40) {
      const std::string name = "r" + std::to_string(round) + "n" + std::to_string(seq);
      program.run({{Do::Click, kTestList, kInsert},
                   {Do::SeeWindow, kTestInsert},
                   {Do::Edit, kTestInsert, kName, name},
                   {Do::Edit, kTestInsert, kPhone, phone}});
      say(note(KillNote::kBegin, KillNote::kInsert, name, phone));
      program.run({{Do::Click, kTestInsert, kSave}, {Do::SeeNoWindow, kTestInsert}});
      toldOnly(0);
      if (failed("saving a new record")) return;
      say(note(KillNote::kDone, KillNote::kInsert, name, phone));
      continue;
    }
    const int row = 1 + static_cast<int>(random() % static_cast<uint64_t>(shown));
    const std::string name = testapp::e2e::joinCells({list.rows[size_t(row - 1)].at(0)});
    if (dice < 65) {
      program.run({{Do::DoubleClick, kTestList, kList, "", row},
                   {Do::SeeWindow, kTestChange},
                   {Do::SeeText, kTestChange, kName, name},
                   {Do::Edit, kTestChange, kPhone, phone}});
      say(note(KillNote::kBegin, KillNote::kChange, name, phone));
      program.run({{Do::Click, kTestChange, kSave}, {Do::SeeNoWindow, kTestChange}});
      toldOnly(0);
      if (failed("saving a changed record")) return;
      say(note(KillNote::kDone, KillNote::kChange, name, phone));
    } else if (dice < 85) {
      program.run({{Do::Row, kTestList, kList, "", row},
                   {Do::Click, kTestList, kDelete},
                   {Do::SeeMessage, "", 0, "Na pewno chcesz usunąć ten rekord?"}});
      say(note(KillNote::kBegin, KillNote::kDelete, name));
      program.run({{Do::Answer, "", 0, "Tak"}});
      toldOnly(1);
      tk::ControlState after;
      (void)program.user.read(program.window(kTestList), kList, &after);
      for (const auto& cells : after.rows)
        if (testapp::e2e::joinCells({cells.at(0)}) == name) ADD_FAILURE() << name << " still shows after its delete";
      if (failed("deleting a record")) return;
      say(note(KillNote::kDone, KillNote::kDelete, name));
    } else {
      say(note(KillNote::kBegin, KillNote::kReport));
      program.run({{Do::Menu, "", kMenuReportTest},
                   {Do::SeeWindow, kPreview},
                   {Do::Click, kPreview, kPrint},
                   {Do::Answer, "", 0, "Tak"},
                   {Do::Answer, "", 0, "OK"},
                   {Do::SeeNoWindow, kPreview}});
      toldOnly(2);
      if (failed("printing the report")) return;
      say(note(KillNote::kDone, KillNote::kReport));
    }
  }
  if (!program.finish()) say(note(KillNote::kFailed, KillNote::kNone, "", "", "the program did not end"));
}

TEST(Kills, AKilledTestProgramKeepsEverySaveItShowedDoneAndOpensAgainWithoutAWord) {
  const uint64_t seed = torture::tortureSeed(2929);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with QV_TORTURE_SEED=" + std::to_string(seed) + ")");
  // One directory for all rounds; each child starts this program's copy afresh.
  HeadlessProgramHarness program;
  const std::string data = program.file("TEST.QVN");
  runKillRounds("test", data, seed, [&](uint64_t s, int round, int limit, int fd) { scriptedUser(program, s, round, limit, fd); });
}

}  // namespace
}  // namespace qv::e2e::faults
