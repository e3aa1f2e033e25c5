// A station: one program process with scripted people at its screen. Under load each
// person runs on a thread of its own for a set time, adding, changing and deleting
// records of TEST and PLI and running reports, and writes one log line for every
// operation with the outcome the program showed. Under a script one person does what
// the lines on its input say, answering each with one line, so that a conductor can
// order the steps of several processes.
#pragma once

#include <cstdio>
#include <string>

#include "tests/e2e/load/station_user.h"

namespace qv::load {

struct LoadPlan {
  std::string tag;  // names the station's records: "t1", "o1"
  int users = 3;
  double seconds = 10;
  unsigned seed = 1;
  std::string logPath;
};

// 0 when every outcome was one the program explains; 3 otherwise.
int runLoad(Screen& screen, const LoadPlan& plan);

// Commands, one a line, fields split by tabs:
//   add TABLE NAME PHONE | open TABLE NAME | save VALUE | cancel | delete TABLE NAME | quit
// Each is answered by one line: outcome, the form's text before, after, the messages
// ("caption: text" joined by " | ") and the reason, split by tabs.
int runScript(Screen& screen, std::FILE* in, std::FILE* out);

// The fields of a log or reply line.
std::string logLine(const std::vector<std::string>& fields);

}  // namespace qv::load
