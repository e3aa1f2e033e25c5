/*
 * Builds data files through the driver, damages them in a known way, runs the integrity check on
 * the result and compares its status and findings with what that damage must produce. The fixture
 * class writes one sound file per test and keeps its bytes and decoded header, so each case starts
 * from a fresh copy of the same bytes. Damage below the record level is done on those bytes and
 * written back whole; damage to rows and key entries goes through the store's own update calls, so
 * pages and tree stay well formed and the table-level checks are what must notice it. The check
 * reads the file by path, so a change has to be on disk before it runs.
 */
#include "store/quorvane/integrity_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "store/byte_order.h"
#include "store/quorvane/driver_test_table.h"
#include "store/quorvane/file_header.h"
#include "store/quorvane/page_image.h"
#include "store/quorvane/quorvane_file.h"
#include "store/scratch_dir_test_util.h"

namespace qv::quorvane {
namespace {

using driver_testing::DriverTable;
using store::testing::readWhole;
using store::testing::writeWhole;

IntegrityReport check(const std::string& path, const std::string& password = "") {
  CheckOptions options;
  options.ownerPassword = password;
  return checkIntegrity(platform::Env::system(), path, options);
}

// The open error comes first, so a failed expectation still explains itself when the file could
// not be opened and there are no findings.
std::string describe(const IntegrityReport& report) {
  std::string out = report.openError;
  for (const IntegrityFinding& f : report.findings) out += "\n" + formatFinding(f);
  return out;
}

// Matches a substring of the finding's text, so tests can leave out page numbers and counts, but
// rewording a message in the check breaks them.
bool mentions(const IntegrityReport& report, FindingKind kind, const std::string& text) {
  for (const IntegrityFinding& f : report.findings) {
    if (f.kind == kind && f.what.find(text) != std::string::npos) return true;
  }
  return false;
}

// A file of several hundred rows with memos, changed, deleted and appended
// rows: big enough for index pages and several size classes.
void makeFixture(const std::string& path, const std::string& password = "") {
  DriverTable t(path);
  if (!password.empty()) t.file.ownerPassword = store::declaredText(password.c_str());
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  ASSERT_EQ(store::streamFile(t.file), 0);
  for (int i = 0; i < 400; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "Name%04d", i);
    // Every seventh row gets 300 to 699 characters of notes. A memo segment holds 256 bytes, so
    // these take two segments or three: row 0 has 300 characters in two, row 399 has 699 in three.
    t.setNotes(i % 7 == 0 ? std::string(300 + i, 'n') : std::string());
    ASSERT_EQ(t.addRow(name, i, i % 13), 0) << i;
  }
  ASSERT_EQ(store::flushFile(t.file), 0);
  // Change and delete a few rows by pointer.
  ASSERT_EQ(store::getByPointer(t.file, 10), 0);
  // All three values change, so the keys built on them need new entries for this row as well.
  t.set("Changed", 10, 99);
  ASSERT_EQ(store::putRecord(t.file), 0);
  ASSERT_EQ(store::getByPointer(t.file, 20), 0);
  ASSERT_EQ(store::deleteRecord(t.file), 0);
  // APPEND leaves the keys incomplete from the first appended row on.
  t.set("Appended", 1000, 1);
  ASSERT_EQ(store::appendRecord(t.file), 0);
  ASSERT_EQ(store::closeFile(t.file), 0);
}

class IntegrityCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.file("t.qvn");
    makeFixture(path_);
    original_ = readWhole(path_);
    // An ASSERT that fails inside makeFixture leaves only that function, so the size and header
    // checks here are what stop a test from going on with a file that was not fully written.
    ASSERT_GT(original_.size(), 4096u);
    ASSERT_TRUE(header_.decode(reinterpret_cast<const uint8_t*>(original_.data())));
  }

  // The file offset of the first page of the given level holding at least two records.
  size_t pageAt(uint8_t level) const {
    // A section's number is also the size of its pages in units, so the walk through section c
    // advances c units at a time; section 0 is not walked. The offset found refers to original_
    // and holds for any unshifted copy of it.
    for (int c = 1; c < kSectionCount; ++c) {
      for (uint32_t u = header_.start[c]; u < header_.end[c]; u += uint32_t(c)) {
        const size_t at = pageAddress(int32_t(u));
        const auto* p = reinterpret_cast<const uint8_t*>(original_.data()) + at;
        // Byte 12 of a page is its level, 0 for a leaf, and the 16-bit value at byte 10 its record
        // count.
        if (p[12] == level && loadU16(p + 10) >= 2) return at;
      }
    }
    // ASSERT macros need a void function, so this records the failure and returns 0, which is the
    // offset of the header and not of a page.
    ADD_FAILURE() << "no page of level " << int(level);
    return 0;
  }

  // Runs `change` on the open data file in write state, then commits.
  void changeFile(const std::function<void(QuorvaneFile&)>& change) {
    // The file object lives only inside this function, so it is gone before a test runs the check
    // on the same path. A failed step returns before `change` is called or before the test can
    // rely on its commit.
    std::unique_ptr<QuorvaneFile> file;
    ASSERT_TRUE(QuorvaneFile::open(path_, 0x42, "", &file).isOk());
    ASSERT_TRUE(file->beginUpdate().isOk());
    ASSERT_EQ(file->acquire(true), kAcquired);
    change(*file);
    ASSERT_TRUE(file->endUpdate().isOk());
  }

  // The first record at or after `prefix` of the table stored as "UNNAMED".
  static Record firstOf(QuorvaneFile& file, uint8_t kind) {
    const Bytes nameKey = {0xFE, 'U', 'N', 'N', 'A', 'M', 'E', 'D'};
    Record name;
    bool found = false;
    EXPECT_TRUE(file.findExact(nameKey, &name, &found).isOk());
    EXPECT_TRUE(found);
    // The name record's data is the table number as it stands at the front of the table's record
    // keys. Adding the kind byte gives the prefix: a key number for key entries, F3h for rows.
    Bytes prefix(name.data().begin(), name.data().end());
    prefix.push_back(kind);
    Record r;
    // Finds the next record in key order without comparing its kind, so the table must hold at
    // least one record of the wanted kind.
    EXPECT_TRUE(file.findNext(prefix, &r, &found).isOk());
    EXPECT_TRUE(found);
    return r;
  }

  store::testing::ScratchDir dir_;
  std::string path_;
  // The undamaged bytes; tests copy them and leave the member as it is.
  std::string original_;
  FileHeader header_;
};

