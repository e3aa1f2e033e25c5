#include "store/quorvane/file_registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/fault_env.h"
#include "store/quorvane/driver_test_process.h"
#include "store/quorvane/file_test_support.h"

namespace qv::quorvane {
namespace {

using namespace qv::quorvane::testing;
using driver_testing::ChildProcess;

// Every record, read as a table opening a file does: through the registry,
// closed again at the end.
StoreStatus readShared(const std::string& path, Contents* out, std::string_view password = {},
                       uint16_t access = kShared) {
  QuorvaneFile* file = nullptr;
  StoreStatus s = openShared(path, access, password, &file);
  if (!s.isOk()) return s;
  s = scan(*file, out);
  StoreStatus closed = closeShared(file);
  return s.isOk() ? closed : s;
}

StoreStatus writeShared(const std::string& path, const Contents& records, std::string_view password = {}) {
  QuorvaneFile* file = nullptr;
  StoreStatus s = openShared(path, kSharedCreate, password, &file);
  if (!s.isOk()) return s;
  s = putAll(*file, records);
  StoreStatus closed = closeShared(file);
  return s.isOk() ? closed : s;
}

Bytes headerBytes(const std::string& path) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode{platform::Access::kRead, platform::Share::kDenyNone, platform::Disposition::kOpenExisting};
  if (platform::Env::current().open(path, mode, &h) != 0) return {};
  Bytes b(kHeaderSize);
  size_t got = 0;
  if (h->readAt(0, b.data(), b.size(), &got) != 0) return {};
  b.resize(got);
  return b;
}

// The records with every letter of their data moved on by one: they pack into
// pages just as the originals do, so written the same way they make a file with
// the very same header and other contents.
Contents sameShapeOtherData(const Contents& records) {
  Contents out;
  for (const auto& [key, data] : records) {
    std::string moved = data;
    for (char& c : moved) {
      if (c >= 'a' && c <= 'z') c = char('a' + (c - 'a' + 1) % 26);
    }
    out[key] = moved;
  }
  return out;
}

class FileRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    dropKeptFiles();
  }
  void TearDown() override { dropKeptFiles(); }
  ScratchDir dir_;
};

// A file opened again after its last close reads no page: the header alone
// shows that the pages kept are current.
TEST_F(FileRegistryTest, UnchangedFileOpenedAgainReadsOnlyItsHeader) {
  platform::FaultInjectingEnv env;
  platform::ScopedEnv scoped(&env);
  const std::string path = dir_.file("KEPT.QVN");
  const Contents records = sampleRecords(300, 1);
  ASSERT_TRUE(writeShared(path, records).isOk());
  Contents contents;
  ASSERT_TRUE(readShared(path, &contents).isOk());
  env.resetCounters();
  ASSERT_TRUE(readShared(path, &contents).isOk());
  EXPECT_EQ(contents, records);
  const auto counters = env.counters(path);
  EXPECT_GT(counters.reads, 0u);
  EXPECT_EQ(counters.bytesRead, counters.reads * kHeaderSize);
}

