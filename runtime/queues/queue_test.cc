/*
 * Checks a record queue through its public calls, then the reference array's capacity steps and
 * the run-length coding directly. The fixture shares one byte buffer with its queue: a test writes
 * a record there, calls the queue, and reads from the same bytes what a successful get put back.
 * The queue also has a current position, counted from 1, that put and remove act on, so an add or
 * a get has to come before them. The larger tests repeat their operations on a plain sorted
 * vector, or on a second queue read in another rhythm, and compare the orders. Their random seeds
 * are fixed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "runtime/queues/queue.h"
#include "runtime/queues/reference_array.h"
#include "runtime/queues/run_length.h"
#include "runtime/values/type_codes.h"

namespace qv {
namespace {

// Sets level 1, that of a field directly inside the record; callers building the enclosing group
// entry lower the level to 0 themselves.
FieldLayout field(uint8_t type, uint32_t offset, uint32_t size) {
  FieldLayout f;
  f.type = type;
  f.offset = offset;
  f.size = size;
  f.level = 1;
  return f;
}

// A record of: 1 LONG id, 2 STRING name[12], 3 SHORT group, 4 CSTRING note[n].
class Rows {
 public:
  // The three fixed fields take 4 + 12 + 2 = 18 bytes, so the default note of 10 gives a 28-byte
  // record. Tests pass a longer note to reach the storage modes of large records.
  explicit Rows(uint32_t noteSize = 10) : size_(18 + noteSize), buffer_(size_, 0) {
    FieldLayout structure = field(TypeGroup, 0, size_);
    structure.level = 0;
    structure.groupEntries = 4;
    layout_ = {structure, field(TypeLong, 0, 4), field(TypeString, 4, 12), field(TypeShort, 16, 2),
               field(TypeCString, 18, noteSize)};
    // The queue is handed the address of the buffer, not a copy, so buffer_ must not be resized or
    // replaced after this.
    queue_ = std::make_unique<Queue>(buffer_.data(), size_, layout_);
  }
  Queue& q() { return *queue_; }
  uint8_t* buffer() { return buffer_.data(); }

  // Builds a complete record in the shared buffer; nothing reaches the queue until a call such as
  // add or put. A name is cut at 12 bytes and padded with blanks. A note is cut one byte short of
  // its field, at 9 bytes in the default record, so a terminating zero remains.
  void set(int32_t id, const std::string& name, int16_t group = 0, const std::string& note = "") {
    // Clearing first removes what an earlier get or a longer note left behind, so records set from
    // equal arguments are equal byte for byte.
    std::memset(buffer_.data(), 0, size_);
    std::memcpy(buffer_.data(), &id, 4);
    std::memset(buffer_.data() + 4, ' ', 12);
    std::memcpy(buffer_.data() + 4, name.data(), std::min<size_t>(name.size(), 12));
    std::memcpy(buffer_.data() + 16, &group, 2);
    std::memcpy(buffer_.data() + 18, note.data(), std::min<size_t>(note.size(), size_ - 19));
  }
  int32_t id() const {
    int32_t v;
    std::memcpy(&v, buffer_.data(), 4);
    return v;
  }
  std::string name() const {
    std::string s(reinterpret_cast<const char*>(buffer_.data() + 4), 12);
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // the empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The ids in the current order.
  std::vector<int32_t> ids() {
    std::vector<int32_t> out;
    // Entries are read into a row of their own, so listing the order leaves the shared buffer as
    // it was. The tests also rely on the current position surviving this call.
    std::vector<uint8_t> row(size_);
    for (uint32_t i = 1; i <= queue_->records(); ++i) {
      EXPECT_EQ(queue_->readEntry(i, row.data()), QueueOk);
      int32_t v;
      std::memcpy(&v, row.data(), 4);
      out.push_back(v);
    }
    return out;
  }

 private:
  // Must stay ahead of buffer_, because members are initialized in declaration order and the
  // buffer is sized from it.
  uint32_t size_;
  std::vector<uint8_t> buffer_;
  std::vector<FieldLayout> layout_;
  // Declared last so that it is destroyed first, while the buffer it points to still exists.
  std::unique_ptr<Queue> queue_;
};

TEST(QueueTest, PositionsAndErrors) {
  Rows r;
  r.set(1, "one");
  ASSERT_EQ(r.q().add(), QueueOk);
  r.set(2, "two");
  ASSERT_EQ(r.q().add(), QueueOk);
  r.set(3, "three");
  // Inserting at 1 pushes the two older entries down and makes the new one current, hence ids 3,
  // 1, 2 and pointer 1.
  ASSERT_EQ(r.q().addAt(1), QueueOk);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(r.q().pointer(), 1u);

  r.set(77, "untouched");
  // Zero, a negative position and one past the three entries. A failed get must leave the caller's
  // record alone, which the marker record set above shows.
  const int64_t bad[] = {0, -1, 4};
  for (int64_t position : bad) {
    SCOPED_TRACE(position);
    EXPECT_EQ(r.q().get(position), QueueEntryNotFound);
    EXPECT_EQ(r.id(), 77);
    EXPECT_EQ(r.name(), "untouched");
  }
  ASSERT_EQ(r.q().get(2), QueueOk);
  EXPECT_EQ(r.id(), 1);
  r.set(10, "ten");
  // Put overwrites the current entry, the second, so id 1 becomes 10 without a change of place.
  ASSERT_EQ(r.q().put(), QueueOk);
  // The buffer still holds the record with id 10, which is why that id then shows up twice.
  ASSERT_EQ(r.q().addAt(99), QueueOk);  // beyond the end appends
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{3, 10, 2, 10}));
  ASSERT_EQ(r.q().get(1), QueueOk);
  ASSERT_EQ(r.q().remove(), QueueOk);
  EXPECT_EQ(r.q().pointer(), 0u);
  EXPECT_EQ(r.q().remove(), QueueEntryNotFound);  // no current entry any more
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{10, 2, 10}));

  // The record has four fields, and the sign of a key part only gives the direction, so both 9 and
  // -7 name fields that do not exist. The order must come through both refusals unchanged.
  EXPECT_EQ(r.q().sort(QueueKey{9}), QueueBadKeyField);
  EXPECT_EQ(r.q().getByKey(QueueKey{1, -7}), QueueBadKeyField);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{10, 2, 10}));

  r.set(55, "");
  EXPECT_EQ(r.q().getByKey(QueueKey{1}), QueueEntryNotFound);
  EXPECT_EQ(r.id(), 55);
  ASSERT_EQ(r.q().free(), QueueOk);
  EXPECT_EQ(r.q().records(), 0u);
  EXPECT_EQ(r.id(), 55);  // FREE leaves the buffer
}

TEST(QueueTest, DescendingSortAndKeyedLookups) {
  Rows r;
  const std::pair<int, const char*> rows[] = {{2, "bravo"}, {9, "alpha"}, {5, "charlie"}};
  for (auto [id, name] : rows) {
    r.set(id, name);
    ASSERT_EQ(r.q().add(), QueueOk);
  }
  // Sorting keeps the same entry current and renumbers it: id 5 was third as added and is second
  // in 9, 5, 2.
  ASSERT_EQ(r.q().sort(QueueKey{-1}), QueueOk);
  EXPECT_EQ(r.q().pointer(), 2u);  // the last entry added, 5, counted in the new order
  ASSERT_EQ(r.q().get(1), QueueOk);
  EXPECT_EQ(r.id(), 9);
  EXPECT_EQ(r.q().pointer(), 1u);

  // A lookup through another key leaves the current order and reports the position in it.
  r.set(0, "charlie");
  // Only the name takes part in this lookup, so the 0 in the id field does not matter; the get
  // replaces it with 5.
  ASSERT_EQ(r.q().getByKey(QueueKey{2}), QueueOk);
  EXPECT_EQ(r.id(), 5);
  EXPECT_EQ(r.q().pointer(), 2u);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{9, 5, 2}));

  // ADD by key lands after equal keys; the keyed orders stay sorted.
  r.set(5, "delta");
  ASSERT_EQ(r.q().addByKey(QueueKey{-1}), QueueOk);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{9, 5, 5, 2}));
  EXPECT_EQ(r.q().pointer(), 3u);
  // Sorting by name shows that the entry added through the id key is found in its place under this
  // key as well.
  ASSERT_EQ(r.q().sort(QueueKey{2}), QueueOk);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{9, 2, 5, 5}));  // alpha bravo charlie delta
}

TEST(QueueTest, PutKeepsEveryKeyedOrderSorted) {
  Rows r;
  for (int i = 1; i <= 6; ++i) {
    r.set(i, std::string(1, static_cast<char>('a' + 6 - i)));  // names f..a
    ASSERT_EQ(r.q().add(), QueueOk);
  }
  ASSERT_EQ(r.q().sort(QueueKey{2}), QueueOk);   // by name: 6 5 4 3 2 1
  ASSERT_EQ(r.q().sort(QueueKey{1}), QueueOk);   // by id, current
  ASSERT_EQ(r.q().get(2), QueueOk);              // id 2, name e
  // The new record changes both key fields at once, so the entry has to move in the order by id,
  // which is current, and in the order by name, which is not.
  r.set(40, "zz");
  ASSERT_EQ(r.q().put(), QueueOk);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{1, 3, 4, 5, 6, 40}));
  EXPECT_EQ(r.q().pointer(), 6u);
  ASSERT_EQ(r.q().sort(QueueKey{2}), QueueOk);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{6, 5, 4, 3, 1, 40}));
  // Going back to the name key reused the order made by the first sort, so there are still two.
  EXPECT_EQ(r.q().orderCount(), 2);

  // An append that breaks the key order makes the current order plain.
  r.set(99, "aaa");
  // By name "aaa" belongs right after "a", but a plain add puts the entry last. The current order
  // therefore can no longer count as sorted by name.
  ASSERT_EQ(r.q().add(), QueueOk);
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{6, 5, 4, 3, 1, 40, 99}));
  r.set(0, "aaa");
  ASSERT_EQ(r.q().getByKey(QueueKey{2}), QueueOk);  // a new sorted order, the plain one stays
  EXPECT_EQ(r.id(), 99);
  // The entry is second by name, yet the position reported is its place in the current plain
  // order.
  EXPECT_EQ(r.q().pointer(), 7u);
}

TEST(QueueTest, StorageModes) {
  // The first two cases sit on either side of the limit: a 127-byte record is stored as it is, a
  // 128-byte one is coded.
  const struct {
    uint32_t noteSize;  // record size is 18 + noteSize
    QueueStorage storage;
    bool smaller;  // the stored entry is smaller than the record
  } cases[] = {
      {109, QueueStorage::Plain, false},             // 127 bytes
      {110, QueueStorage::CompressedTailed, true},   // 128 bytes
      {400, QueueStorage::CompressedTailed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noteSize);
    Rows r(c.noteSize);
    EXPECT_EQ(r.q().storage(), c.storage);
    r.set(7, "spaces", 3, "note");
    // Garbage after the note's terminator.
    std::memset(r.buffer() + 18 + 5, 'x', c.noteSize - 5);
    // Kept as a copy because the buffer is cleared before the get, which then has to restore the
    // bytes itself.
    std::vector<uint8_t> written(r.buffer(), r.buffer() + 18 + c.noteSize);
    ASSERT_EQ(r.q().add(), QueueOk);
    EXPECT_EQ(r.q().storedSize(1) < 18 + c.noteSize, c.smaller);
    std::memset(r.buffer(), 0, 18 + c.noteSize);
    ASSERT_EQ(r.q().get(1), QueueOk);
    std::vector<uint8_t> expected = written;
    // The tailed form does not keep what follows a CSTRING's terminator, so the x bytes come back
    // as zeros. Plain storage must return them unchanged.
    if (c.storage == QueueStorage::CompressedTailed) std::memset(expected.data() + 18 + 4, 0, c.noteSize - 4);
    EXPECT_EQ(std::vector<uint8_t>(r.buffer(), r.buffer() + 18 + c.noteSize), expected);
  }

  // Without a layout a large record is coded as it stands.
  std::vector<uint8_t> buffer(300, ' ');
  Queue bare(buffer.data(), 300, {});
  EXPECT_EQ(bare.storage(), QueueStorage::Compressed);
  // Written after the queue was constructed: add takes the buffer's bytes as they are at the time
  // of the call.
  buffer[150] = 'x';
  ASSERT_EQ(bare.add(), QueueOk);
  std::fill(buffer.begin(), buffer.end(), 0);
  ASSERT_EQ(bare.get(1), QueueOk);
  EXPECT_EQ(buffer[149], ' ');
  EXPECT_EQ(buffer[150], 'x');
  // The run-length coding needs 8 bytes here: 3 for 150 blanks, 2 for the x and 3 for the 149
  // blanks after it. The bound leaves some slack above that.
  EXPECT_LT(bare.storedSize(1), 40u);
  // With no layout there are no fields a key could name, so even field 1 is refused.
  EXPECT_EQ(bare.sort(QueueKey{1}), QueueBadKeyField);
}

TEST(QueueTest, SeventeenthKeyReusesLeastRecentlyUsedOrder) {
  Rows r;
  for (int i = 0; i < 5; ++i) {
    r.set(i, std::to_string(i), static_cast<int16_t>(i % 2));
    ASSERT_EQ(r.q().add(), QueueOk);
  }
  // Eight single-field keys and eight pairs fill the 16 orders a queue keeps; the last key needs a
  // place that is already taken.
  std::vector<QueueKey> keys;
  const int fields[] = {1, -1, 2, -2, 3, -3, 4, -4};
  for (int a : fields) keys.push_back(QueueKey{a});
  for (int a : {1, -1}) {
    for (int b : {2, -2, 3, -3}) keys.push_back(QueueKey{a, b});
  }
  keys.push_back(QueueKey{3, 1});  // the 17th
  ASSERT_EQ(keys.size(), 17u);
  for (size_t i = 0; i < 16; ++i) ASSERT_EQ(r.q().sort(keys[i]), QueueOk);
  EXPECT_EQ(r.q().orderCount(), 16);
  r.set(3, "");
  // A lookup counts as a use just as a sort does. Without it keys[0], sorted first, would be the
  // oldest and would be the one replaced.
  ASSERT_EQ(r.q().getByKey(keys[0]), QueueOk);  // keys[1] is now the least recently used
  ASSERT_EQ(r.q().sort(keys[16]), QueueOk);
  EXPECT_EQ(r.q().orderCount(), 16);
  EXPECT_TRUE(r.q().hasOrder(keys[0]));
  EXPECT_FALSE(r.q().hasOrder(keys[1]));
  EXPECT_TRUE(r.q().hasOrder(keys[2]));
  EXPECT_EQ(r.ids(), (std::vector<int32_t>{0, 2, 4, 1, 3}));  // group 0 then 1, by id
}

TEST(QueueTest, ChangeCounter) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(&clock);
  Rows a;
  // The clock has to move between the two constructions, since queues made at different times are
  // expected to start from different counts.
  clock.advanceMillis(10);
  Rows b;
  EXPECT_NE(a.q().numChanges(), b.q().numChanges());

  uint32_t start = a.q().numChanges();
  a.set(1, "x");
  ASSERT_EQ(a.q().add(), QueueOk);
  ASSERT_EQ(a.q().addByKey(QueueKey{1}), QueueOk);
  ASSERT_EQ(a.q().get(1), QueueOk);  // reads change nothing
  ASSERT_EQ(a.q().put(), QueueOk);
  ASSERT_EQ(a.q().sort(QueueKey{2}), QueueOk);
  ASSERT_EQ(a.q().remove(), QueueOk);
  EXPECT_EQ(a.q().get(5), QueueEntryNotFound);
  ASSERT_EQ(a.q().free(), QueueOk);
  // The six are add, addByKey, put, sort, remove and free. Neither the successful get nor the
  // failed one counts.
  EXPECT_EQ(a.q().numChanges() - start, 6u);
}

TEST(QueueTest, OrdersShrinkThroughTheSteps) {
  Rows r;
  for (int i = 0; i < 129; ++i) {
    r.set(i, "");
    ASSERT_EQ(r.q().add(), QueueOk);
  }
  EXPECT_EQ(r.q().currentCapacity(), 256u);
  // Each step is left well below the size of the next smaller one. At 96 entries the capacity
  // falls from 256 to 128, and 33 more adds are needed before it has to grow again, so a count
  // hovering near a limit does not reallocate each time. At 64 it stays, even with one entry left.
  const struct {
    uint32_t count;
    size_t capacity;
  } steps[] = {{97, 256}, {96, 128}, {49, 128}, {48, 64}, {1, 64}};
  for (const auto& s : steps) {
    while (r.q().records() > s.count) {
      ASSERT_EQ(r.q().get(1), QueueOk);
      ASSERT_EQ(r.q().remove(), QueueOk);
    }
    EXPECT_EQ(r.q().currentCapacity(), s.capacity) << s.count;
  }
}

TEST(QueueTest, HashIndexSwitchesOnAndStaysRight) {
  Rows r;
  for (int i = 0; i < 40; ++i) {
    // Id 7, for example, belongs to n7 and n27, which lets the name tell which of two equal keys a
    // lookup returned.
    r.set(i % 20, "n" + std::to_string(i));  // every id twice
    ASSERT_EQ(r.q().add(), QueueOk);
  }
  for (int use = 1; use <= 65; ++use) {
    r.set(use % 20, "");
    ASSERT_EQ(r.q().getByKey(QueueKey{1}), QueueOk);
    // The index must appear exactly at the 65th use of the key, not at the 64th.
    EXPECT_EQ(r.q().hasHashIndex(QueueKey{1}), use == 65) << use;
  }
  // The first of equal keys, before and after changes under the index.
  r.set(7, "");
  ASSERT_EQ(r.q().getByKey(QueueKey{1}), QueueOk);
  EXPECT_EQ(r.name(), "n7");
  // Removing n7 makes n27 the first entry with id 7, and the index has to follow.
  ASSERT_EQ(r.q().remove(), QueueOk);
  r.set(7, "");
  ASSERT_EQ(r.q().getByKey(QueueKey{1}), QueueOk);
  EXPECT_EQ(r.name(), "n27");
  r.set(100, "moved");
  // This rewrites n27, the last entry with id 7, under id 100. The old key must then be gone from
  // the index and the new one present.
  ASSERT_EQ(r.q().put(), QueueOk);
  r.set(7, "");
  EXPECT_EQ(r.q().getByKey(QueueKey{1}), QueueEntryNotFound);
  r.set(100, "");
  ASSERT_EQ(r.q().getByKey(QueueKey{1}), QueueOk);
  EXPECT_EQ(r.name(), "moved");
  r.set(8, "late");
  ASSERT_EQ(r.q().add(), QueueOk);
  r.set(8, "");
  // The late entry shares id 8 but arrived after n8, so the lookup must still return n8.
  ASSERT_EQ(r.q().getByKey(QueueKey{1}), QueueOk);
  EXPECT_EQ(r.name(), "n8");

  // A wide key (more than 16 bytes) gets one too; a mid-sized one does not.
  for (int use = 0; use < 70; ++use) {
    // The wide key covers id, name and group, 4 + 12 + 2 = 18 bytes, so all three must match a
    // stored entry. The name alone is 12 bytes, the mid-sized case.
    r.set(use % 20, "n" + std::to_string(use % 20));
    int expected = use % 20 == 7 ? QueueEntryNotFound : QueueOk;  // n7 was deleted
    ASSERT_EQ(r.q().getByKey(QueueKey{1, 2, 3}), expected);
    ASSERT_EQ(r.q().getByKey(QueueKey{2}), expected);
  }
  EXPECT_TRUE(r.q().hasHashIndex(QueueKey{1, 2, 3}));
  EXPECT_FALSE(r.q().hasHashIndex(QueueKey{2}));
}

// Runs of keyed ADDs on an integer key, merged into what was sorted before: the order
// must be the stable one (equal keys in arrival order), ascending and descending, for
// signed fields with negative values and both ends of their range.
TEST(QueueTest, RunsOfKeyedAddsOnIntegerKeysMergeStably) {
  struct Case {
    const char* name;
    int field;  // 1 LONG id, 3 SHORT group; negative: descending
  };
  const Case cases[] = {{"LONG ascending", 1}, {"LONG descending", -1}, {"SHORT ascending", 3}, {"SHORT descending", -3}};
  for (const Case& c : cases) {
    Rows r;
    std::mt19937 random(77);
    struct Row {
      int64_t key;
      std::string name;
    };
    std::vector<Row> model;
    int serial = 0;
    const bool isShort = std::abs(c.field) == 3;
    // Each run is added without a read in between, and the checks after it force the merge. The
    // lengths vary so that short and long runs both meet an already sorted part, up to 255 entries
    // in all.
    for (int run : {40, 3, 200, 12}) {
      for (int i = 0; i < run; ++i) {
        // Picks 1 to 7 give values -3 to 3, while 0 and 8 are replaced by the lowest and highest
        // value of the field's type.
        const int32_t pick = static_cast<int32_t>(random() % 9);
        int32_t value = pick - 4;  // few values: many equal keys
        if (pick == 0) value = isShort ? INT16_MIN : INT32_MIN;
        if (pick == 8) value = isShort ? INT16_MAX : INT32_MAX;
        // The serial number makes names unique, so comparing names reveals two equal keys that
        // changed places.
        const std::string name = "r" + std::to_string(serial++);
        if (isShort) {
          r.set(serial, name, static_cast<int16_t>(value));
        } else {
          r.set(value, name);
        }
        ASSERT_EQ(r.q().addByKey(QueueKey{c.field}), QueueOk) << c.name;
        // Descending order is modelled by negating the key, which keeps equal keys in arrival
        // order under the ascending stable sort. The negation is done in 64 bits because the
        // negative of INT32_MIN does not fit in 32.
        model.push_back({c.field < 0 ? -int64_t(value) : int64_t(value), name});
      }
      std::stable_sort(model.begin(), model.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
      ASSERT_EQ(r.q().records(), model.size()) << c.name;
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(r.q().get(static_cast<int64_t>(i + 1)), QueueOk) << c.name;
        ASSERT_EQ(r.name(), model[i].name) << c.name << " at " << i + 1;
      }
    }
  }
}

// A long run of keyed ADDs on a text key sorts on copies of the fields; a run read every
// few ADDs merges entry by entry, on the records. Both must give the same order, equal
// texts (by the collation, not only byte for byte) keeping their arrival order.
TEST(QueueTest, LongAndShortRunsOfKeyedAddsOnTextKeysAgree) {
  // Upper and lower case variants, an empty text, texts that begin alike and one with an inner
  // blank, so that the collation has ties and close cases to settle.
  const char* texts[] = {"Ala", "ala", "ALA", "zebra", "Zebra", "b", "", "bb", "a b", "ab"};
  for (int field : {2, -2, 4, -4}) {
    Rows longRun, shortRuns;
    std::mt19937 random(5);
    for (int32_t id = 1; id <= 300; ++id) {
      const char* text = texts[random() % (sizeof texts / sizeof texts[0])];
      // Both queues receive the same records in the same sequence; they differ only in how often
      // they are read.
      for (Rows* r : {&longRun, &shortRuns}) {
        if (std::abs(field) == 2) {
          r->set(id, text);
        } else {
          r->set(id, "", 0, text);
        }
        ASSERT_EQ(r->q().addByKey(QueueKey{field}), QueueOk) << field;
      }
      if (id % 5 == 0) {
        // The read ends the run after five adds. It also overwrites this fixture's buffer, which
        // does no harm because set rebuilds the whole record before the next add.
        ASSERT_EQ(shortRuns.q().get(1), QueueOk);
      }
    }
    // Ids number the arrivals, so equal lists prove the same placing of equal texts as well as the
    // same order of different ones.
    EXPECT_EQ(longRun.ids(), shortRuns.ids()) << "key field " << field;
  }
}

// Random operations against a plain model: a vector kept in (id, insertion) order.
TEST(QueueTest, MatchesModelUnderRandomOperations) {
  Rows r;
  std::mt19937 random(12345);
  std::vector<std::pair<int32_t, std::string>> model;  // sorted by id, stable
  int serial = 0;
  for (int step = 0; step < 3000; ++step) {
    // Of ten values, 0 to 4 add, 5 only looks up, 6 looks up and removes, 7 looks up and rewrites,
    // and 8 and 9 read by position. An empty model turns any of them into an add.
    int op = static_cast<int>(random() % 10);
    int32_t id = static_cast<int32_t>(random() % 60);
    if (op < 5 || model.empty()) {
      std::string name = "s" + std::to_string(serial++);
      r.set(id, name);
      ASSERT_EQ(r.q().addByKey(QueueKey{1}), QueueOk);
      // upper_bound places the new row after those with the same id, as addByKey does; the lookup
      // below uses lower_bound because getByKey returns the first of them.
      auto at = std::upper_bound(model.begin(), model.end(), id, [](int32_t v, const auto& e) { return v < e.first; });
      model.insert(at, {id, name});
    } else if (op < 8) {
      r.set(id, "");
      auto at = std::lower_bound(model.begin(), model.end(), id, [](const auto& e, int32_t v) { return e.first < v; });
      bool present = at != model.end() && at->first == id;
      ASSERT_EQ(r.q().getByKey(QueueKey{1}), present ? QueueOk : QueueEntryNotFound);
      if (!present) continue;
      ASSERT_EQ(r.name(), at->second);
      ASSERT_EQ(r.q().pointer(), static_cast<uint32_t>(at - model.begin() + 1));
      if (op == 6) {
        ASSERT_EQ(r.q().remove(), QueueOk);
        model.erase(at);
      } else if (op == 7) {
        int32_t moved = static_cast<int32_t>(random() % 60);
        // Copied before the erase, which invalidates the iterator. The new place is also searched
        // only after the erase, so that the row's old entry cannot shift it.
        std::string name = at->second;
        r.set(moved, name);
        ASSERT_EQ(r.q().put(), QueueOk);
        if (moved == id) continue;  // an unchanged key keeps its place
        model.erase(at);
        auto to = std::upper_bound(model.begin(), model.end(), moved, [](int32_t v, const auto& e) { return v < e.first; });
        model.insert(to, {moved, name});
      }
    } else {
      // Draws from 0 to the count plus one, so both neighbours of the valid range are tried as
      // well.
      int64_t position = static_cast<int64_t>(random() % (model.size() + 2));
      bool present = position >= 1 && position <= static_cast<int64_t>(model.size());
      ASSERT_EQ(r.q().get(position), present ? QueueOk : QueueEntryNotFound);
      if (present) {
        ASSERT_EQ(r.name(), model[static_cast<size_t>(position - 1)].second);
      }
    }
  }
  ASSERT_EQ(r.q().records(), model.size());
}

TEST(QueueTest, DynamicQueueOwnsItsBuffer) {
  // A declared size larger than the fields is kept, leaving unused bytes at the end. With size 0
  // the record ends where the last field does: 4 + 12 = 16.
  const struct {
    uint32_t declaredSize;
    uint32_t recordSize;
  } cases[] = {{24, 24}, {0, 16}};  // no size given: the fields' extent
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaredSize);
    FieldLayout structure = field(TypeGroup, 0, c.declaredSize);
    structure.level = 0;
    std::unique_ptr<Queue> q = Queue::newQueue({structure, field(TypeLong, 0, 4), field(TypeString, 4, 12)});
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->recordSize(), c.recordSize);
    EXPECT_EQ(std::vector<uint8_t>(q->buffer(), q->buffer() + c.recordSize), std::vector<uint8_t>(c.recordSize, 0));
    for (int32_t id : {3, 1, 2}) {
      std::memcpy(q->buffer(), &id, 4);
      ASSERT_EQ(q->addByKey(QueueKey{1}), QueueOk);
    }
    ASSERT_EQ(q->get(1), QueueOk);
    // The smallest id sorts first, and its lowest byte comes first in the little-endian LONG.
    EXPECT_EQ(q->buffer()[0], 1);
    // Disposal takes the owning pointer by reference and leaves it null, so the caller cannot go
    // on using the queue through it.
    Queue::disposeQueue(q);
    EXPECT_EQ(q, nullptr);
  }
}

TEST(ReferenceArrayTest, CapacitySteps) {
  // The steps are not plain doublings: 256 is followed by 1024 and 8192 by 16000. A next of 0
  // means the array is at its limit, and a shrinkAt of 0 means it does not shrink from that
  // capacity.
  const struct {
    size_t capacity;
    size_t next;
    size_t shrinkAt;
  } cases[] = {
      {0, 2, 0},           {64, 128, 0},           {128, 256, 48},         {256, 1024, 96},
      {8192, 16000, 3072}, {2000000, 3000000, 800000}, {6000000, 7000000, 4500000},
      {10000000, 20000000, 9000000},  // never below what the smaller step holds
      {90000000, 100000000, 80000000}, {100000000, 0, 90000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(ReferenceArray::nextStep(c.capacity), c.next);
    EXPECT_EQ(ReferenceArray::shrinkThreshold(c.capacity), c.shrinkAt);
  }
  // 129 entries no longer fit in 128, and 100000001 is one more than the largest step holds.
  EXPECT_EQ(ReferenceArray::stepFor(129), 256u);
  EXPECT_EQ(ReferenceArray::stepFor(100000001), 0u);
}

TEST(RunLengthTest, RoundTripsAndCountForms) {
  auto repeat = [](size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); };
  std::vector<uint8_t> mixed;
  // Neighbouring bytes differ by 7 modulo 256, so no run forms and the 300 bytes become one
  // literal: 2 count bytes plus the data, 302.
  for (int i = 0; i < 300; ++i) mixed.push_back(static_cast<uint8_t>(i * 7));
  const struct {
    std::vector<uint8_t> data;
    // The pairs straddle the limits between count forms. A run of 63 takes one control byte and
    // its data byte; at 64 the count grows to 2 bytes, at 8192 to 3 and at 65536 to 5. Three equal
    // bytes stay a literal, four become a run.
    size_t codedSize;
  } cases[] = {
      {repeat(63, 'a'), 2},       {repeat(64, 'a'), 3},      {repeat(8191, 'a'), 3},
      {repeat(8192, 'a'), 4},     {repeat(65535, 'a'), 4},   {repeat(65536, 'a'), 6},
      {{1, 2, 3}, 4},             {{5, 5, 5}, 4},            {{5, 5, 5, 5}, 2},
      {mixed, 302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    std::vector<uint8_t> coded;
    run_length::encode(c.data.data(), c.data.size(), coded);
    EXPECT_EQ(coded.size(), c.codedSize);
    std::vector<uint8_t> back(c.data.size());
    ASSERT_TRUE(run_length::decode(coded.data(), coded.size(), back.data(), back.size()));
    EXPECT_EQ(back, c.data);
  }
  // A literal takes every byte up to where four equal bytes begin, short runs and all.
  const struct {
    std::string data;
    // A control byte of 0x80 plus n opens a literal of n bytes, a bare n a run. From 64 on the
    // count spills into a second byte, so 70 blanks are 0x40, 70, ' '.
    std::vector<uint8_t> coded;
  } exact[] = {
      {"abcccdddde", {0x85, 'a', 'b', 'c', 'c', 'c', 0x04, 'd', 0x81, 'e'}},
      {"aabbbb", {0x82, 'a', 'a', 0x04, 'b'}},
      {"xyyy", {0x84, 'x', 'y', 'y', 'y'}},
      {"xyyyy", {0x81, 'x', 0x04, 'y'}},
      {"aaaab", {0x04, 'a', 0x81, 'b'}},
      {"abab    ab", {0x84, 'a', 'b', 'a', 'b', 0x04, ' ', 0x82, 'a', 'b'}},
      // Long runs ending inside a block of 64, and a run to the very end.
      {std::string(70, ' ') + "x", {0x40, 70, ' ', 0x81, 'x'}},
      {"x" + std::string(130, 'b') + "yz", {0x81, 'x', 0x40, 130, 'b', 0x82, 'y', 'z'}},
      {"xy" + std::string(128, ' '), {0x82, 'x', 'y', 0x40, 128, ' '}},
  };
  for (const auto& c : exact) {
    SCOPED_TRACE(c.data);
    std::vector<uint8_t> coded;
    run_length::encode(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), coded);
    EXPECT_EQ(coded, c.coded);
  }
  // Damaged coding never writes past the record.
  const std::vector<uint8_t> damaged[] = {{0x05}, {0x85, 1, 2}, {0x7F}, {0x70, 0xFF, 0xFF, 0xFF, 0x7F, 1}, {0x0A, 1}};
  // In turn: a run without its byte, a literal of 5 with 2 bytes left, a control byte whose 2
  // count bytes are absent, a count of 0x7FFFFFFF, and a run of 10 for a record of 8.
  for (const auto& coded : damaged) {
    std::vector<uint8_t> out(8);
    EXPECT_FALSE(run_length::decode(coded.data(), coded.size(), out.data(), out.size()));
  }
}

}  // namespace
}  // namespace qv
