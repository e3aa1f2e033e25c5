// Reporting page-store outcomes through the file layer's error state.
#pragma once

#include <cstdint>

#include "store/quorvane/store_status.h"

namespace qv::store {
class DriverState;
}

namespace qv::quorvane {

// The driver error text of a consistency failure, and the one used when no
// table is current.
inline constexpr const char* kCorruptionText = "Possible data corruption in file";
inline constexpr const char* kNoTableText = "Quorvane File Driver Error";

// Turns `status` into the error number a driver operation returns. A
// corruption posts its number as the driver error code with the corruption
// text, marks `state` (when given) so that the table refuses all but CLOSE and
// NAME, and gives 90; an operating-system error gives 300 + its number (a
// sharing violation gives 5); a file-layer error is returned as it is.
int32_t reportStoreStatus(const StoreStatus& status, store::DriverState* state);

}  // namespace qv::quorvane