// The appended row has no complete key entries, yet the file counts as sound, because rows at or
// beyond a key's rebuild mark are not expected to have them. 400 rows remain (400 added, one
// deleted, one appended), so more than 800 records means that key entries and memo segments were
// visited too.
TEST_F(IntegrityCheckTest, FileWrittenByTheDriverIsSound) {
  IntegrityReport report = check(path_);
  EXPECT_EQ(report.status, IntegrityStatus::kSound) << describe(report);
  EXPECT_GT(report.pagesChecked, 2u);
  EXPECT_GT(report.recordsChecked, 800u);
  EXPECT_EQ(report.tablesChecked, 1u);
}

TEST_F(IntegrityCheckTest, FlippedBytesInPagesAreFound) {
  struct Case {
    const char* name;
    uint8_t level;
    int offset;  // within the page; negative: counted back from the end of its stored content
    FindingKind kind;
  };
  const Case cases[] = {
      {"own address", 0, 1, FindingKind::kPage},
      {"unabridged size", 0, 8, FindingKind::kPage},
      {"record count", 0, 10, FindingKind::kPage},
      {"level", 0, 12, FindingKind::kPage},
      {"child link", 1, 14, FindingKind::kPage},
      {"last separator", 1, -1, FindingKind::kTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = original_;
    const size_t page = pageAt(c.level);
    const size_t stored = loadU16(reinterpret_cast<const uint8_t*>(bytes.data()) + page + 4);
    // XOR with a nonzero mask is sure to change the byte. A negative offset counts from the end of
    // the stored content, not of the padded page: with 1000 bytes stored, -1 hits byte 999, while
    // the padding would start at 1000.
    bytes[page + (c.offset >= 0 ? size_t(c.offset) : stored - size_t(-c.offset))] ^= 0x41;
    writeWhole(path_, bytes);
    IntegrityReport report = check(path_);
    EXPECT_EQ(report.status, IntegrityStatus::kUnsound);
    EXPECT_TRUE(report.has(c.kind)) << describe(report);
  }
}

// Removing the entry alone leaves the key's statistics record as it was, so the same damage must
// show twice: the row misses its entry, and the stored count is one too high.
TEST_F(IntegrityCheckTest, RowWhoseKeyEntryWasDeletedIsFound) {
  changeFile([](QuorvaneFile& file) {
    const Record entry = firstOf(file, 0);  // the first entry of key 0
    EXPECT_TRUE(file.remove(entry.key()).isOk());
  });
  IntegrityReport report = check(path_);
  EXPECT_EQ(report.status, IntegrityStatus::kUnsound);
  EXPECT_TRUE(mentions(report, FindingKind::kKeys, "lacks its entry in key 0 (R:KEYNAME)")) << describe(report);
  EXPECT_TRUE(mentions(report, FindingKind::kStatistics, "key 0")) << describe(report);
  EXPECT_EQ(report.findings[0].table, "UNNAMED");
}

TEST_F(IntegrityCheckTest, EntryWhoseRowWasDeletedIsFound) {
  changeFile([](QuorvaneFile& file) {
    // Rows sort by their big-endian number, so this is the row with the lowest number. Its key
    // entries stay behind, and so does the row count.
    const Record row = firstOf(file, 0xF3);
    EXPECT_TRUE(file.remove(row.key()).isOk());
  });
  IntegrityReport report = check(path_);
  EXPECT_TRUE(mentions(report, FindingKind::kKeys, "which does not exist")) << describe(report);
  EXPECT_TRUE(mentions(report, FindingKind::kStatistics, "rows counted")) << describe(report);
}

TEST_F(IntegrityCheckTest, EntryThatNoLongerMatchesItsRowIsFound) {
  changeFile([](QuorvaneFile& file) {
    Record row = firstOf(file, 0xF3);
    // A record's bytes are its key followed by its data, so keyLength is the index of the first
    // data byte. Flipping bit 0 turns the N of the name into O, a different letter even for a key
    // that ignores case. Key and size stay the same, so the record can be replaced in place and
    // the counts still agree.
    row.bytes[row.keyLength] ^= 0x01;  // first byte of the NAME field
    EXPECT_TRUE(file.replace(row).isOk());
  });
  IntegrityReport report = check(path_);
  EXPECT_TRUE(mentions(report, FindingKind::kKeys, "does not match the value of row 2")) << describe(report);
}

// Moves the highest section up by one of its pages, relinking its pages, so
// that the only fault is the gap below it.
TEST_F(IntegrityCheckTest, SectionGapOfAWholePageIsFound) {
  int top = 0;
  for (int c = 1; c < kSectionCount; ++c) {
    if (header_.pagesIn(c) > 0) top = c;
  }
  // Were class 1 the highest in use, no section with pages would lie below the gap.
  ASSERT_GT(top, 1);
  std::string bytes = original_;
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  const uint32_t shift = uint32_t(top);
  const uint32_t from = header_.start[top], to = header_.end[top];
  bytes.resize(bytes.size() + shift * kUnitSize, char(0));
  // The resize may have moved the buffer, so the pointer is taken again.
  data = reinterpret_cast<uint8_t*>(bytes.data());
  // Source and target overlap when the section is longer than one page, so this must be memmove.
  std::memmove(data + pageAddress(int32_t(from + shift)), data + pageAddress(int32_t(from)),
               size_t(to - from) * kUnitSize);
  std::memset(data + pageAddress(int32_t(from)), 0, shift * kUnitSize);
  FileHeader moved = header_;
  // The sections above `top` are empty, but their bounds move along so that they still join the
  // end of the shifted one.
  for (int c = top; c < kSectionCount; ++c) {
    moved.start[c] += shift;
    moved.end[c] += shift;
  }
  // Only page numbers inside the moved section change. With from 10, to 19 and shift 3, page 13
  // becomes 16 and page 9 stays 9.
  auto relink = [&](uint32_t n) { return n >= from && n < to ? n + shift : n; };
  moved.root = int32_t(relink(uint32_t(header_.root)));
  // Equal ends mean that no commit is pending, so no shadow area is looked for behind the moved
  // section.
  moved.committedEnd = moved.shadowEnd = moved.usedEnd();
  for (int c = 1; c < kSectionCount; ++c) {
    for (uint32_t u = moved.start[c]; u < moved.end[c]; u += uint32_t(c)) {
      uint8_t* p = data + pageAddress(int32_t(u));
      // Each page stores its own address, which the check compares with where the page lies. Pages
      // that did not move get the value they already had.
      storeU32(p, pageAddress(int32_t(u)));
      if (p[12] == 0) continue;
      // An index page holds one 4-byte child number per record directly after the page header;
      // leaves were skipped above because they have none.
      for (uint16_t i = 0; i < loadU16(p + 10); ++i) {
        uint8_t* child = p + kPageHeaderSize + 4 * i;
        storeU32(child, relink(loadU32(child)));
      }
    }
  }
  moved.encode(data);
  writeWhole(path_, bytes);
  IntegrityReport report = check(path_);
  EXPECT_EQ(report.status, IntegrityStatus::kUnsound);
  // Exactly one finding shows that addresses, links and root were all adjusted, and that the gap
  // is not reported a second time under another kind.
  ASSERT_EQ(report.findings.size(), 1u) << describe(report);
  EXPECT_EQ(report.findings[0].kind, FindingKind::kSections);
}

// A commit that stopped after its first phase: a copy of a leaf page and of
// the header lie past the used end, and the header points at them. Readers
// read through a complete area and ignore a torn one; so does the check.
TEST_F(IntegrityCheckTest, PendingCommitIsCheckedAsReadersSeeIt) {
  const size_t leaf = pageAt(0);
  const auto* leafBytes = reinterpret_cast<const uint8_t*>(original_.data()) + leaf;
  const size_t pageSize = roundToUnits(loadU16(leafBytes + 4));
  const uint32_t start = header_.committedEnd;
  // The copies are appended to the file, so they land at committedEnd only if the file ends
  // exactly there.
  ASSERT_EQ(start, original_.size());
  struct Case {
    const char* name;
    bool damageCopy;
    bool tear;
    IntegrityStatus expected;
    bool pending;
  };
  const Case cases[] = {
      {"complete area", false, false, IntegrityStatus::kSound, true},
      {"damaged page copy", true, false, IntegrityStatus::kUnsound, true},
      {"torn area", true, true, IntegrityStatus::kSound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = original_;
    std::string copy = original_.substr(leaf, pageSize);
    // Damaging the copy tells which image was read: the page in its home place is still good, so
    // an unsound result can only come from the copy.
    if (c.damageCopy) copy[8] ^= 0x41;  // the unabridged size
    bytes += copy;
    FileHeader shadowed = header_;
    shadowed.committedEnd = start;
    shadowed.shadowEnd = start + uint32_t(pageSize) + uint32_t(kHeaderSize);
    std::string headerCopy(kHeaderSize, '\0');
    shadowed.encode(reinterpret_cast<uint8_t*>(headerCopy.data()));
    // In the torn case the header still announces the full area, but the file ends after the page
    // copy. The area is then dropped as a whole, and the damaged copy in it must not count.
    if (!c.tear) bytes += headerCopy;
    shadowed.encode(reinterpret_cast<uint8_t*>(bytes.data()));
    writeWhole(path_, bytes);
    IntegrityReport report = check(path_);
    EXPECT_EQ(report.status, c.expected) << describe(report);
    EXPECT_EQ(report.commitPending, c.pending);
  }
}

TEST_F(IntegrityCheckTest, DamagedFilesNeverCrashTheCheck) {
  // A fixed seed gives the same bytes on every run. The cases draw from one generator in turn, so
  // adding or reordering random cases changes the bytes of the later ones.
  std::mt19937 random(7);
  struct Case {
    const char* name;
    std::function<std::string()> make;
    IntegrityStatus expected;
  };
  const Case cases[] = {
      {"empty", [] { return std::string(); }, IntegrityStatus::kCannotOpen},
      {"short header", [&] { return original_.substr(0, 300); }, IntegrityStatus::kCannotOpen},
      {"header only", [&] { return original_.substr(0, 512); }, IntegrityStatus::kUnsound},
      {"cut in a page", [&] { return original_.substr(0, original_.size() / 2 + 100); }, IntegrityStatus::kUnsound},
      {"last unit missing", [&] { return original_.substr(0, original_.size() - 256); }, IntegrityStatus::kUnsound},
      {"random bytes",
       [&] {
         std::string s(20000, '\0');
         for (char& ch : s) ch = char(random());
         return s;
       },
       IntegrityStatus::kCannotOpen},
      {"random pages behind a good header",
       [&] {
         std::string s = original_;
         // The header stays intact, so the file opens and the check has to follow the header's
         // root and section bounds into noise.
         for (size_t i = 512; i < s.size(); ++i) s[i] = char(random());
         return s;
       },
       IntegrityStatus::kUnsound},
      {"random header behind the signature",
       [&] {
         std::string s = original_;
         // The first 20 bytes stay, which is enough for the file to be taken as a data file;
         // section bounds, root and ends are then arbitrary numbers.
         for (size_t i = 20; i < 512; ++i) s[i] = char(random());
         return s;
       },
       IntegrityStatus::kUnsound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeWhole(path_, c.make());
    IntegrityReport report = check(path_);
    EXPECT_EQ(report.status, c.expected) << describe(report);
  }
}

TEST(IntegrityCheck, MissingFileCannotBeOpened) {
  store::testing::ScratchDir dir;
  IntegrityReport report = check(dir.file("none.qvn"));
  EXPECT_EQ(report.status, IntegrityStatus::kCannotOpen);
  EXPECT_FALSE(report.openError.empty());
}

// A missing or wrong password must be reported as a file that cannot be opened, not as a damaged
// one.
TEST(IntegrityCheck, EncipheredFileNeedsItsPassword) {
  store::testing::ScratchDir dir;
  const std::string path = dir.file("secret.qvn");
  makeFixture(path, "owner");
  // The streamed text is evaluated only when the expectation fails, so the second check normally
  // does not run.
  EXPECT_EQ(check(path, "owner").status, IntegrityStatus::kSound) << describe(check(path, "owner"));
  EXPECT_EQ(check(path).status, IntegrityStatus::kCannotOpen);
  EXPECT_EQ(check(path, "other").status, IntegrityStatus::kCannotOpen);
}

TEST(IntegrityCheck, FindingLinesAreStable) {
  IntegrityFinding f{FindingKind::kKeys, 12, "TEST", "row 3 lacks its entry in key 0"};
  EXPECT_EQ(formatFinding(f), "page 12 table TEST keys: row 3 lacks its entry in key 0");
  // A page of -1 and an empty table name both print as a dash, so the line keeps the same shape
  // when a finding belongs to no page or table.
  IntegrityFinding g{FindingKind::kSections, -1, "", "section 3 overlaps the section below it"};
  EXPECT_EQ(formatFinding(g), "page - table - sections: section 3 overlaps the section below it");
}

}  // namespace
}  // namespace qv::quorvane
