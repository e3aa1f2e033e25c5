#include "store/quorvane/key_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "store/scratch_dir_test_util.h"

namespace qv::quorvane {
namespace {

using platform::FaultInjectingEnv;
namespace os = platform::os_error;

constexpr size_t kEntry = 9;

// The fixed seed makes each call with the same arguments return the same entries, so a failure can
// be repeated.
std::vector<std::string> randomEntries(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string e(kEntry, '\0');
    // Few distinct leading bytes, so equal prefixes and ties in the first bytes occur.
    e[0] = static_cast<char>(gen() % 3);
    for (size_t j = 1; j < kEntry; ++j) e[j] = static_cast<char>(gen());
    out.push_back(e);
  }
  return out;
}

struct SortCase {
  const char* name;
  size_t entries;
  KeySorterLimits limits;
  size_t runs;        // runs written (0: drained from memory)
  bool usesFile;
};

// runEntries keeps its default, so in these tests runBytes alone decides when a run is written.
KeySorterLimits limits(size_t runBytes, size_t spillMemory, size_t blockSize, size_t readPiece) {
  KeySorterLimits l;
  l.runBytes = runBytes;
  l.spillMemory = spillMemory;
  l.blockSize = blockSize;
  l.readPiece = readPiece;
  return l;
}

// Remembers the temporary files made through it, so that a test can see that its own
// are gone whatever other programs keep in the shared temporary folder.
class TempFileRecordingEnv : public FaultInjectingEnv {
 public:
  platform::OsError createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                                   std::unique_ptr<platform::FileHandle>* out) override {
    const platform::OsError e = FaultInjectingEnv::createTempFile(dir, prefix, path, out);
    if (e == os::kOk) made.push_back(*path);
    return e;
  }
  std::vector<std::string> made;
};

TEST(KeySorter, YieldsEveryEntryInByteOrder) {
  const std::vector<SortCase> cases = {
      {"nothing", 0, KeySorterLimits(), 0, false},
      {"memory only", 1000, KeySorterLimits(), 0, false},
      {"runs in the spill memory", 100, limits(90, 16384, 16384, 500), 10, false},
      {"runs spilling to the file", 3000, limits(900, 2000, 512, 500), 30, true},
      // Pieces smaller than an entry and blocks not a multiple of it.
      {"odd pieces", 500, limits(100, 50, 70, 4), 42, true},
      {"default limits spill past a megabyte", 120000, KeySorterLimits(), 2, true},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFileRecordingEnv env;
    std::vector<std::string> input = randomEntries(c.entries, 42);
    {
      KeySorter sorter(kEntry, &env, c.limits);
      for (const std::string& e : input) {
        ASSERT_EQ(sorter.add(reinterpret_cast<const uint8_t*>(e.data())), os::kOk);
      }
      ASSERT_EQ(sorter.finish(), os::kOk);
      std::vector<std::string> output;
      const uint8_t* entry = nullptr;
      platform::OsError error = 0;
      while (sorter.next(&entry, &error)) {
        output.emplace_back(reinterpret_cast<const char*>(entry), kEntry);
      }
      EXPECT_EQ(error, os::kOk);
      std::sort(input.begin(), input.end());
      EXPECT_EQ(output, input);
      EXPECT_EQ(sorter.runCount(), c.runs);
      EXPECT_EQ(sorter.spilledToFile(), c.usesFile);
      if (c.usesFile) {
        EXPECT_GT(env.totals().writes, 0u);
      }
    }
    // The temporary file is gone once the sorter is.
    EXPECT_EQ(env.made.size(), c.usesFile ? 1u : 0u);
    for (const std::string& path : env.made) {
      EXPECT_NE(path.find("qvkeysort"), std::string::npos) << path;
      EXPECT_FALSE(env.fileExists(path)) << path;
    }
  }
}

// Entries of `size` bytes whose first `shared` bytes are one of two values, the rest
// random over `alphabet` values, so long equal leading parts and duplicates occur.
std::vector<std::string> clusteredEntries(size_t n, size_t size, size_t shared, uint32_t alphabet,
                                          uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string e(size, '\0');
    const char lead = gen() % 2 == 0 ? '\x00' : '\xFF';
    for (size_t j = 0; j < size; ++j) {
      e[j] = j < shared ? lead : static_cast<char>(0xFE - gen() % alphabet);
    }
    out.push_back(e);
  }
  return out;
}

struct ShapeCase {
  const char* name;
  size_t entrySize;
  size_t shared;      // leading bytes shared by about half the entries
  uint32_t alphabet;  // distinct values of the other bytes
  size_t runBytes;
};

// Sorting goes by the first eight bytes first: entries shorter than that, equal in
// them, or equal throughout must still come out in byte order, from memory and from runs.
TEST(KeySorter, OrdersEntriesOfEveryShape) {
  const std::vector<ShapeCase> cases = {
      {"one byte", 1, 0, 256, 999999},
      {"shorter than the prefix", 5, 0, 3, 999999},
      {"exactly the prefix", 8, 4, 2, 999999},
      {"equal prefixes, differing after", 20, 8, 3, 999999},
      {"equal prefixes, differing in the last byte", 12, 11, 4, 999999},
      {"all equal", 16, 16, 1, 999999},
      {"equal prefixes across runs", 20, 10, 2, 2000},
      {"short entries across runs", 3, 1, 5, 301},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingEnv env;
    std::vector<std::string> input = clusteredEntries(3000, c.entrySize, c.shared, c.alphabet, 11);
    KeySorterLimits l;
    l.runBytes = c.runBytes;
    KeySorter sorter(c.entrySize, &env, l);
    for (const std::string& e : input) {
      ASSERT_EQ(sorter.add(reinterpret_cast<const uint8_t*>(e.data())), os::kOk);
    }
    std::vector<std::string> output;
    const uint8_t* entry = nullptr;
    platform::OsError error = 0;
    while (sorter.next(&entry, &error)) output.emplace_back(reinterpret_cast<const char*>(entry), c.entrySize);
    EXPECT_EQ(error, os::kOk);
    EXPECT_EQ(sorter.runCount() > 0, c.runBytes < 3000 * c.entrySize);
    std::sort(input.begin(), input.end());
    EXPECT_EQ(output, input);
  }
}

