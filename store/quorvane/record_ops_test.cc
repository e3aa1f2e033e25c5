#include "store/quorvane/record_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using driver_testing::DriverTable;

// Five rows: name, id, group (group 1 and 2 alternate so the DUP key interleaves).
class RecordOpsTest : public ::testing::Test {
 protected:
  // Adds the rows in the order that becomes file order and keeps each row's record number under
  // its name, so that tests can position by pointer without assuming particular numbers.
  void SetUp() override {
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    const char* names[] = {"erin", "bob", "carol", "dave", "alice"};
    const int groups[] = {1, 2, 1, 2, 1};
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(t.addRow(names[i], i + 1, groups[i]), 0);
      uint32_t rn = 0;
      ASSERT_EQ(store::pointerOf(t.file, rn), 0);
      pointers[names[i]] = rn;
    }
  }

  // Steps up to `limit` times and stops at the first error, which has to be ErrRecordNotAvailable.
  // The default of 10 exceeds the five rows, so a full read also checks how the sequence ends. A
  // read stopped by its limit leaves the position at the last row returned, and a later read goes
  // on from there.
  std::vector<std::string> read(bool forward, int limit = 10) {
    std::vector<std::string> names;
    for (int i = 0; i < limit; ++i) {
      const int32_t r = forward ? store::nextRecord(t.file) : store::previousRecord(t.file);
      if (r != 0) {
        EXPECT_EQ(r, store::ErrRecordNotAvailable);
        break;
      }
      names.push_back(t.name());
    }
    return names;
  }

  ScratchDir dir;
  // Declared after `dir` because its initializer asks `dir` for the path. Members are destroyed in
  // reverse order, so the table goes before its directory.
  DriverTable t{dir.file("ROWS.QVN")};
  std::map<std::string, uint32_t> pointers;
};

using Names = std::vector<std::string>;

