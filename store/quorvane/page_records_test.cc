#include "store/quorvane/page_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store/quorvane/record_codec.h"

namespace qv::quorvane {
namespace {

using Keys = std::vector<std::string>;

Record recordOf(const std::string& key) {
  Bytes b(key.begin(), key.end());
  b.push_back('#');  // a data part, so that key and record lengths differ
  return Record(std::move(b), key.size());
}

size_t referenceLower(const Keys& sorted, const std::string& key) {
  return size_t(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
}
size_t referenceUpper(const Keys& sorted, const std::string& key) {
  return size_t(std::upper_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
}

// Every key of the page, and probes around each (shorter, longer, one byte changed), must
// land where a plain search over the sorted keys puts them. std::string orders its bytes
// unsigned, as compareKeys does.
void expectSearchesAgree(const PageRecords& records, Keys sorted, const Keys& extraProbes) {
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(records.size(), sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const RecordView r = records[i];
    ASSERT_EQ(std::string(r.key().begin(), r.key().end()), sorted[i]) << "record " << i;
  }
  Keys probes = extraProbes;
  for (const std::string& k : sorted) {
    probes.push_back(k);
    probes.push_back(k + '\0');
    probes.push_back(k + '\x7f');
    if (!k.empty()) {
      probes.push_back(k.substr(0, k.size() - 1));
      std::string up = k, down = k;
      up.back() = char(uint8_t(up.back()) + 1);
      down.back() = char(uint8_t(down.back()) - 1);
      probes.push_back(up);
      probes.push_back(down);
    }
  }
  for (const std::string& p : probes) {
    const ByteView key = view(p);
    EXPECT_EQ(records.lowerBound(key), referenceLower(sorted, p)) << "lower bound of a key of " << p.size();
    EXPECT_EQ(records.upperBound(key), referenceUpper(sorted, p)) << "upper bound of a key of " << p.size();
  }
}

// Keys alike in long runs: a shared beginning longer than the slots' prefix and window, and
// bytes 00h that the windows' padding could mistake for a shorter key.
Keys similarKeys(std::mt19937& random, const std::string& stem, size_t count) {
  static const char kBytes[] = {'\0', '\x01', 'a', 'b', '\xff'};
  Keys keys;
  while (keys.size() < count) {
    std::string k = stem.substr(0, random() % (stem.size() + 1));
    const size_t tail = random() % 12;
    for (size_t i = 0; i < tail; ++i) k.push_back(kBytes[random() % sizeof kBytes]);
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  return keys;
}

void insertSorted(PageRecords& records, Keys& inserted, const std::string& key) {
  Keys sorted = inserted;
  std::sort(sorted.begin(), sorted.end());
  records.insert(referenceLower(sorted, key), recordOf(key));
  inserted.push_back(key);
}

struct Stem {
  const char* name;
  std::string text;
};
void PrintTo(const Stem& stem, std::ostream* out) { *out << stem.name; }

class PageRecordsSearchTest : public testing::TestWithParam<Stem> {};

TEST_P(PageRecordsSearchTest, InsertsInAnyOrderKeepSearchesRight) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    PageRecords records;
    Keys inserted;
    for (const std::string& k : similarKeys(random, GetParam().text, 40)) {
      insertSorted(records, inserted, k);
      if (inserted.size() % 8 == 1) expectSearchesAgree(records, inserted, {""});
    }
    expectSearchesAgree(records, inserted, {"", "\xff\xff\xff"});
  }
}

TEST_P(PageRecordsSearchTest, ReadPagesAndSplitHalvesSearchRight) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    Keys keys = similarKeys(random, GetParam().text, 60);
    std::sort(keys.begin(), keys.end());
    std::vector<Record> sortedRecords;
    for (const std::string& k : keys) sortedRecords.push_back(recordOf(k));
    Bytes body;
    encodeRecords(sortedRecords, body);
    PageRecords read;
    ASSERT_TRUE(decodeRecords(body.data(), body.size(), keys.size(), read).isOk());
    expectSearchesAgree(read, keys, {""});

    const size_t cut = 1 + random() % (keys.size() - 1);
    PageRecords tail;
    read.moveTailTo(cut, tail);
    Keys tailKeys(keys.begin() + ptrdiff_t(cut), keys.end());
    expectSearchesAgree(read, Keys(keys.begin(), keys.begin() + ptrdiff_t(cut)), {""});
    expectSearchesAgree(tail, tailKeys, {""});
    // A key before all others goes to the front of the tail, which then shares less.
    insertSorted(tail, tailKeys, keys.front());
    expectSearchesAgree(tail, tailKeys, {""});
  }
}

INSTANTIATE_TEST_SUITE_P(Stems, PageRecordsSearchTest,
                         testing::Values(Stem{"rowKeys", std::string("\0\0\0\x01\x01\0\0", 7)},
                                         Stem{"longSharedName", "\x02KOWALSKIEGO-NOWAKOWSKIEGO"},
                                         Stem{"none", ""}),
                         [](const testing::TestParamInfo<Stem>& info) { return info.param.name; });

// Changes that move a page's first or only key: the shared prefix must follow.
TEST(PageRecordsTest, ReplacingAndErasingTheEndsKeepSearchesRight) {
  PageRecords records;
  records.push_back(recordOf("abcdefghijklmnopqrstuvwxyz1"));
  expectSearchesAgree(records, {"abcdefghijklmnopqrstuvwxyz1"}, {"abc", "b"});
  // The only record replaced by one with another key (a page's separator moving).
  records.replace(0, recordOf("abcdefgzzz"));
  expectSearchesAgree(records, {"abcdefgzzz"}, {"abcdefghijklmnopqrstuvwxyz1", "abc"});
  records.push_back(recordOf("abcdefgzzz\x01"));
  records.insert(0, recordOf(""));  // a root leaf's empty record
  expectSearchesAgree(records, {"", "abcdefgzzz", "abcdefgzzz\x01"}, {"a"});
  records.erase(0);
  records.replace(1, recordOf("abd"));
  expectSearchesAgree(records, {"abcdefgzzz", "abd"}, {"abc", "abe", "abcdefgzzz\x00"});
  records.erase(0);
  records.erase(0);
  records.push_back(recordOf("q"));
  expectSearchesAgree(records, {"q"}, {"", "p", "r"});
}

}  // namespace
}  // namespace qv::quorvane
