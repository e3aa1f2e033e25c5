#pragma once
// The record operations of an open table: finding records in file and key
// order by the position modes, reading them into the record buffer (with
// HOLD, WATCH and NOMEMO), and adding, changing and deleting rows together
// with their keys and memos.
//
// Callers hold the file's operation mutex and apply the commit policy after
// the operation. Every function returns 0 or an error number already noted
// for posting (a page-store corruption becomes 90 with its status noted on
// the table).

#include <cstdint>
#include <string>

#include "store/quorvane/table_state.h"

namespace qv::quorvane {

// Record kinds and key parts of a table's records.
inline constexpr uint8_t kKindLayoutChunk = 0xFA;
inline constexpr uint8_t kKindMemo = 0xFC;
inline constexpr uint8_t kTableNameKind = 0xFE;
inline constexpr uint8_t kTransactionMarkerKind = 0xFF;
inline constexpr size_t kMemoPieceSize = 256;

// The driver's own consistency status: a table whose name is stored but whose rows'
// StatisticsRecord is missing.
inline constexpr int kStatisticsMissing = 2401;

std::string tableKeyPrefix(const TableNumber& table, uint8_t kind);
std::string rowRecordKey(const TableNumber& table, uint32_t recordNumber);
std::string tableNameRecordKey(const std::string& upperName);
std::string layoutChunkKey(const TableNumber& table, uint16_t chunk);
std::string memoRecordKey(const TableNumber& table, uint32_t recordNumber, uint8_t memo, uint16_t segment);
std::string rowStatisticsKey(const TableNumber& table);

// A page-store status as the driver's result: OS errors as they are, errors by
// number, corruptions as 90 with the table marked and the driver error posted.
int32_t statusResult(TableState& t, const StoreStatus& s);

// Reading by the position mode: NEXT (forward) and PREVIOUS; SKIP; EOF and BOF.
[[nodiscard]] int32_t readSequential(TableState& t, bool forward);
[[nodiscard]] int32_t skipRecords(TableState& t, int32_t count);
[[nodiscard]] int32_t atSequenceEnd(TableState& t, bool forward, bool* end);

// Direct reads.
[[nodiscard]] int32_t getByKey(TableState& t, int k);
[[nodiscard]] int32_t getByPointer(TableState& t, uint32_t recordNumber, int keyForPosition);
[[nodiscard]] int32_t regetFile(TableState& t, const std::string& position);
[[nodiscard]] int32_t regetKey(TableState& t, int k, const std::string& position);

// Positioning (SET and RESET).
void setFileStart(TableState& t);
void setFilePointer(TableState& t, uint32_t recordNumber);
void setFileAtKeyValue(TableState& t, int k);
void setKeyStart(TableState& t, int k);
void setKeyValue(TableState& t, int k);
void setKeyValuePointer(TableState& t, int k, uint32_t recordNumber);
void setKeyPointer(TableState& t, int k, uint32_t recordNumber);
[[nodiscard]] int32_t resetFile(TableState& t, const std::string& position);
[[nodiscard]] int32_t resetKey(TableState& t, int k, const std::string& position);

// POSITION(file) and POSITION(key) of the current record.
std::string positionText(TableState& t, int k);

// Writing. PUT and DELETE give the row's lock number to unlock after the
// commit policy in *unlockAfter (0 when none).
[[nodiscard]] int32_t addRow(TableState& t, bool append);
[[nodiscard]] int32_t putRow(TableState& t, uint32_t* unlockAfter);
[[nodiscard]] int32_t deleteRow(TableState& t, uint32_t* unlockAfter);

// Deletes every record whose key part begins with the table's number.
[[nodiscard]] int32_t deleteTableRecords(TableState& t);
// The rows' entry count.
[[nodiscard]] int32_t rowCount(TableState& t, uint32_t* count);

// Gives up a row this table holds.
void releaseHeld(TableState& t);

}  // namespace qv::quorvane
