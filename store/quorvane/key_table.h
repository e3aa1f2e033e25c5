#pragma once
// One table as key maintenance and BUILD see it: its number, its tree, the collation its
// string keys are encoded under, its key descriptors and the full-build flag.
//
// The driver owns the TableState; it fills this view of it when the table opens
// (descriptors from the definition stream, collation from the CollationRecord) and
// passes it to the operations of key_maintain.h and index_build.h.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/quorvane/key_collation.h"
#include "store/quorvane/key_descriptor.h"
#include "store/quorvane/key_encode.h"
#include "store/quorvane/key_tree.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

// Error numbers the key operations end with (as StoreStatus::error). A failure of the
// tree comes back as the tree reported it, one of the sorter's temporary file as
// StoreStatus::os.
namespace key_error {
inline constexpr int kFileNotOpen = 37;         // the program closed the table during a build event
inline constexpr int kDuplicateKey = 40;        // "Creates Duplicate Key"
inline constexpr int kKeyMustBeRebuilt = 46;    // read by a dynamic index not built
inline constexpr int kInvalidIndexString = 76;  // component text names no field
inline constexpr int kBuildCancelled = 93;      // "BUILD Cancelled"
}  // namespace key_error

// Record kinds of the table's bookkeeping records.
inline constexpr uint8_t kKindDataRecord = 0xF3;
inline constexpr uint8_t kKindStatistics = 0xF6;
inline constexpr uint8_t kKindCollation = 0xFB;

struct KeyTable {
  TableNumber tableNumber{};
  KeyTree* tree = nullptr;       // the table's file
  KeyCollation collation = KeyCollation::defaults();
  uint32_t recordLength = 0;
  std::vector<KeyDescriptor> keys;
  std::vector<KeyField> fields;  // the table's field list, for dynamic index components
  bool fullBuild = false;        // applies to the next BUILD only

  // Turns a stored row back into a record buffer (OEM text back to ANSI) before BUILD
  // encodes it; empty when rows are stored as they are.
  std::function<void(uint8_t* row)> rowFromStorage;

  // The tree key k's entries live in: the table's, or a dynamic index's own.
  KeyTree* treeOf(size_t k) const;
};

}  // namespace qv::quorvane
