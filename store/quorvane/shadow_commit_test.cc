#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/fault_env.h"
#include "platform/forwarding_env.h"
#include "store/byte_order.h"
#include "store/quorvane/file_test_support.h"
#include "store/quorvane/quorvane_file.h"
#include "store/quorvane/record_kinds.h"

namespace qv::quorvane {
namespace {

using namespace qv::quorvane::testing;
using platform::FaultInjectingEnv;

// A handle on a data file past the page store, or null.
std::unique_ptr<platform::FileHandle> openRaw(const std::string& path, platform::Access access) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode{access, platform::Share::kDenyNone, platform::Disposition::kOpenExisting};
  if (platform::Env::current().open(path, mode, &h) != 0) return nullptr;
  return h;
}

// The raw header on disk, empty when it cannot be read.
Bytes headerOnDisk(const std::string& path) {
  auto h = openRaw(path, platform::Access::kRead);
  Bytes header(kHeaderSize);
  size_t got = 0;
  if (!h || h->readAt(0, header.data(), kHeaderSize, &got) != 0 || got != kHeaderSize) return {};
  return header;
}

// The raw header's (committed end, shadow end).
std::pair<uint32_t, uint32_t> diskOffsets(const std::string& path) {
  const Bytes header = headerOnDisk(path);
  if (header.empty()) return {0, 0};
  return {loadU32(header.data() + 6), loadU32(header.data() + 10)};
}

// Cuts the last unit off the pending shadow area, as a crash during its writes may.
void cutShadowArea(const std::string& path) {
  auto h = openRaw(path, platform::Access::kReadWrite);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->truncate(diskOffsets(path).second - 256), 0);
}

// A settled file has equal offsets. Phase one leaves the shadow end different from the committed
// end, and replaying or discarding the area makes them equal again.
bool pendingOnDisk(const std::string& path) {
  auto [committed, shadow] = diskOffsets(path);
  return committed != shadow;
}

// Changes a file's records from `from` to `to`.
StoreStatus changeContents(QuorvaneFile& f, const Contents& from, const Contents& to) {
  for (const auto& [key, data] : from) {
    if (to.count(key)) continue;
    StoreStatus s = f.remove(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    if (!s.isOk()) return s;
  }
  for (const auto& [key, data] : to) {
    auto old = from.find(key);
    StoreStatus s = old == from.end()   ? f.insert(textRecord(key, data))
                    : old->second != data ? f.replace(textRecord(key, data))
                                          : StoreStatus::ok();
    if (!s.isOk()) return s;
  }
  return StoreStatus::ok();
}

class ShadowCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    auto file = openOrFail(path_);
    before_ = sampleRecords(100, 1, 300);
    ASSERT_TRUE(putAll(*file, before_).isOk());
    file.reset();
    // Copied after the handle is closed, and through the system environment, so the copy goes
    // round env_ and its faults and counters.
    ASSERT_EQ(platform::Env::system().copyFile(path_, pristine_, false), 0);

    after_ = before_;
    int i = 0;
    // Works by position i: 0, 4, 8 and so on are removed, and of the rest every multiple of 5
    // grows by 150 characters. Record 5 gets 150 times 'F', while record 20 matches both tests and
    // is removed. erase() already returns the next element, so only the other branch advances the
    // iterator.
    for (auto it = after_.begin(); it != after_.end(); ++i) {
      if (i % 4 == 0) {
        doomed_.push_back(it->first);
        it = after_.erase(it);
      } else {
        if (i % 5 == 0) it->second += std::string(150, char('A' + i % 26));
        ++it;
      }
    }
    // Tested against before_, not after_, so a removed key is not brought back. change() decides
    // by before_ as well, and would try to replace such a record, or skip it, after having just
    // deleted it.
    for (const auto& [key, data] : sampleRecords(40, 2, 600)) {
      if (!before_.count(key)) after_[key] = data;
    }
    env_.forgetUnflushed();
  }

  // The change under test: deletes, longer rows, new rows; splits and moves pages.
  StoreStatus change(QuorvaneFile& f) { return changeContents(f, before_, after_); }

  // Begins the change and runs phase one only, as a process that dies then.
  void leavePending(const std::function<void(QuorvaneFile&)>& extra = {}) {
    // The ASSERT macros return from this helper only; the calling test runs on after a failure
    // here.
    auto file = openOrFail(path_);
    ASSERT_TRUE(file->beginUpdate().isOk());
    ASSERT_EQ(file->acquire(true), kAcquired);
    ASSERT_TRUE(change(*file).isOk());
    // Runs inside the same update, so whatever extra writes belongs to the same pending commit as
    // the change.
    if (extra) extra(*file);
    ASSERT_TRUE(file->commitPhaseOne().isOk());
    ASSERT_TRUE(pendingOnDisk(path_));
    // kDropAll is the harshest mode here: the callers still find the area and its header
    // afterwards, which shows that phase one had flushed both.
    ASSERT_EQ(env_.simulateCrash(FaultInjectingEnv::CrashMode::kDropAll), 0);
  }

  // Makes the nth write or flush of the test file fail (and every later one, with `andAfter`).
  void failOn(FaultInjectingEnv::Op op, uint64_t nth, platform::OsError error = platform::os_error::kWriteFault,
              bool andAfter = false) {
    FaultInjectingEnv::Fault fault;
    fault.op = op;
    fault.pathContains = "CRASH.QVN";
    fault.nth = nth;
    fault.error = error;
    fault.andAfter = andAfter;
    env_.addFault(fault);
  }

  // Puts the pristine file back between the rounds of a loop. Callers close their handles on path_
  // first, since the file is deleted and copied anew behind the back of env_.
  void restore() {
    env_.clearFaults();
    ASSERT_EQ(platform::Env::system().deleteFile(path_), 0);
    ASSERT_EQ(platform::Env::system().copyFile(pristine_, path_, false), 0);
    env_.forgetUnflushed();
  }

  // Opens a new handle for each call, so the result does not depend on what an earlier handle has
  // cached. If the open fails, the contents come back empty.
  Contents contentsOf(uint16_t access = kShared) {
    auto file = openOrFail(path_, access);
    Contents c;
    if (file) {
      EXPECT_TRUE(scan(*file, &c).isOk());
    }
    return c;
  }

  // The order of these members matters. scoped_ takes the address of env_, and path_ and pristine_
  // are built from dir_, so env_ and dir_ must be constructed first. Destruction runs the other
  // way and ends scoped_ before env_.
  ScratchDir dir_;
  FaultInjectingEnv env_;
  platform::ScopedEnv scoped_{&env_};
  std::string path_ = dir_.file("CRASH.QVN");
  std::string pristine_ = dir_.file("PRISTINE.QVN");
  Contents before_, after_;
  std::vector<std::string> doomed_;
};

