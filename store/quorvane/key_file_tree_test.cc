// Key maintenance and BUILD over a real data file: entries reach the page store's tree,
// BUILD commits on the way, and everything survives closing and reopening the file.
#include "store/quorvane/key_file_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/env.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/key_maintain.h"
#include "store/quorvane/key_statistics.h"
#include "store/quorvane/key_test_table.h"

namespace qv::quorvane {
namespace {

using testing::makeKey;
using testing::makeRow;
using testing::nameField;
using testing::numField;

constexpr uint16_t kReadWriteDenyWrite = 0x22;

class KeyFileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::unique_ptr<platform::FileHandle> handle;
    ASSERT_EQ(platform::Env::current().createTempFile("", "qvkeyfile", &path_, &handle), 0);
  }
  void TearDown() override {
    file_.reset();
    EXPECT_EQ(platform::Env::current().deleteFile(path_), 0);
  }

  void open() {
    file_.reset();
    ASSERT_TRUE(QuorvaneFile::open(path_, kReadWriteDenyWrite | kAccessCreate, "", &file_).isOk());
    ASSERT_TRUE(file_->beginUpdate().isOk());
    ASSERT_EQ(file_->acquire(true), kAcquired);
    tree_ = std::make_unique<FileKeyTree>(file_.get());
    table_.tree = tree_.get();
  }
  void close() {
    ASSERT_TRUE(file_->endUpdate().isOk());
    tree_.reset();
    file_.reset();
  }

  // ADD or APPEND as the driver does it: a number, the keys, then the row.
  StoreStatus add(const std::string& row, bool append, uint32_t* number) {
    uint8_t rn[4];
    StoreStatus s = file_->issueNumber(rn);
    if (!s.isOk()) return s;
    *number = getBigEndian32(rn);
    s = maintainKeys(table_, reinterpret_cast<const uint8_t*>(row.data()), nullptr, *number, append,
                     table_.keys.size());
    if (!s.isOk()) return s;
    std::string record(reinterpret_cast<const char*>(table_.tableNumber.data()), 4);
    record.push_back(static_cast<char>(kKindDataRecord));
    record.append(reinterpret_cast<const char*>(rn), 4);
    return tree_->insert(record + row, 9);
  }

  std::vector<uint32_t> keyOrder(size_t k) {
    std::vector<uint32_t> out;
    std::string at(reinterpret_cast<const char*>(table_.tableNumber.data()), 4);
    at.push_back(static_cast<char>(k));
    const std::string prefix = at;
    for (;;) {
      TreeRecord r;
      bool found = false;
      EXPECT_TRUE(tree_->findNext(at, &r, &found).isOk());
      if (!found || r.key().substr(0, 5) != prefix) break;
      out.push_back(keyEntryRecordNumber(r.bytes));
      at.assign(r.key());
    }
    return out;
  }

  std::string path_;
  std::unique_ptr<QuorvaneFile> file_;
  std::unique_ptr<FileKeyTree> tree_;
  KeyTable table_;
};

TEST_F(KeyFileTreeTest, MaintainAndBuildSurviveReopening) {
  table_.recordLength = testing::kRecordLength;
  table_.keys.push_back(makeKey(0, {{nameField(), false}}));
  table_.keys.push_back(makeKey(kKeyDup, {{numField(), true}}));
  open();
  uint8_t tableNumber[4];
  ASSERT_TRUE(file_->issueNumber(tableNumber).isOk());
  std::memcpy(table_.tableNumber.data(), tableNumber, 4);

  uint32_t n = 0;
  ASSERT_TRUE(add(makeRow("m", "", 5), false, &n).isOk());
  EXPECT_EQ(add(makeRow("m", "", 6), false, &n), StoreStatus::error(key_error::kDuplicateKey));
  // Enough appended rows for the tree to grow several levels of pages.
  for (int i = 0; i < 3000; ++i) {
    char name[11];
    std::snprintf(name, sizeof name, "n%05d", (i * 7919) % 3000);
    ASSERT_TRUE(add(makeRow(name, "", i % 10), true, &n).isOk());
  }
  close();
  open();
  KeyStatistics stats;
  ASSERT_TRUE(readKeyStatistics(table_, 0, &stats).isOk());
  EXPECT_EQ(stats.rebuildMark, 4u) << "the first appended row (numbers 1 to 3 went to the table, "
                                      "the first row and the refused one)";

  KeyBuildOptions options;
  options.commitPages = 5;  // commit several times on the way
  ASSERT_TRUE(buildTable(table_, table_.collation, options).isOk());
  close();
  open();
  ASSERT_TRUE(readKeyStatistics(table_, 0, &stats).isOk());
  EXPECT_EQ(stats.rebuildMark, 0u);
  EXPECT_EQ(stats.entries, 3001u);
  // By name: "m" (row 2), then "n00000".. "n02999", appended as rows 4 + i.
  std::vector<uint32_t> expected(3001);
  expected[0] = 2;
  for (uint32_t i = 0; i < 3000; ++i) expected[1 + (i * 7919) % 3000] = 4 + i;
  EXPECT_EQ(keyOrder(0), expected);
  // By number descending, equal numbers by row: 9 (rows 13, 23, ...) first, row 2 (5) among the 5s.
  const std::vector<uint32_t> byNumber = keyOrder(1);
  ASSERT_EQ(byNumber.size(), 3001u);
  EXPECT_EQ(byNumber[0], 13u);
  EXPECT_EQ(byNumber[1], 23u);
  EXPECT_EQ(byNumber[4 * 300], 2u);
  EXPECT_EQ(byNumber[4 * 300 + 1], 9u);
}

}  // namespace
}  // namespace qv::quorvane
