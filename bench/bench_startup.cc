// Start-up of the program `test` beside the floor a bare Qt program sets, in the same run:
//   - start-up: from exec until the main frame "Aplikacja" is on screen (offscreen platform),
//     against a Qt program that only opens an empty main window;
//   - first page: from the frame being on screen until Browsetest shows its first page over a
//     TEST file of 1 000 000 rows.
// Each run is a child process started cold; the child writes a line to a pipe at each
// milestone (the program's QV_STARTUP_PROBE), the parent notes when it arrives. Medians
// over the repetitions.
//
//   bench_startup [--rows=1000000] [--reps=7] [--dir=PATH]
//
// Targets: start-up within 1.5 times the floor; the first page within one frame (16 ms)
// of the frame.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "bench/engines/polish_rows.h"
#include "platform/codepage.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int64_t rows = 1000000;
  int reps = 7;
  std::string dir;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--rows=", 0) == 0) o.rows = std::atoll(a.c_str() + 7);
    if (a.rfind("--reps=", 0) == 0) o.reps = std::max(1, std::atoi(a.c_str() + 7));
    if (a.rfind("--dir=", 0) == 0) o.dir = a.substr(6);
  }
  return o;
}

std::string ansi(const std::string& utf8) {
  std::string out;
  platform::ansiCodePage().fromUtf8(utf8, &out);
  return out;
}

// The TEST file the program will list, made as the program makes it (its environment file
// gives the collation the file keeps).
bool buildTestFile(const std::string& dir, int64_t rows) {
  if (loadEnvironment(QV_TEST_PROGRAM ".ENV") != 0) return false;
  quorvane::registerQuorvaneDriver();
  if (dictionary::declareDictionary() != 0) return false;
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  store::FileDeclaration& f = dictionary::TEST;
  bool ok = store::createFile(f) == 0 && store::openFile(f) == 0 && store::streamFile(f) == 0;
  for (int64_t i = 0; ok && i < rows; ++i) {
    const PolishRow row = polishRow(static_cast<uint64_t>(i));
    dictionary::setTestName(ansi(row.nameUtf8));
    dictionary::setTestPhone(ansi(row.phoneUtf8));
    ok = store::addRecord(f) == 0;
  }
  ok = ok && store::flushFile(f) == 0 && store::closeFile(f) == 0;
  fs::current_path(previous);
  return ok;
}

// The bare program: an empty main window, on screen.
int bareQt(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Aplikacja");
  window.resize(600, 390);  // the frame's 400 x 240 dialog units
  window.show();
  QCoreApplication::processEvents();
  const char* probe = std::getenv("QV_STARTUP_PROBE");
  if (probe != nullptr) {
    int fd = ::open(probe, O_WRONLY | O_APPEND);
    if (fd >= 0) {
      const ssize_t written = ::write(fd, "frame\n", 6);
      (void)written;
      ::close(fd);
    }
  }
  return app.exec();
}

// Starts a child and returns, in milliseconds from its exec, when each probe line arrived.
std::vector<double> runChild(const std::vector<std::string>& args, const std::string& cwd, bool list,
                             size_t milestones) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const std::string probe = "/proc/self/fd/" + std::to_string(pipeFds[1]);
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::setenv("QV_STARTUP_PROBE", probe.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QV_CONFIG_DIR", cwd.c_str(), 1);
    if (list) ::setenv("QV_STARTUP_PROBE_LIST", "1", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(pipeFds[1]);
  std::vector<double> times;
  std::string pending;
  char buffer[256];
  while (times.size() < milestones) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') continue;
      times.push_back(std::chrono::duration<double, std::milli>(now - start).count());
    }
  }
  ::close(pipeFds[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return times;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int run(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::string dir = o.dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/bench-startup-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  const std::string empty = dir + "/empty";
  const std::string big = dir + "/big";
  fs::create_directories(empty);
  fs::create_directories(big);
  std::printf("building a TEST file of %lld rows...\n", static_cast<long long>(o.rows));
  std::fflush(stdout);
  if (!fs::exists(big + "/TEST.QVN") && !buildTestFile(big, o.rows)) {
    std::fprintf(stderr, "cannot build the TEST file in %s\n", big.c_str());
    return 1;
  }
  std::vector<double> bare, frame, page;
  for (int r = 0; r < o.reps; ++r) {
    // Alternating, so that neither side has the warmer caches.
    std::vector<double> b = runChild({self, "--bare-qt"}, empty, false, 1);
    std::vector<double> t = runChild({QV_TEST_PROGRAM}, empty, false, 1);
    std::vector<double> l = runChild({QV_TEST_PROGRAM}, big, true, 2);
    if (b.size() != 1 || t.size() != 1 || l.size() != 2) {
      std::fprintf(stderr, "a child did not report its milestones\n");
      return 1;
    }
    bare.push_back(b[0]);
    frame.push_back(t[0]);
    page.push_back(l[1] - l[0]);
  }
  const double floor = median(bare), startup = median(frame), first = median(page);
  std::printf("%-44s %10s\n", "measure (median of runs)", "ms");
  std::printf("%-44s %10.1f\n", "bare Qt: exec to an empty main window", floor);
  std::printf("%-44s %10.1f\n", "test: exec to the frame on screen", startup);
  std::printf("%-44s %10.2f\n", "start-up / floor (target <= 1.5)", startup / floor);
  std::printf("%-44s %10.1f\n", "test: frame to Browsetest's first page", first);
  std::printf("  (%lld rows; target <= 16 ms)\n", static_cast<long long>(o.rows));
  std::printf("{\"bare_ms\": %.1f, \"startup_ms\": %.1f, \"ratio\": %.2f, \"first_page_ms\": %.1f, \"rows\": %lld}\n",
              floor, startup, startup / floor, first, static_cast<long long>(o.rows));
  if (o.dir.empty()) fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-qt") == 0) return qv::bench::bareQt(argc, argv);
  return qv::bench::run(argc, argv);
}
