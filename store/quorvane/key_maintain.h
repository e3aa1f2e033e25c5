#pragma once
// Keeping a table's keys up to date as rows change, and the DUPLICATE checks.

#include <cstddef>
#include <cstdint>

#include "store/quorvane/key_table.h"

namespace qv::quorvane {

// Brings keys 0..keyCount-1 up to date for one row change: ADD passes no oldRow, DELETE no
// newRow, PUT both. APPENDed rows (append) and INDEX keys only lower the RebuildMark.
// All keys change or none: when a key without DUP already holds the new value, the
// earlier keys of this change are undone and the result is kDuplicateKey (40).
// Returns ok, error 40, or the tree's failure.
StoreStatus maintainKeys(KeyTable& table, const uint8_t* newRow, const uint8_t* oldRow,
                 uint32_t recordNumber, bool append, size_t keyCount);

// DUPLICATE of one key: whether row's value of key k is held by a row other than
// currentRecord (0: the file has no current record, so any holder is a duplicate).
// A DUP key, or an OPT key whose components are all blank, never reports one.
StoreStatus isDuplicate(KeyTable& table, size_t k, const uint8_t* row, uint32_t currentRecord,
                bool* duplicate);
// DUPLICATE of the table: the keys in order until one reports a duplicate.
StoreStatus isDuplicateAny(KeyTable& table, const uint8_t* row, uint32_t currentRecord, bool* duplicate);

}  // namespace qv::quorvane
