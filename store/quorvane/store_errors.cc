/*
 * Turns each kind of page-store outcome into one error number and leaves the details in the driver
 * or system error state.
 */
#include "store/quorvane/store_errors.h"

#include <string>

#include "platform/os_error.h"
#include "store/driver.h"
#include "store/error_state.h"

namespace qv::quorvane {

int32_t reportStoreStatus(const StoreStatus& status, store::DriverState* state) {
  switch (status.kind()) {
    case StoreStatus::Kind::kOk:
      return store::ErrNoError;
    case StoreStatus::Kind::kCorruption:
      if (state) state->corruptionStatus = uint32_t(status.code());
      store::postDriverError(std::to_string(status.code()), state ? kCorruptionText : kNoTableText);
      return store::ErrFileSystemError;
    case StoreStatus::Kind::kError:
      return status.code();
    case StoreStatus::Kind::kOsError:
      // Tested before noteSystemError, so a sharing violation returns without noting a system
      // error.
      if (status.code() == platform::os_error::kSharingViolation) return store::ErrAccessDenied;
      store::noteSystemError(status.code());
      return store::ErrSystemBase + status.code();
  }
  // Reached only by a kind the switch does not list.
  return store::ErrFileSystemError;
}

}  // namespace qv::quorvane
