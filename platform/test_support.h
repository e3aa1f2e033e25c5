#pragma once
// Helpers for the platform tests: a scratch directory and a forked helper process.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/env.h"

namespace qv::platform::testing {

// A fresh directory under $TMPDIR, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = tempDirectory() + "/qv_platform_XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A child process that runs `setUp`, reports its result byte, then waits for the parent
// to say go before running `finish` and exiting. Lets a test hold something (a handle,
// a lock) in another process for exactly as long as it needs.
class HelperProcess {
 public:
  HelperProcess(const std::function<int()>& setUp, const std::function<void()>& finish = [] {}) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      char result = static_cast<char>(setUp());
      if (::write(up[1], &result, 1) != 1) ::_exit(2);
      char go;
      if (::read(down[0], &go, 1) != 1) ::_exit(3);
      finish();
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    toChild_ = down[1];
    char result = -1;
    if (::read(up[0], &result, 1) == 1) setUpResult_ = result;
    ::close(up[0]);
  }
  ~HelperProcess() { finish(); }

  int setUpResult() const { return setUpResult_; }

  // Tells the child to finish without waiting for it.
  void signal() {
    if (toChild_ < 0) return;
    char go = 1;
    if (::write(toChild_, &go, 1) != 1) {
    }
    ::close(toChild_);
    toChild_ = -1;
  }

  // Tells the child to finish and waits for it; returns its exit status.
  int finish() {
    if (pid_ <= 0) return -1;
    signal();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int setUpResult_ = -1;
};

}  // namespace qv::platform::testing
