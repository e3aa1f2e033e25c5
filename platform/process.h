#pragma once
// The process: its module path, environment, thread numbers and new threads.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/os_error.h"

namespace qv::platform {

// The running program's file ("/proc/self/exe" resolved), e.g. "/opt/orvane/bin/test".
std::string modulePath();

// An environment variable; nullopt when it is not set.
std::optional<std::string> environmentVariable(const char* name);

int processId();

// The runtime's own small thread number: 1 for the process's main thread, then 2, 3, ...
// in the order other threads first ask. Stable for a thread's life, never reused.
int threadNumber();

// The program's Main runs on a thread of its own while the process's main thread runs
// the GUI: the main thread gives number 1 up (taking a fresh number itself) before it
// starts that thread, which takes number 1 as the first thing it does.
void releaseThreadNumberOne();
void takeThreadNumberOne();

// The stack a thread really gets for a requested size: never below kMinimumStackSize
// (the programs ask for 50000 bytes, which is too little for Linux and its libraries).
inline constexpr size_t kMinimumStackSize = 1024 * 1024;
size_t effectiveStackSize(size_t requested);

// Registers a function that every thread started by Thread::start runs right after its
// body returns, while the thread's thread_local objects still live (for example to close
// the thread's own file instances). Hooks run in registration order. Register each hook
// once, at start-up.
void addThreadEndHook(void (*hook)());

// A started thread. Destroying a Thread that was neither joined nor detached joins it.
class Thread {
 public:
  // Starts body on a new thread with effectiveStackSize(stackSize).
  [[nodiscard]] static OsError start(std::function<void()> body, size_t stackSize,
                       std::unique_ptr<Thread>* out);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void join();
  void detach();

  struct Impl;

 private:
  explicit Thread(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
