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
#include <cstring>
#include <memory>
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
  // An entry's place in a sorted order: its first eight bytes as a big-endian number
  // (zero-filled past a short entry), so that most comparisons are one integer
  // comparison; the remaining bytes are compared only when those are equal.
  struct Slot {
    uint64_t prefix;
    uint32_t index;  // the entry's number in memory_, or the run's in readers_
  };
  struct RunReader {
    uint64_t offset = 0;    // next unread byte of the run in the spill area
    uint64_t remaining = 0; // entries not yet taken
    std::string piece;      // the last 500-byte read
    size_t pieceAt = 0;
    std::string current;    // the entry at the head of this run
  };

  uint64_t prefixOf(const uint8_t* entry) const;
  const uint8_t* memoryEntry(uint32_t index) const {
    return reinterpret_cast<const uint8_t*>(memory_.data()) + size_t{index} * entrySize_;
  }
  const uint8_t* headEntry(uint32_t run) const {
    return reinterpret_cast<const uint8_t*>(readers_[run].current.data());
  }
  // Byte order of the entries a and b whose prefixes are equal: the bytes past the
  // prefix, then the index (earlier first), so equal entries keep their order.
  bool tieBefore(const uint8_t* a, uint32_t ai, const uint8_t* b, uint32_t bi) const {
    if (entrySize_ > 8) {
      const int c = std::memcmp(a + 8, b + 8, entrySize_ - 8);
      if (c != 0) return c < 0;
    }
    return ai < bi;
  }
  bool headBefore(const Slot& a, const Slot& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return tieBefore(headEntry(a.index), a.index, headEntry(b.index), b.index);
  }
  void siftDownHead(size_t at);

  platform::OsError writeRun();
  void sortMemory();
  platform::OsError advance(RunReader* r);  // loads r->current (r->remaining > 0)
  platform::OsError readRunBytes(RunReader* r, void* out, size_t n);

  size_t entrySize_;
  KeySorterLimits limits_;
  std::string memory_;            // entries gathered, entrySize_ each
  std::vector<Slot> order_;       // their sorted order
  std::vector<Slot> scratch_;     // the other half of the radix sort's passes
  std::string runBytes_;          // a sorted run on its way to the spill area
  size_t drained_ = 0;
  SpillArea spill_;
  std::vector<uint64_t> runs_;    // offsets of the runs in the spill area
  std::vector<RunReader> readers_;
  std::vector<Slot> heads_;       // the runs' head entries, a heap with the smallest on top
  bool finished_ = false;
  bool failed_ = false;
  platform::OsError error_ = 0;
  std::string out_;
};

}  // namespace qv::quorvane
