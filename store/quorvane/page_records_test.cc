#include "store/quorvane/page_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store/byte_order.h"
#include "store/quorvane/record_codec.h"
#include "store/quorvane/store_status.h"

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


// ---- Pages searched in their encoded body.

// Encodes records as a page body with the shared counts `share` picks (at most what the
// records have in common): other writers need not share as much as this one does.
Bytes encodeSharing(const std::vector<Record>& records, const std::function<size_t(size_t most)>& share) {
  Bytes out;
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const size_t shared = i == 0 ? 0 : share(sharedPrefixLength(records[i - 1], r));
    out.push_back(uint8_t(shared | 0x80 | 0x40));
    out.resize(out.size() + 4);
    storeU16(out.data() + out.size() - 4, uint16_t(r.size()));
    storeU16(out.data() + out.size() - 2, r.keyLength);
    out.insert(out.end(), r.bytes.begin() + ptrdiff_t(shared), r.bytes.end());
  }
  return out;
}

void adopt(PageRecords& records, const Bytes& body, size_t count) {
  PageRecords::forgetReadPageUse();  // so that the page stays encoded
  uint8_t* to = records.startEncoded(body.size());
  std::copy(body.begin(), body.end(), to);
  ASSERT_TRUE(records.adoptEncoded(count).isOk());
  ASSERT_TRUE(records.encoded());
}

// Each probe on a page fresh from its body: the bound, and the records a caller then reads
// (the one at the bound, the one before, the first), against a plain search, while the page
// is still read in place; and the same once it has been searched enough to be decoded.
void expectEncodedSearchesAgree(const Bytes& body, const std::vector<Record>& page, const Keys& sorted) {
  Keys probes = {"", "\xff\xff\xff"};
  for (const std::string& k : sorted) {
    probes.push_back(k);
    probes.push_back(k + '\0');
    probes.push_back(k + '#');
    if (!k.empty()) {
      probes.push_back(k.substr(0, k.size() - 1));
      std::string up = k;
      up.back() = char(uint8_t(up.back()) + 1);
      probes.push_back(up);
    }
  }
  for (const std::string& p : probes) {
    for (const bool upper : {false, true}) {
      PageRecords records;
      adopt(records, body, page.size());
      const size_t want = upper ? referenceUpper(sorted, p) : referenceLower(sorted, p);
      const size_t got = upper ? records.upperBound(view(p)) : records.lowerBound(view(p));
      ASSERT_EQ(got, want) << (upper ? "upper" : "lower") << " bound of a key of " << p.size();
      // Views taken while the page is encoded stay valid after it is decoded.
      std::vector<std::pair<RecordView, size_t>> seen;
      if (got > 0) seen.push_back({records[got - 1], got - 1});
      if (got < page.size()) seen.push_back({records[got], got});
      if (!page.empty()) seen.push_back({records.front(), 0});
      for (int more = 0; more < 6; ++more) (void)records.lowerBound(view(p));
      EXPECT_FALSE(records.encoded());
      ASSERT_EQ(upper ? records.upperBound(view(p)) : records.lowerBound(view(p)), want);
      for (const auto& [r, i] : seen) {
        EXPECT_EQ(Record(r), page[i]) << "record " << i << " seen before the page was decoded";
        EXPECT_EQ(Record(records[i]), page[i]) << "record " << i << " of the decoded page";
      }
      // The decoded page, its picked records among the others, searches as one decoded at once.
      if (&p == &probes.front() || p == sorted.front()) {
        PageRecords expected;
        expected = page;
        EXPECT_TRUE(records == expected);
        expectSearchesAgree(records, sorted, {});
      }
    }
  }
}

struct SharingCase {
  const char* name;
  std::function<size_t(size_t most, std::mt19937& random)> share;
};
void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

class EncodedSearchTest : public testing::TestWithParam<SharingCase> {};

