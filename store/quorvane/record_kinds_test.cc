#include "store/quorvane/record_kinds.h"

#include <gtest/gtest.h>

#include "store/quorvane/definition_stream.h"

namespace qv::quorvane {
namespace {

TEST(RecordKindsTest, KeyPartsSortTablesBeforeFileRecords) {
  const StoredNumber table = storedNumber(0x00000102);
  const StoredNumber row = storedNumber(0x00010000);
  struct Case {
    const char* name;
    Bytes key;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"data record", dataRecordKey(table, row), {0, 0, 1, 2, 0xF3, 0, 1, 0, 0}},
      {"rows statistics", statisticsKey(table, kKindDataRecord), {0, 0, 1, 2, 0xF6, 0xF3}},
      {"definition chunk 258, little-endian", definitionChunkKey(table, 258), {0, 0, 1, 2, 0xFA, 2, 1}},
      {"collation", collationKey(table), {0, 0, 1, 2, 0xFB, 1}},
      {"memo segment", memoSegmentKey(table, row, 3, 258), {0, 0, 1, 2, 0xFC, 0, 1, 0, 0, 3, 1, 2}},
      {"table name upper-cased", tableNameKey("Pli"), {0xFE, 'P', 'L', 'I'}},
      {"empty name is UNNAMED", tableNameKey(""), {0xFE, 'U', 'N', 'N', 'A', 'M', 'E', 'D'}},
      {"transaction marker", transactionMarkerKey(), {0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, c.expected) << c.name;
  // The largest table number still sorts below every file-level record.
  EXPECT_LT(compareKeys(dataRecordKey(storedNumber(0xFDFFFFFF), row), tableNameKey("A")), 0);
}

TEST(RecordKindsTest, RecordsRoundTrip) {
  uint32_t count = 0, second = 0;
  ASSERT_TRUE(readStatistics(statisticsRecord(storedNumber(1), 0, 7, 0x12345678), &count, &second));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(second, 0x12345678u);

  Record marker = transactionMarker(0xA1B2C3D4, kDefaultControlFile);
  EXPECT_EQ(marker.data().size(), 4u + 15u + 1u);
  uint32_t id = 0;
  std::string path;
  ASSERT_TRUE(readTransactionMarker(marker, &id, &path));
  EXPECT_EQ(id, 0xA1B2C3D4u);
  EXPECT_EQ(path, kDefaultControlFile);

  Record name = tableNameRecord("test", storedNumber(5));
  EXPECT_EQ(Bytes(name.data().begin(), name.data().end()), (Bytes{0, 0, 0, 5}));
}

TEST(RecordKindsTest, TableNameFollowsTheMarker) {
  struct Case {
    const char* fileName;
    const char* physical;
    const char* table;
  };
  const std::vector<Case> cases = {
      {"/data/TEST.QVN", "/data/TEST.QVN", "UNNAMED"},
      {"/data/ALL.QVN\\!people", "/data/ALL.QVN", "PEOPLE"},
      {"/data/ALL.QVN\\!", "/data/ALL.QVN", "UNNAMED"},
  };
  for (const auto& c : cases) {
    std::string physical;
    EXPECT_EQ(splitTableName(c.fileName, &physical), c.table) << c.fileName;
    EXPECT_EQ(physical, c.physical) << c.fileName;
  }
}

TEST(DefinitionStreamTest, EncodesTheLayoutByteForByte) {
  TableDefinition d;
  d.recordLength = 30;
  d.fields.push_back({18, 0, "TEST:NAME", 1, 20, 0, 0, 0, 0, 20, "s20"});
  d.fields.push_back({10, 20, "TEST:SUM", 1, 5, 0, 1, 2, 5, 0, ""});
  d.memos.push_back({std::nullopt, "TEST:NOTE", 100, 0});
  d.keys.push_back({std::string(), "TEST:KEYNAME", 0x14, {{0, 1}}});
  const Bytes expected = {
      1, 0, 30, 0, 2, 0, 1, 0, 1, 0,                                  // version, length, counts
      18, 0, 0, 'T', 'E', 'S', 'T', ':', 'N', 'A', 'M', 'E', 0,       // STRING at 0
      1, 0, 20, 0, 0, 0, 0, 0, 20, 0, 's', '2', '0', 0,               // ... its length and picture
      10, 20, 0, 'T', 'E', 'S', 'T', ':', 'S', 'U', 'M', 0,           // DECIMAL at 20
      1, 0, 5, 0, 0, 0, 1, 0, 2, 5,                                   // ... places, element size
      0, 1, 'T', 'E', 'S', 'T', ':', 'N', 'O', 'T', 'E', 0, 100, 0, 0, 0,  // memo, no name
      0, 0, 'T', 'E', 'S', 'T', ':', 'K', 'E', 'Y', 'N', 'A', 'M', 'E', 0,  // key, empty name
      0x14, 1, 0, 0, 0, 1, 0,
  };
  const Bytes stream = encodeDefinition(d);
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(decodeDefinition(ByteView(stream)), d);
}

TEST(DefinitionStreamTest, ChunksOf512AndZeroesPastTheEnd) {
  TableDefinition d;
  d.recordLength = 4000;
  for (uint16_t i = 0; i < 60; ++i) d.fields.push_back({1, i, "T:F" + std::to_string(i), 1, 1, 0, i, 0, 0, 0, ""});
  const Bytes stream = encodeDefinition(d);
  auto chunks = definitionChunks(storedNumber(9), ByteView(stream));
  ASSERT_EQ(chunks.size(), (stream.size() + 511) / 512);
  EXPECT_EQ(chunks[0].data().size(), 512u);
  EXPECT_EQ(chunks[1].key()[5], 1);
  // A stream cut short reads as zeros: the missing fields come back empty.
  TableDefinition cut = decodeDefinition(ByteView(stream).first(12));
  EXPECT_EQ(cut.recordLength, 4000);
  ASSERT_EQ(cut.fields.size(), 60u);
  EXPECT_EQ(cut.fields[59].size, 0);
}

}  // namespace
}  // namespace qv::quorvane
