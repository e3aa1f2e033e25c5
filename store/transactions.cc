/*
 * Runs transactions that span several files, one per thread. logout picks its members from the
 * caller's span or the thread's logout list and passes each to enlist, which locks it, runs the
 * driver's LOGOUT and marks its entry in the active-file registry. endTransaction finds the files
 * again by those marks, so a file counts as a member only once marked. The flag that a transaction
 * is active lives in the thread context. endThreadFiles and endProgram end an open transaction
 * before they close files.
 */
#include "store/transactions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/process.h"
#include "store/active_files.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/state_word.h"
#include "store/thread_context.h"

namespace qv::store {
namespace {

// The integer is the lock's waiting time for LockFileSec; the other operations here leave it 0.
int32_t runOn(DriverOperation op, FileDeclaration& file, int32_t integer = 0) {
  OperationArgs args;
  args.integer = integer;
  return runOperation(op, file, args);
}

// Enlists one file in the thread's transaction; 0 or the error that ends the LOGOUT.
int32_t enlist(FileDeclaration& declared, int32_t seconds, int position) {
  FileDeclaration& file = threadInstance(declared);
  if (file.driverState == nullptr) return ErrFileNotOpen;
  std::optional<ActiveFile> entry = findActiveFile(file);
  if (!entry) return ErrUnableToLogTransaction;
  const TransactionCapabilities& caps = entry->capabilities;
  if (caps.lockOnLogout) {
    int32_t locked = runOn(DriverOperation::LockFileSec, file, seconds);
    // A driver that does not know LockFileSec goes on without the lock. Other failures become
    // ErrUnableToLogTransaction, whatever the driver's own number was.
    if (locked != 0 && locked != ErrUnsupportedFunction) return ErrUnableToLogTransaction;
  }
  if (caps.takesPartInLogout) {
    if (runOn(DriverOperation::Logout, file) != 0) {
      // The file is not marked yet, so endTransaction will not find it; the lock taken above has
      // to be released here.
      if (caps.unlockAtEnd) runOn(DriverOperation::Unlock, file);
      return ErrUnableToLogTransaction;
    }
  }
  // Files whose driver takes no part in LOGOUT are marked too, so that the end of the transaction
  // still visits and unlocks them.
  markInTransaction(file, true, platform::threadNumber(), position);
  return 0;
}

// The files in the calling thread's transaction, last registered first.
std::vector<ActiveFile> transactionFiles() {
  const int me = platform::threadNumber();
  // A list of its own, so that endTransaction can clear the marks in the registry while it walks
  // this one.
  std::vector<ActiveFile> files = activeFiles();
  std::erase_if(files, [&](const ActiveFile& e) { return !e.inTransaction || e.transactionThread != me; });
  std::sort(files.begin(), files.end(),
            [](const ActiveFile& a, const ActiveFile& b) { return a.sequence > b.sequence; });
  return files;
}

// Ends the thread's transaction with COMMIT or ROLLBACK on every file in it.
int32_t endTransaction(bool commitIt) {
  ThreadContext& context = threadContext();
  if (!context.transactionActive) {
    postError(ErrLogoutNotActive);
    return ErrLogoutNotActive;
  }
  context.transactionActive = false;
  int32_t last = 0;
  FileDeclaration* lastFile = nullptr;
  std::string lastDriverCode, lastDriverText;
  for (const ActiveFile& entry : transactionFiles()) {
    FileDeclaration& file = *entry.file;
    const bool supported = commitIt ? entry.capabilities.supportsCommit : entry.capabilities.supportsRollback;
    if (supported) {
      int32_t result = runOn(commitIt ? DriverOperation::Commit : DriverOperation::Rollback, file);
      // A later failure replaces an earlier one: if the first file ends with 65 and the next with
      // 30, the caller gets 30 and the second file. The driver's code and text are saved at once
      // because the next operation can overwrite them.
      if (result > 0) {
        last = result;
        lastFile = &file;
        lastDriverCode = driverErrorCode();
        lastDriverText = driverErrorText();
      }
    }
    // The transaction is over whatever its end reported (a driver whose COMMIT fails
    // has rolled the file back): the file leaves LOGOUT state, so that the UNLOCK below
    // is not refused and the next LOGOUT can lock it again.
    if (file.driverState != nullptr) file.driverState->stateWord &= ~StateLogout;
    if (entry.capabilities.unlockAtEnd) runOn(DriverOperation::Unlock, file);
    markInTransaction(file, false, 0, 0);
  }
  if (last != 0) {
    // A later UNLOCK or COMMIT must not hide the failure of the transaction's end,
    // nor the driver's own error code of it.
    postError(last);
    postErrorFile(lastFile);
    if (!lastDriverCode.empty()) postDriverError(lastDriverCode, lastDriverText.c_str());
  }
  return last;
}

// Sorts and walks its own list, so files may leave the registry while the loop runs. Results are
// not looked at: one failing close does not keep the rest open.
void closeEntries(std::vector<ActiveFile> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const ActiveFile& a, const ActiveFile& b) { return a.sequence > b.sequence; });
  for (const ActiveFile& entry : entries) {
    runOn(classicFlavour() ? DriverOperation::Destroy : DriverOperation::Close, *entry.file);
  }
}

}  // namespace

