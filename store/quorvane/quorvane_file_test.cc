/*
 * Checks the data file from two sides: through its own handles, by inserting, searching, scanning
 * and reopening, and through the raw bytes on disk. The raw helpers go around QuorvaneFile, so a
 * test can look at stored header fields, patch a counter or plant bytes that no handle wrote.
 * Changes run inside a write operation, and an in-memory Contents map kept in step with them
 * serves as the reference for later scans. Tests with two handles on one path depend on the order
 * in which the update byte and the file are taken and released.
 */
#include "store/quorvane/quorvane_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "store/byte_order.h"
#include "store/quorvane/file_registry.h"
#include "store/quorvane/file_test_support.h"

namespace qv::quorvane {
namespace {

using namespace qv::quorvane::testing;

// Returns an empty vector on a failed open, size query or read, so a caller cannot tell failure
// from an empty file and has to check the size or content it expects. A short read is trimmed to
// the bytes that arrived.
Bytes readRaw(const std::string& path) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode{platform::Access::kRead, platform::Share::kDenyNone,
                          platform::Disposition::kOpenExisting};
  if (platform::Env::current().open(path, mode, &h) != 0) return {};
  uint64_t size = 0;
  if (h->size(&size) != 0) return {};
  Bytes b(size);
  size_t got = 0;
  if (h->readAt(0, b.data(), b.size(), &got) != 0) return {};
  b.resize(got);
  return b;
}

// Overwrites from the offset on and keeps the rest of an existing file: it never truncates. With
// no bytes it still opens the path, which is how a zero-length file is made. A failed ASSERT here
// leaves only this helper; the calling test records the failure and runs on.
void writeRaw(const std::string& path, uint64_t offset, const Bytes& bytes) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode{platform::Access::kReadWrite, platform::Share::kDenyNone,
                          platform::Disposition::kOpenOrCreate};
  ASSERT_EQ(platform::Env::current().open(path, mode, &h), 0);
  if (!bytes.empty()) {
    ASSERT_EQ(h->writeAt(offset, bytes.data(), bytes.size()), 0);
  }
}


class QuorvaneFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works without its directory.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  ScratchDir dir_;
};

TEST_F(QuorvaneFileTest, NewFileGetsHeaderAndRootLeafWithEmptyRecord) {
  const std::string path = dir_.file("NEW.QVN");
  auto file = openOrFail(path);
  // The explicit length 4 is needed because the data begins with zero bytes, where a plain C
  // string would end.
  ASSERT_TRUE(putAll(*file, {{std::string("\xFE" "UNNAMED"), std::string("\0\0\0\1", 4)}}).isOk());
  // The handle goes before the raw read, so the bytes checked below are those a closed file leaves
  // behind.
  file.reset();
  Bytes raw = readRaw(path);
  ASSERT_GE(raw.size(), 512u + 256u);  // a shadow area may lie past the used end
  EXPECT_EQ(std::string(raw.begin() + 14, raw.begin() + 18), "qUoR");
  EXPECT_EQ(loadU32(raw.data() + 6), 768u);   // settled: committed end ...
  EXPECT_EQ(loadU32(raw.data() + 10), 768u);  // ... equals shadow end
  EXPECT_EQ(loadU32(raw.data() + 24), 2u);    // phase one and the settling write
  EXPECT_EQ(loadU32(raw.data() + 28), 0u);    // root at unit 0
  EXPECT_EQ(loadU32(raw.data() + 32 + 4), 0u);
  EXPECT_EQ(loadU32(raw.data() + 272 + 4), 1u);
  EXPECT_EQ(loadU32(raw.data() + 512), 512u);  // the page's own address
  // The records start 13 bytes into the page. The first is the empty record: flag byte 0xC0 says
  // both lengths follow, and both are zero.
  EXPECT_EQ(Bytes(raw.begin() + 512 + 13, raw.begin() + 512 + 18), (Bytes{0xC0, 0, 0, 0, 0}));
}

