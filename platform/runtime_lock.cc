/*
 * Counts nested acquires per thread, so that only the outermost pair touches the one process-wide
 * mutex, and lets a waiting thread give it up at any depth.
 */
#include "platform/runtime_lock.h"

#include <mutex>

namespace qv::platform {
namespace {

std::mutex& lockObject() {
  // Never deleted, so it outlives static destruction at exit.
  static std::mutex* m = new std::mutex();
  return *m;
}

thread_local int t_depth = 0;

}  // namespace

void RuntimeLock::acquire() {
  if (t_depth++ == 0) lockObject().lock();
}

void RuntimeLock::release() {
  if (t_depth == 0) return;
  if (--t_depth == 0) lockObject().unlock();
}

bool RuntimeLock::heldByThisThread() { return t_depth > 0; }

RuntimeLockYield::RuntimeLockYield() : depth_(t_depth) {
  if (depth_ > 0) {
    t_depth = 0;
    lockObject().unlock();
  }
}

RuntimeLockYield::~RuntimeLockYield() {
  if (depth_ > 0) {
    lockObject().lock();
    t_depth = depth_;
  }
}

}  // namespace qv::platform
