// Shared parts of the integrity check: where findings are collected, and what
// the first walk learns of each table for the row and key checks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/quorvane/integrity_check.h"
#include "store/quorvane/integrity_pages.h"
#include "store/quorvane/record.h"

namespace qv::quorvane::integrity {

// Findings refer to tables by number until the names are known.
class Findings {
 public:
  explicit Findings(size_t limit) : limit_(limit) {}
  void add(FindingKind kind, int64_t page, std::string what) { add(kind, page, std::nullopt, std::move(what)); }
  void add(FindingKind kind, int64_t page, std::optional<uint32_t> table, std::string what);
  bool full() const { return items_.size() >= limit_; }
  bool cut() const { return cut_; }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  // The findings with table names filled in.
  std::vector<IntegrityFinding> resolve(const std::map<uint32_t, std::string>& names) const;

 private:
  struct Item {
    IntegrityFinding finding;
    std::optional<uint32_t> table;
  };
  size_t limit_;
  bool cut_ = false;
  std::vector<Item> items_;
};

struct StatisticsSeen {
  uint32_t count = 0;
  uint32_t second = 0;
  int64_t page = -1;
};

// What the first walk gathers of one table number.
struct TableSeen {
  uint64_t rows = 0;
  std::map<uint8_t, uint64_t> entries;          // key number -> KeyEntry records
  std::map<uint8_t, StatisticsSeen> statistics;  // F3h rows, k key k
  std::map<uint16_t, Bytes> chunks;              // definition chunks by number
  std::optional<Bytes> collation;                // CollationRecord data
  std::set<size_t> rowLengths;                   // data part lengths of DataRecords
  uint64_t memoSegments = 0;
  int64_t firstPage = -1;                        // the first page holding one of its records
  bool named = false;
};

// Calls `visit` for every record of the tree in order with the leaf page that
// holds it. Used once the structure is known to be sound.
using RecordVisitor = std::function<void(int32_t page, const Record& record)>;
void visitRecords(IntegrityPages& pages, const RecordVisitor& visit);

// Checks the tables' definitions, statistics, rows, key entries and memos.
void checkTables(IntegrityPages& pages, std::map<uint32_t, TableSeen>& tables, Findings& findings);

std::string hex32(uint32_t value);

}  // namespace qv::quorvane::integrity