TEST_F(ShadowCommitTest, CrashAtEveryWriteAndFlushLeavesTheOldOrTheNewState) {
  // A run without faults counts the commit's writes and flushes.
  uint64_t writes = 0, flushes = 0;
  {
    auto file = openOrFail(path_);
    env_.resetCounters();
    ASSERT_TRUE(writeOperation(*file, [&](QuorvaneFile& f) { return change(f); }).isOk());
    writes = env_.counters(path_).writes;
    flushes = env_.counters(path_).flushes;
  }
  ASSERT_EQ(contentsOf(), after_);
  ASSERT_EQ(flushes, 4u);

  struct Cut {
    FaultInjectingEnv::Op op;
    uint64_t nth;
  };
  std::vector<Cut> cuts;
  for (uint64_t k = 1; k <= writes; ++k) cuts.push_back({FaultInjectingEnv::Op::kWrite, k});
  for (uint64_t j = 1; j <= flushes; ++j) cuts.push_back({FaultInjectingEnv::Op::kFlush, j});
  const FaultInjectingEnv::CrashMode modes[] = {FaultInjectingEnv::CrashMode::kDropAll,
                                                FaultInjectingEnv::CrashMode::kKeepAll,
                                                FaultInjectingEnv::CrashMode::kRandom};
  int sawOld = 0, sawNew = 0;
  for (const Cut& cut : cuts) {
    for (auto mode : modes) {
      const std::string where = std::string(cut.op == FaultInjectingEnv::Op::kWrite ? "write " : "flush ") +
                                std::to_string(cut.nth) + " mode " + std::to_string(int(mode));
      restore();
      bool reportedDone = false;
      {
        auto file = openOrFail(path_);
        failOn(cut.op, cut.nth, platform::os_error::kWriteFault, true);
        StoreStatus s = writeOperation(*file, [&](QuorvaneFile& f) { return change(f); });
        // Done is reported exactly when phase one became durable (its two flushes):
        // a failure after that leaves the file pending, replayed by the next writer.
        reportedDone = s.isOk();
        if (cut.op == FaultInjectingEnv::Op::kFlush) {
          EXPECT_EQ(reportedDone, cut.nth >= 3) << where;
        }
        ASSERT_EQ(env_.simulateCrash(mode, cut.nth * 7 + 1), 0) << where;
      }
      env_.clearFaults();
      // A reader sees one state without writing; a writer then settles the file.
      const Contents read = contentsOf();
      const bool isOld = read == before_, isNew = read == after_;
      EXPECT_TRUE(isOld || isNew) << where << ": " << read.size() << " records";
      // Once phase one is durable the commit must survive.
      if (cut.op == FaultInjectingEnv::Op::kFlush && cut.nth >= 3) {
        EXPECT_TRUE(isNew) << where;
      }
      if (reportedDone) {
        EXPECT_TRUE(isNew) << where << ": reported done but lost";
      }
      sawOld += isOld;
      sawNew += isNew;
      {
        auto writer = openOrFail(path_);
        ASSERT_TRUE(writeOperation(*writer, [](QuorvaneFile&) { return StoreStatus::ok(); }).isOk()) << where;
        EXPECT_FALSE(pendingOnDisk(path_)) << where;
        Contents settled;
        ASSERT_TRUE(scan(*writer, &settled).isOk()) << where;
        EXPECT_EQ(settled, read) << where;
      }
    }
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  std::cout << "[ crash ] " << cuts.size() << " cut points x 3 crash modes; " << sawOld << " old, " << sawNew
            << " new\n";
}

// The flush after the pending header fails: the commit is reported as failed, so
// no later opener may find it pending and replay it.
TEST_F(ShadowCommitTest, FailedFlushOfThePendingHeaderLeavesTheOldState) {
  {
    auto file = openOrFail(path_);
    failOn(FaultInjectingEnv::Op::kFlush, 2);
    EXPECT_EQ(writeOperation(*file, [&](QuorvaneFile& f) { return change(f); }),
              StoreStatus::os(platform::os_error::kWriteFault));
    env_.clearFaults();
  }
  EXPECT_FALSE(pendingOnDisk(path_));
  EXPECT_EQ(contentsOf(), before_);
}

TEST_F(ShadowCommitTest, PendingCommitIsReadThroughTheShadowAndReplayedByAWriter) {
  leavePending();
  const auto pending = diskOffsets(path_);
  // From here the counter covers the reader only, so zero writes below proves that reading left
  // the recovery to a writer.
  env_.resetCounters();
  EXPECT_EQ(contentsOf(), after_);
  EXPECT_EQ(env_.counters(path_).writes, 0u);
  EXPECT_EQ(diskOffsets(path_), pending);

  auto writer = openOrFail(path_);
  ASSERT_TRUE(writer->beginUpdate().isOk());
  // Taking the write lock alone completes the commit: the header is settled before any change is
  // made, and endUpdate() follows with no commit of its own.
  ASSERT_EQ(writer->acquire(true), kAcquired);
  EXPECT_FALSE(pendingOnDisk(path_));
  ASSERT_TRUE(writer->endUpdate().isOk());
  writer.reset();
  EXPECT_EQ(contentsOf(), after_);
}

// A home write fails in phase two, once or from there on. Phase two tries once more:
// a disk that failed once settles the file at once; one that goes on failing leaves
// it pending, and the same process's next write operation completes the commit.
TEST_F(ShadowCommitTest, FailedHomeWriteIsTriedAgainOrLeavesTheFilePending) {
  for (bool andAfter : {false, true}) {
    SCOPED_TRACE(andAfter ? "failing from the second write on" : "failing the second write");
    restore();
    auto file = openOrFail(path_);
    ASSERT_TRUE(file->beginUpdate().isOk());
    ASSERT_EQ(file->acquire(true), kAcquired);
    ASSERT_TRUE(change(*file).isOk());
    ASSERT_TRUE(file->commitPhaseOne().isOk());
    failOn(FaultInjectingEnv::Op::kWrite, 2, platform::os_error::kDiskFull, andAfter);
    EXPECT_EQ(file->commitPhaseTwo(), andAfter ? StoreStatus::os(platform::os_error::kDiskFull) : StoreStatus::ok());
    env_.clearFaults();
    EXPECT_EQ(pendingOnDisk(path_), andAfter);
    EXPECT_FALSE(file->dirty());
    ASSERT_TRUE(file->endUpdate().isOk());
    ASSERT_TRUE(writeOperation(*file, [](QuorvaneFile& f) { return f.insert(textRecord("zzz", "later")); }).isOk());
    EXPECT_FALSE(pendingOnDisk(path_));
    file.reset();
    Contents expected = after_;
    expected["zzz"] = "later";
    EXPECT_EQ(contentsOf(), expected);
  }
}

TEST_F(ShadowCommitTest, ReaderOfAPendingAreaCompletesItBeforeItWrites) {
  leavePending();
  // The same handle reads first and writes later without being reopened, so having read through
  // the area must not make it skip the replay.
  auto process = openOrFail(path_);
  Contents seen;
  ASSERT_TRUE(scan(*process, &seen).isOk());
  ASSERT_EQ(seen, after_);  // read through the shadow area
  ASSERT_TRUE(writeOperation(*process, [](QuorvaneFile& f) { return f.insert(textRecord("zzz", "mine")); }).isOk());
  process.reset();
  Contents expected = after_;
  expected["zzz"] = "mine";
  EXPECT_EQ(contentsOf(), expected);
  EXPECT_FALSE(pendingOnDisk(path_));
}

// A process dies once its commit's pending header is on disk, before or part-way through
// copying pages home. A pending header keeps the old ChangeCounter, so another process whose
// cache was current before stays at the disk's counter: it must still notice the area and
// replay it before it commits on top, or the half-copied homes would be mixed with its own pages.
TEST_F(ShadowCommitTest, SurvivorWithAWarmCacheReplaysADeadWritersArea) {
  for (int homeWrites : {0, 1, 3}) {
    SCOPED_TRACE(homeWrites);
    restore();
    std::unique_ptr<QuorvaneFile> survivor;
    {
      platform::ScopedEnv outsideTheCrash(&platform::Env::system());
      survivor = openOrFail(path_);
    }
    Contents seen;
    ASSERT_TRUE(scan(*survivor, &seen).isOk());
    ASSERT_EQ(seen, before_);
    {
      auto dying = openOrFail(path_);
      ASSERT_TRUE(dying->beginUpdate().isOk());
      ASSERT_EQ(dying->acquire(true), kAcquired);
      ASSERT_TRUE(change(*dying).isOk());
      ASSERT_TRUE(dying->commitPhaseOne().isOk());
      if (homeWrites > 0) {
        failOn(FaultInjectingEnv::Op::kWrite, uint64_t(homeWrites) + 1, platform::os_error::kDiskFull, true);
        ASSERT_FALSE(dying->commitPhaseTwo().isOk());
        env_.clearFaults();
      }
      ASSERT_TRUE(pendingOnDisk(path_));
      ASSERT_EQ(env_.simulateCrash(FaultInjectingEnv::CrashMode::kKeepAll), 0);
    }
    ASSERT_TRUE(writeOperation(*survivor, [](QuorvaneFile& f) { return f.insert(textRecord("zzz", "mine")); }).isOk());
    EXPECT_FALSE(pendingOnDisk(path_));
    ASSERT_TRUE(scan(*survivor, &seen).isOk());
    survivor.reset();
    Contents expected = after_;
    expected["zzz"] = "mine";
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(contentsOf(), expected);
  }
}

// The file's state machine through a commit in two phases, a reader of the pending area,
// a reader beside an area that does not count, and the writer that settles it.
TEST_F(ShadowCommitTest, StatesFollowTheCommitAndTheRecovery) {
  using F = FileState;
  using L = LockLevel;
  const auto at = [](QuorvaneFile& f, F state, L lock) {
    EXPECT_EQ(stateName(f.state()), std::string(stateName(state)));
    EXPECT_EQ(lockName(f.lockLevel()), std::string(lockName(lock)));
  };
  {
    auto writer = openOrFail(path_);
    at(*writer, F::kSettled, L::kNone);
    ASSERT_EQ(writer->acquire(true), kAcquired);
    at(*writer, F::kSettled, L::kReader);
    ASSERT_TRUE(writer->beginUpdate().isOk());
    at(*writer, F::kSettled, L::kNone);
    ASSERT_EQ(writer->acquire(true), kAcquired);
    ASSERT_TRUE(change(*writer).isOk());
    at(*writer, F::kChanged, L::kUpdate);
    // Phase one alone, as a multi-file commit runs it: readers stay shut out.
    ASSERT_TRUE(writer->commitPhaseOne().isOk());
    at(*writer, F::kAreaWritten, L::kExclusive);
    ASSERT_TRUE(writer->commitPhaseTwo().isOk());
    at(*writer, F::kSettled, L::kUpdate);
    ASSERT_TRUE(writer->endUpdate().isOk());
    at(*writer, F::kSettled, L::kNone);
  }
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    F readerState;
  } cases[] = {
      {"a complete area", [](const std::string&) {}, F::kThroughArea},
      {"an area cut short", cutShadowArea, F::kOldBesideArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore();
    leavePending();
    c.damage(path_);
    auto reader = openOrFail(path_, kShared);
    ASSERT_EQ(reader->acquire(true), kAcquired);
    at(*reader, c.readerState, L::kReader);
    ASSERT_TRUE(reader->releaseFile().isOk());
    // A writer replays or discards the area before anything else.
    ASSERT_TRUE(reader->beginUpdate().isOk());
    ASSERT_EQ(reader->acquire(true), kAcquired);
    at(*reader, F::kSettled, L::kUpdate);
    EXPECT_FALSE(pendingOnDisk(path_));
    ASSERT_TRUE(reader->endUpdate().isOk());
  }
}

TEST_F(ShadowCommitTest, DamagedOrUnfinishedShadowAreaIsDiscarded) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    bool registered;
  };
  const std::vector<Case> cases = {
      {"area cut short", cutShadowArea, false},
      {"header copy damaged",
       [](const std::string& path) {
         auto h = openRaw(path, platform::Access::kReadWrite);
         ASSERT_NE(h, nullptr);
         const uint8_t junk[4] = {'j', 'u', 'n', 'k'};
         ASSERT_EQ(h->writeAt(diskOffsets(path).second - 512 + 14, junk, 4), 0);
       },
       false},
      {"transaction still registered", [](const std::string&) {}, true},
  };
  for (const auto& c : cases) {
    restore();
    setTransactionCheck([&](const std::string&, uint32_t id, const std::string& tcf) {
      return c.registered && id == 77 && tcf == "C:\\quoRvanE.TCF";
    });
    leavePending([](QuorvaneFile& f) { ASSERT_TRUE(f.insert(transactionMarker(77, kDefaultControlFile)).isOk()); });
    c.damage(path_);
    Contents seen = contentsOf();
    EXPECT_EQ(seen, before_) << c.name;
    EXPECT_TRUE(pendingOnDisk(path_)) << c.name << ": a reader writes nothing";
    auto writer = openOrFail(path_);
    ASSERT_TRUE(writeOperation(*writer, [](QuorvaneFile&) { return StoreStatus::ok(); }).isOk()) << c.name;
    EXPECT_FALSE(pendingOnDisk(path_)) << c.name;
    writer.reset();
    EXPECT_EQ(contentsOf(), before_) << c.name;
  }
  setTransactionCheck(nullptr);
}

