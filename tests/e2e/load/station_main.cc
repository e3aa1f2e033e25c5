/*
 * Turns the command line into one run of a program: it enters the data directory, starts the
 * program through the caller's `run` hooks, lets runLoad or runScript work the screen, then ends
 * the program. The directory and QV_CONFIG_DIR are set before `run.start`, so the program finds
 * both from its first step. Once started, the program is finished whatever status the work gave,
 * and a failure to finish replaces that status with 5.
 */
#include "tests/e2e/load/station_main.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace qv::load {

bool eventually(const std::function<bool()>& condition, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the clock, so it is tried at least once even when `ms` is 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void giveUp(Screen& screen) {
  std::string open;
  for (tk::WindowId w : screen.driver.windows()) {
    tk::WindowState s;
    if (screen.driver.readWindow(w, &s)) open += " \"" + s.caption + "\"";
  }
  for (const tk::headless::ShownMessage& m : screen.view.messages())
    if (!m.lines.empty()) open += " message: " + m.caption + ": " + m.lines[0];
  std::fprintf(stderr, "%s did not end; on show:%s\n", screen.face.program.c_str(), open.c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so program threads that are still busy cannot hold
  // up the end.
  std::_Exit(5);
}

int stationMain(int argc, char** argv, const ProgramFace& face, const ProgramRun& run) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s load DIR TAG USERS SECONDS SEED LOG | script DIR\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (::chdir(argv[2]) != 0) {
    std::fprintf(stderr, "cannot enter %s\n", argv[2]);
    return 2;
  }
  ::setenv("QV_CONFIG_DIR", argv[2], 1);
  Screen screen(face);
  if (!run.start(screen)) {
    std::fprintf(stderr, "%s: the frame did not open\n", face.program.c_str());
    return 4;
  }
  // Stays 2 for an unknown mode, or for "load" without exactly five arguments after DIR; the
  // program is still started and finished then.
  int status = 2;
  if (mode == "load" && argc == 8) {
    LoadPlan plan;
    plan.tag = argv[3];
    plan.users = std::atoi(argv[4]);
    plan.seconds = std::atof(argv[5]);
    plan.seed = static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10));
    plan.logPath = argv[7];
    status = runLoad(screen, plan);
  } else if (mode == "script") {
    status = runScript(screen, stdin, stdout);
  }
  if (!run.finish(screen)) {
    std::fprintf(stderr, "%s: the program did not end\n", face.program.c_str());
    return 5;
  }
  return status;
}

}  // namespace qv::load
