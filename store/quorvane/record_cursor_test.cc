/*
 * Runs RecordCursor against a scratch file of eighty records. One test walks to both ends of the
 * key order; the other inserts, updates and deletes through the cursor inside an update, then
 * scans the file to see what was stored. The fixture fills a new file before each test.
 */
#include "store/quorvane/record_cursor.h"

#include <gtest/gtest.h>

#include "store/quorvane/file_test_support.h"

namespace qv::quorvane {
namespace {

using namespace qv::quorvane::testing;


class RecordCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    file_ = openOrFail(dir_.file("CURSOR.QVN"));
    Contents records;
    // Two-digit numbers make byte order equal numeric order, so r10 is the first record and r89
    // the last.
    for (int i = 10; i < 90; ++i) records["r" + std::to_string(i)] = std::string(120, char('a' + i % 26));
    ASSERT_TRUE(putAll(*file_, records).isOk());
  }
  ScratchDir dir_;
  std::unique_ptr<QuorvaneFile> file_;
};

TEST_F(RecordCursorTest, WalksBothWaysAndStopsBeforeTheEmptyRecord) {
  RecordCursor cursor(file_.get());
  bool found = false;
  ASSERT_TRUE(cursor.seekAtOrAfter(view("r5"), &found).isOk());
  ASSERT_TRUE(found);
  EXPECT_EQ(keyText(cursor.current()), "r50");
  ASSERT_TRUE(cursor.next(&found).isOk());
  EXPECT_EQ(keyText(cursor.current()), "r51");
  ASSERT_TRUE(cursor.seekExact(view("r10"), &found).isOk());
  ASSERT_TRUE(cursor.previous(&found).isOk());
  EXPECT_FALSE(found);
  EXPECT_FALSE(cursor.positioned());
  // The step before r10 left the cursor unset, so it needs a new seek before next can search.
  ASSERT_TRUE(cursor.seekExact(view("r89"), &found).isOk());
  ASSERT_TRUE(cursor.next(&found).isOk());
  EXPECT_FALSE(found);
  ASSERT_TRUE(file_->releaseFile().isOk());
}

TEST_F(RecordCursorTest, ChangesKeepThePosition) {
  RecordCursor cursor(file_.get());
  bool found = false;
  EXPECT_EQ(cursor.insertAndStay(textRecord("r50x", "new")), StoreStatus::corruption(kCursorInsertReadState));
  ASSERT_TRUE(file_->beginUpdate().isOk());
  // r50x sorts after r50 and before r51: the next step gives r51, and deleting r51 steps back to
  // r50x.
  ASSERT_TRUE(cursor.insertAndStay(textRecord("r50x", "new")).isOk());
  ASSERT_TRUE(cursor.next(&found).isOk());
  EXPECT_EQ(keyText(cursor.current()), "r51");
  ASSERT_TRUE(cursor.updateData(view("changed")).isOk());
  ASSERT_TRUE(cursor.removeAndStepBack(&found).isOk());
  ASSERT_TRUE(found);
  EXPECT_EQ(keyText(cursor.current()), "r50x");
  ASSERT_TRUE(file_->endUpdate().isOk());

  Contents contents;
  ASSERT_TRUE(scan(*file_, &contents).isOk());
  EXPECT_EQ(contents.count("r51"), 0u);
  EXPECT_EQ(contents.at("r50x"), "new");
}

}  // namespace
}  // namespace qv::quorvane
