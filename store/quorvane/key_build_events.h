#pragma once
// Progress and cancelling of an asynchronous BUILD, and its end, as the driver raises
// them toward the program. The driver adapts this to the window toolkit's
// "EVENT:BuildKey" and "EVENT:BuildDone"; tests and programs without a GUI implement it
// directly.

#include <cstddef>
#include <cstdint>

#include "store/quorvane/store_status.h"

namespace qv::quorvane {

class KeyBuildEvents {
 public:
  virtual ~KeyBuildEvents() = default;
  // After scan row rowIndex (counted from 0) of key keyNumber, every progress step.
  // A non-zero answer cancels the build (93).
  virtual int buildKeyEvent(size_t keyNumber, uint32_t rowIndex) = 0;
  // Asked after each event: false when the program closed the table meanwhile, and the
  // build is abandoned at once.
  virtual bool tableStillOpen() { return true; }
  // When the whole asynchronous operation has ended, after its error was posted.
  // A non-zero answer turns success into 93.
  virtual int buildDoneEvent(const StoreStatus& result) {
    (void)result;
    return 0;
  }
};

// The rows between events: step 1..100 (clamped) gives the mask step * 256 - 129; an event
// follows row i when (i & mask) == mask, so step 1 raises one every 128 rows.
inline uint32_t buildProgressMask(int step) {
  if (step < 1) step = 1;
  if (step > 100) step = 100;
  return static_cast<uint32_t>(step) * 256u - 129u;
}

// Ends an asynchronous build: raises the done event and gives the operation's result.
inline StoreStatus finishAsynchronousBuild(const StoreStatus& result, KeyBuildEvents& events) {
  const int answer = events.buildDoneEvent(result);
  return (result.isOk() && answer != 0) ? StoreStatus::error(93) : result;
}

}  // namespace qv::quorvane
