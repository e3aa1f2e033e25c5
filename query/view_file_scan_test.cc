/*
 * Runs a FileScan directly on small tables, without a view around it, and checks both the order of
 * the records and the bytes a read must leave alone. The scans project the name and leave out the
 * ID, and the tests put an ID into the buffer that no row has, so a read that overwrites it is
 * noticed. Each scan is positioned with start() before it reads. The last test compares batched
 * reads with single ones, including the position kept and the record that follows.
 */
#include "query/view_file_scan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/declared_table_test_util.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv {
namespace {

using quorvane::driver_testing::DriverTable;

// The rows are added as Kowal, Adams, Nowak, so record order differs from the key's order Adams,
// Kowal, Nowak.
class FileScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    table_ = std::make_unique<DriverTable>(scratch_.file("people.dat"));
    ASSERT_EQ(store::createFile(table_->file), 0);
    ASSERT_EQ(store::openFile(table_->file), 0);
    ASSERT_EQ(table_->addRow("Kowal", 1, 10), 0);
    ASSERT_EQ(table_->addRow("Adams", 2, 20), 0);
    ASSERT_EQ(table_->addRow("Nowak", 3, 10), 0);
  }
  void TearDown() override { table_.reset(); }

  // Projection of NAME only.
  ViewLevel nameOnly() {
    ViewLevel level;
    level.projectAll = false;
    // The entry is no memo and names field number 1; the ID therefore has no span and must survive
    // each read.
    level.projection = {{false, 1}};
    return level;
  }

  store::testing::ScratchDir scratch_;
  std::unique_ptr<DriverTable> table_;
};

TEST_F(FileScanTest, ReadsInKeyOrderBothWaysKeepingOnlyProjectedFields) {
  struct Case {
    bool byKey;
    bool backwards;
    bool next;  // NEXT (else PREVIOUS) from the start
    std::vector<std::string> names;
  };
  // Two reversals cancel out: PREVIOUS on a scan that runs backwards goes forwards through the key
  // and gives Adams first. After start() a PREVIOUS begins at the far end, so neither direction
  // needs its own positioning.
  const Case cases[] = {
      {true, false, true, {"Adams", "Kowal", "Nowak"}},
      {true, true, true, {"Nowak", "Kowal", "Adams"}},
      {true, false, false, {"Nowak", "Kowal", "Adams"}},
      {true, true, false, {"Adams", "Kowal", "Nowak"}},
      {false, false, true, {"Kowal", "Adams", "Nowak"}},
  };
  for (const Case& c : cases) {
    FileScan scan(table_->file, c.byKey ? &table_->keys[0] : nullptr, c.backwards, nameOnly());
    ASSERT_EQ(scan.start(), 0);
    // No row has ID 99, so finding it after a read proves that the old bytes were put back. It is
    // set once, before the loop, and must last through all the reads.
    table_->set("", 99, 77);
    std::vector<std::string> names;
    for (;;) {
      const int32_t result = c.next ? scan.next() : scan.previous();
      if (result != 0) {
        EXPECT_EQ(result, 33);
        break;
      }
      names.push_back(table_->name());
      EXPECT_EQ(table_->id(), 99) << "a field outside the projection was overwritten";
    }
    EXPECT_EQ(names, c.names) << c.byKey << c.backwards << c.next;
  }
}

TEST_F(FileScanTest, PositionsResetAndReget) {
  FileScan scan(table_->file, &table_->keys[0], false, nameOnly());
  ASSERT_EQ(scan.start(), 0);
  ASSERT_EQ(scan.next(), 0);
  ASSERT_EQ(scan.next(), 0);
  std::string kowal;
  // The second read in key order stands on Kowal. One more read moves on to Nowak, so the reget
  // below has to go back to find Kowal.
  ASSERT_EQ(scan.position(kowal), 0);
  ASSERT_EQ(scan.next(), 0);
  EXPECT_EQ(table_->name(), "Nowak");
  ASSERT_EQ(scan.reget(kowal), 0);
  EXPECT_EQ(table_->name(), "Kowal");
  ASSERT_EQ(scan.reset(kowal), 0);
  // After a reset the scan delivers the record at the position itself, and Nowak comes with the
  // read after it.
  ASSERT_EQ(scan.next(), 0);
  EXPECT_EQ(table_->name(), "Kowal");
  ASSERT_EQ(scan.next(), 0);
  EXPECT_EQ(table_->name(), "Nowak");
  // Buffer values that belong to no row show what clearing touches: the projected name becomes
  // blank and the ID keeps its 5.
  table_->set("Zed", 5, 5);
  scan.clearProjected();
  EXPECT_EQ(table_->name(), "");
  EXPECT_EQ(table_->id(), 5);
}

