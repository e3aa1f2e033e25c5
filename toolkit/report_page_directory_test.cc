// Reports running at once keep their page files apart: each writes "page0001..." into a
// private directory of its own, which goes when the report ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/page_directory.h"
#include "toolkit/report.h"
#include "toolkit/resource_module.h"

namespace qv::tk {
namespace {

// Three bands of 300 fit the detail area of a page.
constexpr const char* kModule = R"(
report "P1$REPORT" {
  page 8500 11000
  font "Arial CE" 8
  area 1000 1500 6000 1000
  detail 1 size 6000 300 { string 4 at 50 50 2900 170 use "NAME" }
}
)";

// Stands in for a program variable: the test changes value between two prints, and the report
// picks it up through format.
class Text : public UseBinding {
 public:
  std::string value;
  std::string format() override { return value; }
  bool deformat(std::string_view t) override {
    value = std::string(t);
    return true;
  }
};

// Copies the names it receives, so they can still be read after the view passed to addPage has
// ended.
class Names : public PageSink {
 public:
  std::vector<std::string> names;
  void addPage(std::string_view name) override { names.emplace_back(name); }
};

// A file that cannot be opened reads as an empty string, which shows up as a missing row in
// runReport.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a link counts as present even when what it points to is gone.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Prints `rows` rows named "<who> <i>" and checks, while the report is still open, that
// every page file it handed out holds its own rows only. Returns "" or what went wrong.
std::string runReport(const std::string& who, int rows, std::string* directory,
                      const std::function<void()>& whilePagesExist = [] {}) {
  Report report;
  if (report.load("test$PAGEDIR", "P1$REPORT") != kOk) return "load";
  // Declared after the report, yet no band is printed once it is gone: the report's destructor
  // deletes files and formats nothing.
  Text name;
  if (report.bindUse(4, &name) != kOk) return "bind";
  Names preview;
  report.setPreviewTarget(&preview);
  if (report.open() != kOk) return "open";
  for (int i = 1; i <= rows; ++i) {
    name.value = who + " " + std::to_string(i);
    if (report.print(1) != kOk) return "print";
  }
  // Full pages were written when the next row did not fit; this writes the last one. Of 10 rows,
  // three pages go out during the loop and the fourth, with row 10, goes out here.
  if (report.endPage() != kOk) return "endPage";
  *directory = report.pageDirectory();
  // Three rows to a page, rounded up: 10 rows give 12 / 3 = 4 pages, 7 give 3 and 6 give 8 / 3 =
  // 2.
  if (static_cast<int>(preview.names.size()) != (rows + 2) / 3) return "page count";
  for (size_t n = 0; n < preview.names.size(); ++n) {
    // No page namer is set, so the sink receives the full path in the report's own directory.
    std::string expected = *directory + "/" + pageFileName(static_cast<int>(n) + 1, "txt");
    if (preview.names[n] != expected) return "name " + preview.names[n];
  }
  whilePagesExist();
  for (size_t n = 0; n < preview.names.size(); ++n) {
    std::string page = slurp(preview.names[n]);
    for (int i = 1; i <= 3; ++i) {
      // Rows run on across pages: on the third page n is 2, so its first row is 7.
      int row = static_cast<int>(n) * 3 + i;
      if (row > rows) break;
      if (page.find("\"" + who + " " + std::to_string(row) + "\"") == std::string::npos)
        return "page " + std::to_string(n + 1) + " lacks row " + std::to_string(row) + ":\n" + page;
    }
    // Each printed text stands between two quotes, so a page with three rows of its own has 6
    // quotes and 3 openings with this name. A row from another report would add quotes without
    // adding to own, and the counts would no longer agree.
    size_t quotes = 0;
    for (size_t at = page.find('"'); at != std::string::npos; at = page.find('"', at + 1)) ++quotes;
    size_t own = 0;
    for (size_t at = page.find("\"" + who + " "); at != std::string::npos; at = page.find("\"" + who + " ", at + 1))
      ++own;
    if (quotes != own * 2) return "page " + std::to_string(n + 1) + " holds another report's rows:\n" + page;
  }
  struct stat st {};
  // The mask leaves the permission bits without the file type; 0700 gives access to the owner
  // alone.
  if (::stat(directory->c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) return "directory mode";
  // With 0 close discards the pages, so what is tested next is the removal of the directory and
  // not printing.
  report.setFinishPreview(0);
  if (report.close() != kOk) return "close";
  if (exists(*directory)) return "directory left after close";
  return "";
}

class PageDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { registerModule("test$PAGEDIR", kModule); }
  // A member of the fixture, so it outlives the reports created in a test body and can be asked
  // afterwards what was printed.
  headless::HeadlessView view;
};

// Four digits are a minimum: 12345 is not cut. An empty extension leaves out the dot as well.
TEST_F(PageDirectoryTest, PageFileNamesKeepFourDigits) {
  struct Case { int n; const char* ext; const char* name; } cases[] = {
      {1, "svg", "page0001.svg"}, {42, "txt", "page0042.txt"}, {9999, "svg", "page9999.svg"},
      {12345, "svg", "page12345.svg"}, {7, "", "page0007"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageFileName(c.n, c.ext), c.name) << c.n;
}

TEST_F(PageDirectoryTest, TwoReportsOnTwoThreadsEachKeepTheirOwnPages) {
  std::string dirA, dirB, errA, errB;
  // Both reports have written all their pages before either reads them back.
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  // The first thread to arrive waits here; the second raises ready to 2, wakes it and passes
  // straight through.
  auto barrier = [&] {
    std::unique_lock<std::mutex> lock(m);
    ++ready;
    cv.notify_all();
    // The condition is tested again on each wake-up, so a spurious one does not let a thread
    // through early.
    cv.wait(lock, [&] { return ready == 2; });
  };
  std::thread a([&] { errA = runReport("Anna", 10, &dirA, barrier); });
  std::thread b([&] { errB = runReport("Bogdan", 7, &dirB, barrier); });
  a.join();
  b.join();
  // Read after both joins, so the strings need no lock.
  EXPECT_EQ(errA, "");
  EXPECT_EQ(errB, "");
  EXPECT_NE(dirA, dirB);
}

TEST_F(PageDirectoryTest, TwoReportsInTwoProcessesEachKeepTheirOwnPages) {
  // Each side tells the other when its pages are written, and waits for the other's.
  int toChild[2], toParent[2], result[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(result), 0);
  // The pipes are made before the fork so that both processes hold their ends.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string dir;
    // The child reports first and then waits, while the parent waits first and then answers; with
    // both sides waiting first neither would go on.
    std::string err = runReport("Celina", 8, &dir, [&] {
      char c = 1;
      if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(3);
    });
    // The error comes first, then a newline and the directory; on success the message starts with
    // the newline.
    std::string message = err + "\n" + dir;
    if (::write(result[1], message.data(), message.size()) < 0) ::_exit(4);
    ::_exit(err.empty() ? 0 : 1);
  }
  ::close(result[1]);
  std::string dir;
  std::string err = runReport("Dariusz", 11, &dir, [&] {
    char c = 1;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
  });
  std::string message;
  char buffer[4096];
  // Reads until end of file, which comes once no write end is open. That is why the parent closed
  // its own copy above: otherwise the loop would not end when the child exits.
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << message;
  // Splits at the first newline, which is right for the empty error expected here.
  std::string childDir = message.substr(message.find('\n') + 1);
  EXPECT_NE(childDir, dir);
  // The child has been waited for, so its report is closed and its directory must be gone.
  EXPECT_FALSE(exists(childDir));
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1], result[0]}) ::close(fd);
}

