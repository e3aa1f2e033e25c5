/*
 * Keeps a process-wide list of driver pointers looked up by name, and describes a driver by asking
 * it about each candidate operation number and type code. The mutex guards the list and not the
 * driver objects, which the registry does not own.
 */
#include "store/driver.h"

#include <mutex>
#include <vector>

namespace qv::store {
namespace {

struct DriverRegistry {
  std::mutex mutex;
  std::vector<Driver*> drivers;
};

DriverRegistry& driverRegistry() {
  static DriverRegistry* instance = new DriverRegistry();
  return *instance;
}

}  // namespace

void registerDriver(Driver* driver) {
  if (driver == nullptr) return;
  DriverRegistry& r = driverRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The reference lets a driver with a known name take over the existing slot, so no name appears
  // twice.
  for (Driver*& known : r.drivers) {
    if (known->name() == driver->name()) {
      known = driver;
      return;
    }
  }
  r.drivers.push_back(driver);
}

void unregisterDriver(Driver* driver) {
  DriverRegistry& r = driverRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Matches the address, not the name, so a driver that was already replaced cannot remove its
  // successor.
  std::erase(r.drivers, driver);
}

Driver* findDriver(std::string_view name) {
  DriverRegistry& r = driverRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Driver* known : r.drivers) {
    if (known->name() == name) return known;
  }
  return nullptr;
}

DriverRegistration registrationOf(const Driver& driver) {
  DriverRegistration block;
  block.name = std::string(driver.name());
  block.title = std::string(driver.title());
  block.capabilities = driver.transactionCapabilities();
  for (int n = 1; n <= kLastNamedNumber; ++n) {
    if (operationRule(n, true).exists && driver.implements(n)) block.operations.push_back(static_cast<uint8_t>(n));
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 1; code < 256; ++code) {
    if (driver.storesType(static_cast<uint8_t>(code))) block.types.push_back(static_cast<uint8_t>(code));
  }
  return block;
}

}  // namespace qv::store
