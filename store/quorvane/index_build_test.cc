/*
 * Checks key building against small tables whose resulting record order, counts and marks are
 * worked out by hand. Rows go in either by add, which enters them in the stored keys at once, or
 * by append, which leaves them to a later build and marks the key from the first of them. The
 * tests then build and compare the status, the order of record numbers and the statistics.
 * Scripted events, a watched tree and an environment with injected faults serve to stop a build
 * halfway or to look into it.
 */
#include "store/quorvane/index_build.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/fault_env.h"
#include "store/quorvane/key_test_table.h"

namespace qv::quorvane {
namespace {

using testing::amountField;
using testing::makeKey;
using testing::makeRow;
using testing::nameField;
using testing::numField;
using testing::phoneField;
using testing::TestTable;

const StoreStatus kOk = StoreStatus::ok();
int code(const StoreStatus& s) { return s.code(); }

class FunctionFilter : public KeyRowFilter {
 public:
  explicit FunctionFilter(std::function<FilterDecision(const uint8_t*)> f) : f_(std::move(f)) {}
  FilterDecision decide(const uint8_t* row) override { return f_(row); }

 private:
  std::function<FilterDecision(const uint8_t*)> f_;
};

int32_t numOf(const uint8_t* row) {
  int32_t n;
  // Offset 18 is not a multiple of 4, so the number is copied out rather than read through an
  // int32_t pointer.
  std::memcpy(&n, row + 18, 4);
  return n;
}

std::string withDecimal(std::string row, const char* bytes) {
  // Copies exactly two bytes, so values such as "\x00\x15" survive although they begin with a
  // zero.
  std::memcpy(row.data() + 22, bytes, 2);
  return row;
}

// Carries no components: buildDynamicIndex fills them in from its text.
KeyDescriptor dynamicIndex() {
  KeyDescriptor key;
  key.flags = kKeyIndex | kKeyDynamic | kKeyDup;
  return key;
}

// Each case builds its table, runs its steps and reports what it saw as numbers:
// statuses, record numbers in key order, marks and counts.
struct EdgeCase {
  const char* name;
  std::function<std::vector<KeyDescriptor>()> keys;
  std::function<std::vector<int>(TestTable&)> run;
  std::vector<int> expected;
};

std::vector<int> order(TestTable& t, size_t k) {
  std::vector<int> out;
  for (uint32_t n : t.keyOrder(k)) out.push_back(static_cast<int>(n));
  return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Built by push_back with a move, because an initializer list would copy the descriptor.
std::vector<KeyDescriptor> keysOf(KeyDescriptor key) {
  std::vector<KeyDescriptor> keys;
  keys.push_back(std::move(key));
  return keys;
}

TEST(KeyEdgeCases, Table) {
  const KeyField decimalField{"T:DEC", key_type::kDecimal, 22, 2};  // DECIMAL(3,1)
  const std::vector<EdgeCase> cases = {
      {"NOCASE with DUP keeps both rows in record order",
       [] { return keysOf(makeKey(kKeyNoCase | kKeyDup, {{nameField(), false}})); },
       [](TestTable& t) {
         // A braced list is evaluated from left to right, so the rows get the numbers 1, 2 and 3.
         // In upper case they are SMITH, ADAM, SMITH, which gives 2, 1, 3.
         std::vector<int> seen{code(t.add(makeRow("smith"))), code(t.add(makeRow("Adam"))),
                               code(t.add(makeRow("SMITH")))};
         return seen + order(t, 0);
       },
       {0, 0, 0, 2, 1, 3}},
      {"NOCASE without DUP refuses the second spelling",
       [] { return keysOf(makeKey(kKeyNoCase, {{nameField(), false}})); },
       [](TestTable& t) {
         // The second spelling folds to the same value, so its add returns 40 and the key keeps
         // one entry, for row 1.
         std::vector<int> seen{code(t.add(makeRow("smith"))), code(t.add(makeRow("SMITH"))),
                               static_cast<int>(t.stats(0).entries)};
         return seen + order(t, 0);
       },
       {0, 40, 1, 1}},
      {"descending LONG orders 5, 0, -5",
       [] { return keysOf(makeKey(0, {{numField(), true}})); },
       [](TestTable& t) {
         // Rows 1 to 3 hold 0, -5 and 5; from the largest down that is 3, 1, 2.
         EXPECT_TRUE(t.add(makeRow("", "", 0)).isOk());
         EXPECT_TRUE(t.add(makeRow("", "", -5)).isOk());
         EXPECT_TRUE(t.add(makeRow("", "", 5)).isOk());
         return order(t, 0);
       },
       {3, 1, 2}},
      {"ascending REAL orders -2.5, -1, -0, +0, 1",
       [] { return keysOf(makeKey(0, {{amountField(), false}})); },
       [](TestTable& t) {
         // The key has no DUP, so -0 and +0 must encode to different values or the fourth add
         // would fail. Rows 1 to 5 sorted are -2.5 (3), -1 (5), -0 (4), +0 (2) and 1 (1).
         for (double v : {1.0, 0.0, -2.5, -0.0, -1.0}) EXPECT_TRUE(t.add(makeRow("", "", 0, v)).isOk());
         return order(t, 0);
       },
       {3, 5, 4, 2, 1}},
      {"descending DECIMAL orders 1.5, 0, -1.5",
       [decimalField] { return keysOf(makeKey(0, {{decimalField, true}})); },
       [](TestTable& t) {
         // The rows hold -1.5, 1.5 and 0 in this order, so descending gives 2, 3, 1.
         EXPECT_TRUE(t.add(withDecimal(makeRow(""), "\xF0\x15")).isOk());
         EXPECT_TRUE(t.add(withDecimal(makeRow(""), "\x00\x15")).isOk());
         EXPECT_TRUE(t.add(withDecimal(makeRow(""), "\x00\x00")).isOk());
         return order(t, 0);
       },
       {2, 3, 1}},
      {"OPT key stores no entry for an empty STRING",
       [] {
         std::vector<KeyDescriptor> keys;
         keys.push_back(makeKey(kKeyOpt, {{nameField(), false}}));
         keys.push_back(makeKey(0, {{phoneField(), false}}));
         return keys;
       },
       [](TestTable& t) {
         // Row 1 has an empty name: the OPT key has one entry, for row 2, while the phone key
         // holds both rows.
         EXPECT_TRUE(t.add(makeRow("", "1")).isOk());
         EXPECT_TRUE(t.add(makeRow("b", "2")).isOk());
         std::vector<int> seen = order(t, 0);
         seen.push_back(static_cast<int>(t.stats(0).entries));
         return seen + order(t, 1);
       },
       {2, 1, 1, 2}},
      {"1000 APPENDs then BUILD index only the new rows",
       [] { return keysOf(makeKey(0, {{numField(), false}})); },
       [](TestTable& t) {
         EXPECT_TRUE(t.add(makeRow("", "", -1)).isOk());
         // Rows 2 to 1001 get the values 1000 down to 1. After the build row 1 with -1 comes first
         // and row 2 with 1000 comes last.
         for (int i = 0; i < 1000; ++i) EXPECT_TRUE(t.append(makeRow("", "", 1000 - i)).isOk());
         const int markAfterAppends = static_cast<int>(t.stats(0).rebuildMark);
         const int entriesBefore = static_cast<int>(t.keyOrder(0).size());
         const int built = code(buildOneKey(t.table, 0));
         const std::vector<uint32_t> o = t.keyOrder(0);
         return std::vector<int>{markAfterAppends, entriesBefore, built,
                                 static_cast<int>(t.stats(0).rebuildMark),
                                 static_cast<int>(t.stats(0).entries), static_cast<int>(o.size()),
                                 static_cast<int>(o.front()), static_cast<int>(o.back())};
       },
       {2, 1, 0, 0, 1001, 1001, 1, 2}},
      {"BUILD meeting a duplicate reports 40 and keeps the lower row",
       [] { return keysOf(makeKey(0, {{nameField(), false}})); },
       [](TestTable& t) {
         EXPECT_TRUE(t.append(makeRow("x")).isOk());
         EXPECT_TRUE(t.append(makeRow("y")).isOk());
         EXPECT_TRUE(t.append(makeRow("x")).isOk());
         // Row 3 repeats the value of row 1, so the build returns 40, sets the mark to 3 and
         // leaves rows 1 and 2 in the key.
         std::vector<int> seen{code(buildOneKey(t.table, 0))};
         seen.push_back(static_cast<int>(t.stats(0).rebuildMark));
         return seen + order(t, 0);
       },
       {40, 3, 1, 2}},
      {"BUILD orders names alike in their first eight letters by the rest, equal ones by row",
       [] { return keysOf(makeKey(kKeyDup, {{nameField(), false}})); },
       [](TestTable& t) {
         // Row 4 is the bare eight letters and sorts first; rows 2 and 3 are equal and stay in row
         // order; row 1 differs from them at the ninth letter.
         for (const char* name : {"abcdefghjz", "abcdefghia", "abcdefghia", "abcdefgh"}) {
           EXPECT_TRUE(t.append(makeRow(name)).isOk());
         }
         const int markBefore = static_cast<int>(t.stats(0).rebuildMark);
         const int built = code(buildOneKey(t.table, 0));
         const std::vector<int> seen{markBefore, built, static_cast<int>(t.stats(0).entries),
                                     static_cast<int>(t.stats(0).rebuildMark)};
         return seen + order(t, 0);
       },
       {1, 0, 4, 0, 4, 2, 3, 1}},
      {"dynamic index: name ascending, phone descending, with a filter",
       [] { return keysOf(dynamicIndex()); },
       [](TestTable& t) {
         EXPECT_TRUE(t.add(makeRow("b", "1", 1)).isOk());
         EXPECT_TRUE(t.add(makeRow("a", "1", 1)).isOk());
         EXPECT_TRUE(t.add(makeRow("b", "2", 1)).isOk());
         EXPECT_TRUE(t.add(makeRow("a", "9", 0)).isOk());  // left out by the filter
         EXPECT_TRUE(t.add(makeRow("a", "2", 1)).isOk());
         const int before = code(checkKeyReadable(t.table, 0));
         FunctionFilter filter([](const uint8_t* row) {
           return numOf(row) > 0 ? FilterDecision::kTrue : FilterDecision::kFalse;
         });
         KeyBuildOptions options;
         options.filter = &filter;
         // Spaces and letter case in the text must not matter. Name a comes first with phones 2
         // and 1 (rows 5 and 2), then name b with 2 and 1 (rows 3 and 1).
         const int built = code(buildDynamicIndex(t.table, 0, " +t:name,  -T:PHONE ", options));
         std::vector<int> seen{before, built, code(checkKeyReadable(t.table, 0))};
         return seen + order(t, 0);
       },
       {46, 0, 0, 5, 2, 3, 1}},
      {"dynamic index naming no field fails with 76",
       [] { return keysOf(dynamicIndex()); },
       [](TestTable& t) {
         EXPECT_TRUE(t.add(makeRow("a")).isOk());
         // The first text names an unknown field and the second ends in an empty item. Neither
         // builds the index, so reading it still gives 46.
         return std::vector<int>{code(buildDynamicIndex(t.table, 0, "+T:NAME,-T:NOPE")),
                                 code(buildDynamicIndex(t.table, 0, "+T:NAME,")),
                                 code(checkKeyReadable(t.table, 0))};
       },
       {76, 76, 46}},
  };
  for (const EdgeCase& c : cases) {
    TestTable t(c.keys());
    EXPECT_EQ(c.run(t), c.expected) << c.name;
  }
}

// A tree that remembers key 0's statistics at every commit.
class WatchedTree : public MemoryKeyTree {
 public:
  WatchedTree() : MemoryKeyTree(1) {}
  StoreStatus commit() override {
    TreeRecord r;
    bool found = false;
    // The length is given because the key contains zero bytes, at which a C string would end.
    EXPECT_TRUE(findExact(std::string("\0\0\0\1\xF6\0", 6), &r, &found).isOk());
    uint32_t entries = 0, mark = 0;
    if (found) {
      std::memcpy(&entries, r.data().data(), 4);
      std::memcpy(&mark, r.data().data() + 4, 4);
    }
    committed.push_back({entries, mark});
    return MemoryKeyTree::commit();
  }
  std::vector<std::pair<uint32_t, uint32_t>> committed;
};

TEST(KeyBuild, CommitsEveryFewHundredDirtyPages) {
  TestTable t(keysOf(makeKey(0, {{numField(), false}})));
  auto tree = std::make_unique<WatchedTree>();
  // The table takes over the tree, so this pointer is good only while the table keeps it.
  WatchedTree* watched = tree.get();
  t.useTree(std::move(tree));
  // Rows 1 to 700 hold 0 to 699 and rows 701 to 1000 repeat 0 to 299: 700 entries and a mark of
  // 701 at the end.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(t.append(makeRow("", "", i % 700)).isOk());  // 300 duplicates
  // Commits the appended rows by hand, so the list cleared next holds just the commits of the
  // build.
  EXPECT_TRUE(watched->commit().isOk());
  watched->committed.clear();
  ASSERT_EQ(code(buildOneKey(t.table, 0)), 40);
  // One change is one dirty page here: commits after 400 changes, and at the end.
  ASSERT_GE(watched->committed.size(), 2u);
  EXPECT_EQ(watched->committed.front().second, 1u) << "mark during the build: its start";
  EXPECT_EQ(watched->committed.back(), (std::pair<uint32_t, uint32_t>{700, 701}));
}

// Events that answer from a script.
class ScriptedEvents : public KeyBuildEvents {
 public:
  int cancelAt = -1;   // event number (from 0) that cancels
  int closeAt = -1;    // event number after which the table counts as closed
  std::vector<uint32_t> rows;
  int buildKeyEvent(size_t, uint32_t rowIndex) override {
    rows.push_back(rowIndex);
    return static_cast<int>(rows.size()) - 1 == cancelAt ? 1 : 0;
  }
  // buildKey asks this right after an event, so rows is not empty and a closeAt of -1 never
  // matches.
  bool tableStillOpen() override { return static_cast<int>(rows.size()) - 1 != closeAt; }
  int doneAnswer = 0;
  int buildDoneEvent(const StoreStatus&) override { return doneAnswer; }
};

TEST(KeyBuild, ProgressCancelAndClose) {
  struct Case {
    const char* name;
    int step;
    int cancelAt;
    int closeAt;
    int result;
    std::vector<uint32_t> rows;
  } cases[] = {
      {"step 1: every 128 rows", 1, -1, -1, 0, {127, 255}},
      {"step 2: every 512 rows", 2, -1, -1, 0, {}},
      {"cancelled", 1, 0, -1, 93, {127}},
      {"closed during the event", 1, -1, 1, 37, {127, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable t(keysOf(makeKey(0, {{numField(), false}})));
    // With 300 rows step 1 reaches indexes 127 and 255, while step 2 reaches no event at all.
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(t.append(makeRow("", "", i)).isOk());
    ScriptedEvents events;
    events.cancelAt = c.cancelAt;
    events.closeAt = c.closeAt;
    KeyBuildOptions options;
    options.events = &events;
    options.progressStep = c.step;
    EXPECT_EQ(code(buildOneKey(t.table, 0, options)), c.result);
    EXPECT_EQ(events.rows, c.rows);
    // An unfinished build leaves the key marked from its start.
    EXPECT_EQ(t.stats(0).rebuildMark, c.result == 0 ? 0u : 1u);
  }
  EXPECT_EQ(buildProgressMask(100), 25471u);
  ScriptedEvents done;
  done.doneAnswer = 1;
  // A nonzero answer to the last event turns success into 93 but does not replace an earlier
  // error.
  EXPECT_EQ(code(finishAsynchronousBuild(kOk, done)), 93);
  EXPECT_EQ(code(finishAsynchronousBuild(StoreStatus::error(40), done)), 40);
}

TEST(KeyBuild, CancelledFullBuildLeavesTheKeyMarked) {
  TestTable t(keysOf(makeKey(0, {{numField(), false}})));
  // add keeps the key complete, so without the full-build flag a build would return at once with
  // nothing to cancel.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(t.add(makeRow("", "", i)), kOk);
  ASSERT_EQ(t.stats(0).rebuildMark, 0u);
  ScriptedEvents events;
  events.cancelAt = 0;
  KeyBuildOptions options;
  options.events = &events;
  t.table.fullBuild = true;
  EXPECT_EQ(code(buildOneKey(t.table, 0, options)), 93);
  EXPECT_FALSE(t.table.fullBuild);
  EXPECT_EQ(t.stats(0).rebuildMark, 1u);
  // The cancelled build had already removed the old entries; mark 1 lets an ordinary build bring
  // back all 200.
  EXPECT_EQ(code(buildOneKey(t.table, 0)), 0);
  EXPECT_EQ(t.keyOrder(0).size(), 200u);
  EXPECT_EQ(t.stats(0).entries, 200u);
}

TEST(KeyBuild, TemporaryFileFailureIsReportedAndTheKeyStaysMarked) {
  TestTable t(keysOf(makeKey(kKeyDup, {{numField(), false}})));
  for (int i = 0; i < 500; ++i) EXPECT_TRUE(t.append(makeRow("", "", i % 37)).isOk());
  platform::FaultInjectingEnv env;
  platform::FaultInjectingEnv::Fault fault;
  fault.op = platform::FaultInjectingEnv::Op::kWrite;
  fault.error = platform::os_error::kDiskFull;
  fault.andAfter = true;
  env.addFault(fault);
  KeyBuildOptions options;
  options.env = &env;
  // Each entry takes 8 bytes, so 500 of them far exceed these limits and push the sorter to its
  // temporary file, where writing fails.
  options.sorterLimits.runBytes = 200;
  options.sorterLimits.spillMemory = 300;
  options.sorterLimits.blockSize = 256;
  const StoreStatus s = buildOneKey(t.table, 0, options);
  EXPECT_TRUE(s.isOsError());
  EXPECT_EQ(s.code(), platform::os_error::kDiskFull);
  EXPECT_EQ(t.stats(0).rebuildMark, 1u);
  // The count must match the entries really in the tree, even after a failed sort.
  EXPECT_EQ(t.stats(0).entries, t.keyOrder(0).size());
  EXPECT_LT(t.keyOrder(0).size(), 500u);

  env.clearFaults();
  // The same key is completed without a full build: entries already present are found and not
  // counted twice.
  EXPECT_EQ(code(buildOneKey(t.table, 0, options)), 0);
  EXPECT_EQ(t.stats(0).rebuildMark, 0u);
  EXPECT_EQ(t.keyOrder(0).size(), 500u);
  EXPECT_EQ(t.stats(0).entries, 500u);
}

TEST(KeyBuild, TableBuildAndFullBuild) {
  std::vector<KeyDescriptor> keys;
  keys.push_back(makeKey(kKeyDup, {{nameField(), false}}));
  keys.push_back(makeKey(kKeyIndex | kKeyDup, {{phoneField(), false}}));
  TestTable t(std::move(keys));
  EXPECT_TRUE(t.append(makeRow("b", "2")).isOk());
  EXPECT_TRUE(t.append(makeRow("a", "1")).isOk());
  ASSERT_EQ(code(buildTable(t.table, KeyCollation::defaults())), 0);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(t.keyOrder(1).size(), 0u) << "INDEX keys are built on their own";
  ASSERT_EQ(code(buildOneKey(t.table, 1)), 0);
  EXPECT_EQ(t.keyOrder(1), (std::vector<uint32_t>{2, 1}));

  // Full build under a collation that weighs 'b' before 'a': stored and used.
  KeyCollation reversed = KeyCollation::defaults();
  // With the two weights swapped, b in row 1 sorts before a in row 2, so the order turns from 2, 1
  // into 1, 2.
  reversed.block['a'] = 'b';
  reversed.block['b'] = 'a';
  bool flag = false;
  std::string answer;
  ASSERT_TRUE(fullBuildCommand("fullbuild=on", &flag, &answer));
  t.table.fullBuild = flag;
  ASSERT_EQ(code(buildTable(t.table, reversed)), 0);
  EXPECT_FALSE(t.table.fullBuild);
  EXPECT_EQ(t.keyOrder(0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(t.stats(0).entries, 2u);
  TreeRecord record;
  bool found = false;
  ASSERT_TRUE(t.tree().findExact(collationRecordKey(t.table.tableNumber), &record, &found).isOk());
  ASSERT_TRUE(found);
  // One byte for oem and 1152 for the weight block, which is why the next line looks at 1 + 'a'.
  EXPECT_EQ(record.data().size(), 1153u);
  EXPECT_EQ(static_cast<uint8_t>(record.data()[1 + 'a']), 'b');
  EXPECT_EQ(KeyCollation::fromRecord(reinterpret_cast<const uint8_t*>(record.data().data())).block,
            reversed.block);
}

TEST(KeyBuild, EmptyLeavesKeysEmptyAndComplete) {
  std::vector<KeyDescriptor> keys;
  keys.push_back(makeKey(0, {{nameField(), false}}));
  keys.push_back(dynamicIndex());
  TestTable t(std::move(keys));
  EXPECT_TRUE(t.append(makeRow("a")).isOk());
  ASSERT_EQ(code(buildDynamicIndex(t.table, 1, "T:NAME")), 0);
  ASSERT_EQ(t.keyOrder(1).size(), 1u);
  // The driver removes every record of the table, then resets the keys.
  t.useTree(std::make_unique<MemoryKeyTree>());
  ASSERT_EQ(code(resetKeysAfterEmpty(t.table)), 0);
  EXPECT_EQ(t.stats(0).rebuildMark, 0u);
  EXPECT_EQ(t.stats(0).entries, 0u);
  EXPECT_EQ(t.keyOrder(1).size(), 0u);
  // With mark 0 the build returns ok without scanning.
  EXPECT_EQ(code(buildOneKey(t.table, 0)), 0);
}

TEST(KeyBuild, FullBuildCommand) {
  struct Case {
    const char* text;
    bool before;
    bool recognised;
    const char* answer;
    bool after;
  } cases[] = {
      {"FULLBUILD", true, true, "ON", true},
      {"fullbuild=On", false, true, "OFF", true},
      {"FULLBUILD=off", true, true, "ON", false},
      {"FULLBUILD=yes", true, true, "ON", false},
      {"FULLBUILD=o", true, true, "ON", false},
      {"FULLBUIL", true, false, "", true},
      {"XFULLBUILD", false, false, "", false},
  };
  for (const Case& c : cases) {
    bool flag = c.before;
    std::string answer;
    // For text that is not the command, answer must stay empty and flag unchanged.
    EXPECT_EQ(fullBuildCommand(c.text, &flag, &answer), c.recognised) << c.text;
    EXPECT_EQ(answer, c.answer) << c.text;
    EXPECT_EQ(flag, c.after) << c.text;
  }
}

}  // namespace
}  // namespace qv::quorvane