TEST_F(PageDirectoryTest, ADestroyedOpenReportTakesItsDirectoryWithIt) {
  std::string dir;
  {
    Report report;
    ASSERT_EQ(report.load("test$PAGEDIR", "P1$REPORT"), kOk);
    Names preview;
    report.setPreviewTarget(&preview);
    ASSERT_EQ(report.open(), kOk);
    ASSERT_EQ(report.print(1), kOk);
    ASSERT_EQ(report.endPage(), kOk);
    // Copied out while the report lives, since the checks after the block need it.
    dir = report.pageDirectory();
    // Shows that there was something to remove; without it the last check would also pass if no
    // directory had been made.
    ASSERT_TRUE(exists(dir + "/page0001.txt"));
  }  // an error path: never closed
  EXPECT_FALSE(dir.empty());
  EXPECT_FALSE(exists(dir));
}

TEST_F(PageDirectoryTest, APrintedReportPrintsWhatItsOwnFilesHold) {
  std::string dir;
  Report report;
  ASSERT_EQ(report.load("test$PAGEDIR", "P1$REPORT"), kOk);
  Text name;
  ASSERT_EQ(report.bindUse(4, &name), kOk);
  Names preview;
  report.setPreviewTarget(&preview);
  report.setPrintTarget("/tmp/never-written.pdf");
  ASSERT_EQ(report.open(), kOk);
  // Row 4 does not fit and sends out page 1; endPage then writes page 2 with rows 4 to 6.
  for (int i = 1; i <= 6; ++i) {
    name.value = "Ewa " + std::to_string(i);
    ASSERT_EQ(report.print(1), kOk);
  }
  ASSERT_EQ(report.endPage(), kOk);
  ASSERT_EQ(preview.names.size(), 2u);
  // The user left page 1 out: its file is gone, so only page 2 is printed.
  ASSERT_EQ(platform::Env::current().deleteFile(preview.names[0]), 0);
  // Needed because a report with a preview target discards its pages by default.
  report.setFinishPreview(1);
  ASSERT_EQ(report.close(), kOk);
  std::vector<PageImage> printed = view.printed();
  ASSERT_EQ(printed.size(), 1u);
  // Pages keep the number they were laid out with, so the one left is still page 2 and not
  // renumbered to 1.
  EXPECT_EQ(printed[0].number, 2);
  EXPECT_EQ(view.printedTo(), "/tmp/never-written.pdf");
}

}  // namespace
}  // namespace qv::tk
