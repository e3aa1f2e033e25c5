#include "platform/mapped_head.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace qv::platform {
namespace {

// The copy under way on this thread, if any. A bus error while it runs means the
// mapped pages left the file: the handler jumps back and the copy reports failure.
thread_local sigjmp_buf* tCopying = nullptr;
struct sigaction gEarlierHandler {};

void onBusError(int, siginfo_t*, void*) {
  if (sigjmp_buf* copying = tCopying) {
    tCopying = nullptr;
    siglongjmp(*copying, 1);
  }
  // Not a look at a view: the earlier handler comes back and the faulting access,
  // run again, reaches it as if this one had never been installed.
  ::sigaction(SIGBUS, &gEarlierHandler, nullptr);
}

void installBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // Not deferred: the jump out of the handler must leave SIGBUS unblocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gEarlierHandler);
  });
}

bool guardedCopy(void* out, const void* from, size_t n) {
  sigjmp_buf copying;
  if (sigsetjmp(copying, 0) != 0) return false;
  tCopying = &copying;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopying = nullptr;
  // Pairs with the writer's release of the page: what another process wrote before is seen.
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

class MappedHead : public HeadView {
 public:
  MappedHead(void* base, size_t length) : base_(base), length_(length) {}
  ~MappedHead() override { ::munmap(base_, length_); }

  bool copy(size_t offset, void* out, size_t n) override {
    if (offset > length_ || n > length_ - offset) return false;
    return guardedCopy(out, static_cast<const char*>(base_) + offset, n);
  }
  size_t length() const override { return length_; }

 private:
  void* base_;
  size_t length_;
};

}  // namespace

std::unique_ptr<HeadView> mapFileHead(int fd, size_t length) {
  struct stat st {};
  if (length == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < length) {
    return nullptr;
  }
  installBusHandler();
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return nullptr;
  return std::make_unique<MappedHead>(base, length);
}

}  // namespace qv::platform
