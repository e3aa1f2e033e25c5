/*
 * Sends a table of outcomes through reportStoreStatus and checks the returned number together with
 * what it leaves behind: driver code, driver text and the corruption mark of the state.
 */
#include "store/quorvane/store_errors.h"

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "store/driver.h"
#include "store/error_state.h"

namespace qv::quorvane {
namespace {

// Adds nothing; it only gives the test a state object to pass.
class PlainState : public store::DriverState {};

struct ReportCase {
  const char* name;
  StoreStatus status;
  bool withTable;
  int32_t result;
  const char* driverCode;
  const char* driverText;
  uint32_t corruption;
};

TEST(StoreErrorsTest, MapsOutcomesToFileErrors) {
  // Disk full expects 339, which is 300 plus the system's number 39.
  const std::vector<ReportCase> cases = {
      {"corruption of a table", StoreStatus::corruption(kNumberCounterExhausted), true, 90, "1173",
       kCorruptionText, 1173},
      {"corruption without a table", StoreStatus::corruption(kPageSizeClassMismatch), false, 90, "1477",
       kNoTableText, 0},
      {"disk full", StoreStatus::os(platform::os_error::kDiskFull), true, 339, "", "", 0},
      {"sharing violation", StoreStatus::os(platform::os_error::kSharingViolation), true, 5, "", "", 0},
      {"not a data file", StoreStatus::error(kErrorInvalidDataFile), true, 36, "", "", 0},
      {"success", StoreStatus::ok(), true, 0, "", "", 0},
  };
  for (const auto& c : cases) {
    // The driver code and text live outside `state`, so without this a case would see those of the
    // case before.
    store::resetErrors();
    PlainState state;
    EXPECT_EQ(reportStoreStatus(c.status, c.withTable ? &state : nullptr), c.result) << c.name;
    EXPECT_EQ(store::driverErrorCode(), c.driverCode) << c.name;
    EXPECT_EQ(store::driverErrorText(), c.driverText) << c.name;
    EXPECT_EQ(state.corruptionStatus, c.corruption) << c.name;
  }
}

}  // namespace
}  // namespace qv::quorvane
