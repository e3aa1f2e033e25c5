#pragma once
// The external sorter BUILD feeds (encoded value, RecordNumber) entries into, so that
// entries reach the tree in key order and pages fill left to right.
//
// Entries gather in memory; about every megabyte they are sorted and written out as a
// run (u32 entry count, then the entries). Runs go to a spill area that stays in memory
// for its first 16 KB and continues in a temporary file (written in 16 KB blocks through
// the platform layer, deleted at the end). At the end the runs are merged, each read in
// 500-byte pieces; without runs the memory is drained directly.
//
// Failures of the temporary file (creating, writing, reading) come back as the
// operating-system error; the sorter then yields nothing more.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "platform/env.h"

namespace qv::quorvane {

struct KeySorterLimits {
  size_t runBytes = 999999;         // a run is written when the memory holds this much
  size_t runEntries = 0x3FFFFFE6;   // ... or this many entries
  size_t spillMemory = 16384;       // bytes of runs kept in memory before the file
  size_t blockSize = 16384;         // writes of the temporary file
  size_t readPiece = 500;           // reads of one run while merging
};

// Runs spilled beyond the in-memory part live in a temporary file.
class SpillArea {
 public:
  SpillArea(platform::Env* env, const KeySorterLimits& limits) : env_(env), limits_(limits) {}
  ~SpillArea();
  SpillArea(const SpillArea&) = delete;
  SpillArea& operator=(const SpillArea&) = delete;

  platform::OsError append(const void* data, size_t n);
  // Writes out the last partial block; reads see everything appended before it.
  platform::OsError flush();
  platform::OsError read(uint64_t offset, void* buffer, size_t n, size_t* got);
  uint64_t size() const { return size_; }
  bool usesFile() const { return file_ != nullptr; }

 private:
  platform::OsError writeBlock();

  platform::Env* env_;
  KeySorterLimits limits_;
  std::string memory_;  // the first spillMemory bytes
  std::unique_ptr<platform::FileHandle> file_;
  std::string path_;
  std::string block_;        // bytes not yet written to the file
  uint64_t fileBytes_ = 0;   // bytes written to the file
  uint64_t size_ = 0;
};

class KeySorter {
 public:
  // entrySize: L + 4 bytes. env: where the temporary file is made (default: the
  // runtime's Env).
  explicit KeySorter(size_t entrySize, platform::Env* env = nullptr,
                     const KeySorterLimits& limits = KeySorterLimits());
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  platform::OsError add(const uint8_t* entry);
  // Ends the input and prepares reading in order.
  platform::OsError finish();
  // The next entry in byte order (valid until the next call); false at the end or after
  // a failure, which *error then tells (0 at a plain end).
  bool next(const uint8_t** entry, platform::OsError* error);

  size_t runCount() const { return runs_.size(); }
  bool spilledToFile() const { return spill_.usesFile(); }

 private:
  struct RunReader {
    uint64_t offset = 0;    // next unread byte of the run in the spill area
    uint64_t remaining = 0; // entries not yet taken
    std::string piece;      // the last 500-byte read
    size_t pieceAt = 0;
    std::string current;    // the entry at the head of this run
  };
  struct HeadOrder {
    const KeySorter* sorter;
    bool operator()(size_t a, size_t b) const;
  };

  platform::OsError writeRun();
  void sortMemory();
  platform::OsError advance(RunReader* r);  // loads r->current (r->remaining > 0)
  platform::OsError readRunBytes(RunReader* r, void* out, size_t n);

  size_t entrySize_;
  KeySorterLimits limits_;
  std::string memory_;            // entries gathered, entrySize_ each
  std::vector<uint32_t> order_;   // their sorted order
  struct SortItem {
    uint64_t prefix;  // the entry's first eight bytes, big-endian
    uint32_t index;
  };
  std::vector<SortItem> sortItems_;  // kept for the next run's sort
  size_t drained_ = 0;
  SpillArea spill_;
  std::vector<uint64_t> runs_;    // offsets of the runs in the spill area
  std::vector<RunReader> readers_;
  std::priority_queue<size_t, std::vector<size_t>, HeadOrder> heads_;
  bool finished_ = false;
  bool failed_ = false;
  platform::OsError error_ = 0;
  std::string out_;
};

}  // namespace qv::quorvane