// Entries shorter than eight bytes, and longer ones alike in their first eight: the order
// must not end with the leading bytes.
TEST(KeySorter, EntriesAlikeInTheirLeadingBytesSortByTheRest) {
  for (const size_t size : {size_t(1), size_t(3), size_t(8), size_t(12), size_t(24)}) {
    SCOPED_TRACE(size);
    std::mt19937 gen(9);
    std::vector<std::string> input;
    for (int i = 0; i < 2000; ++i) {
      std::string e(size, 'k');
      for (size_t j = 0; j < size; ++j) {
        if (j >= 8 || j + 1 == size) e[j] = static_cast<char>(gen() % 4 == 0 ? 0xFF : gen() % 3);
      }
      input.push_back(e);
    }
    FaultInjectingEnv env;
    KeySorter sorter(size, &env);
    for (const std::string& e : input) ASSERT_EQ(sorter.add(reinterpret_cast<const uint8_t*>(e.data())), os::kOk);
    ASSERT_EQ(sorter.finish(), os::kOk);
    std::vector<std::string> output;
    const uint8_t* entry = nullptr;
    platform::OsError error = 0;
    while (sorter.next(&entry, &error)) output.emplace_back(reinterpret_cast<const char*>(entry), size);
    EXPECT_EQ(error, os::kOk);
    std::sort(input.begin(), input.end());
    EXPECT_EQ(output, input);
  }
}

TEST(KeySorter, MergeReadsRunsInPieces) {
  FaultInjectingEnv env;
  // With no spill memory, all run bytes lie in the file and each piece costs a file read that can
  // be counted.
  KeySorter sorter(kEntry, &env, limits(900, 0, 16384, 500));
  for (const std::string& e : randomEntries(2000, 7)) {
    ASSERT_EQ(sorter.add(reinterpret_cast<const uint8_t*>(e.data())), os::kOk);
  }
  env.resetCounters();
  // The 20 runs make 18080 bytes: one full block of 16384 and a rest of 1696 that finish()
  // flushes, so no read is served from the pending block.
  ASSERT_EQ(sorter.finish(), os::kOk);
  const uint8_t* entry = nullptr;
  platform::OsError error = 0;
  size_t n = 0;
  while (sorter.next(&entry, &error)) ++n;
  EXPECT_EQ(n, 2000u);
  // 20 runs of 100 entries (904 bytes each), every one read in two 500-byte pieces.
  ASSERT_EQ(sorter.runCount(), 20u);
  EXPECT_EQ(env.totals().reads, 40u);
}

// An Env whose temporary files cannot be created.
class NoTempFilesEnv : public FaultInjectingEnv {
 public:
  // Leaves both output pointers untouched, so the spill area still has no file after the failure.
  platform::OsError createTempFile(const std::string&, const std::string&, std::string*,
                                   std::unique_ptr<platform::FileHandle>*) override {
    return os::kDiskFull;
  }
};

struct FaultCase {
  const char* name;
  FaultInjectingEnv::Op op;  // kOpen: creating the temporary file fails
  bool failsWhileAdding;
};

// A run is 904 bytes and only 100 stay in memory, so the first run already fills a 512-byte block.
// Creating and writing the file therefore fail inside add(), while a read fault shows up only once
// the merge starts.
TEST(KeySorter, TemporaryFileFailuresAreReported) {
  const std::vector<FaultCase> cases = {
      {"create", FaultInjectingEnv::Op::kOpen, true},
      {"write", FaultInjectingEnv::Op::kWrite, true},
      {"read", FaultInjectingEnv::Op::kRead, false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    NoTempFilesEnv noTempFiles;
    FaultInjectingEnv faulty;
    FaultInjectingEnv::Fault fault;
    fault.op = c.op;
    fault.andAfter = true;
    fault.error = os::kDiskFull;
    faulty.addFault(fault);
    platform::Env& env = c.op == FaultInjectingEnv::Op::kOpen ? static_cast<platform::Env&>(noTempFiles)
                                                               : static_cast<platform::Env&>(faulty);
    KeySorter sorter(kEntry, &env, limits(900, 100, 512, 500));
    platform::OsError addError = os::kOk;
    for (const std::string& e : randomEntries(1000, 3)) {
      addError = sorter.add(reinterpret_cast<const uint8_t*>(e.data()));
      if (addError != os::kOk) break;
    }
    if (c.failsWhileAdding) {
      EXPECT_EQ(addError, os::kDiskFull);
    } else {
      EXPECT_EQ(addError, os::kOk);
    }
    // finish() is not called here; next() does it. After a failed add() it returns the kept error
    // at once. In the read case the first 500-byte piece already needs 400 bytes from the file.
    const uint8_t* entry = nullptr;
    platform::OsError error = 0;
    size_t n = 0;
    while (sorter.next(&entry, &error)) ++n;
    EXPECT_EQ(error, os::kDiskFull);
    EXPECT_LT(n, 1000u);
  }
}

}  // namespace
}  // namespace qv::quorvane
