/*
 * Exercises the system Env on real files in scratch directories and checks the error codes,
 * contents and lock states that come back. Two tables drive the sharing and lock tests: every row
 * runs once with both handles in this process and once with a HelperProcess holding the first, and
 * both ways must give the same answer. The other tests cover finer lock rules, waits, error
 * numbers, file operations and the decoding of access bytes. Each test that touches files has its
 * own ScratchDir, so none depends on another.
 */
#include "platform/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/test_support.h"

namespace qv::platform {
namespace {

using testing::HelperProcess;
using testing::ScratchDir;

constexpr Access R = Access::kRead;
constexpr Access W = Access::kWrite;
constexpr Access RW = Access::kReadWrite;

OpenMode mode(Access a, Share s, Disposition d = Disposition::kOpenExisting) {
  return OpenMode{a, s, d};
}

// Replaces whatever the file held, since kCreateAlways starts it empty. The ASSERT macros need a
// void function, and a failure returns from this helper only, not from the test that called it.
void writeFile(const std::string& path, const std::string& data) {
  std::unique_ptr<FileHandle> f;
  ASSERT_EQ(Env::system().open(path, mode(RW, Share::kDenyNone, Disposition::kCreateAlways), &f), 0);
  ASSERT_EQ(f->writeAt(0, data.data(), data.size()), 0);
}

// ASSERT cannot be used in a function that returns a value, so failures come back as marker
// strings that make the caller's comparison fail.
std::string readFile(const std::string& path) {
  std::unique_ptr<FileHandle> f;
  if (Env::system().open(path, mode(R, Share::kDenyNone), &f) != 0) return "<missing>";
  uint64_t size = 0;
  if (f->size(&size) != 0) return "<unreadable>";
  std::string data(size, '\0');
  size_t got = 0;
  if (f->readAt(0, data.data(), data.size(), &got) != 0) return "<unreadable>";
  return data.substr(0, got);
}

struct SharingCase {
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  OsError expected;
};

// Sharing is checked in both directions: the second open fails if the first denies its access, or
// if it denies an access the first already has. In the fourth row the first handle denies writing
// and the second wants to write; in the seventh the first already writes and the second denies
// writing. In the tenth, kDenyRead does no harm because neither handle reads.
const SharingCase kSharingCases[] = {
    {R, Share::kDenyNone, RW, Share::kDenyNone, 0},
    {RW, Share::kCompatibility, RW, Share::kCompatibility, 0},
    {RW, Share::kDenyWrite, R, Share::kDenyNone, 0},
    {RW, Share::kDenyWrite, RW, Share::kDenyNone, os_error::kSharingViolation},
    {R, Share::kDenyWrite, R, Share::kDenyWrite, 0},
    {R, Share::kDenyNone, R, Share::kDenyWrite, 0},
    {RW, Share::kDenyNone, R, Share::kDenyWrite, os_error::kSharingViolation},
    {RW, Share::kDenyAll, R, Share::kDenyNone, os_error::kSharingViolation},
    {R, Share::kDenyNone, R, Share::kDenyAll, os_error::kSharingViolation},
    {W, Share::kDenyRead, W, Share::kDenyNone, 0},
    {W, Share::kDenyRead, R, Share::kDenyNone, os_error::kSharingViolation},
    {R, Share::kDenyNone, W, Share::kDenyRead, os_error::kSharingViolation},
};

class SharingTest : public ::testing::TestWithParam<SharingCase> {
 protected:
  void SetUp() override { writeFile(path_, "data"); }
  ScratchDir dir_;
  // Must stay below dir_: members are initialised in declaration order, and this one calls
  // dir_.file.
  std::string path_ = dir_.file("shared.dat");
};

TEST_P(SharingTest, TwoHandlesInOneProcess) {
  const SharingCase& c = GetParam();
  std::unique_ptr<FileHandle> first, second;
  ASSERT_EQ(Env::system().open(path_, mode(c.firstAccess, c.firstShare), &first), 0);
  EXPECT_EQ(Env::system().open(path_, mode(c.secondAccess, c.secondShare), &second), c.expected);
  EXPECT_EQ(second != nullptr, c.expected == 0);
  // Once the first handle is closed, the second open always succeeds.
  first.reset();
  second.reset();
  EXPECT_EQ(Env::system().open(path_, mode(c.secondAccess, c.secondShare), &second), 0);
}

TEST_P(SharingTest, TwoProcesses) {
  const SharingCase& c = GetParam();
  std::unique_ptr<FileHandle> held;
  // The helper makes the first open and reports its result through setUpResult. Checking that
  // before the second open ensures that the share mode is in force by then.
  HelperProcess child([&] {
    return Env::system().open(path_, mode(c.firstAccess, c.firstShare), &held);
  });
  ASSERT_EQ(child.setUpResult(), 0);
  std::unique_ptr<FileHandle> second;
  EXPECT_EQ(Env::system().open(path_, mode(c.secondAccess, c.secondShare), &second), c.expected);
  second.reset();
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(Env::system().open(path_, mode(c.secondAccess, c.secondShare), &second), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowsOutcomes, SharingTest, ::testing::ValuesIn(kSharingCases));

TEST(SharingTest, CreateAlwaysRefusedBySharingLeavesTheFileAlone) {
  ScratchDir dir;
  std::string path = dir.file("keep.dat");
  writeFile(path, "precious");
  std::unique_ptr<FileHandle> holder, second;
  // The holder denies writing, so the read-write open below conflicts with it. The refusal has to
  // come before kCreateAlways empties the file, or the data would be lost although the open
  // failed.
  ASSERT_EQ(Env::system().open(path, mode(R, Share::kDenyWrite), &holder), 0);
  EXPECT_EQ(Env::system().open(path, mode(RW, Share::kDenyNone, Disposition::kCreateAlways), &second),
            os_error::kSharingViolation);
  EXPECT_EQ(readFile(path), "precious");
}

// Locks: what another handle gets while a first range is held.
struct LockCase {
  const char* name;
  uint64_t heldOffset, heldLength;
  uint64_t offset, length;
  OsError expected;
};

constexpr uint64_t kBase = kLockRegionBase;

// Ranges conflict as soon as they share one byte. A lock of 1023 bytes covers kBase to kBase +
// 1022, so two bytes from kBase + 1022 collide with it, while kBase + 1023 is free. In the last
// row 0xFFFFFFF0 + 1025 is 0x1000003F1, so the offset no longer fits 32 bits.
const LockCase kLockCases[] = {
    {"same byte", kBase, 1, kBase, 1, os_error::kLockViolation},
    {"neighbour byte", kBase, 1, kBase + 1, 1, 0},
    {"overlapping range", kBase, 1023, kBase + 1022, 2, os_error::kLockViolation},
    {"range after", kBase, 1023, kBase + 1023, 1, 0},
    {"high record number", kBase + 1025 + 0xFFFFFFF0ull, 1, kBase + 1025 + 0xFFFFFFF0ull, 1,
     os_error::kLockViolation},
};

class LockTest : public ::testing::TestWithParam<LockCase> {
 protected:
  void SetUp() override { writeFile(path_, "data"); }
  std::unique_ptr<FileHandle> openShared() {
    std::unique_ptr<FileHandle> f;
    EXPECT_EQ(Env::system().open(path_, mode(RW, Share::kDenyNone), &f), 0);
    return f;
  }
  ScratchDir dir_;
  std::string path_ = dir_.file("locks.dat");
};

TEST_P(LockTest, InOneProcess) {
  const LockCase& c = GetParam();
  auto first = openShared();
  auto second = openShared();
  ASSERT_EQ(first->tryLock(c.heldOffset, c.heldLength), 0);
  EXPECT_EQ(second->tryLock(c.offset, c.length), c.expected);
  ASSERT_EQ(first->unlock(c.heldOffset, c.heldLength), 0);
  // When success was expected, second already holds its range, and a further tryLock would collide
  // with its own lock. Only the refused rows can therefore try again after the unlock.
  if (c.expected != 0) {
    EXPECT_EQ(second->tryLock(c.offset, c.length), 0);
  }
}

TEST_P(LockTest, AcrossProcesses) {
  const LockCase& c = GetParam();
  std::unique_ptr<FileHandle> held;
  HelperProcess child([&] {
    if (Env::system().open(path_, mode(RW, Share::kDenyNone), &held) != 0) return 100;
    return held->tryLock(c.heldOffset, c.heldLength);
  });
  ASSERT_EQ(child.setUpResult(), 0);
  auto mine = openShared();
  EXPECT_EQ(mine->tryLock(c.offset, c.length), c.expected);
  // The helper never calls unlock: its lock has to disappear when it finishes, which the retry
  // below checks.
  EXPECT_EQ(child.finish(), 0);
  if (c.expected != 0) {
    EXPECT_EQ(mine->tryLock(c.offset, c.length), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowsOutcomes, LockTest, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             // isalnum is undefined for negative values other than EOF, which a
                             // plain char can hold; hence the cast.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(LockRecordTest, AHandleCannotLockOverItsOwnLocks) {
  ScratchDir dir;
  std::string path = dir.file("f");
  writeFile(path, "");
  std::unique_ptr<FileHandle> f;
  ASSERT_EQ(Env::system().open(path, mode(RW, Share::kDenyNone), &f), 0);
  ASSERT_EQ(f->tryLock(kBase, 1023), 0);
  ASSERT_EQ(f->tryLock(kBase + 1025 + 7, 1), 0);
  // The rows run in order on a handle that holds kBase to kBase + 1022 and the single byte kBase +
  // 1032. The fourth row succeeds and leaves kBase + 1023 locked as well. The last has length 0
  // and is refused as a bad parameter, even though its offset lies within a held range.
  struct {
    uint64_t offset, length;
    OsError expected;
  } cases[] = {
      {kBase + 1025 + 7, 1, os_error::kLockViolation},  // the same byte again
      {kBase + 5, 1, os_error::kLockViolation},         // inside a held range
      {kBase + 1000, 100, os_error::kLockViolation},    // straddling its end
      {kBase + 1023, 1, 0},                             // just after it
      {kBase + 10, 0, os_error::kInvalidParameter},     // empty range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f->tryLock(c.offset, c.length), c.expected) << std::hex << c.offset;
  }
  // Even an unlimited wait has to return at once here, because the only holder is the handle that
  // would wait.
  EXPECT_EQ(f->lockWait(kBase + 5, 1, kWaitForever), os_error::kLockViolation)
      << "waiting on itself would never end";
}

TEST(LockRecordTest, UnlockMustNameAHeldRangeExactly) {
  ScratchDir dir;
  std::string path = dir.file("f");
  writeFile(path, "");
  std::unique_ptr<FileHandle> f;
  ASSERT_EQ(Env::system().open(path, mode(R, Share::kDenyNone), &f), 0);
  ASSERT_EQ(f->tryLock(kBase, 1023), 0);  // a read-only handle can lock, as on Windows
  // There is no partial unlock: naming one byte of a 1023-byte lock fails and leaves all of it
  // held, as the later full unlock shows.
  EXPECT_EQ(f->unlock(kBase, 1), os_error::kNotLocked);
  EXPECT_EQ(f->unlock(kBase + 2000, 1), os_error::kNotLocked);
  EXPECT_EQ(f->unlock(kBase, 1023), 0);
  EXPECT_EQ(f->unlock(kBase, 1023), os_error::kNotLocked);
}

// Handles a and b hold one byte each, and c probes both. POSIX record locks alone would not pass:
// there, closing any descriptor of a file drops all the locks the process has on it, b's included.
TEST(LockRecordTest, ClosingAHandleReleasesOnlyItsLocks) {
  ScratchDir dir;
  std::string path = dir.file("f");
  writeFile(path, "");
  std::unique_ptr<FileHandle> a, b, c;
  auto m = mode(RW, Share::kDenyNone);
  ASSERT_EQ(Env::system().open(path, m, &a), 0);
  ASSERT_EQ(Env::system().open(path, m, &b), 0);
  ASSERT_EQ(Env::system().open(path, m, &c), 0);
  ASSERT_EQ(a->tryLock(kBase, 1), 0);
  ASSERT_EQ(b->tryLock(kBase + 1, 1), 0);
  a.reset();
  EXPECT_EQ(c->tryLock(kBase, 1), 0);
  EXPECT_EQ(c->tryLock(kBase + 1, 1), os_error::kLockViolation);
}

TEST(LockWaitTest, BoundedWaitGivesUpWithLockViolation) {
  ScratchDir dir;
  std::string path = dir.file("f");
  writeFile(path, "");
  ManualClock clock;  // sleeps advance it: the wait costs no real time
  ScopedClock useClock(&clock);
  std::unique_ptr<FileHandle> a, b;
  ASSERT_EQ(Env::system().open(path, mode(RW, Share::kDenyNone), &a), 0);
  ASSERT_EQ(Env::system().open(path, mode(RW, Share::kDenyNone), &b), 0);
  ASSERT_EQ(a->tryLock(kBase + 1023, 1), 0);
  int64_t before = clock.monotonicMillis();
  EXPECT_EQ(b->lockWait(kBase + 1023, 1, 3000), os_error::kLockViolation);
  // Measured on the manual clock: lockWait must use up the full 3000 ms, not give up after the
  // first failed try.
  EXPECT_GE(clock.monotonicMillis() - before, 3000);
  EXPECT_EQ(a->unlock(kBase + 1023, 1), 0);
  EXPECT_EQ(b->lockWait(kBase + 1023, 1, 3000), 0);
}

TEST(LockWaitTest, UnlimitedWaitEndsWhenTheOtherProcessLetsGo) {
  ScratchDir dir;
  std::string path = dir.file("f");
  writeFile(path, "");
  std::unique_ptr<FileHandle> held;
  HelperProcess child(
      [&] {
        if (Env::system().open(path, mode(RW, Share::kDenyNone), &held) != 0) return 100;
        return held->tryLock(kBase, 1023);
      },
      [&] { EXPECT_EQ(held->unlock(kBase, 1023), 0); });
  ASSERT_EQ(child.setUpResult(), 0);
  std::unique_ptr<FileHandle> mine;
  ASSERT_EQ(Env::system().open(path, mode(RW, Share::kDenyNone), &mine), 0);
  EXPECT_EQ(mine->tryLock(kBase + 100, 1), os_error::kLockViolation);
  // Has to come before lockWait, which would otherwise wait for a lock that nobody releases. The
  // helper may unlock before or during the wait; the result is the same.
  child.signal();
  EXPECT_EQ(mine->lockWait(kBase + 100, 1, kWaitForever), 0);
  EXPECT_EQ(child.finish(), 0);
}

// OS errors as the file layer will post them.
TEST(EnvErrorTest, WindowsNumbers) {
  ScratchDir dir;
  Env& env = Env::system();
  std::string file = dir.file("present.dat");
  writeFile(file, "abc");
  std::unique_ptr<FileHandle> f, g;
  // The calls run in order while the array is built; the loop afterwards only compares. The rename
  // row has a missing source and an existing target with replacing switched off, and the missing
  // source is the error that counts.
  struct Case {
    const char* what;
    OsError got;
    OsError expected;
  } cases[] = {
      {"open missing file", env.open(dir.file("missing.dat"), mode(R, Share::kDenyNone), &f),
       os_error::kFileNotFound},
      {"open in missing directory", env.open(dir.file("nodir/x.dat"), mode(R, Share::kDenyNone), &f),
       os_error::kPathNotFound},
      {"create new over existing",
       env.open(file, mode(RW, Share::kDenyNone, Disposition::kCreateNew), &f), os_error::kFileExists},
      {"open a directory", env.open(dir.path(), mode(R, Share::kDenyNone), &f), os_error::kAccessDenied},
      {"delete missing", env.deleteFile(dir.file("missing.dat")), os_error::kFileNotFound},
      {"rename a missing file", env.renameFile(dir.file("missing.dat"), file, false),
       os_error::kFileNotFound},
      {"copy onto itself", env.copyFile(file, file, false), 0},
      {"make existing directory", env.makeDirectory(dir.path()), os_error::kFileExists},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // This handle stays open through the next four checks. Even with kDenyNone it blocks deleting
  // and renaming, which plain POSIX unlink and rename would allow.
  ASSERT_EQ(env.open(file, mode(R, Share::kDenyNone), &f), 0);
  EXPECT_EQ(f->writeAt(0, "x", 1), os_error::kAccessDenied) << "write through a read handle";
  EXPECT_EQ(f->truncate(0), os_error::kAccessDenied);
  EXPECT_EQ(env.deleteFile(file), os_error::kSharingViolation) << "delete an open file";
  EXPECT_EQ(env.renameFile(file, dir.file("moved.dat"), false), os_error::kSharingViolation);
  f.reset();
  ASSERT_EQ(env.open(file, mode(W, Share::kDenyNone), &g), 0);
  char buffer[4];
  EXPECT_EQ(g->readAt(0, buffer, 3, nullptr), os_error::kAccessDenied) << "read a write handle";
}

TEST(EnvFileTest, ReadWriteTruncateAndMoves) {
  ScratchDir dir;
  Env& env = Env::system();
  std::string a = dir.file("a.dat"), b = dir.file("b.dat"), c = dir.file("c.dat");
  std::unique_ptr<FileHandle> f;
  ASSERT_EQ(env.open(a, mode(RW, Share::kDenyAll, Disposition::kOpenOrCreate), &f), 0);
  ASSERT_EQ(f->writeAt(10, "xyz", 3), 0);
  uint64_t size = 0;
  ASSERT_EQ(f->size(&size), 0);
  EXPECT_EQ(size, 13u);
  char buffer[8] = {};
  size_t got = 99;
  ASSERT_EQ(f->readAt(11, buffer, 8, &got), 0);
  EXPECT_EQ(got, 2u) << "a read past the end is short, not an error";
  EXPECT_EQ(std::string(buffer, 2), "yz");
  ASSERT_EQ(f->readAt(100, buffer, 8, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(f->truncate(11), 0);
  ASSERT_EQ(f->flush(), 0);
  // The handle was opened with kDenyAll, so readFile could not open the file before this.
  f.reset();
  EXPECT_EQ(readFile(a), std::string(10, '\0') + "x");

  ASSERT_EQ(env.copyFile(a, b, true), 0);
  EXPECT_EQ(readFile(b), readFile(a));
  // The last arguments have opposite senses: true makes copyFile fail on an existing target, while
  // false makes renameFile do so.
  EXPECT_EQ(env.copyFile(a, b, true), os_error::kFileExists);
  EXPECT_EQ(env.renameFile(b, a, false), os_error::kFileExists);
  ASSERT_EQ(env.renameFile(b, c, false), 0);
  EXPECT_FALSE(env.fileExists(b));
  ASSERT_EQ(env.deleteFile(c), 0);
  ASSERT_EQ(env.appendToFile(c, "one\n"), 0);
  ASSERT_EQ(env.appendToFile(c, "two\n"), 0);
  EXPECT_EQ(readFile(c), "one\ntwo\n");
}

TEST(EnvFileTest, IdentityIgnoresSpelling) {
  ScratchDir dir;
  Env& env = Env::system();
  std::string path = dir.file("id.dat");
  writeFile(path, "x");
  ASSERT_EQ(::link(path.c_str(), dir.file("alias.dat").c_str()), 0);
  FileId byName, bySpelling, byLink, byHandle, other;
  ASSERT_EQ(env.fileIdentity(path, &byName), 0);
  ASSERT_EQ(env.fileIdentity(dir.path() + "/./id.dat", &bySpelling), 0);
  ASSERT_EQ(env.fileIdentity(dir.file("alias.dat"), &byLink), 0);
  std::unique_ptr<FileHandle> f;
  ASSERT_EQ(env.open(path, mode(R, Share::kDenyNone), &f), 0);
  ASSERT_EQ(f->identity(&byHandle), 0);
  // Has the same content as id.dat, so identity cannot rest on content.
  writeFile(dir.file("other.dat"), "x");
  ASSERT_EQ(env.fileIdentity(dir.file("other.dat"), &other), 0);
  EXPECT_EQ(byName, bySpelling);
  EXPECT_EQ(byName, byLink);
  EXPECT_EQ(byName, byHandle);
  EXPECT_NE(byName, other);
}

TEST(EnvFileTest, TempFilesAreNewAndUnderTheGivenDirectory) {
  ScratchDir dir;
  std::string p1, p2;
  std::unique_ptr<FileHandle> f1, f2;
  ASSERT_EQ(Env::system().createTempFile(dir.path(), "srt", &p1, &f1), 0);
  ASSERT_EQ(Env::system().createTempFile(dir.path(), "srt", &p2, &f2), 0);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(p1.rfind(dir.path() + "/srt", 0), 0u);
  EXPECT_EQ(f1->writeAt(0, "run", 3), 0);
}

// The high hex digit selects the share mode and the low one the access: 0x42 gives kDenyNone with
// kReadWrite, 0x10 gives kDenyAll with kRead. 0x43 has a good share digit but a bad access digit
// and 0x52 the reverse, so both halves are validated.
TEST(AccessByteTest, Decodes) {
  OpenMode m;
  ASSERT_TRUE(OpenMode::fromAccessByte(0x42, Disposition::kOpenExisting, &m));
  EXPECT_EQ(m.access, Access::kReadWrite);
  EXPECT_EQ(m.share, Share::kDenyNone);
  ASSERT_TRUE(OpenMode::fromAccessByte(0x22, Disposition::kOpenExisting, &m));
  EXPECT_EQ(m.share, Share::kDenyWrite);
  ASSERT_TRUE(OpenMode::fromAccessByte(0x10, Disposition::kOpenExisting, &m));
  EXPECT_EQ(m.access, Access::kRead);
  EXPECT_EQ(m.share, Share::kDenyAll);
  EXPECT_FALSE(OpenMode::fromAccessByte(0x43, Disposition::kOpenExisting, &m));
  EXPECT_FALSE(OpenMode::fromAccessByte(0x52, Disposition::kOpenExisting, &m));
}

}  // namespace
}  // namespace qv::platform
