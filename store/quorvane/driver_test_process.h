#pragma once
// Forked helper processes for the driver's multi-process tests. A child runs
// its body after fork and reports a list of numbers back through a pipe; the
// parent reads them when it waits for the child.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::quorvane::driver_testing {

class ChildProcess {
 public:
  // Forks now; the child waits for go() (or starts at once when startNow) and
  // then runs body, writes its numbers and exits without running destructors.
  explicit ChildProcess(std::function<std::vector<int32_t>()> body, bool startNow = true) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      if (!startNow) {
        char go = 0;
        if (::read(down[0], &go, 1) != 1) ::_exit(3);
      }
      const std::vector<int32_t> results = body();
      for (int32_t r : results) {
        if (::write(up[1], &r, sizeof r) != sizeof r) ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    fromChild_ = up[0];
    toChild_ = down[1];
  }
  ~ChildProcess() { wait(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void go() {
    if (toChild_ < 0) return;
    char go = 1;
    if (::write(toChild_, &go, 1) != 1) {
    }
    ::close(toChild_);
    toChild_ = -1;
  }

  // Waits for the child; its numbers (empty when it died before reporting).
  std::vector<int32_t> wait() {
    go();
    if (pid_ > 0) {
      int32_t r;
      while (::read(fromChild_, &r, sizeof r) == sizeof r) results_.push_back(r);
      ::close(fromChild_);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    return results_;
  }

 private:
  pid_t pid_ = -1;
  int fromChild_ = -1;
  int toChild_ = -1;
  std::vector<int32_t> results_;
};

}  // namespace qv::quorvane::driver_testing
