/*
 * Builds the key parts and whole records of a data file and reads some of them back. The key
 * builders start from tablePrefix and append what tells one record of a kind from another, while
 * the file-level keys start with their own byte and carry no table number. The read functions
 * return false for a record too short or of the wrong shape, leaving their outputs untouched.
 */
#include "store/quorvane/record_kinds.h"

#include <algorithm>

#include "store/byte_order.h"

namespace qv::quorvane {
namespace {

// Changes only the ASCII letters a to z; other bytes pass through, whatever the locale.
std::string upperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// Big-endian bytes compare in the same order as the numbers: 258 becomes 00 00 01 02 and sorts
// after 255, 00 00 00 FF.
StoredNumber storedNumber(uint32_t value) {
  StoredNumber n;
  storeU32Big(n.data(), value);
  return n;
}

uint32_t numberValue(const uint8_t* stored) { return loadU32Big(stored); }

Bytes tablePrefix(const StoredNumber& table, uint8_t kind) {
  Bytes key(table.begin(), table.end());
  key.push_back(kind);
  return key;
}

Bytes dataRecordKey(const StoredNumber& table, const StoredNumber& record) {
  Bytes key = tablePrefix(table, kKindDataRecord);
  key.insert(key.end(), record.begin(), record.end());
  return key;
}

Bytes statisticsKey(const StoredNumber& table, uint8_t subject) {
  Bytes key = tablePrefix(table, kKindStatistics);
  key.push_back(subject);
  return key;
}

// Low byte first means key order is not chunk order beyond 255: chunk 256 (00 01) sorts before
// chunk 1 (01 00), so chunks have to be fetched by number.
Bytes definitionChunkKey(const StoredNumber& table, uint16_t chunk) {
  Bytes key = tablePrefix(table, kKindDefinitionChunk);
  key.push_back(uint8_t(chunk));  // the chunk number is stored little-endian
  key.push_back(uint8_t(chunk >> 8));
  return key;
}

Bytes collationKey(const StoredNumber& table) {
  Bytes key = tablePrefix(table, kKindCollation);
  key.push_back(0x01);
  return key;
}

// Twelve bytes: table 4, kind 1, record 4, memo 1, segment 2. One row's segments therefore lie
// together, by memo and then in text order.
Bytes memoSegmentKey(const StoredNumber& table, const StoredNumber& record, uint8_t memo, uint16_t segment) {
  Bytes key = tablePrefix(table, kKindMemoSegment);
  key.insert(key.end(), record.begin(), record.end());
  key.push_back(memo);
  key.push_back(uint8_t(segment >> 8));
  key.push_back(uint8_t(segment));
  return key;
}

Bytes tableNameKey(std::string_view tableName) {
  Bytes key{kTableNamePrefix};
  const std::string name = tableName.empty() ? std::string(kUnnamedTable) : upperCased(tableName);
  key.insert(key.end(), name.begin(), name.end());
  return key;
}

Bytes transactionMarkerKey() { return Bytes{kTransactionMarkerByte}; }

Bytes keyEntryPrefix(const StoredNumber& table, uint8_t keyNumber) { return tablePrefix(table, keyNumber); }

Record tableNameRecord(std::string_view tableName, const StoredNumber& table) {
  Bytes key = tableNameKey(tableName);
  return Record(ByteView(key), ByteView(table.data(), table.size()));
}

Record statisticsRecord(const StoredNumber& table, uint8_t subject, uint32_t count, uint32_t second) {
  Bytes key = statisticsKey(table, subject);
  uint8_t data[8];
  storeU32(data, count);
  storeU32(data + 4, second);
  return Record(ByteView(key), ByteView(data, 8));
}

bool readStatistics(const Record& record, uint32_t* count, uint32_t* second) {
  if (record.data().size() < 8) return false;
  *count = loadU32(record.data().data());
  *second = loadU32(record.data().data() + 4);
  return true;
}

Record transactionMarker(uint32_t transactionId, std::string_view controlFilePath) {
  // Built in one buffer: key byte FFh, the id, the path and its terminator.
  Bytes bytes(1 + 4 + controlFilePath.size() + 1, 0);
  bytes[0] = kTransactionMarkerByte;
  storeU32(bytes.data() + 1, transactionId);
  std::copy(controlFilePath.begin(), controlFilePath.end(), bytes.begin() + 5);
  // Only the first byte is the key part; the id, path and terminator form the data part.
  return Record(std::move(bytes), 1);
}

bool readTransactionMarker(const Record& record, uint32_t* transactionId, std::string* controlFilePath) {
  ByteView data = record.data();
  if (record.key().size() != 1 || record.key()[0] != kTransactionMarkerByte || data.size() < 4) return false;
  *transactionId = loadU32(data.data());
  controlFilePath->clear();
  // Stops at the terminator or at the end of the data, so a path without a terminator is still
  // read.
  for (size_t i = 4; i < data.size() && data[i] != 0; ++i) controlFilePath->push_back(char(data[i]));
  return true;
}

std::string splitTableName(std::string_view fileName, std::string* physical) {
  // The first "\!" divides the name: "DATA.QVN\!orders" gives physical "DATA.QVN" and table
  // "ORDERS", and "DATA.QVN\!" gives the unnamed table.
  const size_t at = fileName.find("\\!");
  if (at == std::string_view::npos) {
    if (physical) *physical = std::string(fileName);
    return kUnnamedTable;
  }
  if (physical) *physical = std::string(fileName.substr(0, at));
  std::string table = upperCased(fileName.substr(at + 2));
  return table.empty() ? std::string(kUnnamedTable) : table;
}

}  // namespace qv::quorvane