TEST_F(ShadowCommitTest, AnotherHandlesCommitReachesAReader) {
  auto reader = openOrFail(path_);
  auto writer = openOrFail(path_);
  Contents seen;
  // Fills the reader's cache before the commit, so the second scan passes only if the reader
  // notices the change and drops its old pages.
  ASSERT_TRUE(scan(*reader, &seen).isOk());
  ASSERT_EQ(seen, before_);
  ASSERT_TRUE(writeOperation(*writer, [&](QuorvaneFile& f) { return change(f); }).isOk());
  ASSERT_TRUE(scan(*reader, &seen).isOk());
  EXPECT_EQ(seen, after_);
}

// A reader whose cache the header shows current searches without its reader
// slot; the first page it must read takes the slot, and a commit that landed
// in between sends the search back to run in the new state.
TEST_F(ShadowCommitTest, ReaderWithoutItsSlotNeverMixesStates) {
  const std::string first = before_.begin()->first;
  const std::string far = doomed_.back();  // in a later leaf, gone after the change
  auto view = [](const std::string& k) { return ByteView(reinterpret_cast<const uint8_t*>(k.data()), k.size()); };
  struct Case {
    const char* name;
    bool commitBetween;
  };
  for (const Case& c : {Case{"nobody commits", false}, Case{"a commit lands between the searches", true}}) {
    restore();
    auto reader = openOrFail(path_);
    auto writer = openOrFail(path_);
    Record r;
    bool found = false;
    // Caches the first leaf only; a reader goes without its slot after a
    // search that the cache served alone.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(reader->findExact(view(first), &r, &found).isOk()) << c.name;
      ASSERT_TRUE(found);
      ASSERT_TRUE(reader->releaseFile().isOk());
    }

    reader->allowUnlockedRead();
    ASSERT_TRUE(reader->findExact(view(first), &r, &found).isOk()) << c.name;
    EXPECT_TRUE(found);
    {
      // No reader slot is taken: a commit could take them all now.
      std::unique_ptr<platform::FileHandle> probe;
      platform::OpenMode mode{platform::Access::kRead, platform::Share::kDenyNone,
                              platform::Disposition::kOpenExisting};
      ASSERT_EQ(platform::Env::current().open(path_, mode, &probe), 0);
      EXPECT_EQ(probe->tryLock(platform::kLockRegionBase, kReaderSlots), 0) << c.name;
      EXPECT_EQ(probe->unlock(platform::kLockRegionBase, kReaderSlots), 0);
    }
    if (c.commitBetween) {
      ASSERT_TRUE(writeOperation(*writer, [&](QuorvaneFile& f) { return change(f); }).isOk());
    }
    ASSERT_TRUE(reader->findExact(view(far), &r, &found).isOk()) << c.name;
    EXPECT_EQ(found, !c.commitBetween) << c.name;
    EXPECT_EQ(reader->searchesMoved(), c.commitBetween) << c.name;
    ASSERT_TRUE(reader->releaseFile().isOk());

    Contents seen;
    reader->allowUnlockedRead();
    ASSERT_TRUE(scan(*reader, &seen).isOk());
    EXPECT_EQ(seen, c.commitBetween ? after_ : before_) << c.name;
  }
}

