/*
 * Holds the process's pointer to the build event sink, and a sink that records events in memory.
 * The pointer is atomic but does not own its target, so the sink must outlive its use. Posted
 * files leave in the order they came.
 */
#include "store/quorvane/driver_build_events.h"

#include <atomic>

namespace qv::quorvane {
namespace {
std::atomic<BuildEventSink*> sink{nullptr};
}  // namespace

void setBuildEventSink(BuildEventSink* s) { sink.store(s); }
BuildEventSink* buildEventSink() { return sink.load(); }

void HeadlessBuildSink::postBuildMessage(store::FileDeclaration* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(file);
}

int HeadlessBuildSink::buildKeyEvent(store::FileDeclaration*, size_t, uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++progress_;
  // The count runs on, so later events cancel too: with cancelAt_ 3, events 1 and 2 give 0, and 3,
  // 4 and so on give 1.
  return (cancelAt_ != 0 && progress_ >= cancelAt_) ? 1 : 0;
}

int HeadlessBuildSink::buildDoneEvent(store::FileDeclaration*, int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_.push_back(result);
  return 0;
}

store::FileDeclaration* HeadlessBuildSink::takeMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return nullptr;
  store::FileDeclaration* f = messages_.front();
  messages_.pop_front();
  return f;
}

void HeadlessBuildSink::cancelAtEvent(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelAt_ = n;
}

int HeadlessBuildSink::progressEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

std::vector<int32_t> HeadlessBuildSink::doneResults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

}  // namespace qv::quorvane
