// The command line both station programs share:
//   load DIR TAG USERS SECONDS SEED LOG   people at the screen for a set time (station.h)
//   script DIR                            one person, told what to do on standard input
// The program runs in DIR, the data files' directory. The exit code is 0 when the
// program started, every outcome was explained and the program ended as a person ends it.
#pragma once

#include <functional>

#include "tests/e2e/load/station.h"

namespace qv::load {

struct ProgramRun {
  // Starts the program's main procedure on its thread; false when its frame did not open.
  std::function<bool(Screen&)> start;
  // Closes the frame from its menu and waits for the program to end; false when it did not.
  std::function<bool(Screen&)> finish;
};

int stationMain(int argc, char** argv, const ProgramFace& face, const ProgramRun& run);

// The program did not end: names the windows still open and ends the process with 5.
[[noreturn]] void giveUp(Screen& screen);

// Polls until the condition holds, up to `ms`.
bool eventually(const std::function<bool()>& condition, int ms);

}  // namespace qv::load
