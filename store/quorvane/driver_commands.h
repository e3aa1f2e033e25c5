#pragma once
// The Quorvane driver's commands (SEND), its own properties, and CLEAR.

#include <cstdint>
#include <string>

#include "store/driver.h"
#include "store/quorvane/table_state.h"

namespace qv::quorvane {

// Answers a driver command; unknown commands answer empty without an error.
// The caller holds the file's operation mutex when the table is open.
[[nodiscard]] int32_t sendCommand(TableState& t, const std::string& command, std::string* answer);

// The driver's own properties after the common ones: true when handled.
bool driverProperty(store::DriverOperation op, TableState& t, store::OperationArgs& args, int32_t* result);

// CLEAR(file, fill): the record buffer and the memos (0 blanks, 1 highest, -1 lowest).
void clearRecord(TableState& t, int32_t fill);

inline constexpr int32_t kPropFullBuild = 0x7230;

}  // namespace qv::quorvane
