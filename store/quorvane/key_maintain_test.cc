/*
 * Tests maintainKeys and the duplicate checks through TestTable, whose rows are numbered from 1 in
 * the order they are added. Expected key orders are lists of those record numbers, checked along
 * with entry counts and rebuild marks, so both the tree and its statistics are covered. Refused
 * changes have to leave the entries and counts as they were.
 */
#include "store/quorvane/key_maintain.h"

#include <gtest/gtest.h>

#include "store/quorvane/key_test_table.h"

namespace qv::quorvane {
namespace {

using testing::makeKey;
using testing::makeRow;
using testing::nameField;
using testing::numField;
using testing::phoneField;
using testing::TestTable;

const StoreStatus kOk = StoreStatus::ok();
const StoreStatus kDuplicate = StoreStatus::error(key_error::kDuplicateKey);

// Name is key 0 and phone key 1, so a phone collision is found only after the name key has been
// changed.
std::vector<KeyDescriptor> twoUniqueKeys() {
  std::vector<KeyDescriptor> keys;
  keys.push_back(makeKey(0, {{nameField(), false}}));
  keys.push_back(makeKey(0, {{phoneField(), false}}));
  return keys;
}

TEST(KeyMaintain, AddPutDeleteKeepEntriesAndCounts) {
  std::vector<KeyDescriptor> keys;
  keys.push_back(makeKey(0, {{nameField(), false}}));
  keys.push_back(makeKey(kKeyDup, {{numField(), true}}));
  TestTable t(std::move(keys));
  ASSERT_EQ(t.add(makeRow("carol", "", 2)), kOk);
  ASSERT_EQ(t.add(makeRow("alice", "", 7)), kOk);
  ASSERT_EQ(t.add(makeRow("bob", "", 2)), kOk);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{2, 3, 1}));
  // Descending NUM; equal values by ascending record number.
  EXPECT_EQ(t.keyOrder(1), (std::vector<uint32_t>{2, 1, 3}));

  // Row 2 moves from first to last in both keys: alice becomes zed by name, and 7 becomes 1 in
  // descending NUM.
  ASSERT_EQ(t.put(2, makeRow("zed", "", 1)), kOk);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_EQ(t.keyOrder(1), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(t.stats(0).entries, 3u);

  ASSERT_EQ(t.remove(1), kOk);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(t.keyOrder(1), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(t.stats(0).entries, 2u);
  EXPECT_EQ(t.stats(1).entries, 2u);
  EXPECT_EQ(t.stats(0).rebuildMark, 0u);
}

TEST(KeyMaintain, AllKeysOrNone) {
  // A phone collision forces the name entry b, already inserted, to be undone; a name collision
  // stops at the first key with nothing to undo.
  struct Case {
    const char* name;
    std::string secondRow;       // added after makeRow("a", "1")
    StoreStatus expected;
  } cases[] = {
      {"second key collides", makeRow("b", "1"), kDuplicate},
      {"first key collides", makeRow("a", "2"), kDuplicate},
      {"no collision", makeRow("b", "2"), kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable t(twoUniqueKeys());
    ASSERT_EQ(t.add(makeRow("a", "1")), kOk);
    EXPECT_EQ(t.add(c.secondRow), c.expected);
    // A refused row must not show in either key, so only the first row is counted.
    const uint32_t entries = c.expected.isOk() ? 2 : 1;
    EXPECT_EQ(t.keyOrder(0).size(), entries);
    EXPECT_EQ(t.keyOrder(1).size(), entries);
    EXPECT_EQ(t.stats(0).entries, entries);
    EXPECT_EQ(t.stats(1).entries, entries);
  }
}

TEST(KeyMaintain, FailedPutRestoresEarlierKeys) {
  TestTable t(twoUniqueKeys());
  ASSERT_EQ(t.add(makeRow("a", "1")), kOk);
  ASSERT_EQ(t.add(makeRow("b", "2")), kOk);
  const std::string before = t.stored(2);
  // New name is free, new phone belongs to row 1: nothing may change.
  EXPECT_EQ(t.put(2, makeRow("c", "1")), kDuplicate);
  EXPECT_EQ(t.stored(2), before);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{1, 2}));
  // The order 1, 2 would look the same if c had stayed in place of b, so the name itself is looked
  // up. Passing 1 as the current record makes row 2 count as another holder.
  std::string b = makeRow("b");
  bool duplicate = false;
  ASSERT_EQ(isDuplicate(t.table, 0, TestTable::bytes(b), 1, &duplicate), kOk);
  EXPECT_TRUE(duplicate) << "row 2 must still own the name b";
  EXPECT_EQ(t.stats(0).entries, 2u);
  EXPECT_EQ(t.stats(1).entries, 2u);
}

TEST(KeyMaintain, IndexKeysAndAppendsOnlyLowerTheMark) {
  std::vector<KeyDescriptor> keys;
  keys.push_back(makeKey(0, {{nameField(), false}}));
  keys.push_back(makeKey(kKeyIndex, {{phoneField(), false}}));
  TestTable t(std::move(keys));
  ASSERT_EQ(t.add(makeRow("a", "1")), kOk);
  EXPECT_EQ(t.keyOrder(1).size(), 0u);
  EXPECT_EQ(t.stats(1).rebuildMark, 1u);
  ASSERT_EQ(t.append(makeRow("b", "2")), kOk);
  ASSERT_EQ(t.append(makeRow("c", "3")), kOk);
  // Row 2 lowers the mark to 2; row 3 lies beyond it and leaves it there.
  EXPECT_EQ(t.stats(0).rebuildMark, 2u);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{1}));
  // A later ADD of a plain key still gets its entry; the mark stays.
  ASSERT_EQ(t.add(makeRow("d", "4")), kOk);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(t.stats(0).rebuildMark, 2u);
  // Deleting an appended row without an entry leaves the others alone.
  ASSERT_EQ(t.remove(3), kOk);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{1, 4}));
  // Row 3 had no entry to remove, so the count still stands for rows 1 and 4.
  EXPECT_EQ(t.stats(0).entries, 2u);
}