// Each case sets a position and then reads on from it. The first row read is the one the position
// names, not the one after it.
TEST_F(RecordOpsTest, PositionModes) {
  struct Case {
    const char* what;
    std::function<int32_t()> set;
    bool forward;
    Names expected;
  };
  // alice was added last, so no row has this number. The cases below show that such a pointer
  // falls back to the last row, or to the key's last entry.
  const uint32_t past = pointers["alice"] + 100;
  const Case cases[] = {
      {"file start", [&] { return store::setFile(t.file); }, true, {"erin", "bob", "carol", "dave", "alice"}},
      {"file pointer", [&] { return store::setFilePointer(t.file, pointers["carol"]); }, true,
       {"carol", "dave", "alice"}},
      {"file pointer backward", [&] { return store::setFilePointer(t.file, pointers["carol"]); }, false,
       {"carol", "bob", "erin"}},
      {"file pointer past the last row", [&] { return store::setFilePointer(t.file, past); }, true, {"alice"}},
      {"file at key value, then file order",
       [&] {
         // The first entry with group 2 is bob. Reading then goes on in file order, so carol
         // follows although her group is 1.
         t.set("", 0, 2);
         return store::setFileByKey(t.file, t.keys[1]);
       },
       true, {"bob", "carol", "dave", "alice"}},
      {"key start", [&] { return store::setKey(t.keys[0]); }, true, {"alice", "bob", "carol", "dave", "erin"}},
      {"key start backward", [&] { return store::setKey(t.keys[0]); }, false,
       {"erin", "dave", "carol", "bob", "alice"}},
      {"DUP key at value: equal values in record order",
       [&] {
         // Entries with equal groups stand in record order: erin, carol and alice for group 1,
         // then bob and dave for group 2.
         t.set("", 0, 1);
         return store::setKeyFromBuffer(t.keys[1]);
       },
       true, {"erin", "carol", "alice", "bob", "dave"}},
      {"DUP key at value backward",
       [&] {
         // Going backward the same value starts from its last entry, alice, rather than from its
         // first.
         t.set("", 0, 1);
         return store::setKeyFromBuffer(t.keys[1]);
       },
       false, {"alice", "carol", "erin"}},
      {"unique key at value and pointer: the value alone",
       [&] {
         t.set("bob", 0, 0);
         return store::setKeyFromBufferPointer(t.keys[0], 999);
       },
       true, {"bob", "carol", "dave", "erin"}},
      {"DUP key at value and pointer",
       [&] {
         // The pointer picks the entry within the equal values: erin's is passed over, and after
         // alice the scan runs on into group 2.
         t.set("", 0, 1);
         return store::setKeyFromBufferPointer(t.keys[1], pointers["carol"]);
       },
       true, {"carol", "alice", "bob"}},
      {"key at pointer: the row itself", [&] { return store::setKeyPointer(t.keys[0], pointers["carol"]); }, true,
       {"carol", "dave", "erin"}},
      {"key at pointer to no row: the key's last entry", [&] { return store::setKeyPointer(t.keys[0], past); },
       true, {"erin"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.set(), 0) << c.what;
    // A case with fewer than five names reads just that many rows, so it checks where reading
    // starts and not where it ends. Five names use the limit of 10 and check the end as well.
    EXPECT_EQ(read(c.forward, c.expected.size() < 5 ? int(c.expected.size()) : 10), c.expected) << c.what;
  }
}

// Takes both kinds of position from one row and uses each for RESET, where the next read returns
// carol herself, and for REGET, which loads her without a further read. In both orders dave
// follows carol.
TEST_F(RecordOpsTest, PositionTextComesBackThroughReset) {
  t.set("carol", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  std::string filePosition, keyPosition;
  ASSERT_EQ(store::positionOf(t.file, filePosition), 0);
  ASSERT_EQ(store::positionOf(t.keys[0], keyPosition), 0);
  EXPECT_EQ(filePosition.size(), 4u);
  EXPECT_EQ(keyPosition.size(), 24u);
  ASSERT_EQ(store::resetKey(t.keys[0], keyPosition), 0);
  EXPECT_EQ(read(true, 2), (Names{"carol", "dave"}));
  ASSERT_EQ(store::resetFile(t.file, filePosition), 0);
  EXPECT_EQ(read(true, 2), (Names{"carol", "dave"}));
  ASSERT_EQ(store::regetKey(t.keys[0], keyPosition), 0);
  EXPECT_EQ(t.name(), "carol");
  ASSERT_EQ(store::regetFile(t.file, filePosition), 0);
  EXPECT_EQ(t.name(), "carol");
  // A position whose value no longer matches the row names no entry.
  keyPosition[4] = 'x';
  EXPECT_EQ(store::regetKey(t.keys[0], keyPosition), store::ErrRecordNotFound);
}

// A row's position in a key is its pointer and the key's value, whichever way the row was
// reached: through that key's entries (either way), another key's, file order or a pointer,
// and after a PUT changed the value.
TEST_F(RecordOpsTest, PositionTextIsTheSameHoweverTheRowWasReached) {
  auto positions = [&] {
    std::string byName, byGroup;
    EXPECT_EQ(store::positionOf(t.keys[0], byName), 0);
    EXPECT_EQ(store::positionOf(t.keys[1], byGroup), 0);
    return byName + "|" + byGroup;
  };
  auto readTimes = [&](bool forward, int n) {
    for (int i = 0; i < n; ++i) {
      if ((forward ? store::nextRecord(t.file) : store::previousRecord(t.file)) != 0) return -1;
    }
    return 0;
  };
  ASSERT_EQ(store::getByPointer(t.file, pointers["carol"]), 0);
  const std::string expected = positions();
  struct Case {
    const char* way;
    std::function<int32_t()> reach;
  };
  const Case cases[] = {
      {"GET by the unique key",
       [&] {
         t.set("carol", 0, 0);
         return store::getByKey(t.file, t.keys[0]);
       }},
      {"the unique key's order, forward", [&] { return store::setKey(t.keys[0]) ? -1 : readTimes(true, 3); }},
      {"the unique key's order, backward", [&] { return store::setKey(t.keys[0]) ? -1 : readTimes(false, 3); }},
      {"the DUP key's order at the row",
       [&] {
         t.set("", 0, 1);
         return store::setKeyFromBufferPointer(t.keys[1], pointers["carol"]) ? -1 : readTimes(true, 1);
       }},
      {"the DUP key's order, backward", [&] { return store::setKey(t.keys[1]) ? -1 : readTimes(false, 4); }},
      {"file order", [&] { return store::setFilePointer(t.file, pointers["carol"]) ? -1 : readTimes(true, 1); }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.reach(), 0) << c.way;
    ASSERT_EQ(t.name(), "carol") << c.way;
    EXPECT_EQ(positions(), expected) << c.way;
  }
  // Read through its entry, then changed: the position has the new value.
  t.set("carol", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  t.set("cora", 3, 2);
  ASSERT_EQ(store::putRecord(t.file), 0);
  const std::string changed = positions();
  ASSERT_EQ(store::getByPointer(t.file, pointers["carol"]), 0);
  EXPECT_EQ(changed, positions());
  EXPECT_NE(changed, expected);
}

TEST_F(RecordOpsTest, SkipEofAndBof) {
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  // Passes over alice, bob and carol, so the next read gives dave.
  ASSERT_EQ(store::skipRecords(t.file, 3), 0);
  EXPECT_EQ(read(true, 1), (Names{"dave"}));
  EXPECT_EQ(store::endOfFile(t.file), 0);
  EXPECT_EQ(read(true, 1), (Names{"erin"}));
  // The end is reported once erin, the last entry, has been read. One row earlier the same
  // question still gave 0.
  EXPECT_EQ(store::endOfFile(t.file), 1);
  EXPECT_EQ(store::beginningOfFile(t.file), 0);
  ASSERT_EQ(store::skipRecords(t.file, -100), 0);  // stops quietly at the start
  EXPECT_EQ(read(true, 1), (Names{"alice"}));
  EXPECT_EQ(store::beginningOfFile(t.file), 1);
  ASSERT_EQ(store::skipRecords(t.file, 100), 0);  // and at the end
  // The overlong skip stops behind the last entry, so stepping back returns erin and not dave.
  EXPECT_EQ(read(false, 1), (Names{"erin"}));
}

TEST_F(RecordOpsTest, WriteErrors) {
  struct Case {
    const char* what;
    std::function<int32_t()> run;
    int32_t expected;
  };
  const Case cases[] = {
      {"ADD of a value the unique key holds", [&] { return t.addRow("bob", 9, 9); }, store::ErrCreatesDuplicateKey},
      {"GET of a value no key holds",
       [&] {
         t.set("zed", 0, 0);
         return store::getByKey(t.file, t.keys[0]);
       },
       store::ErrRecordNotFound},
      {"GET of a row that does not exist", [&] { return store::getByPointer(t.file, 9999); }, store::ErrRecordNotFound},
      {"PUT that would duplicate a unique key",
       [&] {
         t.set("bob", 0, 0);
         store::leaveInErrorState(store::getByKey(t.file, t.keys[0]));
         t.set("carol", 2, 2);
         return store::putRecord(t.file);
       },
       store::ErrCreatesDuplicateKey},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
  int64_t rows = 0, entries = 0;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  ASSERT_EQ(store::recordsOf(t.keys[0], entries), 0);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(entries, 5);
  // The failed PUT changed nothing.
  t.set("bob", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  EXPECT_EQ(t.group(), 2);
}

// Renames bob to zoe while moving the row from group 2 to group 1, then deletes alice, and checks
// both keys. zoe comes between erin and carol in group 1 because the changed row keeps its record
// number.
TEST_F(RecordOpsTest, PutAndDeleteKeepKeysInStep) {
  t.set("bob", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  t.set("zoe", 2, 1);
  ASSERT_EQ(store::putRecord(t.file), 0);
  t.set("alice", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  ASSERT_EQ(store::deleteRecord(t.file), 0);
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(read(true), (Names{"carol", "dave", "erin", "zoe"}));
  t.set("", 0, 1);
  ASSERT_EQ(store::setKeyFromBuffer(t.keys[1]), 0);
  EXPECT_EQ(read(true, 3), (Names{"erin", "zoe", "carol"}));
  int64_t rows = 0;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  EXPECT_EQ(rows, 4);
}

// With pieces of 256 bytes the texts need three pieces, two (303 bytes), one and none, so each PUT
// has fewer to keep than the one before. A leftover piece would show up as extra text on the next
// read.
TEST_F(RecordOpsTest, MemosGrowShrinkAndVanish) {
  const std::string cases[] = {std::string(600, 'x'), std::string(300, 'y') + "end", "short", ""};
  for (const std::string& text : cases) {
    t.set("dave", 0, 0);
    ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
    t.setNotes(text);
    ASSERT_EQ(store::putRecord(t.file), 0);
    // Overwrites the buffer, so that the comparison below can succeed only if the GET really
    // brings the stored memo back.
    t.setNotes("junk");
    t.set("dave", 0, 0);
    ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
    EXPECT_EQ(t.notes(), text);
  }
  // Deleting the row takes its memo along: a new row at no memo reads empty.
  ASSERT_EQ(store::deleteRecord(t.file), 0);
  t.setNotes("");
  ASSERT_EQ(t.addRow("dave", 4, 2), 0);
  t.set("dave", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  EXPECT_EQ(t.notes(), "");
}

// Empties the table after reopening it with ShareDenyAll, then checks that rows and key entries
// are gone and that a new row is counted in the key again.
TEST_F(RecordOpsTest, EmptyLeavesAnEmptyTable) {
  ASSERT_EQ(store::closeFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file, store::AccessReadWrite | store::ShareDenyAll), 0);
  ASSERT_EQ(store::emptyFile(t.file), 0);
  // Starts at -1 so that the 0 checked below has to come from the call.
  int64_t rows = -1;
  ASSERT_EQ(store::recordsOf(t.file, rows), 0);
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(read(true), Names{});
  ASSERT_EQ(t.addRow("bob", 1, 1), 0);
  ASSERT_EQ(store::recordsOf(t.keys[0], rows), 0);
  EXPECT_EQ(rows, 1);
}

}  // namespace
}  // namespace qv::quorvane