bool transactionActive() { return threadContext().transactionActive; }

int32_t logout(int32_t seconds, std::span<FileDeclaration* const> files) {
  ThreadContext& context = threadContext();
  if (context.transactionActive) {
    postError(ErrLogoutAlreadyActive);
    return ErrLogoutAlreadyActive;
  }
  std::vector<std::pair<FileDeclaration*, int32_t>> members;
  if (!files.empty()) {
    int position = 1;
    for (FileDeclaration* file : files) members.emplace_back(file, position++);
  } else {
    members = context.logoutList;
    // Stable, so files with equal numbers keep the order in which they were put in the list.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    if (members.empty()) {
      postError(ErrUnableToLogTransaction);
      return ErrUnableToLogTransaction;
    }
  }
  // Emptied even if a file then fails to enlist, and also when the caller named the files itself;
  // the next LOGOUT by list needs it filled anew.
  context.logoutList.clear();
  // Set before the first enlist, because endTransaction refuses to roll back while the flag is
  // off.
  context.transactionActive = true;
  for (const auto& [file, position] : members) {
    // A null entry still uses up its position: {a, null, b} enlists a as 1 and b as 3.
    if (file == nullptr) continue;
    int32_t error = enlist(*file, seconds, position);
    if (error != 0) {
      endTransaction(false);
      // Posted after the rollback, whose own operations and errors would otherwise cover the
      // reason the LOGOUT failed.
      postError(error);
      postErrorFile(file);
      return error;
    }
  }
  return 0;
}

int32_t commit() { return endTransaction(true); }
int32_t rollback() { return endTransaction(false); }

int32_t setLogoutListNumber(FileDeclaration& declared, int32_t number) {
  FileDeclaration& file = threadInstance(declared);
  if (file.driverState == nullptr || !file.driverState->isOpen()) return ErrFileNotOpen;
  auto& list = threadContext().logoutList;
  // Any old entry goes first, so a file is listed at most once: number 7 and then 2 leaves a
  // single entry with 2.
  std::erase_if(list, [&](const auto& member) { return &threadInstance(*member.first) == &file; });
  if (number >= 0) list.emplace_back(&file, number);
  return 0;
}

int32_t logoutListNumber(const FileDeclaration& declared) {
  for (const auto& [file, number] : threadContext().logoutList) {
    // The list holds thread instances, while the caller may pass either the instance or the
    // declaration it came from.
    if (file == &declared || file->threadOrigin == &declared || declared.threadOrigin == file) return number;
  }
  return 0;
}

void endThreadFiles(ProgramEnd how) {
  ThreadContext& context = threadContext();
  if (context.transactionActive) {
    if (how == ProgramEnd::Normal) {
      leaveInErrorState(commit());
    } else {
      leaveInErrorState(rollback());
    }
  }
  std::vector<ActiveFile> open = activeFiles();
  // Keeps only this thread's own instances; files without THREAD stay open for the rest of the
  // program.
  std::erase_if(open, [&](const ActiveFile& e) {
    return std::none_of(context.instances.begin(), context.instances.end(),
                        [&](const auto& i) { return &i.second->file == e.file; });
  });
  closeEntries(std::move(open));
  for (auto& [original, instance] : context.instances) {
    // closeEntries works from the registry, so this catches instances that still have driver state
    // after it.
    if (instance->file.driverState == nullptr) continue;
    if (classicFlavour()) {
      runOn(DriverOperation::Destroy, instance->file);
    }
    dropDriverState(instance->file);
  }
  context.instances.clear();
  // The list holds plain pointers that may lead to the instances just cleared.
  context.logoutList.clear();
}

void endProgram(ProgramEnd how) {
  ThreadContext& context = threadContext();
  if (context.transactionActive) {
    if (how == ProgramEnd::Normal) {
      leaveInErrorState(commit());
    } else {
      leaveInErrorState(rollback());
    }
  }
  const int me = platform::threadNumber();
  std::vector<ActiveFile> open = activeFiles();
  // Leaves out the THREAD instances registered by other threads.
  std::erase_if(open, [&](const ActiveFile& e) { return e.file->threadOrigin != nullptr && e.thread != me; });
  closeEntries(std::move(open));
  // The transaction is inactive by now, so this does not end it twice; it cleans up the instances
  // and the logout list.
  endThreadFiles(how);
}

}  // namespace qv::store