TEST_F(ShadowCommitTest, OneWriterAtATime) {
  auto first = openOrFail(path_);
  auto second = openOrFail(path_);
  ASSERT_TRUE(first->beginUpdate().isOk());
  ASSERT_EQ(first->acquire(true), kAcquired);
  ASSERT_TRUE(second->beginUpdate().isOk());
  // acquire(false) must return at once; everything runs on one thread, so waiting for the first
  // handle would hang the test.
  EXPECT_EQ(second->acquire(false), kAcquireBusy);
  ASSERT_TRUE(first->endUpdate().isOk());
  // endUpdate() without a commit gives the lock up, and the second handle may retry within the
  // update it has already begun.
  EXPECT_EQ(second->acquire(false), kAcquired);
  ASSERT_TRUE(second->endUpdate().isOk());
}

TEST_F(ShadowCommitTest, CommitWaitsForAReaderShutsOutNewOnesAndFreesEverySlot) {
  using platform::kLockRegionBase;
  const platform::OpenMode mode{platform::Access::kReadWrite, platform::Share::kDenyNone,
                                platform::Disposition::kOpenExisting};
  std::unique_ptr<platform::FileHandle> reader, probe;
  ASSERT_EQ(platform::Env::current().open(path_, mode, &reader), 0);
  ASSERT_EQ(platform::Env::current().open(path_, mode, &probe), 0);
  ASSERT_EQ(reader->tryLock(kLockRegionBase + 700, 1), 0);  // a reader inside an operation

  auto writer = openOrFail(path_);
  std::atomic<bool> committed{false};
  StoreStatus result;
  std::thread commit([&] {
    result = writeOperation(*writer, [&](QuorvaneFile& f) { return change(f); });
    committed = true;
  });
  // The writer takes the free slots around the reader's while it waits for that one.
  // The probe tries another slot each time: one it happened to hold while the writer
  // took the free ones is left for later, while the writer waits, and may stay free.
  bool shutOut = false;
  for (int i = 0; i < 10000 && !shutOut && !committed; ++i) {
    const uint64_t slot = kLockRegionBase + 701 + uint64_t(i % 300);
    shutOut = probe->tryLock(slot, 1) != 0;
    if (!shutOut) {
      EXPECT_EQ(probe->unlock(slot, 1), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(shutOut);
  EXPECT_FALSE(committed);
  EXPECT_NE(probe->tryLock(kLockRegionBase, 1), 0);
  ASSERT_EQ(reader->unlock(kLockRegionBase + 700, 1), 0);
  commit.join();
  ASSERT_TRUE(result.isOk());
  EXPECT_EQ(contentsOf(), after_);
  // Every slot is free again.
  EXPECT_EQ(probe->tryLock(kLockRegionBase, 1023), 0);
}

// Runs a hook after every flush of the handles it opens.
class FlushHookEnv : public platform::ForwardingEnv {
 public:
  FlushHookEnv(platform::Env* base, std::function<void()> onFlush)
      : ForwardingEnv(base), onFlush_(std::move(onFlush)) {}

 protected:
  std::unique_ptr<platform::FileHandle> wrap(std::unique_ptr<platform::FileHandle> inner) override {
    return std::make_unique<Handle>(std::move(inner), onFlush_);
  }

 private:
  class Handle : public platform::ForwardingFileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, std::function<void()> onFlush)
        : ForwardingFileHandle(std::move(inner)), onFlush_(std::move(onFlush)) {}
    platform::OsError flush() override {
      // Flushes first, so the hook sees the file as this flush left it. The flush's own result is
      // returned whatever the hook does.
      const platform::OsError e = inner().flush();
      onFlush_();
      return e;
    }

   private:
    // A copy for each handle, so the handle does not refer back to the environment that opened it.
    std::function<void()> onFlush_;
  };

  std::function<void()> onFlush_;
};

// Keeps every header written at offset 0 by the handles it opens.
class HeaderWriteEnv : public platform::ForwardingEnv {
 public:
  explicit HeaderWriteEnv(platform::Env* base) : ForwardingEnv(base) {}
  std::vector<Bytes> headers;

 protected:
  std::unique_ptr<platform::FileHandle> wrap(std::unique_ptr<platform::FileHandle> inner) override {
    return std::make_unique<Handle>(std::move(inner), &headers);
  }

 private:
  class Handle : public platform::ForwardingFileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, std::vector<Bytes>* headers)
        : ForwardingFileHandle(std::move(inner)), headers_(headers) {}
    platform::OsError writeAt(uint64_t offset, const void* data, size_t n) override {
      if (offset == 0 && n >= kHeaderSize) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        headers_->emplace_back(bytes, bytes + kHeaderSize);
      }
      return inner().writeAt(offset, data, n);
    }

   private:
    std::vector<Bytes>* headers_;
  };
};

