/*
 * Checks FileScan over a three-row table, with and without a key, for the order of delivery, the
 * buffer bytes a read may change, and positions. The fixture creates the table anew for each test.
 * The scan writes into the table's own buffer, so results are read back through name() and id().
 */
#include "query/view_file_scan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv {
namespace {

using quorvane::driver_testing::DriverTable;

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
    // Set after start() and before the first read: no row has ID 99, so finding it after each read
    // proves that only NAME was taken over.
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
  ASSERT_EQ(scan.position(kowal), 0);
  // Moves on to Nowak, so that the reget has to bring Kowal back from its position string.
  ASSERT_EQ(scan.next(), 0);
  EXPECT_EQ(table_->name(), "Nowak");
  ASSERT_EQ(scan.reget(kowal), 0);
  EXPECT_EQ(table_->name(), "Kowal");
  // reset only positions, so the following next() delivers Kowal itself and the one after it
  // Nowak.
  ASSERT_EQ(scan.reset(kowal), 0);
  ASSERT_EQ(scan.next(), 0);
  EXPECT_EQ(table_->name(), "Kowal");
  ASSERT_EQ(scan.next(), 0);
  EXPECT_EQ(table_->name(), "Nowak");
  // These values are in no row: the clear has to blank NAME, which is projected, and leave ID at
  // 5.
  table_->set("Zed", 5, 5);
  scan.clearProjected();
  EXPECT_EQ(table_->name(), "");
  EXPECT_EQ(table_->id(), 5);
}

}  // namespace
}  // namespace qv
