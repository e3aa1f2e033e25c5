// SORT and runs of keyed ADDs against a plain stable sort of the same records: every
// key field type, ascending and descending, several fields, leading bytes that tie,
// texts that are equal under the collation though their bytes differ, under the
// identity collation, a national sequence, the same with a digraph, and the WINDOWS
// collation; plain and coded entries; below and above the number of entries from which
// the queue orders their key bytes in radix passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/queues/queue.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/locale_test_support.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/unaligned_bytes.h"

namespace qv {
namespace {

using testing::cp1250;

// Field numbers of the record.
enum : int {
  kByte = 1, kShort, kUShort, kLong, kULong, kDate, kTime, kName, kCode, kNote, kTag, kReal, kSerial,
};

struct FieldAt {
  uint8_t type;
  uint32_t offset;
  uint32_t size;
};
constexpr FieldAt kFields[] = {
    {TypeByte, 0, 1},     {TypeShort, 1, 2},     {TypeUShort, 3, 2},   {TypeLong, 5, 4},
    {TypeULong, 9, 4},    {TypeDate, 13, 4},     {TypeTime, 17, 4},    {TypeString, 21, 20},
    {TypeString, 41, 3},  {TypeCString, 44, 12}, {TypePString, 56, 10}, {TypeReal, 66, 8},
    {TypeLong, 74, 4},
};
constexpr uint32_t kUsed = 78;

const FieldAt& at(int number) { return kFields[static_cast<size_t>(number - 1)]; }

std::vector<FieldLayout> layoutOf(uint32_t recordSize) {
  std::vector<FieldLayout> layout(1);
  layout[0].type = TypeGroup;
  layout[0].size = recordSize;
  for (const FieldAt& f : kFields) {
    FieldLayout l;
    l.type = f.type;
    l.offset = f.offset;
    l.size = f.size;
    l.level = 1;
    layout.push_back(l);
  }
  return layout;
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The plain meaning of each field's order.
int compareField(int number, const uint8_t* a, const uint8_t* b) {
  const FieldAt& f = at(number);
  const uint8_t* x = a + f.offset;
  const uint8_t* y = b + f.offset;
  const char* cx = reinterpret_cast<const char*>(x);
  const char* cy = reinterpret_cast<const char*>(y);
  switch (f.type) {
    case TypeByte: return order(x[0], y[0]);
    case TypeShort: return order(loadUnaligned<int16_t>(x), loadUnaligned<int16_t>(y));
    case TypeUShort: return order(loadUnaligned<uint16_t>(x), loadUnaligned<uint16_t>(y));
    case TypeLong: return order(loadUnaligned<int32_t>(x), loadUnaligned<int32_t>(y));
    case TypeULong: return order(loadUnaligned<uint32_t>(x), loadUnaligned<uint32_t>(y));
    case TypeDate: return order(loadDate(x), loadDate(y));
    case TypeTime: return order(loadTime(x), loadTime(y));
    case TypeString: return sign(compareText(cx, f.size, cy, f.size));
    case TypeCString: return sign(compareText(cx, strnlen(cx, f.size), cy, strnlen(cy, f.size)));
    case TypePString:
      return sign(compareText(cx + 1, std::min<size_t>(x[0], f.size - 1), cy + 1, std::min<size_t>(y[0], f.size - 1)));
    case TypeReal: return order(loadUnaligned<double>(x), loadUnaligned<double>(y));
    default: return 0;
  }
}

int compareRecords(const std::vector<int>& key, const uint8_t* a, const uint8_t* b) {
  for (int field : key) {
    const int r = compareField(field < 0 ? -field : field, a, b);
    if (r != 0) return field < 0 ? -r : r;
  }
  return 0;
}

// Few values of each field, so that every key has many equal keys, both ends of each
// number's range, and texts that share their first eight bytes or differ only in case,
// trailing spaces, the bytes after a text's end, or a character with a digraph.
std::vector<std::vector<uint8_t>> makeRecords(size_t count, uint32_t recordSize, uint32_t seed) {
  const char* words[] = {"Kowalczyk",  "Kowalczykowa", "kowalczyk", "Kowalczyk Jan", "KOWALCZYK", "Łódź",
                         "Lodz",       "Łukasz",       "Maß",       "Mass",          "Masse",     "Maßstab",
                         "Massstab",   "",             "a",         "a b",           "ab",        "Zenon",
                         "żaba",       "źle",          "Ąb",        "ćma",           "Kowalczyk  ", "aß",  "ass"};
  const int16_t shorts[] = {INT16_MIN, -1, 0, 1, INT16_MAX};
  const uint16_t ushorts[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
  const int32_t longs[] = {INT32_MIN, -2, 0, 3, INT32_MAX};
  const uint32_t ulongs[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  const int32_t dates[] = {0, 1, 80000, 80001, 90000};
  const int32_t times[] = {0, 1, 360001, 8640000};
  const double reals[] = {-1.5, 0.0, 2.25, 1e10};
  const uint8_t bytes[] = {0, 1, 2, 127, 128, 255};
  std::mt19937 random(seed);
  auto pick = [&random](const auto& pool) { return pool[random() % (sizeof pool / sizeof pool[0])]; };
  std::vector<std::vector<uint8_t>> records;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> r(recordSize, 0);
    uint8_t* p = r.data();
    p[at(kByte).offset] = pick(bytes);
    storeUnaligned(p + at(kShort).offset, pick(shorts));
    storeUnaligned(p + at(kUShort).offset, pick(ushorts));
    storeUnaligned(p + at(kLong).offset, random() % 4 == 0 ? static_cast<int32_t>(random()) : pick(longs));
    storeUnaligned(p + at(kULong).offset, pick(ulongs));
    storeDate(pick(dates), p + at(kDate).offset);
    storeTime(pick(times), p + at(kTime).offset);
    const std::string name = cp1250(pick(words));
    std::memset(p + at(kName).offset, ' ', at(kName).size);
    std::memcpy(p + at(kName).offset, name.data(), std::min<size_t>(name.size(), at(kName).size));
    const std::string code = cp1250(pick(words)).substr(0, at(kCode).size);
    std::memset(p + at(kCode).offset, ' ', at(kCode).size);
    std::memcpy(p + at(kCode).offset, code.data(), code.size());
    // A C string with what a reused buffer leaves after its end.
    const std::string note = cp1250(pick(words)).substr(0, at(kNote).size);
    for (uint32_t k = 0; k < at(kNote).size; ++k) p[at(kNote).offset + k] = static_cast<uint8_t>('A' + random() % 26);
    std::memcpy(p + at(kNote).offset, note.data(), note.size());
    if (note.size() < at(kNote).size) p[at(kNote).offset + note.size()] = 0;
    // A length byte, sometimes beyond what the field holds.
    const std::string tag = cp1250(pick(words)).substr(0, at(kTag).size - 1);
    p[at(kTag).offset] = random() % 8 == 0 ? 200 : static_cast<uint8_t>(tag.size());
    std::memset(p + at(kTag).offset + 1, 'x', at(kTag).size - 1);
    std::memcpy(p + at(kTag).offset + 1, tag.data(), tag.size());
    storeUnaligned(p + at(kReal).offset, pick(reals));
    storeUnaligned(p + at(kSerial).offset, static_cast<int32_t>(i));
    records.push_back(std::move(r));
  }
  return records;
}

// The serials of the records in a plain stable sort.
std::vector<int32_t> expectedOrder(const std::vector<std::vector<uint8_t>>& records, const std::vector<int>& key) {
  std::vector<const uint8_t*> sorted;
  for (const auto& r : records) sorted.push_back(r.data());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&key](const uint8_t* a, const uint8_t* b) { return compareRecords(key, a, b) < 0; });
  std::vector<int32_t> serials;
  for (const uint8_t* r : sorted) serials.push_back(loadUnaligned<int32_t>(r + at(kSerial).offset));
  return serials;
}

std::vector<int32_t> queueOrder(Queue& q) {
  std::vector<int32_t> serials;
  std::vector<uint8_t> row(q.recordSize());
  for (uint32_t i = 1; i <= q.records(); ++i) {
    EXPECT_EQ(q.readEntry(i, row.data()), QueueOk);
    serials.push_back(loadUnaligned<int32_t>(row.data() + at(kSerial).offset));
  }
  return serials;
}

QueueKey keyOf(const std::vector<int>& fields) {
  QueueKey key;
  for (int f : fields) key.fields[key.count++] = static_cast<int16_t>(f);
  return key;
}

LocaleTables tablesFrom(const std::string& environment) {
  LocaleTables t;
  applyEnvironmentText(t, environment);
  return t;
}

TEST(QueueSortTest, AgreesWithAPlainStableSort) {
  const struct {
    const char* name;
    std::vector<int> key;
  } keys[] = {
      {"BYTE", {kByte}},
      {"SHORT descending", {-kShort}},
      {"USHORT", {kUShort}},
      {"LONG", {kLong}},
      {"ULONG descending", {-kULong}},
      {"DATE", {kDate}},
      {"TIME descending", {-kTime}},
      {"long STRING", {kName}},
      {"long STRING descending", {-kName}},
      {"short STRING", {kCode}},
      {"short STRING, then LONG", {kCode, kLong}},
      {"CSTRING", {kNote}},
      {"PSTRING descending", {-kTag}},
      {"REAL", {kReal}},
      {"REAL, then STRING", {kReal, -kName}},
      {"BYTE, then REAL", {kByte, -kReal}},
      {"SHORT, STRING descending, LONG", {kShort, -kName, kLong}},
      {"BYTE, USHORT, LONG, ULONG", {kByte, kUShort, -kLong, kULong}},
      {"short STRING twice", {kCode, -kTag, kByte}},
      {"DATE, TIME", {-kDate, kTime}},
  };
  const std::string polish = cp1250("aAąĄbBcCćĆdDeEęĘfFgGhHiIjJkKlLłŁmMnNńŃoOóÓpPqQrRsSśŚtTuUvVwWxXyYzZźŹżŻ");
  const struct {
    const char* name;
    std::string environment;
  } collations[] = {
      {"identity", ""},
      {"national sequence", "VELCOLSEQ=" + polish + "\n"},
      {"national sequence with a digraph", "VELCOLSEQ=" + polish + "\nVELDIGRAPH=" + cp1250("ßss") + "\n"},
      {"WINDOWS", "VELCOLSEQ=WINDOWS\n"},
  };
  testing::LocaleGuard guard;
  for (const auto& collation : collations) {
    setLocaleTables(tablesFrom(collation.environment));
    for (uint32_t recordSize : {kUsed, 200u}) {  // plain entries, coded entries
      for (size_t count : {40u, 1500u}) {
        const auto records = makeRecords(count, recordSize, static_cast<uint32_t>(count + recordSize));
        for (const auto& k : keys) {
          SCOPED_TRACE(std::string(k.name) + ", " + collation.name + ", record of " + std::to_string(recordSize) +
                       ", " + std::to_string(count) + " entries");
          const std::vector<int32_t> expected = expectedOrder(records, k.key);
          const QueueKey key = keyOf(k.key);
          std::vector<uint8_t> buffer(recordSize);

          // SORT of entries added in arrival order, and SORT again from that order.
          Queue sorted(buffer.data(), recordSize, layoutOf(recordSize));
          for (const auto& r : records) {
            std::memcpy(buffer.data(), r.data(), recordSize);
            ASSERT_EQ(sorted.add(), QueueOk);
          }
          ASSERT_EQ(sorted.sort(key), QueueOk);
          EXPECT_EQ(queueOrder(sorted), expected);
          ASSERT_EQ(sorted.sort(QueueKey{kSerial}), QueueOk);
          ASSERT_EQ(sorted.sort(key), QueueOk);
          EXPECT_EQ(queueOrder(sorted), expected) << "sorted again";

          // Keyed ADDs in two runs, the first read (and so sorted) before the second
          // arrives: the second merges into it.
          Queue added(buffer.data(), recordSize, layoutOf(recordSize));
          for (size_t i = 0; i < records.size(); ++i) {
            std::memcpy(buffer.data(), records[i].data(), recordSize);
            ASSERT_EQ(added.addByKey(key), QueueOk);
            if (i == records.size() * 2 / 3) {
              ASSERT_EQ(added.get(1), QueueOk);
            }
          }
          EXPECT_EQ(queueOrder(added), expected) << "keyed ADDs";
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv
