#pragma once
// The states of one QuorvaneFile: what its header and cached pages are (FileState) and
// which byte-range locks its handle holds (LockLevel), with the transitions each allows.
// The table in this folder's README draws the same machine.
//
// Every change of state goes through QuorvaneFile::enter or QuorvaneFile::lockTo, which in
// debug and sanitizer builds check that the transition is one of these and that the new
// state's invariants hold; a breach stops the process with both states named.

#include <cstdint>

namespace qv::quorvane {

// The header and cached pages as this process holds them.
enum class FileState : uint8_t {
  kUnloaded,        // no header known (nothing cached): the next acquire reads it
  kSettled,         // the header of a settled state; cached pages are that state's
  kOldBesideArea,   // the disk shows a pending area that does not count (torn, cut, or its
                    // transaction still registered): the old state is read from the homes
  kThroughArea,     // another commit's pending area is read through its shadow map
  kChanged,         // this process changed pages or the header; nothing written yet
  kAreaWritten,     // phase one done: the shadow area is durable and the header on disk
                    // pending; the pages go home in phase two
  kKept,            // closed, the clean cache kept for the next open of the same file
  kReopened,        // opened again from kKept: the cache holds only if the header on disk is
                    // byte for byte the one it belongs to
};
inline constexpr int kFileStateCount = 8;

// The byte-range locks of the file's handle for the operation under way.
enum class LockLevel : uint8_t {
  kNone,       // not acquired
  kOnCache,    // acquired without a lock on a header that shows the cache current; the first
               // page read from disk takes a reader slot first
  kSole,       // acquired without a lock: the sharing mode lets no other handle write, or the
               // file lives in memory
  kReader,     // one reader slot
  kUpdate,     // the update byte: the one writer
  kExclusive,  // every reader slot, on top of the level below it: a commit's or a replay's
               // header writes
};
inline constexpr int kLockLevelCount = 6;

const char* stateName(FileState state);
const char* lockName(LockLevel level);

// Whether the machine lets a file go from `from` to `to` (staying put is always allowed).
bool fileTransitionAllowed(FileState from, FileState to);
bool lockTransitionAllowed(LockLevel from, LockLevel to);

// The checks run in debug and sanitizer builds only.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(QV_STATE_CHECKS)
inline constexpr bool kStateChecks = true;
#else
inline constexpr bool kStateChecks = false;
#endif

// Stops the process: a state machine was broken, and going on could damage a file.
[[noreturn]] void stateBreach(const char* what, const char* detail);

}  // namespace qv::quorvane