// Readers prove their cache current by the header's first bytes alone: every header
// a commit, a failed commit, a replay or a discard writes must differ there from the
// one it replaces.
TEST_F(ShadowCommitTest, EveryHeaderWriteChangesTheHeadersFirstBlock) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // before the headers are watched
    std::function<void()> run;      // its header writes are checked
  };
  auto writeChange = [this] {
    auto file = openOrFail(path_);
    ASSERT_TRUE(writeOperation(*file, [this](QuorvaneFile& f) { return change(f); }).isOk());
  };
  auto writeNothing = [this] {
    auto file = openOrFail(path_);
    ASSERT_TRUE(writeOperation(*file, [](QuorvaneFile&) { return StoreStatus::ok(); }).isOk());
  };
  const Case cases[] = {
      {"a commit", [] {}, writeChange},
      {"a commit whose pending header does not reach the disk",
       [this] { failOn(FaultInjectingEnv::Op::kFlush, 2); },
       [this] {
         auto file = openOrFail(path_);
         EXPECT_FALSE(writeOperation(*file, [this](QuorvaneFile& f) { return change(f); }).isOk());
         env_.clearFaults();
       }},
      {"a replay of a dead writer's area", [this] { leavePending(); }, writeNothing},
      {"a discard of a torn area",
       [this] {
         leavePending();
         cutShadowArea(path_);
       },
       writeNothing},
  };
  for (const Case& c : cases) {
    restore();
    c.prepare();
    Bytes previous = headerOnDisk(path_);
    ASSERT_EQ(previous.size(), kHeaderSize) << c.name;
    HeaderWriteEnv watched(&env_);
    {
      platform::ScopedEnv scoped(&watched);
      c.run();
    }
    ASSERT_FALSE(watched.headers.empty()) << c.name;
    for (size_t i = 0; i < watched.headers.size(); ++i) {
      const Bytes& now = watched.headers[i];
      EXPECT_FALSE(std::equal(now.begin(), now.begin() + kHeaderChangeBytes, previous.begin()))
          << c.name << ": header write " << i << " changes nothing in the first block";
      previous = now;
    }
    EXPECT_FALSE(pendingOnDisk(path_)) << c.name;
  }
}