TEST(KeyMaintain, Duplicate) {
  std::vector<KeyDescriptor> keys;
  keys.push_back(makeKey(kKeyOpt, {{nameField(), false}}));
  keys.push_back(makeKey(kKeyDup, {{phoneField(), false}}));
  keys.push_back(makeKey(kKeyNoCase, {{phoneField(), false}}));
  TestTable t(std::move(keys));
  ASSERT_EQ(t.add(makeRow("a", "x")), kOk);
  // A blank name gives row 2 no entry in the OPT key, but its phone is entered in the other two.
  ASSERT_EQ(t.add(makeRow("", "y")), kOk);
  struct Case {
    const char* name;
    size_t key;
    std::string row;
    uint32_t current;
    bool expected;
  } cases[] = {
      {"held by another row", 0, makeRow("a"), 2, true},
      {"held by the current row", 0, makeRow("a"), 1, false},
      {"no current record", 0, makeRow("a"), 0, true},
      {"free value", 0, makeRow("b"), 0, false},
      {"OPT key, blank value", 0, makeRow(""), 0, false},
      {"DUP key never", 1, makeRow("", "x"), 0, false},
      {"NOCASE match", 2, makeRow("", "X"), 2, true},
  };
  for (const Case& c : cases) {
    // Starting from the opposite value shows that isDuplicate really writes its result.
    bool duplicate = !c.expected;
    ASSERT_EQ(isDuplicate(t.table, c.key, TestTable::bytes(c.row), c.current, &duplicate), kOk);
    EXPECT_EQ(duplicate, c.expected) << c.name;
  }
  bool any = false;
  // No row is named q and the DUP key never reports, so the answer comes from the NOCASE key,
  // where Y meets the y of row 2.
  const std::string row = makeRow("q", "Y");
  ASSERT_EQ(isDuplicateAny(t.table, TestTable::bytes(row), 1, &any), kOk);
  EXPECT_TRUE(any);
}

}  // namespace
}  // namespace qv::quorvane