// A file of no bytes is accepted as an empty store. It has no page and so not even the empty
// record, which is why the exact search for the empty key must fail here, although it succeeds
// once a file holds records.
TEST_F(QuorvaneFileTest, ZeroLengthFileOpensWithNoRecords) {
  const std::string path = dir_.file("EMPTY.QVN");
  writeRaw(path, 0, {});
  auto file = openOrFail(path, kShared);
  ASSERT_TRUE(file);
  Contents contents;
  ASSERT_TRUE(scan(*file, &contents).isOk());
  EXPECT_TRUE(contents.empty());
  Record r;
  // Starts as true so that the search has to clear it; a call that left it alone would fail the
  // check.
  bool found = true;
  ASSERT_TRUE(file->findExact(view(""), &r, &found).isOk());
  EXPECT_FALSE(found);
}

// Wrong size, missing signature and wrong password all give the same error, so a caller cannot
// tell a bad password from a file of another kind. The two enciphered cases work on copies of the
// raw bytes.
TEST_F(QuorvaneFileTest, FilesThatAreNotDataFilesAre36) {
  const std::string enciphered = dir_.file("SECRET.QVN");
  {
    auto file = openOrFail(enciphered, kSharedCreate, "owner");
    ASSERT_TRUE(putAll(*file, {{"a", "b"}}).isOk());
  }
  struct Case {
    const char* name;
    Bytes content;
    const char* password;
  };
  const std::vector<Case> cases = {
      {"shorter than a header", Bytes(100, 'x'), ""},
      {"no signature", Bytes(512, 0), ""},
      {"enciphered, opened without password", readRaw(enciphered), ""},
      {"enciphered, opened with another password", readRaw(enciphered), "other"},
      {"plain, opened with a password", {}, "owner"},
  };
  const std::string plain = dir_.file("PLAIN.QVN");
  {
    auto file = openOrFail(plain);
    ASSERT_TRUE(putAll(*file, {{"a", "b"}}).isOk());
  }
  for (const auto& c : cases) {
    std::string path = plain;
    // Empty content marks the case that opens the plain file made above instead of a planted one.
    if (!c.content.empty()) {
      path = dir_.file("CASE.QVN");
      // The cases share one path and writeRaw does not truncate, so a longer file left by an
      // earlier case would keep its tail. Removing a path that does not exist is no error.
      std::filesystem::remove(path);
      writeRaw(path, 0, c.content);
    }
    std::unique_ptr<QuorvaneFile> file;
    EXPECT_EQ(QuorvaneFile::open(path, kShared, c.password, &file), StoreStatus::error(kErrorInvalidDataFile))
        << c.name;
  }
  // The right password still opens the original, which shows that the refusals above came from the
  // password and not from a damaged file.
  auto reopened = openOrFail(enciphered, kShared, "owner");
  Contents contents;
  ASSERT_TRUE(scan(*reopened, &contents).isOk());
  EXPECT_EQ(contents, (Contents{{"a", "b"}}));
}

// Looks for the signature, the record and the password in the stored bytes. Key and data both
// begin with "visible", so one search covers both.
TEST_F(QuorvaneFileTest, EncipheredFileKeepsNoPlainBytes) {
  const std::string path = dir_.file("HIDDEN.QVN");
  {
    auto file = openOrFail(path, kSharedCreate, "pass word");
    ASSERT_TRUE(putAll(*file, {{"visible-key", "visible-data"}}).isOk());
  }
  const Bytes raw = readRaw(path);
  const std::string text(raw.begin(), raw.end());
  EXPECT_EQ(text.find("qUoR"), std::string::npos);
  EXPECT_EQ(text.find("visible"), std::string::npos);
  EXPECT_EQ(text.find("pass word"), std::string::npos);
}

