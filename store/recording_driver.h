#pragma once
// A driver for tests: it records every operation it receives and answers as it is told.
//
// The file layer's rules, transactions, per-thread instances and trace are tested against it,
// and the layers above can use it before a real driver is at hand. By default every operation
// succeeds and changes nothing; a test scripts results, answers, texts, a failing state creation
// or a corruption status. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "store/driver.h"

namespace qv::store {

class RecordingDriver : public Driver {
 public:
  struct Call {
    DriverOperation op;
    FileDeclaration* file;  // the instance the frame handed over
    int key;                // key number, -1 without a key
    int32_t integer;
    std::string text;
    int thread;
  };

  explicit RecordingDriver(std::string name = "RECORDING");
  ~RecordingDriver() override;

  std::string_view name() const override { return name_; }
  TransactionCapabilities transactionCapabilities() const override { return capabilities_; }
  bool implements(int number) const override;
  bool storesType(uint8_t typeCode) const override;
  std::unique_ptr<DriverState> createState(FileDeclaration& file, int32_t& error) override;
  [[nodiscard]] int32_t perform(DriverOperation op, FileDeclaration& file, DriverState& state, OperationArgs& args) override;
  [[nodiscard]] int32_t afterOperation(DriverOperation op, FileDeclaration& file, DriverState& state, int32_t result) override;

  // --- scripting ---
  void setCapabilities(const TransactionCapabilities& capabilities) { capabilities_ = capabilities; }
  // The next perform of `op` returns `result` (once). A driver code, when given, is posted too.
  void failNext(DriverOperation op, int32_t result, std::string driverCode = {}, std::string driverText = {});
  // Every perform of `op` gives this answer (EOF, RECORDS, POINTER, ...) or text.
  void setAnswer(DriverOperation op, int64_t answer);
  void setText(DriverOperation op, std::string text);
  // The next state creation fails with `error`.
  void failCreate(int32_t error);
  // The next perform of `op` marks the state corrupt with `status` and fails with 90.
  void corruptOn(DriverOperation op, uint32_t status);
  // Operations the driver claims not to implement.
  void setUnimplemented(DriverOperation op);
  // The result afterOperation turns a success of `op` into (once).
  void failAfter(DriverOperation op, int32_t result);

  // --- inspection ---
  std::vector<Call> calls() const;
  std::vector<DriverOperation> operations() const;
  void clearCalls();
  int statesAlive() const;

 private:
  class RecordingState;

  std::string name_;
  TransactionCapabilities capabilities_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<DriverOperation, std::pair<int32_t, std::pair<std::string, std::string>>> failures_;
  std::map<DriverOperation, int32_t> afterFailures_;
  std::map<DriverOperation, int64_t> answers_;
  std::map<DriverOperation, std::string> texts_;
  std::map<DriverOperation, uint32_t> corruptions_;
  std::vector<DriverOperation> unimplemented_;
  int32_t createFailure_ = 0;
  int statesAlive_ = 0;
};

}  // namespace qv::store
