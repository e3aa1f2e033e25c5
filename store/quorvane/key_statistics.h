#pragma once
// A key's StatisticsRecord: its entry count and its RebuildMark (0 when every row has its
// entry, else the lowest RecordNumber from which entries may be missing or stale).
//
// Key part TableNumber, F6h, k; data part two little-endian u32 words. A dynamic index
// keeps its statistics in its private tree, so they never reach the file.

#include <cstddef>
#include <cstdint>

#include "store/quorvane/key_table.h"

namespace qv::quorvane {

struct KeyStatistics {
  uint32_t entries = 0;
  uint32_t rebuildMark = 0;
};

// Reads key k's statistics; a missing record reads as zeros.
StoreStatus readKeyStatistics(KeyTable& table, size_t k, KeyStatistics* out);
StoreStatus writeKeyStatistics(KeyTable& table, size_t k, const KeyStatistics& stats);
// Adds delta (+1, -1) to the entry count.
StoreStatus adjustKeyEntries(KeyTable& table, size_t k, int delta);
// Lowers the RebuildMark to recordNumber when it lies beyond it.
StoreStatus lowerRebuildMark(KeyTable& table, size_t k, uint32_t recordNumber);

// The statistics record's key part.
std::string statisticsKey(const TableNumber& table, uint8_t kind);

}  // namespace qv::quorvane