// While a path is open, a further openShared with the same password hands back the same object,
// and one with a wrong or empty password is refused. Each of the three successful opens is paired
// with one closeShared; the refused ones are not closed.
TEST_F(QuorvaneFileTest, LaterOpenerMustGiveTheOwnerPassword) {
  const std::string path = dir_.file("OWNED.QVN");
  QuorvaneFile* first = nullptr;
  ASSERT_TRUE(openShared(path, kSharedCreate, "owner", &first).isOk());
  QuorvaneFile* other = nullptr;
  EXPECT_EQ(openShared(path, kShared, "intruder", &other), StoreStatus::error(kErrorInvalidDataFile));
  EXPECT_EQ(openShared(path, kShared, "", &other), StoreStatus::error(kErrorInvalidDataFile));
  QuorvaneFile* second = nullptr;
  ASSERT_TRUE(openShared(path, kShared, "owner", &second).isOk());
  EXPECT_EQ(second, first);
  // The path is compared without regard to case.
  QuorvaneFile* third = nullptr;
  // "OWNED.QVN" is nine characters long, so only the file name changes case and the directory part
  // stays as it is.
  std::string upper = path.substr(0, path.size() - 9) + "owned.qvn";
  ASSERT_TRUE(openShared(upper, kShared, "owner", &third).isOk());
  EXPECT_EQ(third, first);
  EXPECT_TRUE(closeShared(third).isOk());
  EXPECT_TRUE(closeShared(second).isOk());
  EXPECT_TRUE(closeShared(first).isOk());
}

// A number is the stored counter plus one, written big-endian, so a new file issues 1. Issuing
// changes the file and is therefore refused outside a write operation.
TEST_F(QuorvaneFileTest, NumberIssuing) {
  const std::string path = dir_.file("NUMBERS.QVN");
  auto file = openOrFail(path);
  uint8_t number[4];
  EXPECT_EQ(file->issueNumber(number), StoreStatus::corruption(kNumberIssuedReadState));
  ASSERT_TRUE(writeOperation(*file, [&](QuorvaneFile& f) { return f.issueNumber(number); }).isOk());
  EXPECT_EQ(Bytes(number, number + 4), (Bytes{0, 0, 0, 1}));
  // Closed before the counter is patched on disk, so that no open handle holds an older header.
  file.reset();

  struct Case {
    uint32_t counter;
    StoreStatus status;
    Bytes issued;
  };
  // 0xFF carries into the next byte and gives 0x100. 0xFDFFFFFE gives 0xFDFFFFFF, the last number
  // that can be issued; a counter already standing there is reported as exhausted.
  const std::vector<Case> cases = {
      {0x000000FF, StoreStatus::ok(), {0, 0, 1, 0}},
      {0xFDFFFFFE, StoreStatus::ok(), {0xFD, 0xFF, 0xFF, 0xFF}},
      {0xFDFFFFFF, StoreStatus::corruption(kNumberCounterExhausted), {}},
  };
  for (const auto& c : cases) {
    Bytes counter(4);
    storeU32Big(counter.data(), c.counter);
    // The counter is the four header bytes at offset 20. Each pass patches it while the file is
    // closed, as the handle of the pass before ended with its scope.
    writeRaw(path, 20, counter);
    auto f = openOrFail(path, kShared);
    Bytes issued;
    StoreStatus s = writeOperation(*f, [&](QuorvaneFile& q) {
      StoreStatus r = q.issueNumber(number);
      // Copied only on success, so a failed issue leaves the vector empty, as the last case
      // expects.
      if (r.isOk()) issued.assign(number, number + 4);
      return r;
    });
    EXPECT_EQ(s, c.status) << std::hex << c.counter;
    EXPECT_EQ(issued, c.issued) << std::hex << c.counter;
  }
}

