/*
 * Gathers each child's KillNotes in two stages, live up to the kill and then whatever the pipe
 * still holds, so that settleRound gets them in order. One ledger spans the rounds, because each
 * starts from the records the previous one left on disk.
 */
#include "tests/e2e/faults/kill_rounds.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "tests/e2e/faults/kill_ledger.h"
#include "tests/torture/torture_child.h"
#include "tests/torture/torture_settings.h"

namespace qv::e2e::faults {

void runKillRounds(const std::string& program, const std::string& data, uint64_t seed, const ScriptedUser& user) {
  std::mt19937_64 random(seed);
  KillLedger ledger;
  const double seconds = torture::tortureSeconds(0);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0;; ++round) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A short run has at most 61 rounds: 0 to 59 are killed, and round 60 ends by itself.
    const bool last = torture::longRun() ? elapsed >= seconds : round >= 60;
    SCOPED_TRACE("round " + std::to_string(round));
    const uint64_t userSeed = random();
    torture::TortureChild child([&](int fd) { user(userSeed, round, last ? 0 : 1000, fd); });
    ASSERT_TRUE(child.started());
    std::vector<KillNote> notes;
    if (!last) {
      // Killed once it has shown a random number of steps done (none: while it opens), a
      // random moment later.
      const int target = static_cast<int>(random() % 7);
      int done = 0;
      KillNote n;
      while (done < target && child.read(&n)) {
        notes.push_back(n);
        // Opening counts as a step: a target of 3 means the opening and two steps done, while
        // kBegin and kFailed notes are kept but not counted.
        done += n.kind == KillNote::kDone || n.kind == KillNote::kOpened;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      child.kill();
    }
    const int status = child.wait();
    // Picks up notes written between the last read and the kill; without them the ledger would
    // miss steps the user saw done.
    for (const KillNote& n : child.readAll<KillNote>()) notes.push_back(n);
    if (last) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_EQ(status, 128 + SIGKILL) << "the program ended by itself";
      ++ledger.figures.kills;
    }
    Records onDisk;
    // A kill may come before the file exists; onDisk then stays empty.
    if (platform::Env::system().fileExists(data)) {
      EXPECT_EQ(checkDataFile(data), "");
      std::string problem;
      EXPECT_TRUE(dumpTestRecords(data, &onDisk, &problem)) << problem;
    }
    EXPECT_EQ(ledger.settleRound(notes, onDisk), "");
    if (::testing::Test::HasFailure() || last) break;
  }
  reportKillFigures(program, ledger.figures);
  EXPECT_GT(ledger.figures.savesConfirmed, 0u);
  EXPECT_EQ(ledger.figures.lost, 0u);
}

}  // namespace qv::e2e::faults