// While a commit flushes, another handle reads: the old state before the pending
// header, the new one from then on, read through the shadow area while phase two
// writes the homes, from a cache kept warm across the commit. A commit whose state
// carries a TransactionMarker keeps readers out from its pending header until it is
// settled, since a reader would consult the control file and read the old homes.
TEST_F(ShadowCommitTest, ReadersGoOnThroughTheShadowAreaWhileACommitFlushes) {
  static constexpr uint8_t kMarker[] = {0xFF, 1, 0, 0, 0, 'X', 0};
  struct Case {
    const char* name;
    bool marker;
    bool readableAtFlush[4];  // shadow area, pending header, homes, settled header
  };
  const Case cases[] = {{"single-file commit", false, {true, true, true, true}},
                        {"state with a transaction marker", true, {true, false, false, true}}};
  for (const Case& c : cases) {
    restore();
    if (c.marker) {
      auto file = openOrFail(path_);
      ASSERT_TRUE(writeOperation(*file, [&](QuorvaneFile& f) {
                    return f.insert(Record(Bytes(kMarker, kMarker + sizeof kMarker), 1));
                  }).isOk());
    }
    auto reader = openOrFail(path_);
    Contents seen;
    ASSERT_TRUE(scan(*reader, &seen).isOk());
    const Contents before = seen;
    Contents after = after_;
    if (c.marker) after["\xFF"] = before.at("\xFF");

    // Two commits in turn: the change, then its undoing (a file shrinking and growing
    // again, so that pages the reader cached are rewritten in both directions).
    struct Step {
      const Contents* from;
      const Contents* to;
    };
    for (const Step& step : {Step{&before, &after}, Step{&after, &before}}) {
      int flushes = 0;
      std::vector<bool> readable;
      std::vector<Contents> states;
      FlushHookEnv hooked(&env_, [&] {
        ++flushes;
        std::unique_ptr<platform::FileHandle> probe;
        const platform::OpenMode mode{platform::Access::kRead, platform::Share::kDenyNone,
                                      platform::Disposition::kOpenExisting};
        ASSERT_EQ(env_.open(path_, mode, &probe), 0);
        const bool free = probe->tryLock(platform::kLockRegionBase + 5, 1) == 0;
        if (free) {
          EXPECT_EQ(probe->unlock(platform::kLockRegionBase + 5, 1), 0);
        }
        readable.push_back(free);
        Contents now;
        if (free) {
          EXPECT_TRUE(scan(*reader, &now).isOk()) << c.name << " flush " << flushes;
        }
        states.push_back(now);
      });
      std::unique_ptr<QuorvaneFile> writer;
      {
        platform::ScopedEnv scoped(&hooked);
        writer = openOrFail(path_);
      }
      ASSERT_TRUE(writeOperation(*writer, [&](QuorvaneFile& f) { return changeContents(f, *step.from, *step.to); })
                      .isOk())
          << c.name;
      writer.reset();
      ASSERT_EQ(readable.size(), 4u) << c.name;
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(readable[i], c.readableAtFlush[i]) << c.name << " flush " << i + 1;
        if (readable[i]) {
          EXPECT_EQ(states[i], i == 0 ? *step.from : *step.to) << c.name << " flush " << i + 1;
        }
      }
      ASSERT_TRUE(scan(*reader, &seen).isOk());
      EXPECT_EQ(seen, *step.to) << c.name;
    }
  }
}

