/*
 * Runs a child program with its standard input and output on two pipes, and exchanges whole lines
 * with it. `start` comes first, then any number of `send`, `readLine` or `ask`, and `wait` last,
 * which closes the input and collects the exit code. Output that arrives beyond the line asked for
 * stays in `pending_` for the next read.
 */
#include "tests/e2e/load/station_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace qv::load {

StationProcess::~StationProcess() {
  // `wait` sets `pid_` to -1, so a child already waited for is not signalled here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    (void)wait();
  }
  if (out_ >= 0) ::close(out_);
}

bool StationProcess::start(const std::string& program, const std::vector<std::string>& args) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0) return false;
  if (::pipe(fromChild) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child keeps the pipes only as descriptors 0 and 1. The parent must close its copies of the
  // child's ends, or reading would never see the end of output. A program that cannot be executed
  // ends with 127, while `start` has already returned true.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::close(toChild[0]);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::close(fromChild[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  return pid_ > 0;
}

bool StationProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  size_t done = 0;
  // A pipe may take only part of the text, so writing goes on from `done`.
  while (in_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return done == text.size();
}

bool StationProcess::readLine(std::string* line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One read can bring several lines: after "a\nb\n" this call returns "a", and the next returns
    // "b" from `pending_` without polling.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    // The deadline covers the whole line, so output arriving in small pieces does not extend it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string StationProcess::ask(const std::string& line) {
  std::string answer;
  if (!send(line) || !readLine(&answer)) return "<no answer>";
  return answer;
}

int StationProcess::wait() {
  // Closing the input gives the child an end of file, which ends a program that reads commands
  // until then.
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
  }
  pid_ = -1;
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runToEnd(const std::string& program, const std::vector<std::string>& args, std::string* output) {
  StationProcess p;
  if (!p.start(program, args)) return -1;
  std::string line;
  output->clear();
  while (p.readLine(&line)) *output += line + "\n";
  return p.wait();
}

}  // namespace qv::load
