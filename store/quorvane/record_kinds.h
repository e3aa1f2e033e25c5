// The kinds of records a data file holds and how their key parts are laid
// out. Table records start with the 4-byte TableNumber and a kind byte;
// file-level records start with FEh (table names) or FFh (transaction marker).
// Numbers that must sort (table, record, memo segment numbers) are big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/quorvane/record.h"

namespace qv::quorvane {

enum RecordKind : uint8_t {
  kKindDataRecord = 0xF3,
  kKindStatistics = 0xF6,
  kKindDefinitionChunk = 0xFA,
  kKindCollation = 0xFB,
  kKindMemoSegment = 0xFC,
};
inline constexpr uint8_t kTableNamePrefix = 0xFE;
inline constexpr uint8_t kTransactionMarkerByte = 0xFF;
inline constexpr int kMaxKeys = 240;  // key numbers 00h..EFh
inline constexpr size_t kDefinitionChunkSize = 512;
inline constexpr size_t kMemoSegmentSize = 256;
inline constexpr size_t kCollationBlockSize = 1152;
inline constexpr const char* kUnnamedTable = "UNNAMED";
// The control-file path that stands for "quorvane.tcf" in the data file's directory.
inline constexpr const char* kDefaultControlFile = "C:\\quoRvanE.TCF";

// A 4-byte number in its stored (big-endian) form.
using StoredNumber = std::array<uint8_t, 4>;
StoredNumber storedNumber(uint32_t value);
uint32_t numberValue(const uint8_t* stored);

// Key parts.
Bytes tablePrefix(const StoredNumber& table, uint8_t kind);
Bytes dataRecordKey(const StoredNumber& table, const StoredNumber& record);
Bytes statisticsKey(const StoredNumber& table, uint8_t subject);  // F3h for rows, k for key k
Bytes definitionChunkKey(const StoredNumber& table, uint16_t chunk);
Bytes collationKey(const StoredNumber& table);
Bytes memoSegmentKey(const StoredNumber& table, const StoredNumber& record, uint8_t memo, uint16_t segment);
// The name is upper-cased; an empty name is "UNNAMED".
Bytes tableNameKey(std::string_view tableName);
Bytes transactionMarkerKey();
// Key part of a KeyEntry: TableNumber, key number, encoded value (and, for
// DUP keys, the RecordNumber, which the caller appends).
Bytes keyEntryPrefix(const StoredNumber& table, uint8_t keyNumber);

// Whole records.
Record tableNameRecord(std::string_view tableName, const StoredNumber& table);
Record statisticsRecord(const StoredNumber& table, uint8_t subject, uint32_t count, uint32_t second);
bool readStatistics(const Record& record, uint32_t* count, uint32_t* second);
Record transactionMarker(uint32_t transactionId, std::string_view controlFilePath);
bool readTransactionMarker(const Record& record, uint32_t* transactionId, std::string* controlFilePath);

// The table name of a file name: what follows "\!" (upper-cased), else "UNNAMED";
// `physical` receives the part before it.
std::string splitTableName(std::string_view fileName, std::string* physical);

}  // namespace qv::quorvane