// A reader that reads through a live commit's area takes no reader slot for a
// search its cache serves, as long as the disk shows that area's pending header:
// the state it reads is then the commit's, whatever phase two has written.
TEST_F(ShadowCommitTest, ReaderOfALiveCommitsAreaGoesWithoutItsSlotWhileThePendingHeaderStands) {
  std::string changed;  // a row the change makes longer
  for (const auto& [key, data] : after_) {
    if (before_.count(key) && before_.at(key) != data) changed = key;
  }
  ASSERT_FALSE(changed.empty());
  const ByteView key(reinterpret_cast<const uint8_t*>(changed.data()), changed.size());
  restore();
  auto reader = openOrFail(path_);
  Contents seen;
  ASSERT_TRUE(scan(*reader, &seen).isOk());
  int flushes = 0;
  std::vector<bool> slotsFree;
  FlushHookEnv hooked(&env_, [&] {
    ++flushes;
    Record r;
    bool found = false;
    // The first search takes the slot and takes in the header as it now stands;
    // the next may go without it, and after one that read no page it does.
    for (int search = 0; search < 3; ++search) {
      const bool unlocked = search == 2;
      if (search > 0) reader->allowUnlockedRead();
      ASSERT_TRUE(reader->findExact(key, &r, &found).isOk()) << "flush " << flushes;
      ASSERT_TRUE(found);
      EXPECT_EQ(dataText(r), flushes == 1 ? before_.at(changed) : after_.at(changed)) << "flush " << flushes;
      if (unlocked) {
        std::unique_ptr<platform::FileHandle> probe;
        const platform::OpenMode mode{platform::Access::kRead, platform::Share::kDenyNone,
                                      platform::Disposition::kOpenExisting};
        ASSERT_EQ(env_.open(path_, mode, &probe), 0);
        const bool free = probe->tryLock(platform::kLockRegionBase, kReaderSlots) == 0;
        if (free) {
          EXPECT_EQ(probe->unlock(platform::kLockRegionBase, kReaderSlots), 0);
        }
        slotsFree.push_back(free);
      }
      ASSERT_TRUE(reader->releaseFile().isOk());
    }
  });
  std::unique_ptr<QuorvaneFile> writer;
  {
    platform::ScopedEnv scoped(&hooked);
    writer = openOrFail(path_);
  }
  ASSERT_TRUE(writeOperation(*writer, [&](QuorvaneFile& f) { return change(f); }).isOk());
  // Flushes: the area, the pending header, the homes, the settled header.
  EXPECT_EQ(slotsFree, std::vector<bool>(4, true));
  ASSERT_TRUE(scan(*reader, &seen).isOk());
  EXPECT_EQ(seen, after_);
}

