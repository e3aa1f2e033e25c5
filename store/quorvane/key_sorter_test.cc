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

KeySorterLimits limits(size_t runBytes, size_t spillMemory, size_t blockSize, size_t readPiece) {
  KeySorterLimits l;
  l.runBytes = runBytes;
  l.spillMemory = spillMemory;
  l.blockSize = blockSize;
  l.readPiece = readPiece;
  return l;
}

TEST(KeySorter, YieldsEveryEntryInByteOrder) {
  // A temporary directory of its own: other tests' sorts may leave their files in the
  // shared one while this test looks for what its own sorter left.
  store::testing::ScratchDir temporary;
  ASSERT_FALSE(temporary.path().empty());
  const char* shared = std::getenv("TMPDIR");
  const std::string sharedTemporary = shared != nullptr ? shared : "";
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  struct Restore {
    const std::string& previous;
    ~Restore() {
      if (previous.empty()) {
        ::unsetenv("TMPDIR");
      } else {
        ::setenv("TMPDIR", previous.c_str(), 1);
      }
    }
  } restore{sharedTemporary};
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
    FaultInjectingEnv env;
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
    std::vector<std::string> names;
    ASSERT_EQ(env.listDirectory(platform::tempDirectory(), &names), os::kOk);
    for (const std::string& n : names) EXPECT_EQ(n.find("qvkeysort"), std::string::npos) << n;
  }
}

TEST(KeySorter, MergeReadsRunsInPieces) {
  FaultInjectingEnv env;
  KeySorter sorter(kEntry, &env, limits(900, 0, 16384, 500));
  for (const std::string& e : randomEntries(2000, 7)) {
    ASSERT_EQ(sorter.add(reinterpret_cast<const uint8_t*>(e.data())), os::kOk);
  }
  env.resetCounters();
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
