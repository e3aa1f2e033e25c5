// The program `orvik` killed with SIGKILL at random moments of its form saves, deletes and
// reports, as the program `test` is in test_program_kills_test.cc: the files stay sound,
// keep every step the user saw done, and the next program opens them without a warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "apps/orvik/resources.h"
#include "platform/env.h"
#include "store/scratch_dir_test_util.h"
#include "tests/e2e/faults/kill_ledger.h"
#include "tests/e2e/faults/kill_rounds.h"
#include "tests/e2e/faults/orvik_user.h"
#include "tests/torture/torture_child.h"
#include "tests/torture/torture_settings.h"

namespace qv::e2e::faults {
namespace {

namespace list = orvik::list;
namespace form = orvik::form;
using torture::TortureChild;

// The scripted user of one round, in the child.
void scriptedUser(uint64_t seed, int round, int limit, int fd) {
  auto say = [fd](const KillNote& n) { (void)TortureChild::report(fd, n); };
  // Sends the reason as a kFailed note; the callers use `return fail(...)`, so the scripted user
  // stops at the first thing that goes wrong.
  auto fail = [&](const std::string& what) { say(note(KillNote::kFailed, KillNote::kNone, "", "", what)); };
  auto* program = new OrvikUser;  // never destroyed: the process is killed
  tk::UserDriver& user = program->user;
  if (!program->start()) return fail("the frame did not open");
  if (!user.click(program->frame, orvik::frame::kBrowseTest)) return fail("the menu did not answer");
  const tk::WindowId listWindow = program->captioned("Browse the test File");
  if (listWindow == 0) return fail("the list did not open: " + program->messageSince(0));
  (void)user.settle();
  // A box shown while the list opened ends the round here with its text, so kOpened is sent only
  // after an opening without a word.
  if (program->messagesShown() != 0) {
    say(note(KillNote::kOpenMessage, KillNote::kNone, "", "", program->messageSince(0)));
    return;
  }
  say(note(KillNote::kOpened, KillNote::kNone));
  std::mt19937_64 random(seed);
  for (int seq = 1; seq <= limit; ++seq) {
    // Read afresh at each step, since the step before may have added or removed a row.
    const std::vector<std::string> shown = program->names(listWindow);
    // With rows to work on: 0-39 inserts, 40-64 changes, 65-84 deletes, 85-99 reports. An empty
    // list always inserts, as the other steps would have no row to choose.
    const int dice = static_cast<int>(random() % 100);
    // Round and step make the values differ from step to step: step 7 of round 3 types the phone
    // "3-7", and an insert there the name "o3n7".
    const std::string phone = std::to_string(round) + "-" + std::to_string(seq);
    // The count of boxes before the step; a save that raises it has shown a message and is not
    // reported done.
    const size_t told = program->messagesShown();
    if (shown.empty() || dice < 40) {
      const std::string name = "o" + std::to_string(round) + "n" + std::to_string(seq);
      if (!user.click(listWindow, list::kInsert)) return fail("Insert did not answer");
      const tk::WindowId f = program->captioned("Adding a test Record");
      if (f == 0 || !user.type(f, form::entry(0), name) || !user.type(f, form::entry(1), phone))
        return fail("the form took no text");
      // Sent before OK is clicked, so a kill during the save leaves a begin without its done. Sent
      // later, the file could hold a record that no note had announced.
      say(note(KillNote::kBegin, KillNote::kInsert, name, phone));
      // Done needs all three: the click answered, the form closed and no new box shown.
      if (!user.click(f, form::ok(2)) || !program->gone(f) || program->messagesShown() != told)
        return fail("the new record was not saved: " + program->messageSince(told));
      say(note(KillNote::kDone, KillNote::kInsert, name, phone));
      continue;
    }
    // Rows count from 1 and `shown` from 0: with three names a draw of 2 gives row 3 and shown[2].
    // The list cannot be empty here, so the modulo never divides by zero.
    const int row = 1 + static_cast<int>(random() % shown.size());
    const std::string name = shown[size_t(row - 1)];
    if (!user.chooseRow(listWindow, list::kList, row)) return fail("the row cannot be chosen");
    if (dice < 65) {
      if (!user.click(listWindow, list::kChange)) return fail("Change did not answer");
      const tk::WindowId f = program->captioned("Changing a test Record");
      // The notes carry the name read from the list, so the form must hold that same record, or
      // the change would be noted under the wrong name.
      if (f == 0 || program->text(f, form::entry(0)) != name) return fail("the form shows another record than " + name);
      if (!user.type(f, form::entry(1), phone)) return fail("the form took no text");
      say(note(KillNote::kBegin, KillNote::kChange, name, phone));
      if (!user.click(f, form::ok(2)) || !program->gone(f) || program->messagesShown() != told)
        return fail("the change was not saved: " + program->messageSince(told));
      say(note(KillNote::kDone, KillNote::kChange, name, phone));
    } else if (dice < 85) {
      if (!user.click(listWindow, list::kDelete)) return fail("Delete did not answer");
      tk::ShownBox box;
      if (!user.waitForMessage(&box) || box.caption != "Confirm Delete") return fail("no question before a delete");
      // The question is already on show but unanswered, so the begin still comes ahead of the
      // delete itself.
      say(note(KillNote::kBegin, KillNote::kDelete, name));
      if (!user.answerMessage("OK") || !user.settle()) return fail("the question was not answered");
      const std::vector<std::string> after = program->names(listWindow);
      // The question counts as one box, hence told + 1: with told at 2 it is message 2 and the
      // count becomes 3, while an error box would be message 3 and is what messageSince picks.
      if (program->messagesShown() != told + 1 || std::find(after.begin(), after.end(), name) != after.end())
        return fail("the delete was not done: " + program->messageSince(told + 1));
      say(note(KillNote::kDone, KillNote::kDelete, name));
    } else {
      // A report carries no name or phone, as it works on no single record.
      say(note(KillNote::kBegin, KillNote::kReport));
      if (!user.click(program->frame, orvik::frame::kReportTest)) return fail("the report menu did not answer");
      const tk::WindowId preview = program->captioned("Report Preview");
      if (preview == 0 || !user.settle() || !user.click(preview, orvik::preview::kPrint))
        return fail("no preview: " + program->messageSince(told));
      // The report brings two boxes of its own, so the count in `told` is not checked here; each
      // box gets its first button.
      tk::ShownBox box;
      // The question to print, then where the pages went.
      for (int i = 0; i < 2; ++i)
        if (!user.waitForMessage(&box) || !user.answerMessage(box.buttons.front()) || !user.settle())
          return fail("the report asked nothing");
      if (!program->gone(preview)) return fail("the preview stayed");
      say(note(KillNote::kDone, KillNote::kReport));
    }
  }
  (void)user.click(program->frame, -3);  // E&xit
  // Reached only when the process outlives all `limit` steps.
  if (!program->gone(program->frame)) fail("the program did not end");
  tk::joinThreads();
}

TEST(Kills, AKilledOrvikKeepsEverySaveItShowedDoneAndOpensAgainWithoutAWarning) {
  const uint64_t seed = torture::tortureSeed(2930);
  // The seed goes into every failure message, so that a failing run can be repeated with the same
  // draws.
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with QV_TORTURE_SEED=" + std::to_string(seed) + ")");
  ASSERT_EQ(prepareOrvik(), 0);
  store::testing::ScratchDir dir;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  // The program runs in the current directory, so the move must come before the rounds for its
  // file to be the one `data` names.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const std::string data = dir.file("TEST.QVN");
  runKillRounds("orvik", data, seed, [&](uint64_t s, int round, int limit, int fd) { scriptedUser(s, round, limit, fd); });
  // Back to the old directory before `dir` goes out of scope.
  ASSERT_EQ(::chdir(here), 0);
}

}  // namespace
}  // namespace qv::e2e::faults
