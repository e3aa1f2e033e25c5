/*
 * Keeps one process-wide list of open files, matched by the address of the declaration instance.
 * Registering, unregistering and transaction marks change the list under its mutex. Lookups hand
 * out copies made under the same lock, so a result stays readable afterwards but does not follow
 * later changes.
 */
#include "store/active_files.h"

#include <algorithm>
#include <mutex>

#include "platform/process.h"

namespace qv::store {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ActiveFile> entries;
  uint64_t nextSequence = 1;
};

Registry& registry() {
  // Allocated once and never deleted, so calls made while static objects are being destroyed still
  // find a live registry.
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

void registerActiveFile(FileDeclaration& file, Driver& driver, uint8_t access) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A file registered again loses its old entry first: it keeps a single entry, moves to the end
  // with a new sequence number, and starts outside a transaction.
  auto found = std::find_if(r.entries.begin(), r.entries.end(),
                            [&](const ActiveFile& e) { return e.file == &file; });
  if (found != r.entries.end()) r.entries.erase(found);
  ActiveFile entry;
  entry.file = &file;
  entry.driver = &driver;
  entry.thread = platform::threadNumber();
  entry.access = access;
  entry.capabilities = driver.transactionCapabilities();
  entry.sequence = r.nextSequence++;
  r.entries.push_back(entry);
}

void unregisterActiveFile(const FileDeclaration& file) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::erase_if(r.entries, [&](const ActiveFile& e) { return e.file == &file; });
}

std::optional<ActiveFile> findActiveFile(const FileDeclaration& file) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const ActiveFile& e : r.entries) {
    if (e.file == &file) return e;
  }
  return std::nullopt;
}

std::vector<ActiveFile> activeFiles() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.entries;
}

void markInTransaction(const FileDeclaration& file, bool inTransaction, int thread, int position) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (ActiveFile& e : r.entries) {
    if (e.file == &file) {
      e.inTransaction = inTransaction;
      // Leaving a transaction zeroes the thread and position, whatever the caller passed.
      e.transactionThread = inTransaction ? thread : 0;
      e.logoutPosition = inTransaction ? position : 0;
    }
  }
}

}  // namespace qv::store
