// A station program run as a process of its own, with a pipe to its standard input and
// one from its standard output, so that a test orders the steps of several processes by
// what each one answered, never by time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::load {

class StationProcess {
 public:
  StationProcess() = default;
  ~StationProcess();
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  bool start(const std::string& program, const std::vector<std::string>& args);
  bool send(const std::string& line);
  // The next line it wrote, without its end; false at its end or after `timeoutMs`.
  bool readLine(std::string* line, int timeoutMs = 120000);
  // One command and its answer.
  std::string ask(const std::string& line);
  // Closes its input and waits for it to end: its exit code, or 128 + the signal.
  int wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

// Runs a program to its end; its exit code, with what it printed in `output`.
int runToEnd(const std::string& program, const std::vector<std::string>& args, std::string* output);

}  // namespace qv::load
