/*
 * Checks the key layouts byte by byte, the round trip of the whole-record builders and readers,
 * and the splitting of a file name into path and table name. The expected key bytes are spelled
 * out, so a changed byte order or kind byte fails here. The tests work on values in memory and
 * open no data file.
 */
#include "store/quorvane/record_kinds.h"

#include <gtest/gtest.h>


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
  // 4 bytes of transaction id, the 15 characters of the path and one more byte.
  EXPECT_EQ(marker.data().size(), 4u + 15u + 1u);
  uint32_t id = 0;
  std::string path;
  ASSERT_TRUE(readTransactionMarker(marker, &id, &path));
  EXPECT_EQ(id, 0xA1B2C3D4u);
  EXPECT_EQ(path, kDefaultControlFile);

  // The name belongs to the key part, so the data part is just the table number, high byte first.
  Record name = tableNameRecord("test", storedNumber(5));
  EXPECT_EQ(Bytes(name.data().begin(), name.data().end()), (Bytes{0, 0, 0, 5}));
}

TEST(RecordKindsTest, TableNameFollowsTheMarker) {
  struct Case {
    const char* fileName;
    const char* physical;
    const char* table;
  };
  // The last case has the marker with nothing behind it: the marker is still cut from the path,
  // and the table counts as unnamed.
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

}  // namespace
}  // namespace qv::quorvane