TEST_P(EncodedSearchTest, SearchesInTheBodyAgreeWithAPlainSearch) {
  std::mt19937 random(5);
  // Stems whose records share past their keys ('#' is the records' data byte) and past the
  // 63 bytes a record may share.
  const std::vector<std::string> stems = {std::string("\0\0\0\x01\x01\0\0", 7), "ab#cd#", std::string(70, 'k'), ""};
  for (const std::string& stem : stems) {
    for (int round = 0; round < 6; ++round) {
      Keys keys;
      static const char kBytes[] = {'\0', '#', 'a', 'b', '\xff'};
      while (keys.size() < 30) {
        std::string k = stem.substr(0, random() % (stem.size() + 1));
        const size_t tail = random() % 6;
        for (size_t i = 0; i < tail; ++i) k.push_back(kBytes[random() % sizeof kBytes]);
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
      }
      std::sort(keys.begin(), keys.end());
      std::vector<Record> page;
      for (const std::string& k : keys) page.push_back(recordOf(k));
      const Bytes body = encodeSharing(page, [&](size_t most) { return GetParam().share(most, random); });
      expectEncodedSearchesAgree(body, page, keys);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sharing, EncodedSearchTest,
                         testing::Values(SharingCase{"asMuchAsPossible", [](size_t most, std::mt19937&) { return most; }},
                                         SharingCase{"less", [](size_t most, std::mt19937& r) { return most == 0 ? 0 : r() % (most + 1); }},
                                         SharingCase{"nothing", [](size_t, std::mt19937&) { return size_t(0); }}),
                         [](const testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

// A page read in place goes on as a decoded one once it changes, and a copy of every record
// (as the page's image is rebuilt) reads them all.
TEST(EncodedSearchTest, ChangingAnEncodedPageDecodesItFirst) {
  const std::vector<Record> page = {recordOf("a"), recordOf("ab"), recordOf("b"), recordOf("ba")};
  Bytes body;
  encodeRecords(page, body);
  const std::vector<std::function<void(PageRecords&)>> changes = {
      [](PageRecords& r) { r.push_back(recordOf("c")); },
      [](PageRecords& r) { r.insert(1, recordOf("aa")); },
      [](PageRecords& r) { r.replace(2, recordOf("b")); },
      [](PageRecords& r) { r.erase(0); },
  };
  for (size_t c = 0; c < changes.size(); ++c) {
    PageRecords records;
    adopt(records, body, page.size());
    (void)records.lowerBound(view("ab"));
    changes[c](records);
    PageRecords expected;
    expected = page;
    changes[c](expected);
    EXPECT_TRUE(records == expected) << "change " << c;
  }
  PageRecords records;
  adopt(records, body, page.size());
  Bytes again;
  encodeRecords(records, again);
  EXPECT_EQ(again, body);
}

// Pages read while most pages read before were searched again (a scan of a large file) are
// decoded at once; while few were (a file opened to read a few rows), they stay encoded.
TEST(EncodedSearchTest, PagesReadAreDecodedAtOnceWhileMostAreSearchedAgain) {
  const std::vector<Record> page = {recordOf("a"), recordOf("b"), recordOf("c")};
  Bytes body;
  encodeRecords(page, body);
  const auto readPages = [&](int pages, int searches) {
    for (int i = 0; i < pages; ++i) {
      PageRecords records;
      std::copy(body.begin(), body.end(), records.startEncoded(body.size()));
      ASSERT_TRUE(records.adoptEncoded(page.size()).isOk());
      for (int k = 0; k < searches; ++k) EXPECT_EQ(records.lowerBound(view("b")), 1u);
    }
  };
  const auto nextPageEncoded = [&] {
    PageRecords records;
    std::copy(body.begin(), body.end(), records.startEncoded(body.size()));
    EXPECT_TRUE(records.adoptEncoded(page.size()).isOk());
    return records.encoded();
  };
  PageRecords::forgetReadPageUse();
  EXPECT_TRUE(nextPageEncoded());  // nothing known yet
  readPages(600, 2);
  EXPECT_FALSE(nextPageEncoded());
  readPages(1200, 1);
  EXPECT_TRUE(nextPageEncoded());
  readPages(1200, 3);
  EXPECT_FALSE(nextPageEncoded());
  PageRecords::forgetReadPageUse();
}

struct DamagedBodyCase {
  const char* name;
  std::vector<Record> records;  // encoded as they stand
  size_t count;
  std::function<void(Bytes&)> damage;
};

TEST(EncodedSearchTest, DamagedBodiesAreRefused) {
  const auto none = [](Bytes&) {};
  const std::vector<DamagedBodyCase> cases = {
      {"keys descending", {recordOf("b"), recordOf("a")}, 2, none},
      {"a key twice", {recordOf("ab"), recordOf("ab")}, 2, none},
      {"a key after a longer one it begins", {recordOf("abc"), recordOf("ab")}, 2, none},
      {"descending past the shared bytes", {recordOf("abcd"), recordOf("abca")}, 2, none},
      {"more records counted than stored", {recordOf("a"), recordOf("b")}, 3, none},
      {"fewer records counted than stored", {recordOf("a"), recordOf("b")}, 1, none},
      {"first record shares bytes", {recordOf("a"), recordOf("b")}, 2, [](Bytes& b) { b[0] |= 1; }},
      {"a record runs past the body", {recordOf("a"), recordOf("b")}, 2, [](Bytes& b) { b.pop_back(); }},
  };
  for (const DamagedBodyCase& c : cases) {
    Bytes body = encodeSharing(c.records, [](size_t most) { return most; });
    c.damage(body);
    PageRecords records;
    uint8_t* to = records.startEncoded(body.size());
    std::copy(body.begin(), body.end(), to);
    EXPECT_EQ(records.adoptEncoded(c.count), StoreStatus::corruption(kRecordsShortOfPage)) << c.name;
    EXPECT_FALSE(records.encoded()) << c.name;
    EXPECT_TRUE(records.empty()) << c.name;
  }
}

}  // namespace
}  // namespace qv::quorvane