// A reader that read through one commit's area and next finds the following
// commit pending (the first settled unseen) keeps its cache: that commit started
// from the very state it read.
TEST_F(ShadowCommitTest, ReaderKeepsItsCacheWhenTheAreaItReadWasSettledUnseenAndTheNextCommitStarted) {
  restore();
  auto reader = openOrFail(path_);
  Contents seen;
  ASSERT_TRUE(scan(*reader, &seen).isOk());
  const size_t warm = reader->cachedBytes();
  const std::string probeKey = after_.begin()->first;
  const ByteView key(reinterpret_cast<const uint8_t*>(probeKey.data()), probeKey.size());
  Contents grown = after_;  // a commit that does not shrink the file, which would empty the cache
  for (const auto& [k, data] : sampleRecords(60, 5, 300)) grown.emplace(k, data);
  std::vector<size_t> cachedAtStart;  // what the reader holds once it sees each commit start
  for (const Contents* to : {&after_, &grown}) {
    int flushes = 0;
    FlushHookEnv hooked(&env_, [&] {
      if (++flushes != 2) return;  // the pending header is durable
      Record r;
      bool found = false;
      ASSERT_TRUE(reader->findExact(key, &r, &found).isOk());
      EXPECT_EQ(found, to->count(probeKey) != 0);
      ASSERT_TRUE(reader->releaseFile().isOk());
      cachedAtStart.push_back(reader->cachedBytes());
    });
    std::unique_ptr<QuorvaneFile> writer;
    {
      platform::ScopedEnv scoped(&hooked);
      writer = openOrFail(path_);
    }
    const Contents& from = to == &after_ ? before_ : after_;
    ASSERT_TRUE(writeOperation(*writer, [&](QuorvaneFile& f) { return changeContents(f, from, *to); }).isOk());
  }
  ASSERT_EQ(cachedAtStart.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_GT(cachedAtStart[i], warm / 2) << "commit " << i + 1;
  ASSERT_TRUE(scan(*reader, &seen).isOk());
  EXPECT_EQ(seen, grown);
}

// A handle keeps its cache across another handle's commit that it sees start. The
// pages that commit freed stay cached under numbers where nothing leads any more:
// its own later commit must be able to put pages there, and a page cached past the
// used end (left when its own commit shrank the file) must not stand in for one
// that the next commit of another handle writes there, without the area.
TEST_F(ShadowCommitTest, ACacheKeptAcrossAnotherHandlesCommitNeverServesPagesThatCommitFreed) {
  Contents few;  // every tenth row of the changed file
  int i = 0;
  for (const auto& entry : after_) {
    if (i++ % 10 == 0) few.insert(entry);
  }
  Contents grown = after_, regrown = few;
  for (const auto& [key, data] : sampleRecords(150, 3, 500)) grown.emplace(key, data);
  for (const auto& [key, data] : sampleRecords(200, 4, 500)) regrown.emplace(key, data);
  struct Step {
    bool keeper;  // the keeper commits, else another handle while the keeper watches
    const Contents* to;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Each starts with another handle's commit that deletes a quarter of the rows,
  // freeing pages the keeper has cached.
  const Case cases[] = {
      {"the keeper's commit allocates and moves pages into freed numbers", {{false, &after_}, {true, &grown}}},
      {"the keeper shrinks the file, another handle grows it again",
       {{false, &after_}, {true, &few}, {false, &regrown}, {true, &grown}}},
      {"another handle shrinks the file, then grows it again", {{false, &after_}, {false, &few}, {false, &regrown}}},
  };
  for (const Case& c : cases) {
    restore();
    auto keeper = openOrFail(path_);
    Contents seen;
    ASSERT_TRUE(scan(*keeper, &seen).isOk());
    const Contents* from = &before_;
    for (const Step& step : c.steps) {
      if (step.keeper) {
        ASSERT_TRUE(writeOperation(*keeper, [&](QuorvaneFile& f) { return changeContents(f, *from, *step.to); }).isOk())
            << c.name;
      } else {
        // The keeper reads once the pending header is durable, so that it sees the
        // commit start, and reads the settled state after.
        int flushes = 0;
        FlushHookEnv hooked(&env_, [&] {
          if (++flushes != 2) return;
          Contents now;
          EXPECT_TRUE(scan(*keeper, &now).isOk()) << c.name;
          EXPECT_EQ(now, *step.to) << c.name << ": read through the area";
        });
        std::unique_ptr<QuorvaneFile> writer;
        {
          platform::ScopedEnv scoped(&hooked);
          writer = openOrFail(path_);
        }
        ASSERT_TRUE(writeOperation(*writer, [&](QuorvaneFile& f) { return changeContents(f, *from, *step.to); }).isOk())
            << c.name;
        ASSERT_GE(flushes, 2) << c.name;
      }
      ASSERT_TRUE(scan(*keeper, &seen).isOk()) << c.name;
      EXPECT_EQ(seen, *step.to) << c.name;
      EXPECT_EQ(contentsOf(), *step.to) << c.name;
      from = step.to;
    }
  }
}

// The first commit of a new file fails or dies at any write or flush: the file
// still opens, holding nothing or everything, and takes the next commit.
TEST(FirstCommitTest, FailedOrCrashedFirstCommitLeavesAFileThatOpens) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  FaultInjectingEnv env;
  platform::ScopedEnv scoped(&env);
  const std::string path = dir.file("NEW.QVN");
  const Contents records = sampleRecords(30, 3, 300);
  const FaultInjectingEnv::CrashMode modes[] = {FaultInjectingEnv::CrashMode::kDropAll,
                                                FaultInjectingEnv::CrashMode::kKeepAll,
                                                FaultInjectingEnv::CrashMode::kRandom};
  for (const FaultInjectingEnv::Op op : {FaultInjectingEnv::Op::kWrite, FaultInjectingEnv::Op::kFlush}) {
    for (uint64_t nth = 1;; ++nth) {
      bool failed = false;
      for (auto mode : modes) {
        const std::string where = std::string(op == FaultInjectingEnv::Op::kWrite ? "write " : "flush ") +
                                  std::to_string(nth) + " mode " + std::to_string(int(mode));
        env.clearFaults();
        platform::ignoreOsError(platform::Env::system().deleteFile(path), "the first round finds no file");
        {
          auto file = openOrFail(path);
          ASSERT_TRUE(file) << where;
          FaultInjectingEnv::Fault fault;
          fault.op = op;
          fault.nth = nth;
          fault.andAfter = true;
          env.addFault(fault);
          failed = !putAll(*file, records).isOk();
          ASSERT_EQ(env.simulateCrash(mode, nth), 0) << where;
        }
        env.clearFaults();
        auto file = openOrFail(path);
        ASSERT_TRUE(file) << where;
        Contents seen;
        ASSERT_TRUE(scan(*file, &seen).isOk()) << where;
        EXPECT_TRUE(seen.empty() || seen == records) << where << ": " << seen.size() << " records";
        if (!failed) {
          EXPECT_EQ(seen, records) << where;
        }
        ASSERT_TRUE(putAll(*file, {{"after", "crash"}}).isOk()) << where;
      }
      if (!failed) break;  // past the commit's last write or flush
    }
  }
}

}  // namespace
}  // namespace qv::quorvane
