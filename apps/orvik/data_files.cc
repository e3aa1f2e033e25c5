#include "apps/orvik/data_files.h"

#include <map>

#include "apps/orvik/warnings.h"
#include "platform/runtime_lock.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/transactions.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

thread_local std::map<const store::FileDeclaration*, int> tUses;

// File statements may wait for another process's lock: other procedure threads go on meanwhile.
template <typename F>
int32_t unlocked(F statement) {
  platform::RuntimeLockYield yield;
  return statement();
}

int32_t openOnce(store::FileDeclaration& file, uint8_t mode) {
  int32_t error = unlocked([&] { return store::openFile(file, mode); });
  if (error == store::ErrFileAlreadyLocked) {
    std::string answer;
    // The driver takes recovery as advice; the second open tells whether it helped.
    (void)unlocked([&] { return store::sendCommand(file, "Recover=10", answer); });
    error = unlocked([&] { return store::openFile(file, mode); });
  }
  return error;
}

}  // namespace

int openDataFile(const ClassicTable& table, bool createAllowed, uint8_t mode, bool useDefaultMode) {
  store::FileDeclaration& file = *table.file;
  if (useDefaultMode) mode = kDefaultOpenMode;
  int32_t error = openOnce(file, mode);
  switch (error) {
    case store::ErrNoError:
    case store::ErrFileAlreadyOpen:
      return 0;
    case store::ErrFileNotFound:
      if (!createAllowed) {
        showWarning(4, table.name);
        return error;
      }
      if (unlocked([&] { return store::createFile(file); }) != 0) {
        showWarning(4, table.name);
        return store::lastErrorNumber();
      }
      error = openOnce(file, mode);
      if (error != 0) {
        showWarning(5, table.name);
        return error;
      }
      return 0;
    case store::ErrKeyFileMustBeRebuilt:
      if (showWarning(2, table.name) != tk::kButtonYes) return error;
      if (unlocked([&] { return store::buildFile(file); }) != 0) {
        showWarning(3, table.name);
        return store::lastErrorNumber();
      }
      error = openOnce(file, mode);
      break;
    case store::ErrInvalidRecordDeclaration:
      showWarning(1, table.name);
      return error;
    default:
      break;
  }
  if (error == 0 || error == store::ErrFileAlreadyOpen) return 0;
  if (showWarning(30, table.name) != 0) tk::halt(kHaltExitCode, "Disk Error");
  return error;
}

int useDataFile(const ClassicTable& table) {
  int& uses = tUses[table.file];
  if (uses == 0) {
    const int error = openDataFile(table);
    if (error != 0) return error;
  }
  ++uses;
  return 0;
}

void releaseDataFile(const ClassicTable& table) {
  int& uses = tUses[table.file];
  if (uses <= 0) return;
  if (--uses == 0) {
    // Nothing is left to tell the user on a close that fails: the thread is done with the file.
    (void)unlocked([&] { return store::closeFile(*table.file); });
  }
}

int dataFileUses(const ClassicTable& table) {
  auto it = tUses.find(table.file);
  return it == tUses.end() ? 0 : it->second;
}

int transactedUpdate(const ClassicTable& table, bool fromForm) {
  store::FileDeclaration& file = *table.file;
  store::FileDeclaration* files[] = {&file};
  if (unlocked([&] { return store::logout(kTransactionWait, files); }) != 0) {
    rememberError();
    showWarning(34, "Update", table.name);
    return 1;
  }
  std::string position;
  (void)store::positionOf(file, position);  // a failure leaves it empty and the put reports
  const int32_t error = unlocked([&] { return store::putRecord(file); });
  if (error == 0) {
    if (unlocked([] { return store::commit(); }) == 0) return 0;
    rememberError();
    showWarning(15, table.name);
    return 1;
  }
  if (error == store::ErrRecordChanged) {
    rememberError();
    if (fromForm) {
      showWarning(38);
    } else {
      showWarning(15, "Record Changed by Another Station");
    }
    // Shows the other station's version and watches it, so the next save checks against it.
    (void)unlocked([&] { return store::watchRecord(file); });
    if (unlocked([&] { return store::regetFile(file, position); }) != 0) showWarning(35, table.name);
    return 2;
  }
  rememberError();
  showWarning(15, table.name);
  return 1;
}

int transactedDelete(const ClassicTable& table) {
  store::FileDeclaration& file = *table.file;
  std::string position;
  (void)store::positionOf(*table.key, position);  // a failure leaves it empty and the reget reports
  // rememberError ends the transaction (rolls it back), which leaves the file without a current
  // record: the record is made current again, so that the user's try again deletes it. One that
  // cannot be read any more is told by that try.
  auto failed = [&](int warning, std::string_view t1, std::string_view t2) {
    rememberError();
    (void)unlocked([&] { return store::regetKey(*table.key, position); });
    showWarning(warning, t1, t2);
    return 1;
  };
  store::FileDeclaration* files[] = {&file};
  if (unlocked([&] { return store::logout(kTransactionWait, files); }) != 0) return failed(34, "Delete", table.name);
  int32_t error = unlocked([&] { return store::regetKey(*table.key, position); });
  if (error == 0) error = unlocked([&] { return store::deleteRecord(file); });
  if (error != 0) return failed(17, table.name, {});
  if (unlocked([] { return store::commit(); }) != 0) return failed(17, table.name, {});
  return 0;
}

}  // namespace qv::orvik
