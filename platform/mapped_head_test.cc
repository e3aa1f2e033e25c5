/*
 * Checks a handle's head view against a real scratch file: a writer handle changes the file while
 * a reader handle holds a mapping of its first bytes. The tests cover writes that must show at
 * once, files too short to map, and a file truncated under a live view, where a copy has to return
 * false rather than raise SIGBUS.
 */
#include "platform/mapped_head.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/test_support.h"

namespace qv::platform {
namespace {

using testing::ScratchDir;

// Opens without truncating and denies nothing to others, so a writer and a reader can hold the
// same file together.
std::unique_ptr<FileHandle> openFile(const std::string& path, Access access) {
  std::unique_ptr<FileHandle> f;
  EXPECT_EQ(Env::system().open(path, OpenMode{access, Share::kDenyNone, Disposition::kOpenOrCreate}, &f), 0);
  return f;
}

std::string look(HeadView* view, size_t n) {
  std::string out(n, '\0');
  return view->copy(0, out.data(), n) ? out : "<failed>";
}

TEST(HeadViewTest, ShowsWritesThroughAnotherHandleAtOnce) {
  ScratchDir dir;
  auto writer = openFile(dir.file("f"), Access::kReadWrite);
  ASSERT_EQ(writer->writeAt(0, "abcdefgh", 8), 0);
  auto reader = openFile(dir.file("f"), Access::kRead);
  HeadView* view = reader->viewHead(8);
  ASSERT_NE(view, nullptr);
  // Asking again for no more than the mapped length reuses the mapping, so the pointer stays the
  // same.
  EXPECT_EQ(reader->viewHead(8), view);
  EXPECT_EQ(look(view, 8), "abcdefgh");
  ASSERT_EQ(writer->writeAt(2, "XY", 2), 0);
  EXPECT_EQ(look(view, 8), "abXYefgh");
  std::string tail(3, '\0');
  EXPECT_TRUE(view->copy(5, tail.data(), 3));
  EXPECT_EQ(tail, "fgh");
  EXPECT_FALSE(view->copy(6, tail.data(), 3));  // past the length viewed
}

TEST(HeadViewTest, NoneForAShortFileOrAHandleThatCannotRead) {
  ScratchDir dir;
  auto writer = openFile(dir.file("f"), Access::kWrite);
  ASSERT_EQ(writer->writeAt(0, "abc", 3), 0);
  // The handle's access mode decides, even where the descriptor underneath could read.
  EXPECT_EQ(writer->viewHead(3), nullptr);
  auto reader = openFile(dir.file("f"), Access::kRead);
  EXPECT_EQ(reader->viewHead(4), nullptr);
  ASSERT_EQ(writer->writeAt(3, "d", 1), 0);
  EXPECT_NE(reader->viewHead(4), nullptr);  // asked again once the file is long enough
}

TEST(HeadViewTest, AFileCutShortFailsTheLookInsteadOfKillingTheProcess) {
  ScratchDir dir;
  auto writer = openFile(dir.file("f"), Access::kReadWrite);
  ASSERT_EQ(writer->writeAt(0, "abcdefgh", 8), 0);
  auto reader = openFile(dir.file("f"), Access::kRead);
  HeadView* view = reader->viewHead(8);
  ASSERT_NE(view, nullptr);
  // Cutting to 0 removes the whole page; a page still partly inside the file would read on without
  // a fault.
  ASSERT_EQ(writer->truncate(0), 0);
  EXPECT_EQ(look(view, 8), "<failed>");
  EXPECT_EQ(look(view, 8), "<failed>");  // and again: the guard stays in place
  ASSERT_EQ(writer->writeAt(0, "12345678", 8), 0);
  EXPECT_EQ(look(view, 8), "12345678");
}

}  // namespace
}  // namespace qv::platform
