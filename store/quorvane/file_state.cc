#include "store/quorvane/file_state.h"

#include <cstdio>
#include <cstdlib>

namespace qv::quorvane {
namespace {

using F = FileState;
using L = LockLevel;

struct FileEdge {
  FileState from;
  FileState to;
};

// Every transition, named by what causes it.
constexpr FileEdge kFileEdges[] = {
    // load: an acquire reads the header (loadHeader, recoverPending)
    {F::kUnloaded, F::kSettled},
    {F::kUnloaded, F::kOldBesideArea},
    {F::kUnloaded, F::kThroughArea},
    {F::kSettled, F::kOldBesideArea},
    {F::kSettled, F::kThroughArea},
    {F::kOldBesideArea, F::kSettled},
    {F::kOldBesideArea, F::kThroughArea},
    {F::kThroughArea, F::kSettled},  // also: the area read through was settled
    {F::kThroughArea, F::kOldBesideArea},
    // reopen: a kept file opened again, proved or not
    {F::kKept, F::kReopened},
    {F::kReopened, F::kSettled},
    {F::kReopened, F::kUnloaded},
    // change: a page or the header changes (on a read-only handle even while reading
    // through or beside an area; its commit then fails)
    {F::kSettled, F::kChanged},
    {F::kOldBesideArea, F::kChanged},
    {F::kThroughArea, F::kChanged},
    // commit: phase one, phase two; a file in memory discards to an empty settled state
    {F::kChanged, F::kAreaWritten},
    {F::kAreaWritten, F::kSettled},
    {F::kChanged, F::kSettled},
    // drop: a failure, a discard or a writer's reload forgets header and cache
    {F::kSettled, F::kUnloaded},
    {F::kOldBesideArea, F::kUnloaded},
    {F::kThroughArea, F::kUnloaded},
    {F::kChanged, F::kUnloaded},
    {F::kAreaWritten, F::kUnloaded},
    // keep: the last close of a settled file
    {F::kSettled, F::kKept},
};

struct LockEdge {
  LockLevel from;
  LockLevel to;
};

constexpr LockEdge kLockEdges[] = {
    // acquire
    {L::kNone, L::kOnCache},
    {L::kNone, L::kSole},
    {L::kNone, L::kReader},
    {L::kNone, L::kUpdate},
    // settle a read made on the cache: take the slot (or give up)
    {L::kOnCache, L::kReader},
    {L::kOnCache, L::kNone},
    // shut readers out, and let them in again
    {L::kNone, L::kExclusive},
    {L::kSole, L::kExclusive},
    {L::kUpdate, L::kExclusive},
    {L::kExclusive, L::kNone},
    {L::kExclusive, L::kSole},
    {L::kExclusive, L::kUpdate},
    // release
    {L::kSole, L::kNone},
    {L::kReader, L::kNone},
    {L::kUpdate, L::kNone},
};

}  // namespace

const char* stateName(FileState state) {
  switch (state) {
    case F::kUnloaded: return "unloaded";
    case F::kSettled: return "settled";
    case F::kOldBesideArea: return "old beside area";
    case F::kThroughArea: return "through area";
    case F::kChanged: return "changed";
    case F::kAreaWritten: return "area written";
    case F::kKept: return "kept";
    case F::kReopened: return "reopened";
  }
  return "?";
}

const char* lockName(LockLevel level) {
  switch (level) {
    case L::kNone: return "none";
    case L::kOnCache: return "on cache";
    case L::kSole: return "sole";
    case L::kReader: return "reader";
    case L::kUpdate: return "update";
    case L::kExclusive: return "exclusive";
  }
  return "?";
}

bool fileTransitionAllowed(FileState from, FileState to) {
  if (from == to) return true;
  for (const FileEdge& e : kFileEdges) {
    if (e.from == from && e.to == to) return true;
  }
  return false;
}

bool lockTransitionAllowed(LockLevel from, LockLevel to) {
  if (from == to) return true;
  for (const LockEdge& e : kLockEdges) {
    if (e.from == from && e.to == to) return true;
  }
  return false;
}

void stateBreach(const char* what, const char* detail) {
  std::fprintf(stderr, "QuorvaneFile state breach: %s (%s)\n", what, detail);
  std::abort();
}

}  // namespace qv::quorvane
