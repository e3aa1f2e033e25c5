#pragma once
// A forked child process that reports back through a pipe, and can be killed.
//
// The child runs its body and leaves with _exit, running no destructors and no
// exit handlers, as a process that simply stops. What it wrote to the pipe stays
// readable after it died, even after SIGKILL.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::torture {

class TortureChild {
 public:
  // Forks at once; the child runs body(report), report being its end of the pipe.
  explicit TortureChild(const std::function<void(int report)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      body(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    if (pid_ < 0) close();
  }
  ~TortureChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    close();
  }
  TortureChild(const TortureChild&) = delete;
  TortureChild& operator=(const TortureChild&) = delete;

  bool started() const { return pid_ > 0; }
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  // Waits for the child to end; its exit code, or 128 + the signal that ended it.
  int wait() {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }

  // Reads one fixed-size report; false at the end of the pipe.
  template <typename T>
  bool read(T* out) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(out);
    while (fd_ >= 0 && got < sizeof(T)) {
      const ssize_t n = ::read(fd_, bytes + got, sizeof(T) - got);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return got == sizeof(T);
  }
  // Every report until the child closes the pipe (it ends).
  template <typename T>
  std::vector<T> readAll() {
    std::vector<T> out;
    T item;
    while (read(&item)) out.push_back(item);
    return out;
  }

  // The child's side: writes one report (atomically, being smaller than a pipe buffer).
  template <typename T>
  static bool report(int fd, const T& item) {
    return ::write(fd, &item, sizeof(T)) == ssize_t(sizeof(T));
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  int exitStatus_ = -1;
};

}  // namespace qv::torture