// Runs the same inserts, replacements and deletes on the file and on a map, and compares the two
// by a full scan after each round and again after reopening. The map is changed only after the
// file has accepted a step.
TEST_F(QuorvaneFileTest, TreeMatchesAMapThroughSplitsDeletesAndReopen) {
  const std::string path = dir_.file("TREE.QVN");
  Contents expected;
  auto file = openOrFail(path);
  for (int round = 0; round < 4; ++round) {
    Contents batch = sampleRecords(300, round, round % 2 ? 3000 : 300);
    ASSERT_TRUE(writeOperation(*file, [&](QuorvaneFile& f) {
                  for (const auto& [key, data] : batch) {
                    // Insert refuses a key that is already there, so a key left over from an
                    // earlier round is replaced instead. The added "!" makes its data differ from
                    // the batch.
                    if (expected.count(key)) {
                      StoreStatus s = f.replace(textRecord(key, data + "!"));
                      if (!s.isOk()) return s;
                      expected[key] = data + "!";
                    } else {
                      StoreStatus s = f.insert(textRecord(key, data));
                      if (!s.isOk()) return s;
                      expected[key] = data;
                    }
                  }
                  return StoreStatus::ok();
                }).isOk())
        << "round " << round;
    // Delete every third record, in an order unlike the key order.
    std::vector<std::string> doomed;
    // Round 0 dooms the entries at 0, 3, 6 and so on, round 1 those at 1, 4, 7, and round 3 starts
    // at 0 again. The keys are copied because the map loses its entries while the list is being
    // worked through.
    int i = 0;
    for (const auto& entry : expected) {
      if (i++ % 3 == round % 3) doomed.push_back(entry.first);
    }
    std::reverse(doomed.begin(), doomed.end());
    ASSERT_TRUE(writeOperation(*file, [&](QuorvaneFile& f) {
                  for (const auto& key : doomed) {
                    StoreStatus s = f.remove(view(key));
                    if (!s.isOk()) return s;
                    expected.erase(key);
                  }
                  return StoreStatus::ok();
                }).isOk())
        << "round " << round;
    Contents contents;
    ASSERT_TRUE(scan(*file, &contents).isOk());
    ASSERT_EQ(contents, expected) << "round " << round;
  }
  file.reset();
  auto reopened = openOrFail(path, kShared);
  Contents contents;
  ASSERT_TRUE(scan(*reopened, &contents).isOk());
  EXPECT_EQ(contents, expected);
  // The file holds its sections packed, ending at the used end.
  ASSERT_TRUE(reopened->acquire(true) == kAcquired);
  EXPECT_TRUE(reopened->header().sectionsConsistent());
  // The gap before section c must be smaller than c: at most one unit before section 2, at most
  // two before section 3. A wider gap would mean that space is left unpacked.
  for (int c = 2; c < kSectionCount; ++c) {
    EXPECT_LT(reopened->header().start[c] - reopened->header().end[c - 1], uint32_t(c));
  }
  // Truncating first removes whatever tail lies past the used end; only then must the physical
  // size equal it.
  ASSERT_TRUE(reopened->truncate().isOk());
  uint64_t size = 0;
  ASSERT_TRUE(reopened->physicalSize(&size).isOk());
  EXPECT_EQ(size, reopened->header().usedEnd());
}

