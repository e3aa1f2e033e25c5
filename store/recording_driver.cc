/*
 * Plays a storage driver whose behaviour is scripted in advance. Scripting calls fill maps keyed
 * by operation; perform logs the call, then looks for a corruption, a failure, and last an answer
 * or text, and afterOperation can still turn a success into an error. Failures and corruptions are
 * used up by one call, while answers and texts stay. One mutex guards the log, the scripts and the
 * count of live states. It isn't recursive, so it is released before code that may come back into
 * the driver.
 */
#include "store/recording_driver.h"

#include <algorithm>

#include "platform/process.h"
#include "store/error_state.h"
#include "store/properties.h"

namespace qv::store {

// Counts itself in and out of statesAlive_, which lets a test spot a state that was leaked or
// dropped too early. It holds a plain reference, so the driver must outlive each state it made.
class RecordingDriver::RecordingState : public DriverState {
 public:
  explicit RecordingState(RecordingDriver& driver) : driver_(driver) {
    std::lock_guard<std::mutex> lock(driver_.mutex_);
    ++driver_.statesAlive_;
  }
  ~RecordingState() override {
    std::lock_guard<std::mutex> lock(driver_.mutex_);
    --driver_.statesAlive_;
  }

 private:
  RecordingDriver& driver_;
};

RecordingDriver::RecordingDriver(std::string name) : name_(std::move(name)) {
  capabilities_ = TransactionCapabilities{true, true, true, true, true};
}

RecordingDriver::~RecordingDriver() { unregisterDriver(this); }

bool RecordingDriver::implements(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(unimplemented_.begin(), unimplemented_.end(), static_cast<DriverOperation>(number)) ==
         unimplemented_.end();
}

bool RecordingDriver::storesType(uint8_t typeCode) const { return typeCode >= 1 && typeCode <= 27; }

std::unique_ptr<DriverState> RecordingDriver::createState(FileDeclaration& file, int32_t& error) {
  (void)file;
  {
    // The inner block ends the lock before make_unique: the RecordingState constructor takes the
    // same mutex and would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (createFailure_ != 0) {
      error = createFailure_;
      createFailure_ = 0;
      return nullptr;
    }
  }
  return std::make_unique<RecordingState>(*this);
}

int32_t RecordingDriver::perform(DriverOperation op, FileDeclaration& file, DriverState& state,
                                 OperationArgs& args) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Logged before any script is looked up, so failing calls show up in calls() too.
  calls_.push_back(Call{op, &file, keyNumber(file, args.key), args.integer, args.text, platform::threadNumber()});
  // Corruption goes first; a failure scripted for the same operation stays pending for the next
  // perform.
  if (auto corrupt = corruptions_.find(op); corrupt != corruptions_.end()) {
    state.corruptionStatus = corrupt->second;
    corruptions_.erase(corrupt);
    lock.unlock();
    postDriverError(std::to_string(state.corruptionStatus), "Possible data corruption in file");
    return ErrFileSystemError;
  }
  if (auto failure = failures_.find(op); failure != failures_.end()) {
    // Copied out because erase destroys the map entry.
    const int32_t result = failure->second.first;
    const std::string code = failure->second.second.first;
    const std::string text = failure->second.second.second;
    failures_.erase(failure);
    lock.unlock();
    if (!code.empty()) postDriverError(code, text.empty() ? nullptr : text.c_str());
    return result;
  }
  if (auto answer = answers_.find(op); answer != answers_.end()) args.answer = answer->second;
  if (auto text = texts_.find(op); text != texts_.end()) args.resultText = text->second;
  lock.unlock();

  switch (op) {
    case DriverOperation::Name:
      // A text from setText wins; otherwise state.name answers.
      if (args.resultText.empty()) args.resultText = state.name;
      return 0;
    case DriverOperation::GetProperty:
    case DriverOperation::SetProperty:
    case DriverOperation::GetPropertyKey: {
      int32_t result = 0;
      // A property the common code doesn't answer still counts as a success.
      if (answerCommonProperty(op, *this, file, state, args, result)) return result;
      return 0;
    }
    default:
      return 0;
  }
}

int32_t RecordingDriver::afterOperation(DriverOperation op, FileDeclaration& file, DriverState& state,
                                        int32_t result) {
  (void)file, (void)state;
  std::lock_guard<std::mutex> lock(mutex_);
  // A result that is already an error passes through and leaves the script waiting for the next
  // success.
  if (auto failure = afterFailures_.find(op); failure != afterFailures_.end() && result == 0) {
    result = failure->second;
    afterFailures_.erase(failure);
  }
  return result;
}

// A second call for the same op replaces the pending failure rather than queueing behind it.
void RecordingDriver::failNext(DriverOperation op, int32_t result, std::string driverCode, std::string driverText) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_[op] = {result, {std::move(driverCode), std::move(driverText)}};
}

void RecordingDriver::setAnswer(DriverOperation op, int64_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[op] = answer;
}

void RecordingDriver::setText(DriverOperation op, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[op] = std::move(text);
}

// 0 means no failure, so failCreate(0) withdraws a pending one.
void RecordingDriver::failCreate(int32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  createFailure_ = error;
}

void RecordingDriver::corruptOn(DriverOperation op, uint32_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  corruptions_[op] = status;
}

void RecordingDriver::setUnimplemented(DriverOperation op) {
  std::lock_guard<std::mutex> lock(mutex_);
  unimplemented_.push_back(op);
}

void RecordingDriver::failAfter(DriverOperation op, int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  afterFailures_[op] = result;
}

std::vector<RecordingDriver::Call> RecordingDriver::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<DriverOperation> RecordingDriver::operations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<DriverOperation> ops;
  for (const Call& call : calls_) ops.push_back(call.op);
  return ops;
}

void RecordingDriver::clearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

int RecordingDriver::statesAlive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statesAlive_;
}

}  // namespace qv::store
