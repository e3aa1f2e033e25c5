#pragma once
// How an asynchronous BUILD reaches the program. The driver posts message
// 2420h for the file to the active window; the program hands it back, and the
// file layer then runs "BUILDevent", whose progress and end events come here
// too. The window toolkit implements this sink; HeadlessBuildSink serves
// programs without windows and tests.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "store/declarations.h"

namespace qv::quorvane {

inline constexpr int kBuildMessage = 0x2420;

class BuildEventSink {
 public:
  virtual ~BuildEventSink() = default;
  // Posts message 2420h with the file to the active window.
  virtual void postBuildMessage(store::FileDeclaration* file) = 0;
  // Progress of key `keyNumber` after row `rowIndex`: non-zero cancels the build.
  virtual int buildKeyEvent(store::FileDeclaration* file, size_t keyNumber, uint32_t rowIndex) = 0;
  // The end, with the operation's error (0 on success): non-zero turns success into 93.
  virtual int buildDoneEvent(store::FileDeclaration* file, int32_t result) = 0;
};

// The process's sink; null posts nothing (the build request then waits for a
// "BUILDevent" the program issues itself).
void setBuildEventSink(BuildEventSink* sink);
BuildEventSink* buildEventSink();

// Keeps what is posted for the program (or a test) to hand back.
class HeadlessBuildSink : public BuildEventSink {
 public:
  void postBuildMessage(store::FileDeclaration* file) override;
  int buildKeyEvent(store::FileDeclaration* file, size_t keyNumber, uint32_t rowIndex) override;
  int buildDoneEvent(store::FileDeclaration* file, int32_t result) override;

  // The oldest posted message's file, or null.
  store::FileDeclaration* takeMessage();
  // Cancel the build at the progress event number n (counted from 1); 0 never.
  void cancelAtEvent(int n);
  int progressEvents() const;
  std::vector<int32_t> doneResults() const;

 private:
  mutable std::mutex mutex_;
  std::deque<store::FileDeclaration*> messages_;
  int progress_ = 0;
  int cancelAt_ = 0;
  std::vector<int32_t> done_;
};

}  // namespace qv::quorvane
