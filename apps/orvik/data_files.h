// The shared routines over the data files: opening with recovery and repair, a per-thread
// use count so each procedure opens a file on first use and closes what it opened, and the
// transacted change and delete of the current record.
#pragma once

#include <cstdint>
#include <string>

#include "apps/orvik/classic_table.h"

namespace qv::orvik {

// Read/write, deny none.
constexpr uint8_t kDefaultOpenMode = 0x42;

// Opens the file: a file another opener locked is recovered ("Recover=10") and opened
// again, a missing one is created when `createAllowed`, a key file that must be rebuilt is
// rebuilt when the user agrees; failures show their warning and end the program. Returns 0
// when the file is open.
int openDataFile(const ClassicTable& table, bool createAllowed = true, uint8_t mode = kDefaultOpenMode,
                 bool useDefaultMode = true);

// The per-thread use count: the first use opens the file, the last release closes it.
int useDataFile(const ClassicTable& table);
void releaseDataFile(const ClassicTable& table);
int dataFileUses(const ClassicTable& table);

// Writes the record buffer over the current record inside a transaction: 0 done, 1 failed,
// 2 changed by another station (the buffer then holds that station's version).
int transactedUpdate(const ClassicTable& table, bool fromForm);
// Deletes the record at the current key position inside a transaction: 0 done, 1 failed.
int transactedDelete(const ClassicTable& table);

// How long a transaction waits for the file, in seconds.
constexpr int kTransactionWait = 2;

}  // namespace qv::orvik
