// The integrity check of a data file: walks every page and every record and
// verifies the invariants of the format without changing a byte.
//
// Checked: the header and the packing of the sections; that every page reached
// from the root decodes (own address, sizes, padding, record order) and that no
// page of a section lies outside the tree; that the tree is in order, each
// separator equal to its child's first key and every leaf at one depth; that
// every record is of a known kind and layout; that each table's definition
// stream reads; that every row has exactly its key entries and no entry lacks
// its row (keys incomplete from their RebuildMark on are let off for those
// rows); that the statistics count what is stored; and that memo segments
// belong to rows.
//
// The check reads through a pending commit's shadow area as a reader would. It
// never crashes or hangs on a damaged file: everything it cannot read becomes
// a finding. Thread-safe: it keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace qv::quorvane {

enum class IntegrityStatus : int {
  kSound = 0,       // no finding
  kUnsound = 1,     // at least one finding
  kCannotOpen = 2,  // not a data file, unreadable, or enciphered under another password
};

enum class FindingKind : int {
  kHeader,      // header fields
  kSections,    // the section table: order, gaps, whole pages
  kPage,        // a page that does not decode or whose image is inconsistent
  kTree,        // links, levels, order and separators
  kRecord,      // a record of unknown kind or impossible layout
  kDefinition,  // a table's definition stream or table name
  kKeys,        // rows without their key entries, entries without their rows
  kStatistics,  // StatisticsRecords that do not count what is stored
  kMemo,        // memo segments
};

struct IntegrityFinding {
  FindingKind kind = FindingKind::kPage;
  int64_t page = -1;   // page number, -1 when the finding concerns no one page
  std::string table;   // table name ("#" and the number in hex when unnamed), empty when none
  std::string what;    // what is wrong, one line
};

struct CheckOptions {
  // The owner password of an enciphered file (never logged or shown).
  std::string ownerPassword;
  // Holds a reader slot for the whole check, so that no other process commits
  // meanwhile (waiting up to lockWaitMillis for one).
  bool holdReaderSlot = true;
  int64_t lockWaitMillis = 10000;
  // The check stops collecting (and says so) after this many findings.
  size_t maxFindings = 1000;
};

struct IntegrityReport {
  IntegrityStatus status = IntegrityStatus::kCannotOpen;
  std::string openError;  // why the file cannot be checked (kCannotOpen)
  std::vector<IntegrityFinding> findings;
  bool findingsCut = false;   // maxFindings was reached
  bool commitPending = false;  // the file holds a complete, pending shadow area
  uint64_t pagesChecked = 0;
  uint64_t recordsChecked = 0;
  uint32_t tablesChecked = 0;

  bool sound() const { return status == IntegrityStatus::kSound; }
  bool has(FindingKind kind) const;
};

IntegrityReport checkIntegrity(platform::Env& env, const std::string& path, const CheckOptions& options);

// One finding as a stable line: "page 12 table TEST keys: what" (the kind's
// name before the colon; "page -" and "table -" when it concerns no one page
// or table).
std::string formatFinding(const IntegrityFinding& finding);
const char* findingKindName(FindingKind kind);

}  // namespace qv::quorvane