// Whatever happened to the file between a close and the next open, the next
// open reads what the file holds now.
TEST_F(FileRegistryTest, KeptPagesAreDroppedWhenTheFileChanged) {
  struct Case {
    const char* what;
    // Changes the file at `path` (its pages kept by this process) so that it
    // holds `expected` afterwards.
    std::function<void(const std::string& path, const ScratchDir& scratch, Contents* expected)> change;
    uint16_t reopenAccess = kShared;
  };
  const auto commitInChild = [](const std::string& path, const std::string& key, const std::string& data) {
    ChildProcess child([&] {
      auto file = openOrFail(path, kShared);
      const StoreStatus s =
          writeOperation(*file, [&](QuorvaneFile& f) { return f.replace(textRecord(key, data)); });
      return std::vector<int32_t>{s.isOk() ? 1 : 0};
    });
    ASSERT_EQ(child.wait(), std::vector<int32_t>{1});
  };
  const Contents original = sampleRecords(300, 1);
  const Contents other = sameShapeOtherData(original);
  const Case cases[] = {
      {"another process commits a change",
       [&](const std::string& path, const ScratchDir&, Contents* expected) {
         commitInChild(path, original.begin()->first, "changed");
         (*expected)[original.begin()->first] = "changed";
       }},
      {"another process commits a change; opened again denying writes",
       [&](const std::string& path, const ScratchDir&, Contents* expected) {
         commitInChild(path, original.begin()->first, "changed");
         (*expected)[original.begin()->first] = "changed";
       },
       0x22},
      {"another process dies after writing its pending header",
       [&](const std::string& path, const ScratchDir&, Contents* expected) {
         const std::string key = original.begin()->first;
         ChildProcess child([&] {
           auto file = openOrFail(path, kShared);
           StoreStatus s = file->beginUpdate();
           if (s.isOk() && file->acquire(true) != kAcquired) s = StoreStatus::error(kErrorAccessDenied);
           if (s.isOk()) s = file->replace(textRecord(key, "pending"));
           if (s.isOk()) s = file->commitPhaseOne();
           return std::vector<int32_t>{s.isOk() ? 1 : 0};  // exits without phase two
         });
         ASSERT_EQ(child.wait(), std::vector<int32_t>{1});
         (*expected)[key] = "pending";  // a complete area is replayed
       }},
      {"another process copies a file with the same header over it",
       [&](const std::string& path, const ScratchDir& scratch, Contents* expected) {
         const std::string copy = scratch.file("COPY.QVN");
         ASSERT_TRUE(writeShared(copy, other).isOk());
         ASSERT_EQ(headerBytes(copy), headerBytes(path));
         ChildProcess child([&] {
           return std::vector<int32_t>{int32_t(platform::Env::current().copyFile(copy, path, false))};
         });
         ASSERT_EQ(child.wait(), std::vector<int32_t>{0});
         *expected = other;
       }},
      {"the file is deleted and made again with the same header",
       [&](const std::string& path, const ScratchDir&, Contents* expected) {
         const Bytes header = headerBytes(path);
         ASSERT_EQ(::unlink(path.c_str()), 0);  // as another program deletes it
         auto file = openOrFail(path, kSharedCreate);
         ASSERT_TRUE(putAll(*file, other).isOk());
         file.reset();
         ASSERT_EQ(headerBytes(path), header);
         *expected = other;
       }},
      {"another file is renamed over it",
       [&](const std::string& path, const ScratchDir& scratch, Contents* expected) {
         const std::string moved = scratch.file("MOVED.QVN");
         auto file = openOrFail(moved, kSharedCreate);
         ASSERT_TRUE(putAll(*file, other).isOk());
         file.reset();
         ASSERT_EQ(platform::Env::current().renameFile(moved, path, true), 0);
         *expected = other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string path = scratch.file("DATA.QVN");
    ASSERT_TRUE(writeShared(path, original).isOk());
    Contents contents;
    ASSERT_TRUE(readShared(path, &contents).isOk());  // every page now kept
    ASSERT_TRUE(contents == original);
    Contents expected = original;
    c.change(path, scratch, &expected);
    ASSERT_TRUE(readShared(path, &contents, {}, c.reopenAccess).isOk());
    EXPECT_TRUE(contents == expected);
  }
}

// The pages kept from the owner's open are no way in for another password.
TEST_F(FileRegistryTest, KeptFileStillNeedsTheOwnerPassword) {
  const std::string path = dir_.file("OWNED.QVN");
  ASSERT_TRUE(writeShared(path, sampleRecords(50, 2), "owner").isOk());
  Contents contents;
  ASSERT_TRUE(readShared(path, &contents, "owner").isOk());
  EXPECT_EQ(readShared(path, &contents, "intruder"), StoreStatus::error(kErrorInvalidDataFile));
  ASSERT_TRUE(readShared(path, &contents, "owner").isOk());
  EXPECT_EQ(contents, sampleRecords(50, 2));
}

// Another program deletes a data file while a table of this process still holds it: a
// table opened by the path afterwards gets the file the path names now, a new one, and
// its records are kept there; the old holder's commits are refused, and its close goes
// through.
TEST_F(FileRegistryTest, AFileDeletedWhileHeldIsNotHandedToTheNextOpener) {
  const std::string path = dir_.file("GONE.QVN");
  ASSERT_TRUE(writeShared(path, sampleRecords(10, 1)).isOk());
  QuorvaneFile* held = nullptr;
  ASSERT_TRUE(openShared(path, kSharedCreate, {}, &held).isOk());
  ASSERT_EQ(::unlink(path.c_str()), 0);  // as another program deletes it
  const Contents fresh = sampleRecords(5, 2);
  QuorvaneFile* opened = nullptr;
  ASSERT_TRUE(openShared(path, kSharedCreate, {}, &opened).isOk());
  EXPECT_NE(opened, held);
  EXPECT_TRUE(putAll(*opened, fresh).isOk());
  EXPECT_TRUE(closeShared(opened).isOk());
  EXPECT_FALSE(putAll(*held, sampleRecords(3, 3)).isOk()) << "a commit landed in a file no one can open again";
  (void)closeShared(held);  // its changes are refused, as the commit said
  Contents read;
  ASSERT_TRUE(readShared(path, &read).isOk());
  EXPECT_EQ(read, fresh);
}

}  // namespace
}  // namespace qv::quorvane
