#pragma once
// The active-file registry: every open file (every thread's instance of a THREAD file), with its
// access mode, its driver's transaction capabilities and its place in the thread's transaction.
// Process-wide and guarded by a mutex. Internal to the file layer; tools may read it.

#include <cstdint>
#include <optional>
#include <vector>

#include "store/declarations.h"
#include "store/driver.h"

namespace qv::store {

struct ActiveFile {
  FileDeclaration* file = nullptr;   // the instance that is open
  Driver* driver = nullptr;
  int thread = 0;                    // thread number of the opener
  uint8_t access = 0;
  TransactionCapabilities capabilities;
  bool inTransaction = false;
  int transactionThread = 0;         // thread whose LOGOUT enlisted it
  int logoutPosition = 0;            // place in the LOGOUT argument list (or list number)
  uint64_t sequence = 0;             // registration order
};

void registerActiveFile(FileDeclaration& file, Driver& driver, uint8_t access);
void unregisterActiveFile(const FileDeclaration& file);
std::optional<ActiveFile> findActiveFile(const FileDeclaration& file);
// A snapshot of the registry in registration order.
std::vector<ActiveFile> activeFiles();
void markInTransaction(const FileDeclaration& file, bool inTransaction, int thread, int position);

}  // namespace qv::store
