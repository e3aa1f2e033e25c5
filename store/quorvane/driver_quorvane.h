#pragma once
// The "QUORVANE" driver: the file layer's operations on tables stored in
// Quorvane data files.
//
// registerQuorvaneDriver() registers it once per process (programs and tests
// call it at start-up). Each FileDeclaration gets a TableState; operations on
// one physical file run one at a time in the process (the file's operation
// mutex), and processes share the file through the byte-range lock protocol.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/driver.h"

namespace qv::quorvane {

class QuorvaneDriver : public store::Driver {
 public:
  std::string_view name() const override { return "QUORVANE"; }
  store::TransactionCapabilities transactionCapabilities() const override;
  bool implements(int number) const override;
  bool storesType(uint8_t typeCode) const override;
  std::unique_ptr<store::DriverState> createState(store::FileDeclaration& file, int32_t& error) override;
  [[nodiscard]] int32_t perform(store::DriverOperation op, store::FileDeclaration& file, store::DriverState& state,
                  store::OperationArgs& args) override;
  // Runs NEXT or PREVIOUS for a batch of records under one hold of the file.
  [[nodiscard]] bool readRecords(store::FileDeclaration& file, store::DriverState& state,
                                 store::RecordBatch& batch) override;
  // The commit policy after the operation (and after its trace line); gives
  // back the file's operation lock that perform() kept.
  [[nodiscard]] int32_t afterOperation(store::DriverOperation op, store::FileDeclaration& file, store::DriverState& state,
                         int32_t result) override;
  std::string tracedName(const store::FileDeclaration& file, const store::DriverState& state) const override;
  // A blob's contents as the table last read or wrote them; a MEMO's buffer.
  std::string_view memoContents(const store::FileDeclaration& file, const store::DriverState& state,
                                int index) const override;
};

// Registers the driver (once; later calls return the same driver).
QuorvaneDriver& registerQuorvaneDriver();

// The answer of the driver command "REGISTER": a handle (decimal) that names the
// driver's registration block in registrationForHandle, never a memory address.
const store::DriverRegistration* registrationForHandle(int64_t handle);

// The queues the driver command "PNMQ=" may fill, by the number a program
// registered them under; unknown numbers are refused. The function receives
// each table name of the file.
void registerNameQueue(int64_t number, std::function<void(const std::string& tableName)> add);
void unregisterNameQueue(int64_t number);

}  // namespace qv::quorvane
