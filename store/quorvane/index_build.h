#pragma once
// BUILD: creating or completing keys from the table's rows, whole tables, and dynamic
// indexes whose components are given at run time.
//
// The caller (the driver) has the table open with exclusive access and in write state;
// PACK's final cut of the file is its business too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "store/row_filter.h"
#include "store/quorvane/key_build_events.h"
#include "store/quorvane/key_sorter.h"
#include "store/quorvane/key_table.h"

namespace qv::quorvane {

using store::FilterDecision;
using store::KeyRowFilter;

struct KeyBuildOptions {
  KeyRowFilter* filter = nullptr;     // dynamic index with a filter
  KeyBuildEvents* events = nullptr;   // asynchronous build: progress and cancelling
  int progressStep = 1;               // 1..100
  platform::Env* env = nullptr;       // the sorter's temporary file (default: current Env)
  KeySorterLimits sorterLimits;
  size_t commitPages = 400;           // commit whenever the file has this many dirty pages
};

// BUILD of key k: from its RebuildMark (from row 1 under the full-build flag) to the end.
// Returns ok; error 40 when rows with equal values of a key without DUP were met (the key
// then stays incomplete from the first such row); 93 when cancelled; 37 when the table
// was closed during an event; the OS error when the sorter's temporary file failed (the
// key stays marked for rebuilding); a failure of the tree or of a commit as reported.
// Switches the full-build flag off.
StoreStatus buildOneKey(KeyTable& table, size_t k, const KeyBuildOptions& options = KeyBuildOptions());

// BUILD of the table (and PACK): under the full-build flag first stores current as the
// table's CollationRecord and encodes with it; then builds every key not declared INDEX,
// in order, stopping at the first error. Switches the full-build flag off.
StoreStatus buildTable(KeyTable& table, const KeyCollation& current,
               const KeyBuildOptions& options = KeyBuildOptions());

// Parses a dynamic index's component text ("+TEST:NAME, -TEST:PHONE") against the
// table's fields: 0 or 76 (key_error::kInvalidIndexString).
int parseComponentText(std::string_view text, const std::vector<KeyField>& fields,
                       std::vector<KeyComponent>* components);

// BUILDdyn and BUILDdynfilter (options.filter): sets the components of dynamic index k
// and builds it into a fresh in-memory tree; success sets its built bit.
StoreStatus buildDynamicIndex(KeyTable& table, size_t k, std::string_view componentText,
                      const KeyBuildOptions& options = KeyBuildOptions());

// Reads by a dynamic index that is not built fail with 46.
inline StoreStatus checkKeyReadable(const KeyTable& table, size_t k) {
  const KeyDescriptor& key = table.keys[k];
  if (key.dynamic() && !key.built) return StoreStatus::error(key_error::kKeyMustBeRebuilt);
  return StoreStatus::ok();
}

// After EMPTY removed every record of the table: fresh (zero) statistics for every key,
// and empty trees for the dynamic indexes, so every key is empty and complete.
StoreStatus resetKeysAfterEmpty(KeyTable& table);

// The driver command "FULLBUILD" ("FULLBUILD", or "FULLBUILD=" followed by "ON" or
// anything else, in any case). Returns false when text is not this command; otherwise
// answers the old state ("ON"/"OFF") and applies a "=" setting to *flag.
bool fullBuildCommand(std::string_view text, bool* flag, std::string* answer);

// The CollationRecord's key part and the whole record for a collation.
std::string collationRecordKey(const TableNumber& table);
std::string collationRecord(const TableNumber& table, const KeyCollation& collation,
                            size_t* keyLength);

}  // namespace qv::quorvane