// readUntil over the same records, in a file with a memo and in one without (whose records a
// batch takes straight from their searches): the test sees each record as next() would leave
// it, with the fields outside the projection as they were before the read.
TEST(FileScanUntilTest, TestsEachRecordAsNextLeavesIt) {
  for (const bool memo : {true, false}) {
    store::testing::ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    store::testing::TableLayout layout = DriverTable::layout(store::AttributeCreate, false);
    // The memo declarations are removed before the table is built from the layout, so the file is
    // created without them.
    if (!memo) layout.memos.clear();
    store::testing::DeclaredTable table(scratch.file("people.dat"), std::move(layout));
    ASSERT_EQ(store::createFile(table.file), 0);
    ASSERT_EQ(store::openFile(table.file), 0);
    const auto set = [&](const std::string& name, int32_t id) {
      // Blanks the first 32 bytes, so that no tail of a longer name remains, then writes the ID as
      // 4 bytes at offset 32. An empty name leaves just the blanks.
      std::memset(table.buffer, ' ', 32);
      std::memcpy(table.buffer, name.data(), name.size());
      std::memcpy(table.buffer + 32, &id, 4);
    };
    const auto name = [&] {
      std::string s(reinterpret_cast<const char*>(table.buffer), 20);
      // For a name of blanks find_last_not_of gives npos, and adding 1 wraps to 0, so the result
      // is an empty string.
      return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    const auto id = [&] {
      int32_t v;
      std::memcpy(&v, table.buffer + 32, 4);
      return v;
    };
    // The rows share ID 1, so the 99 set before reading cannot have come from the file.
    for (const char* row : {"Kowal", "Adams", "Nowak", "Zieba"}) {
      set(row, 1);
      ASSERT_EQ(store::addRecord(table.file), 0);
    }
    ViewLevel level;
    level.projectAll = false;
    level.projection = {{false, 1}};
    struct Case {
      bool byKey;
      ReadDirection direction;
      const char* wanted;  // null: none passes
      std::vector<std::string> seen;
      const char* then;  // the record the next read in the same direction gives
    };
    // The seen lists end with the wanted record, which shows that the test is not asked again once
    // it has held. With nothing wanted it sees all four records, and the scan then answers 33.
    const Case cases[] = {
        {false, ReadDirection::Next, "Nowak", {"Kowal", "Adams", "Nowak"}, "Zieba"},
        {false, ReadDirection::Previous, "Adams", {"Zieba", "Nowak", "Adams"}, "Kowal"},
        {true, ReadDirection::Next, "Nowak", {"Adams", "Kowal", "Nowak"}, "Zieba"},
        {true, ReadDirection::Previous, "Kowal", {"Zieba", "Nowak", "Kowal"}, "Adams"},
        {false, ReadDirection::Next, nullptr, {"Kowal", "Adams", "Nowak", "Zieba"}, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(memo ? "memo, " : "no memo, ") + (c.byKey ? "key" : "record") + " order, " +
                   (c.wanted != nullptr ? c.wanted : "none"));
      FileScan scan(table.file, c.byKey ? &table.keys[0] : nullptr, false, level);
      ASSERT_EQ(scan.start(), 0);
      set("", 99);
      std::vector<std::string> seen;
      const int32_t result = scan.readUntil(c.direction, [&] {
        seen.push_back(name());
        EXPECT_EQ(id(), 99) << "a field outside the projection was overwritten";
        return c.wanted != nullptr && name() == c.wanted;
      });
      EXPECT_EQ(result, c.wanted != nullptr ? 0 : 33);
      EXPECT_EQ(seen, c.seen);
      // At the end of the file the buffers still show the last record tested, Zieba, with the ID
      // from before the batch.
      EXPECT_EQ(name(), c.seen.back());
      EXPECT_EQ(id(), 99);
      if (c.wanted == nullptr) continue;
      // The position is the file's own for the record taken, and reading goes on from it.
      std::string kept, asked;
      // Asked straight after the batch, while the position kept from it can still answer. The file
      // is then asked for its own, and the two must agree.
      ASSERT_EQ(scan.position(kept), 0);
      ASSERT_EQ(c.byKey ? store::positionOf(table.keys[0], asked) : store::positionOf(table.file, asked), 0);
      EXPECT_EQ(kept, asked);
      // A batch must leave the file on the record it stopped at, even if it fetched more. Stopped
      // on Nowak in key order, the next read gives Zieba.
      ASSERT_EQ(c.direction == ReadDirection::Next ? scan.next() : scan.previous(), 0);
      EXPECT_EQ(name(), c.then);
    }
  }
}

}  // namespace
}  // namespace qv
