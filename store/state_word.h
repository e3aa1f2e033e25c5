#pragma once
// The per-file state word: one 32-bit word per driver state, kept by the file layer and read by
// drivers. The rule table of each DriverOperation is written in these bits.

#include <cstdint>

namespace qv::store {

enum StateBit : uint32_t {
  StateOpen = 0x1,             // the file is open
  StateCurrent = 0x2,          // a current record exists (read or added)
  StateLogout = 0x4,           // the file takes part in a LOGOUT transaction
  StateStream = 0x8,           // STREAM is in force (until FLUSH)
  StateLocked = 0x10,          // the file is LOCKed by this program
  StateSequence = 0x20,        // a sequence has been set (SET or RESET)
  StateWritable = 0x40,        // opened with write access
  StateExclusive = 0x80,       // locked, or opened deny-write, deny-read or deny-all
  StateBuilt = 0x100,          // kept per key: the dynamic index has been built
  StateWatch = 0x200,          // WATCH asked for the next read
  StateWatched = 0x400,        // the current record was read under WATCH
  StateHold = 0x800,           // HOLD asked for the next read
  StateHeld = 0x1000,          // the current record is held
  StateResequenced = 0x2000,   // the file's own sequence was set since the last read through a view
  StateBuilding = 0x4000,      // an asynchronous BUILD is running
  StateAsync = 0x8000,         // BUILD is to run asynchronously with progress events
  StateConfigured = 0x10000,   // a property or driver command reached the closed file
};

}  // namespace qv::store
