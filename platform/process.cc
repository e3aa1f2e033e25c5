/*
 * Answers questions about the process, hands out thread numbers and starts threads over pthreads.
 * Thread::start moves the body to the heap and passes it to runThread, which runs it, destroys it
 * and then calls the registered end hooks. Thread numbers sit in a thread_local filled from one
 * shared counter; releaseThreadNumberOne must come before another thread calls
 * takeThreadNumberOne, or two threads could hold 1.
 */
#include "platform/process.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qv::platform {

std::string modulePath() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminator, so the length comes from its result.
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

int processId() { return static_cast<int>(::getpid()); }

namespace {
std::atomic<int> g_nextThreadNumber{2};
thread_local int t_threadNumber = 0;
std::atomic<bool> g_oneReleased{false};
}  // namespace

int threadNumber() {
  if (t_threadNumber == 0) {
    // On Linux the main thread's id equals the process id. Once 1 is given up, the main thread
    // draws from the counter too.
    bool mainThread = ::syscall(SYS_gettid) == ::getpid() && !g_oneReleased.load();
    t_threadNumber = mainThread ? 1 : g_nextThreadNumber.fetch_add(1);
  }
  return t_threadNumber;
}

void releaseThreadNumberOne() {
  g_oneReleased.store(true);
  // Covers 0, not asked yet, as well as 1; a thread that already holds 5 keeps it.
  if (t_threadNumber <= 1) t_threadNumber = g_nextThreadNumber.fetch_add(1);
}

void takeThreadNumberOne() { t_threadNumber = 1; }

size_t effectiveStackSize(size_t requested) {
  size_t size = std::max(requested, kMinimumStackSize);
  long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) {
    size_t p = static_cast<size_t>(page);
    // Rounds up to whole pages: with 4096-byte pages 1048577 becomes 257 pages, 1052672 bytes, and
    // 1048576 stays.
    size = (size + p - 1) / p * p;
  }
  return size;
}

struct Thread::Impl {
  pthread_t id{};
  bool joinable = true;
};

namespace {

struct ThreadEndHooks {
  std::mutex mutex;
  std::vector<void (*)()> hooks;
};

ThreadEndHooks& threadEndHooks() {
  static ThreadEndHooks* hooks = new ThreadEndHooks();  // never destroyed
  return *hooks;
}

// The thread owns its body, so a detached thread outlives its Thread object safely.
void* runThread(void* arg) {
  {
    // The inner scope destroys the body and what it captured before the hooks run.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
  }
  std::vector<void (*)()> hooks;
  {
    ThreadEndHooks& registry = threadEndHooks();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // Copied so that the hooks run without the mutex: one that registers another hook would
    // otherwise deadlock.
    hooks = registry.hooks;
  }
  for (auto hook : hooks) hook();
  return nullptr;
}

}  // namespace

void addThreadEndHook(void (*hook)()) {
  ThreadEndHooks& registry = threadEndHooks();
  std::lock_guard<std::mutex> guard(registry.mutex);
  registry.hooks.push_back(hook);
}

OsError Thread::start(std::function<void()> body, size_t stackSize, std::unique_ptr<Thread>* out) {
  out->reset();
  auto impl = std::make_unique<Impl>();
  auto* owned = new std::function<void()>(std::move(body));
  pthread_attr_t attr;
  int rc = ::pthread_attr_init(&attr);
  if (rc == 0) {
    rc = ::pthread_attr_setstacksize(&attr, effectiveStackSize(stackSize));
    if (rc == 0) rc = ::pthread_create(&impl->id, &attr, runThread, owned);
    ::pthread_attr_destroy(&attr);
  }
  if (rc != 0) {
    // The new thread owns the body only if it was created; here none was, so it is freed.
    delete owned;
    return rc == EAGAIN ? os_error::kNotEnoughMemory : os_error::kInvalidParameter;
  }
  out->reset(new Thread(std::move(impl)));
  return os_error::kOk;
}

Thread::Thread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Thread::~Thread() { join(); }

void Thread::join() {
  if (impl_ && impl_->joinable) {
    ::pthread_join(impl_->id, nullptr);
    impl_->joinable = false;
  }
}

void Thread::detach() {
  if (impl_ && impl_->joinable) {
    ::pthread_detach(impl_->id);
    impl_->joinable = false;
  }
}

}  // namespace qv::platform
