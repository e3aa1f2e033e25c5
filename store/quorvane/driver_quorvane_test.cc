#include "store/quorvane/driver_quorvane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using testing::TestTable;

class DriverTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.file("DATA.QVN");

  // Creates the table and opens it with rows (name, id, group).
  void fill(TestTable& t, const std::vector<std::tuple<std::string, int, int>>& rows) {
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    for (const auto& [name, id, group] : rows) ASSERT_EQ(t.addRow(name, id, group), 0) << name;
  }

  std::vector<std::string> readAll(TestTable& t, bool forward) {
    std::vector<std::string> names;
    int32_t (*step)(store::FileDeclaration&) = forward ? store::nextRecord : store::previousRecord;
    while (step(t.file) == 0) names.push_back(t.name());
    return names;
  }
};

TEST_F(DriverTest, CreateOpenAddAndReadInFileAndKeyOrder) {
  TestTable t(path);
  fill(t, {{"carol", 1, 2}, {"alice", 2, 1}, {"bob", 3, 2}});
  ASSERT_EQ(store::setFile(t.file), 0);
  EXPECT_EQ(readAll(t, true), (std::vector<std::string>{"carol", "alice", "bob"}));
  ASSERT_EQ(store::setFile(t.file), 0);
  EXPECT_EQ(readAll(t, false), (std::vector<std::string>{"bob", "alice", "carol"}));
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(readAll(t, true), (std::vector<std::string>{"alice", "bob", "carol"}));
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(readAll(t, false), (std::vector<std::string>{"carol", "bob", "alice"}));
  int64_t count = 0;
  ASSERT_EQ(store::recordsOf(t.file, count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(store::recordsOf(t.keys[1], count), 0);
  EXPECT_EQ(count, 3);
}

TEST_F(DriverTest, RowsSurviveCloseAndReopen) {
  {
    TestTable t(path);
    fill(t, {{"alice", 1, 1}, {"bob", 2, 1}});
    t.set("bob", 0, 0);
    ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
    t.setNotes("a note");
    ASSERT_EQ(store::putRecord(t.file), 0);
    ASSERT_EQ(store::closeFile(t.file), 0);
  }
  TestTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  t.set("bob", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  EXPECT_EQ(t.id(), 2);
  EXPECT_EQ(t.notes(), "a note");
}

}  // namespace
}  // namespace qv::quorvane
