// The rounds of a kill test: a child runs the program with a scripted user, is killed with
// SIGKILL once the user has seen a random number of steps done and a random moment later,
// and the data file it leaves must be sound and hold every step the user saw done. Tens of
// kills in CI; in the long run (QV_TORTURE_LONG) rounds for QV_TORTURE_SECONDS. The last
// round ends the program by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv::e2e::faults {

// What a child runs: the program with its scripted user, seeded, in round `round`, taking at
// most `limit` steps (0: it only opens and ends the program), writing KillNotes to `fd`.
using ScriptedUser = std::function<void(uint64_t seed, int round, int limit, int fd)>;

// Runs the rounds over the data file `data` (TEST.QVN), with gtest expectations, and prints
// the figures under `program`'s name.
void runKillRounds(const std::string& program, const std::string& data, uint64_t seed, const ScriptedUser& user);

}  // namespace qv::e2e::faults