// A commit writes its new pages past the used end, and its shadow area past those,
// holding the update byte but before it shuts readers out. A close in another process
// cuts the file at its used end: while a writer holds the update byte that cut would
// tear the commit's pages (read back as pages of no size: 1477), so only the holder of
// the update byte cuts, and a close that finds it taken leaves the tail to a later one.
TEST_F(QuorvaneFileTest, CloseCutsNothingAWriterIsWritingPastTheUsedEnd) {
  const std::string path = dir_.file("CUT.QVN");
  auto writer = openOrFail(path);
  ASSERT_TRUE(putAll(*writer, sampleRecords(200, 7)).isOk());
  auto closer = openOrFail(path, kShared);
  Contents seen;
  ASSERT_TRUE(scan(*closer, &seen).isOk());
  ASSERT_TRUE(closer->acquire(true) == kAcquired);
  // Taken from the committed header before the writer starts; both size checks below are measured
  // from this value.
  const uint32_t usedEnd = closer->header().usedEnd();
  ASSERT_TRUE(closer->releaseFile().isOk());

  // The writer is in the middle of its commit: update byte held, pages past the end.
  ASSERT_TRUE(writer->beginUpdate().isOk());
  ASSERT_TRUE(writer->acquire(true) == kAcquired);
  // Four units of filler stand for the pages of a commit. They are written past both handles, so
  // neither header knows of them and the used end stays where it was.
  const Bytes pastTheEnd(4 * kUnitSize, 0x5A);
  writeRaw(path, usedEnd, pastTheEnd);

  // Finding the update byte taken is not an error: truncate returns ok and cuts nothing.
  ASSERT_TRUE(closer->truncate().isOk());
  ASSERT_TRUE(closer->releaseFile().isOk());
  EXPECT_TRUE(closer->readState()) << "a close leaves the file in read state";
  uint64_t size = 0;
  ASSERT_TRUE(closer->physicalSize(&size).isOk());
  EXPECT_EQ(size, uint64_t(usedEnd) + pastTheEnd.size()) << "the writer's pages were cut";

  // Once the writer is done the next close cuts the tail.
  ASSERT_TRUE(writer->endUpdate().isOk());
  ASSERT_TRUE(closer->truncate().isOk());
  ASSERT_TRUE(closer->releaseFile().isOk());
  ASSERT_TRUE(closer->physicalSize(&size).isOk());
  EXPECT_EQ(size, uint64_t(usedEnd));
  ASSERT_TRUE(scan(*closer, &seen).isOk());
  EXPECT_EQ(seen, sampleRecords(200, 7));
}

// Keys order by bytes and not by number: n10, n100, n102 up to n198, then n20, n200. So n20 lies
// between n198 and n200, and n98 is the last of all. Neighbour searches skip the empty record,
// while an exact search for the empty key does return it.
TEST_F(QuorvaneFileTest, SearchesFindNeighboursButNeverTheEmptyRecord) {
  auto file = openOrFail(dir_.file("SEARCH.QVN"));
  Contents records;
  for (int i = 10; i < 400; i += 2) records["n" + std::to_string(i)] = std::string(200, char('a' + i % 26));
  ASSERT_TRUE(putAll(*file, records).isOk());
  struct Case {
    const char* name;
    std::string key;
    const char* exact;
    const char* next;
    const char* previous;
  };
  // A null pointer means that nothing may be found, while "" means that the record with the empty
  // key must be.
  const std::vector<Case> cases = {
      {"present key", "n20", "n20", "n200", "n198"},
      {"absent key between two", "n201", nullptr, "n202", "n200"},
      {"before every record", "a", nullptr, "n10", nullptr},
      {"the empty key", "", "", "n10", nullptr},
      {"after every record", "z", nullptr, nullptr, "n98"},
      {"a prefix sorts first", "n2", nullptr, "n20", "n198"},
  };
  for (const auto& c : cases) {
    Record r;
    bool found = false;
    ASSERT_TRUE(file->findExact(view(c.key), &r, &found).isOk());
    // "-" stands for not found, so that a miss cannot be mistaken for a found record whose key is
    // empty.
    EXPECT_EQ(found ? keyText(r) : "-", c.exact ? c.exact : "-") << c.name;
    ASSERT_TRUE(file->findNext(view(c.key), &r, &found).isOk());
    EXPECT_EQ(found ? keyText(r) : "-", c.next ? c.next : "-") << c.name;
    ASSERT_TRUE(file->findPrevious(view(c.key), &r, &found).isOk());
    EXPECT_EQ(found ? keyText(r) : "-", c.previous ? c.previous : "-") << c.name;
  }
}

