// The process-wide runtime lock. A procedure thread holds it while it runs framework
// code and gives it up whenever it waits: for an event, a GUI reply, a file lock.
// The GUI thread never takes it.
#pragma once

namespace qv::platform {

class RuntimeLock {
 public:
  // Acquire and release nest on one thread; only the outermost pair locks.
  static void acquire();
  static void release();
  static bool heldByThisThread();
};

// Holds the runtime lock for a scope (a procedure thread's body).
class RuntimeLockHold {
 public:
  RuntimeLockHold() { RuntimeLock::acquire(); }
  ~RuntimeLockHold() { RuntimeLock::release(); }
  RuntimeLockHold(const RuntimeLockHold&) = delete;
  RuntimeLockHold& operator=(const RuntimeLockHold&) = delete;
};

// Gives the lock up entirely for a scope (a wait) when this thread holds it, and takes
// it back, to the same depth, at the end.
class RuntimeLockYield {
 public:
  RuntimeLockYield();
  ~RuntimeLockYield();
  RuntimeLockYield(const RuntimeLockYield&) = delete;
  RuntimeLockYield& operator=(const RuntimeLockYield&) = delete;

 private:
  int depth_;
};

}  // namespace qv::platform