// A scan steps along the leaf of its last step; a commit between two steps (each step
// one operation, as a driver's reads are), by another handle or by the scanning one, must
// show in the steps after it, in either direction, also where it split or emptied the
// scan's leaf.
TEST_F(QuorvaneFileTest, ScansSeeACommitBetweenSteps) {
  // A record's data by its length and first byte: enough to tell the changes apart.
  auto brief = [](const std::string& data) { return std::to_string(data.size()) + data.substr(0, 1); };
  // The zero padding makes byte order agree with number order; without it r1000 would sort before
  // r200.
  auto name = [](int i) {
    char key[16];
    std::snprintf(key, sizeof key, "r%05d", i);
    return std::string(key);
  };
  struct Case {
    const char* name;
    std::function<void(Contents&)> change;  // on the expected contents; the writer does the same
  };
  // Only even numbers are stored at first, so 399 and 401 are new keys next to the scan's place at
  // 400, and 398 and 402 are its neighbours. The record at 400 itself is never changed.
  const std::vector<Case> cases = {
      {"a record put just after the scan's place", [&](Contents& c) { c[name(401)] = "new"; }},
      {"a record put just before the scan's place", [&](Contents& c) { c[name(399)] = "new"; }},
      {"the neighbours on both sides removed",
       [&](Contents& c) {
         c.erase(name(398));
         c.erase(name(402));
       }},
      {"a neighbour's data changed", [&](Contents& c) { c[name(402)] = c[name(398)] = std::string(300, 'x'); }},
      {"the scan's leaf split by many records",
       [&](Contents& c) {
         // These keys begin with the whole of r00400 and so sort directly after it, before r00402.
         // Their 300 times 120 data bytes come to 36,000, far above the 15093 bytes of the longest
         // record a page can hold.
         for (int i = 0; i < 300; ++i) c[name(400) + "-" + std::to_string(1000 + i)] = std::string(120, 's');
       }},
      {"a long stretch around the place emptied",
       [&](Contents& c) {
         for (int i = 300; i <= 500; ++i)
           if (i != 400) c.erase(name(i));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The low bit gives the direction and the next one who makes the change: 0 and 1 are the other
    // handle, 2 and 3 the scanning one, forward on even values. Every run gets a new file, so that
    // no page layout carries over.
    for (const int way : {0, 1, 2, 3}) {
      const bool forward = way % 2 == 0, byReader = way >= 2;
      SCOPED_TRACE(std::string(c.name) + (forward ? ", forward" : ", backward") +
                   (byReader ? ", changed by the scanning handle" : ", changed by another handle"));
      const std::string path = dir_.file("STEPS" + std::to_string(n++) + ".QVN");
      Contents expected;
      for (int i = 0; i < 800; i += 2) expected[name(i)] = std::string(60 + i % 50, char('a' + i % 26));
      auto writer = openOrFail(path);
      ASSERT_TRUE(putAll(*writer, expected).isOk());
      auto reader = openOrFail(path, kShared);
      // The reader steps to the middle, one operation per step.
      std::string at = forward ? std::string() : std::string("s");
      std::vector<std::string> seen;
      // Reads one record beyond the last key seen and then releases the file, so that a commit can
      // come in before the next step. It returns false at the end and on failure. The EXPECT
      // macros are used because ASSERT cannot return from a lambda that yields a bool.
      auto step = [&]() {
        Record r;
        bool found = false;
        const ByteView key(reinterpret_cast<const uint8_t*>(at.data()), at.size());
        StoreStatus s = forward ? reader->findNext(key, &r, &found) : reader->findPrevious(key, &r, &found);
        EXPECT_TRUE(s.isOk());
        EXPECT_TRUE(reader->releaseFile().isOk());
        if (!s.isOk() || !found) return false;
        at = keyText(r);
        seen.push_back(at + "=" + brief(dataText(r)));
        return true;
      };
      while (at != name(400)) ASSERT_TRUE(step());
      // A handle changes the file and commits.
      const Contents before = expected;
      // The case changes only the map; the operation below then brings the file to the same state
      // by comparing the map with its earlier copy.
      c.change(expected);
      ASSERT_TRUE(writeOperation(byReader ? *reader : *writer, [&](QuorvaneFile& f) {
                    for (const auto& [key, data] : before) {
                      if (!expected.count(key)) {
                        StoreStatus s = f.remove(view(key));
                        if (!s.isOk()) return s;
                      }
                    }
                    for (const auto& [key, data] : expected) {
                      auto was = before.find(key);
                      // Unchanged records are skipped, so the commit holds nothing but the case's
                      // own change.
                      if (was != before.end() && was->second == data) continue;
                      StoreStatus s = was == before.end() ? f.insert(textRecord(key, data))
                                                          : f.replace(textRecord(key, data));
                      if (!s.isOk()) return s;
                    }
                    return StoreStatus::ok();
                  }).isOk());
      while (step()) {
      }
      // What the scan saw: the old contents up to its place, the new ones after it.
      std::vector<std::string> wanted;
      auto add = [&](const std::pair<const std::string, std::string>& e) {
        wanted.push_back(e.first + "=" + brief(e.second));
      };
      // The place splits the expected result: a forward scan sees r00401 put after it but not
      // r00399, and a backward scan the reverse. The record at 400 was read before the change and
      // comes from the old contents.
      if (forward) {
        for (auto it = before.begin(); it != before.end() && it->first <= name(400); ++it) add(*it);
        for (auto it = expected.upper_bound(name(400)); it != expected.end(); ++it) add(*it);
      } else {
        for (auto it = before.rbegin(); it != before.rend() && it->first >= name(400); ++it) add(*it);
        // A reverse iterator yields the entry before its base, so the walk starts just below 400
        // and does not repeat it.
        for (auto it = std::make_reverse_iterator(expected.lower_bound(name(400))); it != expected.rend(); ++it)
          add(*it);
      }
      EXPECT_EQ(seen, wanted);
    }
  }
}

// The file is empty, so remove and replace name a key that is not there, yet they report the read
// state and not a missing key. Replace has a code of its own for this.
TEST_F(QuorvaneFileTest, ChangesOutsideWriteStateAreRefused) {
  auto file = openOrFail(dir_.file("READONLY.QVN"));
  EXPECT_EQ(file->insert(textRecord("a", "b")), StoreStatus::corruption(kInsertReadState));
  EXPECT_EQ(file->remove(view("a")), StoreStatus::corruption(kDeleteReadState));
  EXPECT_EQ(file->replace(textRecord("a", "b")), StoreStatus::corruption(kPageChangeReadState));
}

// One corrupt step undoes the whole operation: "half" went in without error, but the duplicate
// insert after it drops both. The handle is then no longer dirty, and endUpdate still succeeds but
// has nothing to commit.
TEST_F(QuorvaneFileTest, CorruptionDropsTheOperationsChanges) {
  const std::string path = dir_.file("ABANDON.QVN");
  auto file = openOrFail(path);
  ASSERT_TRUE(putAll(*file, {{"kept", "1"}}).isOk());
  // The steps are written out here so that the test can look at the handle between the failed
  // insert and the end of the update.
  ASSERT_TRUE(file->beginUpdate().isOk());
  ASSERT_EQ(file->acquire(true), kAcquired);
  ASSERT_TRUE(file->insert(textRecord("half", "2")).isOk());
  EXPECT_EQ(file->insert(textRecord("kept", "again")), StoreStatus::corruption(kInsertDuplicateKey));
  EXPECT_FALSE(file->dirty());
  ASSERT_TRUE(file->endUpdate().isOk());
  file.reset();
  auto reopened = openOrFail(path, kShared);
  Contents contents;
  ASSERT_TRUE(scan(*reopened, &contents).isOk());
  EXPECT_EQ(contents, (Contents{{"kept", "1"}}));
}

TEST_F(QuorvaneFileTest, EachPageCostsOneReadAndEachImageOneWrite) {
  // Declared before the handles, and so destroyed after them: their closing calls still reach a
  // live environment.
  platform::FaultInjectingEnv env;
  platform::ScopedEnv scoped(&env);
  const std::string path = dir_.file("COUNT.QVN");
  auto file = openOrFail(path);
  // Reset after the open, so that only the work of the write operation is counted.
  env.resetCounters();
  // Few enough pages that none leaves the cache.
  ASSERT_TRUE(putAll(*file, sampleRecords(120, 3, 300)).isOk());
  ASSERT_EQ(file->acquire(true), kAcquired);
  uint32_t pages = 0;
  for (int c = 1; c < kSectionCount; ++c) pages += file->header().pagesIn(c);
  // More than three pages shows that the records spread over several; fewer than twenty keeps them
  // all in the cache, as the exact counts below require.
  ASSERT_GT(pages, 3u);
  ASSERT_LT(pages, 20u);
  ASSERT_TRUE(file->releaseFile().isOk());
  // A new file: an empty header first (written and flushed before anything
  // else), every page straight home; the header copy, the pending header, the
  // header and the settled header make four more writes.
  EXPECT_EQ(env.counters(path).writes, pages + 5);
  EXPECT_EQ(env.counters(path).flushes, 5u);
  file.reset();

  // A new handle starts without cached pages, so every page of the scan has to come from the file.
  auto reader = openOrFail(path, kShared);
  env.resetCounters();
  ASSERT_EQ(reader->acquire(true), kAcquired);
  Contents contents;
  ASSERT_TRUE(scan(*reader, &contents).isOk());
  EXPECT_EQ(env.counters(path).reads, 1u + pages);  // the header, then each page once
  ASSERT_TRUE(reader->releaseFile().isOk());

  // Changing one record of a committed page writes its image twice (shadow
  // and home), nothing else but the headers.
  env.resetCounters();
  const std::string key = contents.begin()->first;
  std::string data = contents.begin()->second;
  ASSERT_FALSE(data.empty());
  data[0] = data[0] == '#' ? '%' : '#';  // same length, same packing: the page keeps its class
  ASSERT_TRUE(writeOperation(*reader, [&](QuorvaneFile& f) { return f.replace(textRecord(key, data)); }).isOk());
  // Two writes for the page and four for the headers. The empty header that a new file needs first
  // is not written again, which is why this is four and not five.
  EXPECT_EQ(env.counters(path).writes, 2u + 4u);
}

// Damages one copy after another and only asks that each ends in a status. A refused open is a
// fair result, and so is a clean scan, since the changed bytes may lie where no record is read; at
// least one scan must report corruption.
TEST_F(QuorvaneFileTest, DamagedFilesReportCorruptionNeverCrash) {
  const std::string path = dir_.file("GOOD.QVN");
  {
    auto file = openOrFail(path);
    ASSERT_TRUE(putAll(*file, sampleRecords(150, 9, 200)).isOk());
  }
  const Bytes good = readRaw(path);
  const std::string damaged = dir_.file("BAD.QVN");
  int corruptions = 0;
  // Gives about eighty copies at most: a file of 20,000 bytes is hit every 250 bytes, a small one
  // every 97.
  const size_t stride = std::max<size_t>(97, good.size() / 80);
  // Starts at 4 because each pass also changes the byte four places back. An XOR with a value
  // other than zero is certain to change both.
  for (size_t at = 4; at < good.size(); at += stride) {
    Bytes bad = good;
    bad[at] ^= 0x5A;
    bad[at - 4] ^= 0xFF;
    std::filesystem::remove(damaged);
    writeRaw(damaged, 0, bad);
    std::unique_ptr<QuorvaneFile> file;
    if (!QuorvaneFile::open(damaged, kShared, "", &file).isOk()) continue;
    Contents contents;
    StoreStatus s = scan(*file, &contents);
    if (s.isCorruption()) ++corruptions;
  }
  EXPECT_GT(corruptions, 0);
}

}  // namespace
}  // namespace qv::quorvane
